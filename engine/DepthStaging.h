// Depth mapping: how far in front of or behind the dry sound the repeats of an engine sit.
#pragma once

#include "engine/DspHelpers.h"

#include <algorithm>
#include <cmath>

/** Targets of the engine's output stage for one depth setting. Pushing back makes the
    repeats quieter, darker, smeared, narrower and later; pulling forward the opposite. */
struct DepthTargets
{
    float level = 1.0f;              // linear
    float airCoefficient = 0.0f;     // one-pole coefficient of the air low-passes
    float airAmount = 0.0f;
    float presenceAmount = 0.0f;
    float width = 1.0f;              // factor on the engine width
    float smear = 0.0f;
    double extraPredelayMs = 0.0;
};

inline DepthTargets mapDepth (float depth, double sampleRate) noexcept
{
    const double d = std::isfinite (depth) ? std::clamp (static_cast<double> (depth), -1.0, 1.0) : 0.0;
    const double front = std::max (-d, 0.0);
    const double back = std::max (d, 0.0);

    DepthTargets t;
    t.level = static_cast<float> (std::pow (10.0, (2.5 * front - 9.0 * back) / 20.0));

    const double airHz = std::clamp (16000.0 * std::pow (0.2375, back), 200.0, 0.45 * sampleRate);
    t.airCoefficient = static_cast<float> (lmr::dsp::onePoleCoefficient (airHz, sampleRate));
    t.airAmount = static_cast<float> (std::min (6.0 * back, 1.0));
    t.presenceAmount = static_cast<float> (0.35 * front);
    t.width = static_cast<float> (1.0 + 0.15 * front - 0.45 * back);
    t.smear = static_cast<float> (0.55 * back);
    t.extraPredelayMs = 22.0 * back;
    return t;
}
