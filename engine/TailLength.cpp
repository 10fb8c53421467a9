// How long the effect rings on after its input stops: first echo plus a 60 dB fall per engine.
#include "engine/TailLength.h"

#include "engine/DspHelpers.h"
#include "engine/NoteLengths.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Seconds of one engine's ringing: the later of its first two echoes plus the fall. */
double engineTail (const EngineParameters& e, const GlobalParameters& g) noexcept
{
    if (! e.on)
        return 0.0;

    const double bpm = g.bpm >= 1.0 ? g.bpm : 1.0;
    const double period = lmr::dsp::clampLowerWins (e.sync ? 240.0 / bpm * wholeNotesForDivision (e.division)
                                                           : static_cast<double> (e.time) * 0.001,
                                                    0.001, 8.0);
    const double swing = e.sync ? lmr::dsp::clampOrLow (g.swing / 100.0f, 0.5f, 0.75f) : 0.5;
    const double depth = std::isfinite (e.depth) ? std::clamp (static_cast<double> (e.depth), 0.0, 1.0) : 0.0;
    const double nudge = std::isfinite (g.nudge) ? static_cast<double> (g.nudge) : 0.0;
    const double predelay = std::max (0.0, (nudge + 22.0 * depth) * 0.001);
    const double firstEcho = 2.0 * swing * period + predelay;

    const double feedback = lmr::dsp::clampOrLow (e.feedback, 0.0f, 1.2f);
    if (g.freeze || feedback >= 1.0)
        return lmr::longestTailSeconds;

    // Each period the repeats lose the feedback once: 60 dB takes 3 / -log10 (f) periods.
    const double fall = feedback > 0.0 ? 3.0 / -std::log10 (feedback) * period : 0.0;
    return firstEcho + fall;
}
} // namespace

double lmr::tailSeconds (const EngineParameters& a, const EngineParameters& b, const GlobalParameters& g) noexcept
{
    const double tailA = engineTail (a, g);
    const double tailB = engineTail (b, g);
    const double longest = g.routing == Routing::serial ? tailA + tailB : std::max (tailA, tailB);
    return std::clamp (longest, shortestTailSeconds, longestTailSeconds);
}
