// The toolkit clock: JUCE's counters unless a test holds the time in its hand.
#include "toolkit/ui/UiClock.h"

namespace halvorn::ui
{
namespace
{
UiClock::ScopedManualTime* manualTime = nullptr;   // message thread only, like every user of it
}

juce::uint32 UiClock::getMillisecondCounter() noexcept
{
    if (manualTime != nullptr)
        return static_cast<juce::uint32> (static_cast<juce::int64> (manualTime->nowMs()));

    return juce::Time::getMillisecondCounter();
}

double UiClock::getMillisecondCounterHiRes() noexcept
{
    if (manualTime != nullptr)
        return manualTime->nowMs();

    return juce::Time::getMillisecondCounterHiRes();
}

UiClock::ScopedManualTime::ScopedManualTime (double startMs) noexcept
    : timeMs (startMs), previous (manualTime)
{
    manualTime = this;
}

UiClock::ScopedManualTime::~ScopedManualTime()
{
    manualTime = previous;
}

void UiClock::ScopedManualTime::advanceMs (double ms) noexcept { timeMs += ms; }
double UiClock::ScopedManualTime::nowMs() const noexcept { return timeMs; }
} // namespace halvorn::ui
