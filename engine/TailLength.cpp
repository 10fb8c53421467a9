// How long the effect rings on after its input stops: first echo plus a 60 dB fall per engine.
#include "engine/TailLength.h"

#include "engine/DspHelpers.h"
#include "engine/NoteLengths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** BUCKET's compander, with the soft curve between its halves, lifts loud, moving material:
    loops of noise at up to three times full scale grew by up to 2.8 dB a pass through it
    alone (small signals are expanded, below 1). */
constexpr double bucketLoudGainDecibels = 3.0;

/** The character model's largest gain on one pass. */
double characterGain (const EngineParameters& e) noexcept
{
    switch (e.character)
    {
        // the head bump, (1.5 + age) dB; the emphasis pair peaks lower (1.4 dB near 3 kHz), the
        // saturation and the losses stay at or below 1
        case Character::tape:   return lmr::dsp::decibelsToGain (1.5 + lmr::dsp::clampOrLow (static_cast<double> (e.age), 0.0, 1.0));
        case Character::bucket: return lmr::dsp::decibelsToGain (bucketLoudGainDecibels);
        // GHOST's hold and low-passes stay at or below 1; STUDIO passes the loop unchanged
        case Character::studio:
        case Character::ghost:
        default:                return 1.0;
    }
}

/** The loop filter's peak. The trapezoidal filter peaks as its analog prototype does at any
    cutoff: with Q = 0.5 + 7.5 x resonance, the band-pass at Q, the low- and high-pass at
    Q / sqrt (1 - 1 / (4 Q^2)) once Q passes 1 / sqrt 2 (at 1 below that). */
double loopFilterGain (const EngineParameters& e) noexcept
{
    const double q = 0.5 + 7.5 * lmr::dsp::clampOrLow (static_cast<double> (e.filterRes), 0.0, 1.0);
    const auto type = static_cast<int> (e.filterType);   // outside the list: the nearest end, as the filter reads it

    if (type < 1)
        return 1.0;
    if (type >= 3)
        return q;
    return q > std::sqrt (0.5) ? q / std::sqrt (1.0 - 1.0 / (4.0 * q * q)) : 1.0;
}

/** The largest gain of one pass through the loop's stages, feedback left out. The drive's
    tanh (g x) / g rises with a slope of 1 at 0 and never above, so it adds nothing. */
double stagesGain (const EngineParameters& e) noexcept
{
    return characterGain (e) * loopFilterGain (e);
}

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

    // A pass through the loop takes two periods and keeps the feedback squared (the loop holds
    // both the odd and the even echoes) times what the loop's stages add.
    const double feedback = lmr::dsp::clampOrLow (static_cast<double> (e.feedback), 0.0, 1.2);
    const double stages = stagesGain (e);
    const double pass = feedback * feedback * stages;
    if (g.freeze || pass >= 1.0)
        return std::numeric_limits<double>::infinity();

    // The first echo has been through the stages once already; from there, 60 dB below the input.
    const double fall = stages > 0.001 && pass > 0.0 ? (3.0 + std::log10 (stages)) / -std::log10 (pass) : 0.0;
    return firstEcho + fall * 2.0 * period;
}
} // namespace

double lmr::tailSeconds (const EngineParameters& a, const EngineParameters& b, const GlobalParameters& g) noexcept
{
    const double tailA = engineTail (a, g);
    const double tailB = engineTail (b, g);
    const double longest = g.routing == Routing::serial ? tailA + tailB : std::max (tailA, tailB);
    return std::isinf (longest) ? longest : std::clamp (longest, shortestTailSeconds, longestTailSeconds);
}
