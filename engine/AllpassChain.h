// The diffusers of an engine: a chain of allpasses with one smoothed amount and a slow rotor that
// sways its modulated stages, in the loop (Diffuser) and in the output stage (DepthDiffuser).
#pragma once

#include "engine/Allpass.h"
#include "engine/DspHelpers.h"
#include "engine/Lanes.h"
#include "engine/LastInputs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

/** The loop diffuser and the depth smear, for the left and right lanes at once: both share the
    amount and the rotor. With amount 0 the chain is a pure delay of `getLatency()` samples, which
    the loop time compensates; the modulation runs from a 0.9 Hz rotor, never a sine per sample.
    The first `numFixedStages` stages are fixed and the others modulated, known when compiling
    so that the loops carry no test for it. A run goes through each stage before the next. */
template <std::size_t numStages, std::size_t numFixedStages>
class AllpassChain
{
public:
    /** sway +1 or -1 modulates a stage with or against the rotor; fixed stages ignore it. */
    struct Stage
    {
        double timeMs;
        double sway;
    };

    /** The chain's allpasses: the loop diffuser's and the depth smear's (AllpassChain.cpp). */
    static const std::array<Stage, numStages> stages;

    AllpassChain() { prepare (48000.0); }

    void prepare (double newSampleRate) { prepare (newSampleRate, stages); }

    /** Allpasses other than the chain's own, for tests of its limits. */
    void prepare (double newSampleRate, const std::array<Stage, numStages>& stageTimes);

    void reset() noexcept
    {
        for (auto& ap : allpasses)
            ap.reset();

        amount = amountTarget;
        amountSettled = false;
        rotorSin = 0.0;
        rotorCos = 1.0;
        anchorOffset = 0;
    }

    /** Per block: the diffusion d, 0..1, which sets the amount to 0.68 x d^0.7 (worked out again
        only when d changes). */
    void setDiffusion (double d) noexcept
    {
        if (diffusionFrom.changed (d))
            diffusionAmount = 0.68 * std::pow (d, 0.7);
        setAmountTarget (diffusionAmount);
    }

    void setAmountTarget (double newTarget) noexcept
    {
        newTarget = newTarget > 0.0 ? std::min (newTarget, 1.0) : 0.0;
        if (newTarget != amountTarget)
            amountSettled = false;
        amountTarget = newTarget;
    }

    /** A run of samples through E chains: x holds 2 E lanes per sample (chain e owns lanes 2e
        and 2e + 1), processed in place. Each chain takes its two lanes side by side, each stage
        the whole run before the next. */
    template <int E>
    static void processLanes (AllpassChain* const* chains, float* x, int run) noexcept
    {
        constexpr int N = 2 * E;
        constexpr int chunk = Allpass::maxStretch;

        for (int start = 0; start < run; start += chunk)
        {
            const int n = std::min (chunk, run - start);
            for (int e = 0; e < E; ++e)
            {
                auto& chain = *chains[e];

                if (chain.isIdle())
                {
                    // every stage a pure delay: the rings and the rotor go on, nothing is weighed
                    chain.stepRotor (n, nullptr, nullptr);
                    float lanes[2 * chunk];
                    for (int j = 0; j < n; ++j)
                    {
                        lanes[2 * j] = x[(start + j) * N + 2 * e];
                        lanes[2 * j + 1] = x[(start + j) * N + 2 * e + 1];
                    }
                    for (auto& allpass : chain.allpasses)
                        allpass.delay (lanes, n);
                    for (int j = 0; j < n; ++j)
                    {
                        x[(start + j) * N + 2 * e] = lanes[2 * j];
                        x[(start + j) * N + 2 * e + 1] = lanes[2 * j + 1];
                    }
                    continue;
                }

                // a settled amount keeps its coefficient: one for the whole run
                const bool settled = chain.amountSettled;
                float coefficients[chunk];
                alignas (32) double excursions[chunk], swayed[chunk];
                chain.stepControls (n, coefficients, excursions);

                std::fill (excursions + n, excursions + ((n + 3) & ~3), excursions[0]);

                // this chain's two lanes side by side, for the stages to take a stretch at once
                float lanes[2 * chunk];
                for (int j = 0; j < n; ++j)
                {
                    lanes[2 * j] = x[(start + j) * N + 2 * e];
                    lanes[2 * j + 1] = x[(start + j) * N + 2 * e + 1];
                }

                for (std::size_t i = 0; i < numStages; ++i)
                {
                    const double sway = chain.sways[i];
                    if (isModulatedStage (i))
                        for (int j = 0; j < ((n + 3) & ~3); ++j)
                            swayed[j] = sway * excursions[j];

                    chain.allpasses[i].process (lanes, settled ? nullptr : coefficients, coefficients[0],
                                                isModulatedStage (i) ? swayed : nullptr, n);
                }

                for (int j = 0; j < n; ++j)
                {
                    x[(start + j) * N + 2 * e] = lanes[2 * j];
                    x[(start + j) * N + 2 * e + 1] = lanes[2 * j + 1];
                }
            }
        }
    }

