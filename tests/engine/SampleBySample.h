// The engine's components driven a sample (or a run of one component) at a time, through the
// run code the engine itself runs: the forms the component tests use, and the slow, obvious
// reference read the delay line's runs are held to.
#pragma once

#include "engine/AllpassChain.h"
#include "engine/CharacterProcessor.h"
#include "engine/DcBlocker.h"
#include "engine/DelayLine.h"
#include "engine/DspHelpers.h"
#include "engine/LoopFilter.h"
#include "engine/LoopTimeState.h"
#include "engine/PitchShifter.h"

#include <algorithm>
#include <cstdint>

namespace tessaline::test
{
/** The engine's tanh and soft clip, one lane wide. */
inline float tanhOf (float x)
{
    using V = lmr::lanes::Floats<1>;
    return lmr::lanes::tanh (lmr::lanes::splat<V> (x))[0];
}

inline float softClipOf (float x)
{
    using V = lmr::lanes::Floats<1>;
    return lmr::dsp::softClipLanes (lmr::lanes::splat<V> (x))[0];
}

inline float processSample (LoopFilter& filter, float x)
{
    LoopFilter* const self = &filter;
    LoopFilter::processLanes<1> (&self, &x, 1, 1);
    return x;
}

inline float processSample (DcBlocker& blocker, float x)
{
    DcBlocker* const self = &blocker;
    DcBlocker::processLanes<1> (&self, &x, 1, 1);
    return x;
}

/** One sample through the processor's own model (its `character`). */
inline float processSample (CharacterProcessor& processor, float x)
{
    CharacterProcessor* const self = &processor;
    CharacterProcessor::processModel<1> (processor.character, &self, &x, 1, &x, 1, 1);
    return x;
}

inline float processSample (PitchShifter& shifter, float x)
{
    shifter.processRun (&x, 1, 1);
    return x;
}

/** n samples of both lanes of a diffuser in place, from separate left and right arrays. */
template <std::size_t stages, std::size_t fixed>
void processRun (AllpassChain<stages, fixed>& chain, float* left, float* right, int n)
{
    constexpr int chunk = 32;
    AllpassChain<stages, fixed>* const self = &chain;
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        float lanes[2 * chunk];
        for (int j = 0; j < count; ++j)
        {
            lanes[2 * j] = left[start + j];
            lanes[2 * j + 1] = right[start + j];
        }
        AllpassChain<stages, fixed>::template processLanes<1> (&self, lanes, count);
        for (int j = 0; j < count; ++j)
        {
            left[start + j] = lanes[2 * j];
            right[start + j] = lanes[2 * j + 1];
        }
    }
}

/** One sample of both lanes of a diffuser. */
template <std::size_t stages, std::size_t fixed>
void processSample (AllpassChain<stages, fixed>& chain, float& left, float& right)
{
    processRun (chain, &left, &right, 1);
}

/** One sample of the same value in both lanes of a diffuser: the left lane's output. */
template <std::size_t stages, std::size_t fixed>
float processSample (AllpassChain<stages, fixed>& chain, float input)
{
    float left = input, right = input;
    processSample (chain, left, right);
    return left;
}

/** One sample written into a line, as the runs write it. */
inline void writeSample (DelayLine& line, float x)
{
    line.writeRun (&x, 1, 1);
}

/** The sample written `delay` samples before `origin` (a write index plus the ring size) of the
    ring `data` (its mask `mask`), interpolated: the four-point Lagrange read worked out one
    sample at a time, in the order and precision the runs work it out. */
inline float lagrangeRead (const float* data, std::int32_t origin, std::int32_t mask, double delay)
{
    using V = lmr::lanes::Floats<1>;
    const auto whole = static_cast<std::int32_t> (delay);
    const V a = lmr::lanes::splat<V> (static_cast<float> (delay - static_cast<double> (whole)));
    const float* at = data + ((origin - whole - 2) & mask);
    const lmr::lanes::LagrangeWeights<V> w (a);
    return w.apply (lmr::lanes::splat<V> (at[3]), lmr::lanes::splat<V> (at[2]), lmr::lanes::splat<V> (at[1]),
                    lmr::lanes::splat<V> (at[0]))[0];
}

/** The sample written `delay` samples ago (within [3, size - 6]) of a prepared line, read as the
    runs read it: a whole group of reads, of which the first is taken. */
inline float readAt (const DelayLine& line, double delay)
{
    double positions[DelayLine::readGroup];
    std::fill (positions, positions + DelayLine::readGroup, delay);
    float out[DelayLine::readGroup];
    DelayLine::readRun (line.data(), line.getMask(), line.getWriteIndex() + line.getSize(), positions, out, DelayLine::readGroup);
    return out[0];
}

/** The three reads of one sample, summed over taps and latency crossfades. */
struct TapSums
{
    float loop = 0.0f;
    float first = 0.0f;
    float second = 0.0f;
};

/** One sample of a channel's loop time: its per-sample update, then its reads of the line as a
    run of one sample plans and makes them (the line not yet written for that sample). */
inline TapSums stepSample (LoopTimeState& state, const DelayLine& line, double modulation)
{
    LoopTimeState::RunTaps plan;
    double modulations[DelayLine::readGroup];   // the width one sample's reads take
    std::fill (modulations, modulations + DelayLine::readGroup, modulation);
    state.planRun (modulations, 1, plan);
    plan.padTo (plan.loopSets, plan.outputSets, plan.grains, 1, true);   // silence past the sample

    const auto read = [&] (const double* positions) {
        float out[DelayLine::readGroup];
        DelayLine::readRun (line.data(), line.getMask(), line.getWriteIndex() + line.getSize(), positions, out, DelayLine::readGroup);
        return out[0];
    };

    TapSums sums;
    const int loops = plan.uniform ? plan.loopSets : plan.loopCount[0];
    for (int k = 0; k < loops; ++k)
        sums.loop += read (plan.loopPosition[k]) * plan.loopWeight[k][0];

    const int outputs = plan.uniform ? plan.outputSets : plan.outputCount[0];
    for (int k = 0; k < outputs; ++k)
    {
        sums.first += read (plan.firstPosition[k]) * plan.outputWeight[k][0];
        sums.second += read (plan.secondPosition[k]) * plan.outputWeight[k][0];
    }

    if (plan.uniform ? plan.grains : plan.reversed[0])
    {
        const float grains = read (plan.grainPosition[0]) * plan.grainWindow[0][0] + read (plan.grainPosition[1]) * plan.grainWindow[1][0];
        sums.first = grains * plan.reverseSinAt (0) + sums.first * plan.reverseCosAt (0);
        sums.second = sums.second * plan.reverseCosAt (0);
    }
    return sums;
}
} // namespace tessaline::test
