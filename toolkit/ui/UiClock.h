// The clock that the toolkit's timed controls read, with a manual mode for tests.
#pragma once

#include <juce_core/juce_core.h>

namespace halvorn::ui
{
/** Time as the toolkit's timers see it. Normally JUCE's millisecond counters; while a
    ScopedManualTime exists the clock stands still and moves only when advanced, so that a
    test can step through idle timeouts and stalls and fire the timers' callbacks itself. */
struct UiClock
{
    static juce::uint32 getMillisecondCounter() noexcept;
    static double getMillisecondCounterHiRes() noexcept;

    class ScopedManualTime
    {
    public:
        explicit ScopedManualTime (double startMs = 100000.0) noexcept;
        ~ScopedManualTime();

        void advanceMs (double ms) noexcept;
        double nowMs() const noexcept;

        ScopedManualTime (const ScopedManualTime&) = delete;
        ScopedManualTime& operator= (const ScopedManualTime&) = delete;

    private:
        double timeMs;
        ScopedManualTime* previous;
    };
};
} // namespace halvorn::ui
