// Depth smear of one channel's output: allpass sizing and the smear mapping.
#include "engine/DepthDiffuser.h"

#include "engine/DspHelpers.h"

DepthDiffuser::DepthDiffuser()
{
    prepare (48000.0);
}

void DepthDiffuser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    constexpr double timesMs[2] { 5.23, 9.41 };

    latency = 0.0;
    for (int i = 0; i < 2; ++i)
    {
        allpasses[i].prepare (sampleRate, timesMs[i], modulationEnabled);
        latency += allpasses[i].getBaseLength();
    }

    const double angle = 2.0 * lmr::dsp::pi * 0.9 / sampleRate;
    stepCos = std::cos (angle);
    stepSin = std::sin (angle);
    rotorSin = 0.0;
    rotorCos = 1.0;
    amount = amountTarget = 0.0;
    amountSmoothing = 1.0 - std::exp (-1.0 / (0.02 * sampleRate));
}

void DepthDiffuser::reset() noexcept
{
    for (auto& ap : allpasses)
        ap.reset();

    amount = amountTarget;
    rotorSin = 0.0;
    rotorCos = 1.0;
}

void DepthDiffuser::setSmear (float smear) noexcept
{
    amountTarget = 0.68 * std::pow (static_cast<double> (lmr::dsp::clampOrLow (smear, 0.0f, 1.0f)), 0.7);
}
