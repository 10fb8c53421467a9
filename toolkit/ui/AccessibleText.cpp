// Accessibility title and description of a control, set in one call.
#include "toolkit/ui/AccessibleText.h"

namespace halvorn::ui
{
void setAccessibleText (juce::Component& component, const juce::String& title, const juce::String& description)
{
    component.setTitle (title);

    if (description.isNotEmpty())
        component.setDescription (description);
}
} // namespace halvorn::ui
