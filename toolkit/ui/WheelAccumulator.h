// Turns mouse-wheel and trackpad deltas into whole value steps.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvorn::ui
{
/** One per control. Trackpads send many small deltas that add up to steps; notched wheels
    give at least one step per notch. A pause of more than 500 ms forgets any partial step. */
struct WheelAccumulator
{
    float remainder = 0.0f;
    juce::int64 lastEventMs = 0;

    /** The signed number of whole steps in this event, positive meaning up. */
    int consume (const juce::MouseWheelDetails& details, juce::int64 eventTimeMs) noexcept;
};
} // namespace halvorn::ui
