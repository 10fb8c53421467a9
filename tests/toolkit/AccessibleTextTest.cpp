// Accessibility text helper: the title is always written, the description only when given.
#include "toolkit/ui/AccessibleText.h"

#include <gtest/gtest.h>

TEST (SetAccessibleText, WritesTheTitleAlwaysAndKeepsADescriptionWhenNoneIsGiven)
{
    juce::Component component;
    halvorn::ui::setAccessibleText (component, "Mix", "Dry and wet balance");
    EXPECT_EQ (component.getTitle(), "Mix");
    EXPECT_EQ (component.getDescription(), "Dry and wet balance");

    // Called with the title alone, the title changes and the description set above is kept, so
    // leaving the description out never clears it.
    halvorn::ui::setAccessibleText (component, "Mix knob");
    EXPECT_EQ (component.getTitle(), "Mix knob");
    EXPECT_EQ (component.getDescription(), "Dry and wet balance");

    // An empty title is still written and clears the old one, while the given description replaces
    // the previous text.
    halvorn::ui::setAccessibleText (component, {}, "Other");
    EXPECT_EQ (component.getTitle(), "");
    EXPECT_EQ (component.getDescription(), "Other");
}
