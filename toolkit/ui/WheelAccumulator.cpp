// Wheel delta accumulation: smooth deltas carry a remainder, notches round to whole steps.
#include "toolkit/ui/WheelAccumulator.h"

#include <cmath>

namespace halvorn::ui
{
namespace
{
constexpr float smoothDeltaPerStep = 0.06f;
constexpr float notchDeltaPerStep = 0.42f;
constexpr juce::int64 forgetAfterMs = 500;
} // namespace

int WheelAccumulator::consume (const juce::MouseWheelDetails& details, juce::int64 eventTimeMs) noexcept
{
    // Whichever axis moved more supplies the delta; a tie takes the vertical one, and the
    // horizontal value is negated before use.
    auto delta = std::abs (details.deltaX) > std::abs (details.deltaY) ? -details.deltaX : details.deltaY;

    if (details.isReversed)
        delta = -delta;

    if (delta == 0.0f || ! std::isfinite (delta))
        return 0;

    // A pause longer than forgetAfterMs drops any partial step, so an old remainder cannot add to
    // a new burst.
    if (eventTimeMs - lastEventMs > forgetAfterMs)
        remainder = 0.0f;

    lastEventMs = eventTimeMs;

    if (details.isSmooth)
    {
        // A change of direction discards the remainder, so the first steps of the new direction
        // are not spent cancelling the old one.
        if (remainder != 0.0f && (remainder < 0.0f) != (delta < 0.0f))
            remainder = 0.0f;

        const auto total = delta + remainder;
        // Truncates toward zero: a smooth delta of 0.15 with no remainder gives 0.15 / 0.06 = 2.5,
        // so 2 steps, and 0.03 is carried to the next event.
        const auto steps = static_cast<int> (total / smoothDeltaPerStep);
        remainder = total - static_cast<float> (steps) * smoothDeltaPerStep;
        return steps;
    }

    remainder = 0.0f;
    // Rounds to whole steps but gives at least one per notch: a delta of 0.1 gives 1 step, and 0.9
    // gives round(2.14) = 2.
    const auto steps = juce::jmax (1, juce::roundToInt (std::abs (delta) / notchDeltaPerStep));
    return delta < 0.0f ? -steps : steps;
}
} // namespace halvorn::ui
