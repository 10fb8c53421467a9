// Loop diffusion of one channel: allpass sizing and the amount mapping.
#include "engine/Diffuser.h"

#include "engine/DspHelpers.h"

Diffuser::Diffuser()
{
    prepare (48000.0);
}

void Diffuser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    constexpr double timesMs[4] { 2.39, 4.73, 7.91, 12.97 };

    latency = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        allpasses[i].prepare (sampleRate, timesMs[i], modulationEnabled && i >= 2);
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

void Diffuser::reset() noexcept
{
    for (auto& ap : allpasses)
        ap.reset();

    amount = amountTarget;
    rotorSin = 0.0;
    rotorCos = 1.0;
}

void Diffuser::update (float diffuse, bool ghost) noexcept
{
    double d = lmr::dsp::clampOrLow (diffuse, 0.0f, 1.0f);
    if (ghost)
        d = std::fmax (d, 0.35);
    amountTarget = 0.68 * std::pow (d, 0.7);
}
