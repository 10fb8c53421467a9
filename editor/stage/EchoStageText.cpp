// The echo stage's texts, rounded half away from zero the way people read numbers.
#include "editor/stage/EchoStageText.h"

#include "processor/NoteDivisions.h"

#include <cmath>

namespace lmrui
{
namespace
{
// NaN and infinities become 0, so the texts never read "nan" or "inf" and std::llround never
// receives a non-finite value.
float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// std::llround rounds halves away from zero: 2.5 gives "3" and -2.5 gives "-3".
juce::String wholeNumber (double x)
{
    return juce::String (static_cast<juce::int64> (std::llround (x)));
}
} // namespace

juce::String stageGridLabel (int ms)
{
    // From 9500 ms the one-decimal form would show 9.5 s, so whole seconds take over: 9500 gives
    // "10 s", while 9499 still reads "9.5 s".
    if (ms >= 9500)
        return wholeNumber (ms / 1000.0) + " s";

    if (ms >= 1000)
        return juce::String (ms / 1000.0, 1) + " s";

    return juce::String (ms) + " ms";
}

juce::String stageTimeText (float ms)
{
    const auto t = (double) finiteOrZero (ms);

    // Rounded first, so 999.96 ms reads "1.00 s" and not "1000.0 ms".
    if (std::round (t * 10.0) >= 10000.0)
        return juce::String (t / 1000.0, 2) + " s";

    return juce::String (t, 1) + " ms";
}

juce::String stageDepthText (float percent)
{
    const auto d = finiteOrZero (percent);

    // Values whose magnitude rounds to 0 read "MID" rather than "0 BACK" or "0 FRONT"; 0.5 itself
    // already reads "1 BACK".
    if (std::abs (d) < 0.5f)
        return "MID";

    return wholeNumber (std::abs (d)) + (d > 0.0f ? " BACK" : " FRONT");
}

juce::String stageFeedbackText (float percent)
{
    return wholeNumber (finiteOrZero (percent)) + " %";
}

juce::String stageDivisionText (float rawDivision)
{
    // NaN falls back to index 0, and out-of-range values pin to the table's ends; 2.6 rounds to
    // index 3.
    const auto clamped = std::isfinite (rawDivision) ? juce::jlimit (0.0f, (float) (numNoteDivisions - 1), rawDivision) : 0.0f;
    return getNoteDivisions()[(size_t) std::lround (clamped)].name;
}
} // namespace lmrui
