// Accessibility title and description of a control, set in one call.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvorn::ui
{
/** Sets the component's accessibility title, and its description only when one is given, so a
    description set elsewhere survives a call that has none. */
void setAccessibleText (juce::Component& component, const juce::String& title, const juce::String& description = {});
} // namespace halvorn::ui
