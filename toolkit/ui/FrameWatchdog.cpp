// The watchdog's tick: stay quiet while vertical blanks arrive, deliver frames once they stall.
#include "toolkit/ui/FrameWatchdog.h"

#include "toolkit/ui/UiClock.h"

namespace halvorn::ui
{
void FrameWatchdog::timerCallback()
{
    if (isEnabled != nullptr && ! isEnabled())
    {
        armedSeconds = -1.0;
        lastFrameSeconds = -1.0;
        return;
    }

    const auto now = UiClock::getMillisecondCounterHiRes() / 1000.0;

    if (armedSeconds < 0.0)
        armedSeconds = now;

    if (now - juce::jmax (lastVsyncSeconds, armedSeconds) < stallSeconds)
    {
        // the next stall starts with a fresh frame time
        lastFrameSeconds = -1.0;
        return;
    }

    const auto dtMs = lastFrameSeconds >= 0.0
                        ? juce::jlimit (0.0, 100.0, (now - lastFrameSeconds) * 1000.0)
                        : 1000.0 / juce::jmax (framesPerSecond, 1);
    ++frameCount;
    lastFrameSeconds = now;

    if (auto callback = onFrame)
        callback (static_cast<float> (dtMs));
}
} // namespace halvorn::ui