    double getLatency() const noexcept { return latency; }
    double getAmountTarget() const noexcept { return amountTarget; }

private:
    static constexpr bool isModulatedStage (std::size_t i) noexcept { return i >= numFixedStages; }

    /** The rotor turns a whole block of `anchorSpan` samples at a time; a sample k samples into
        the block is the block's start turned by k steps, from a table. So every sample's value
        depends on where it lies in time, never on how the runs were cut. */
    static constexpr int anchorSpan = 32;

    /** Settled at no diffusion at all: no coefficient and no sway, so every stage only delays. */
    bool isIdle() const noexcept { return amountSettled && coefficient == 0.0f && excursionScale == 0.0; }

    /** The coefficient and excursion of the next n samples (n at most anchorSpan). A settled
        amount writes its one coefficient first only. */
    void stepControls (int n, float* coefficients, double* excursions) noexcept
    {
        // The glide ends on a value that a further step leaves unchanged (often a little short
        // of the target); from there on the values that follow from the amount are kept.
        double scale[anchorSpan];
        if (amountSettled)
        {
            coefficients[0] = coefficient;
            std::fill (scale, scale + n, excursionScale);
        }
        else
        {
            for (int j = 0; j < n; ++j)
            {
                if (! amountSettled)
                {
                    const double previous = amount;
                    amount += (amountTarget - amount) * amountSmoothing;
                    amountSettled = amount == previous;
                    coefficient = static_cast<float> (amount);
                    excursionScale = std::min (10.0 * amount, 1.0) * 12.0;
                }
                coefficients[j] = coefficient;
                scale[j] = excursionScale;
            }
        }

        stepRotor (n, scale, excursions);
    }

    /** Turns the rotor on by n samples, writing scale x its sine for each of them unless
        `excursions` is null. */
    void stepRotor (int n, const double* scale, double* excursions) noexcept
    {
        for (int j = 0; j < n;)
        {
            const int count = std::min (n - j, anchorSpan - anchorOffset);
            if (excursions != nullptr)
            {
                for (int k = 0; k < count; ++k)
                {
                    const int turn = anchorOffset + 1 + k;
                    excursions[j + k] = scale[j + k] * (rotorSin * turnCos[turn] + rotorCos * turnSin[turn]);
                }
            }
            anchorOffset += count;
            j += count;

            if (anchorOffset == anchorSpan)
            {
                const double s = rotorSin * turnCos[anchorSpan] + rotorCos * turnSin[anchorSpan];
                const double c = rotorCos * turnCos[anchorSpan] - rotorSin * turnSin[anchorSpan];
                rotorSin = s;
                rotorCos = c;
                anchorOffset = 0;

                renormaliseCountdown -= anchorSpan;
                if (renormaliseCountdown <= 0)
                {
                    const double norm = std::sqrt (std::max (rotorSin * rotorSin + rotorCos * rotorCos, 1.0e-12));
                    rotorSin /= norm;
                    rotorCos /= norm;
                    renormaliseCountdown = 4096;
                }
            }
        }
    }

    Allpass allpasses[numStages];
    double sampleRate = 0.0;
    double sways[numStages] {};
    double latency = 0.0;
    double amount = 0.0, amountTarget = 0.0;
    double amountSmoothing = 0.0;
    double rotorSin = 0.0, rotorCos = 1.0;   // the rotor at the start of the current block
    double turnCos[anchorSpan + 1] {}, turnSin[anchorSpan + 1] {};   // cos and sin of k steps
    int anchorOffset = 0;
    std::int32_t renormaliseCountdown = 4096;
    bool amountSettled = false;
    float coefficient = 0.0f;
    double excursionScale = 0.0;
    lmr::dsp::LastInputs<double> diffusionFrom;   // the diffusion `diffusionAmount` is for
    double diffusionAmount = 0.0;
};

/** Loop diffusion of both channels of an engine: four allpasses in series, the last two slowly
    modulated. */
using Diffuser = AllpassChain<4, 2>;
template <> const std::array<Diffuser::Stage, 4> Diffuser::stages;

/** Depth smear of both output channels of an engine: two modulated allpasses in series. Its
    latency is compensated by the output taps of the loop, except in the short-echo zone where
    the engine blends it out. */
using DepthDiffuser = AllpassChain<2, 0>;
template <> const std::array<DepthDiffuser::Stage, 2> DepthDiffuser::stages;

/** The loop's diffusion for a block: the diffuse setting within 0..1, raised to 0.35 while the
    engine runs GHOST. */
inline double loopDiffusion (float diffuse, bool ghost) noexcept
{
    const double d = lmr::dsp::clampOrLow (diffuse, 0.0f, 1.0f);
    return ghost ? std::fmax (d, 0.35) : d;
}

/** The depth smear's diffusion for a block: the smear within 0..1. */
inline double depthDiffusion (float smear) noexcept { return lmr::dsp::clampOrLow (smear, 0.0f, 1.0f); }
