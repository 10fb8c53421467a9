// A chain of allpasses with one smoothed amount and a slow rotor that sways its modulated stages.
#pragma once

#include "engine/Allpass.h"
#include "engine/DspHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

/** The common body of the loop diffuser and the depth smear, for the left and right lanes at
    once: both share the amount and the rotor. With amount 0 the chain is a pure delay of
    `getLatency()` samples; the modulation runs from a 0.9 Hz rotor, never a sine per sample.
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

    void prepare (double newSampleRate, const std::array<Stage, numStages>& stages)
    {
        sampleRate = newSampleRate;
        latency = 0.0;
        for (std::size_t i = 0; i < numStages; ++i)
        {
            allpasses[i].prepare (sampleRate, stages[i].timeMs, isModulatedStage (i));
            sways[i] = isModulatedStage (i) ? std::clamp (stages[i].sway, -1.0, 1.0) : 0.0;
            latency += allpasses[i].getBaseLength();
        }

        // The allpasses keep 14 samples clear for a swing of 12 and wrap their read position
        // once, so the excursion must stay within 12: the amount within 0..1 and the rotor on
        // the unit circle, even for a nonsensical rate.
        const double angle = 2.0 * lmr::dsp::pi * 0.9 / sampleRate;
        const bool usableRate = std::isfinite (angle) && sampleRate > 0.0;
        stepCos = usableRate ? std::cos (angle) : 1.0;
        stepSin = usableRate ? std::sin (angle) : 0.0;
        rotorSin = 0.0;
        rotorCos = 1.0;
        amount = amountTarget = 0.0;
        amountSettled = false;
        amountSmoothing = lmr::dsp::glideCoefficient (0.02, sampleRate);
        if (! (amountSmoothing > 0.0 && amountSmoothing <= 1.0))
            amountSmoothing = 1.0;
    }

    void reset() noexcept
    {
        for (auto& ap : allpasses)
            ap.reset();

        amount = amountTarget;
        amountSettled = false;
        rotorSin = 0.0;
        rotorCos = 1.0;
    }

    void setAmountTarget (double newTarget) noexcept
    {
        newTarget = newTarget > 0.0 ? std::min (newTarget, 1.0) : 0.0;
        if (newTarget != amountTarget)
            amountSettled = false;
        amountTarget = newTarget;
    }

    /** n samples of both lanes in place. */
    void processRun (float* left, float* right, int n) noexcept
    {
        constexpr int chunk = 32;
        float coefficients[chunk];
        double excursions[chunk], swayed[chunk];

        for (int start = 0; start < n; start += chunk)
        {
            const int count = std::min (chunk, n - start);
            for (int j = 0; j < count; ++j)
            {
                const auto control = stepControl();
                coefficients[j] = control.coefficient;
                excursions[j] = control.excursion;
            }

            for (std::size_t i = 0; i < numStages; ++i)
            {
                if (isModulatedStage (i))
                {
                    for (int j = 0; j < count; ++j)
                        swayed[j] = sways[i] * excursions[j];
                    allpasses[i].processModulated (left + start, right + start, coefficients, swayed, count);
                }
                else
                {
                    allpasses[i].process (left + start, right + start, coefficients, count);
                }
            }
        }
    }

    /** One sample of both lanes. */
    void processSample (float& left, float& right) noexcept { processRun (&left, &right, 1); }

    /** One sample of the same value in both lanes: the left lane's output. */
    float processSample (float input) noexcept
    {
        float left = input, right = input;
        processSample (left, right);
        return left;
    }

    double getLatency() const noexcept { return latency; }
    double getAmountTarget() const noexcept { return amountTarget; }

    /** The mapping both users share: amount = 0.68 x d^0.7. */
    static double amountFor (double d) noexcept { return 0.68 * std::pow (d, 0.7); }

private:
    struct Control
    {
        float coefficient;
        double excursion;
    };

    static constexpr bool isModulatedStage (std::size_t i) noexcept { return i >= numFixedStages; }

    Control stepControl() noexcept
    {
        --renormaliseCountdown;

        // The glide ends on a value that a further step leaves unchanged (often a little short
        // of the target); from there on the values that follow from the amount are kept.
        if (! amountSettled)
        {
            const double previous = amount;
            amount += (amountTarget - amount) * amountSmoothing;
            amountSettled = amount == previous;
            coefficient = static_cast<float> (amount);
            excursionScale = std::min (10.0 * amount, 1.0) * 12.0;
        }

        const double s = stepSin * rotorCos + stepCos * rotorSin;
        const double c = rotorCos * stepCos - stepSin * rotorSin;
        rotorSin = s;
        rotorCos = c;

        if (renormaliseCountdown <= 0)
        {
            const double norm = std::sqrt (std::max (rotorSin * rotorSin + rotorCos * rotorCos, 1.0e-12));
            rotorSin /= norm;
            rotorCos /= norm;
            renormaliseCountdown = 4096;
        }

        return { coefficient, excursionScale * rotorSin };
    }

    Allpass allpasses[numStages];
    double sampleRate = 0.0;
    double sways[numStages] {};
    double latency = 0.0;
    double amount = 0.0, amountTarget = 0.0;
    double amountSmoothing = 0.0;
    double rotorSin = 0.0, rotorCos = 1.0;
    double stepCos = 1.0, stepSin = 0.0;
    std::int32_t renormaliseCountdown = 4096;
    bool amountSettled = false;
    float coefficient = 0.0f;
    double excursionScale = 0.0;
};
