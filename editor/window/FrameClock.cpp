// The window's frame clock: the display's vertical blank, paced, with a watchdog behind it.
#include "editor/window/FrameClock.h"

#include "toolkit/ui/Juce7Compat.h"
#include "toolkit/ui/UiClock.h"

#include <cmath>

namespace lmr
{
FrameClock::FrameClock (juce::Component& windowToPace, std::function<bool()> isShowingNow, std::function<void (float)> runFrame)
    : window (windowToPace),
      isShowing (std::move (isShowingNow)),
      onFrame (std::move (runFrame)),
      vblank (halvorn::compat::makeVBlankAttachment (&windowToPace, [this] (double seconds) { handleVerticalBlank (seconds); }))
{
}

FrameClock::~FrameClock() = default;

int FrameClock::watchdogFrameIntervalMs() const noexcept
{
    return watchdog.framesPerSecond > 0 ? 1000 / watchdog.framesPerSecond : 0;
}

void FrameClock::start()
{
    watchdog.isEnabled = [this] { return isShowing(); };
    watchdog.onFrame = [this] (float dtMs)
    {
        // Stalled: from now on the watchdog delivers the frames, at its own rate.
        if (watchdog.getTimerInterval() != watchdogFrameIntervalMs())
            watchdog.startTimer (watchdogFrameIntervalMs());

        onFrame (dtMs);
    };

    if (watchdogFrameIntervalMs() > 0)
        watchdog.startTimer (watchdogFrameIntervalMs());
    else
        watchdog.stopTimer();
}

bool FrameClock::isWindowShowing() const
{
    const auto now = halvorn::ui::UiClock::getMillisecondCounterHiRes();

    if (showingCheckedAtMs < 0.0 || now < showingCheckedAtMs || now - showingCheckedAtMs >= showingRecheckMs)
    {
        showingWhenChecked = window.isShowing();
        showingCheckedAtMs = now;
    }

    return showingWhenChecked;
}

void FrameClock::handleVerticalBlank (double t)
{
    if (! isShowing() || ! std::isfinite (t))
        return;

    // Also for the frames skipped below, so the watchdog stays quiet while blanks arrive.
    watchdog.lastVsyncSeconds = t;

    // While blanks arrive the watchdog only has to notice when they stop: it looks twice per
    // stall gap instead of at its frame rate, which spares an idle window most of its wake-ups.
    const auto stallCheckMs = juce::jmax (1, (int) (watchdog.stallSeconds * 500.0));

    if (watchdogFrameIntervalMs() > 0 && watchdog.getTimerInterval() != stallCheckMs)
        watchdog.startTimer (stallCheckMs);

    // A blank exactly one interval on (an 80 Hz display) counts despite the sum's rounding.
    if (lastAcceptedFrameTime >= 0.0 && t - lastAcceptedFrameTime < minFrameInterval - 1.0e-9)
        return;

    lastAcceptedFrameTime = t;
    const auto dtMs = previousFrameTime >= 0.0 ? juce::jlimit (0.0, 100.0, (t - previousFrameTime) * 1000.0) : 16.666666;
    previousFrameTime = t;
    onFrame ((float) dtMs);
}
} // namespace lmr
