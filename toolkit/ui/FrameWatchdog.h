// Fallback frame clock that delivers frames when vertical-blank callbacks stop.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace halvorn::ui
{
/** The owner writes lastVsyncSeconds on every vertical-blank callback and runs the timer at
    1000 / framesPerSecond ms. When no callback came for stallSeconds (a hidden window, a host
    that throttles them), each tick delivers a frame with a sane frame time instead.
    Times are UiClock's high-resolution counter in seconds, the vertical-blank time base. */
class FrameWatchdog : public juce::Timer
{
public:
    FrameWatchdog() = default;

    std::function<void (float)> onFrame;   // frame time in ms
    std::function<bool()> isEnabled;       // empty means enabled

    double stallSeconds = 0.25;
    int framesPerSecond = 30;
    double lastVsyncSeconds = -1.0;
    double armedSeconds = -1.0;
    double lastFrameSeconds = -1.0;
    juce::int64 frameCount = 0;

    void timerCallback() override;

private:
    JUCE_DECLARE_NON_COPYABLE (FrameWatchdog)
};
} // namespace halvorn::ui
