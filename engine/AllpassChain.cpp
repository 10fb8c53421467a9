// The diffusers' allpasses and the rate-dependent set-up of their chains.
#include "engine/AllpassChain.h"

template <>
const std::array<Diffuser::Stage, 4> Diffuser::stages { { { 2.39, 0.0 }, { 4.73, 0.0 }, { 7.91, 1.0 }, { 12.97, -1.0 } } };

template <>
const std::array<DepthDiffuser::Stage, 2> DepthDiffuser::stages { { { 5.23, 1.0 }, { 9.41, -1.0 } } };

template <std::size_t numStages, std::size_t numFixedStages>
void AllpassChain<numStages, numFixedStages>::prepare (double newSampleRate, const std::array<Stage, numStages>& stageTimes)
{
    sampleRate = newSampleRate;
    diffusionFrom.forget();
    latency = 0.0;
    for (std::size_t i = 0; i < numStages; ++i)
    {
        allpasses[i].prepare (sampleRate, stageTimes[i].timeMs, isModulatedStage (i));
        sways[i] = isModulatedStage (i) ? std::clamp (stageTimes[i].sway, -1.0, 1.0) : 0.0;
        latency += allpasses[i].getBaseLength();
    }

    // The allpasses keep 14 samples clear for a swing of 12 and wrap their read position
    // once, so the excursion must stay within 12: the amount within 0..1 and the rotor on
    // the unit circle, even for a nonsensical rate.
    const double angle = 2.0 * lmr::dsp::pi * 0.9 / sampleRate;
    const bool usableRate = std::isfinite (angle) && sampleRate > 0.0;
    for (int k = 0; k <= anchorSpan; ++k)
    {
        turnCos[k] = usableRate ? std::cos (angle * k) : 1.0;
        turnSin[k] = usableRate ? std::sin (angle * k) : 0.0;
    }
    rotorSin = 0.0;
    rotorCos = 1.0;
    anchorOffset = 0;
    amount = amountTarget = 0.0;
    amountSettled = false;
    amountSmoothing = lmr::dsp::glideCoefficient (0.02, sampleRate);
    if (! (amountSmoothing > 0.0 && amountSmoothing <= 1.0))
        amountSmoothing = 1.0;
}

template class AllpassChain<4, 2>;
template class AllpassChain<2, 0>;
