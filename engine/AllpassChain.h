// A chain of allpasses with one smoothed amount and a slow rotor that sways its modulated stages.
#pragma once

#include "engine/Allpass.h"
#include "engine/DspHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

/** The common body of the loop diffuser and the depth smear. With amount 0 the chain is a
    pure delay of `getLatency()` samples; the modulation runs from a 0.9 Hz rotor, never a
    sine per sample. */
template <std::size_t numStages>
class AllpassChain
{
public:
    /** sway 0 keeps a stage fixed; +1 or -1 modulates it with or against the rotor. */
    struct Stage
    {
        double timeMs;
        double sway;
    };

    void prepare (double sampleRate, const std::array<Stage, numStages>& stages)
    {
        latency = 0.0;
        for (std::size_t i = 0; i < numStages; ++i)
        {
            allpasses[i].prepare (sampleRate, stages[i].timeMs, stages[i].sway != 0.0);
            sways[i] = stages[i].sway;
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

    void reset() noexcept
    {
        for (auto& ap : allpasses)
            ap.reset();

        amount = amountTarget;
        rotorSin = 0.0;
        rotorCos = 1.0;
    }

    void setAmountTarget (double newTarget) noexcept { amountTarget = newTarget; }

    float processSample (float input) noexcept
    {
        const auto control = stepControl();
        return runStages (input, control);
    }

    /** processSample for this chain on `a` and `other` on `b`, for two chains prepared and
        driven alike: their amount and rotor are the same, so they step once and `other`
        takes them over. */
    void processPair (AllpassChain& other, float& a, float& b) noexcept
    {
        const auto control = stepControl();
        a = runStages (a, control);
        b = other.runStages (b, control);
        other.amount = amount;
        other.rotorSin = rotorSin;
        other.rotorCos = rotorCos;
        other.renormaliseCountdown = renormaliseCountdown;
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

    Control stepControl() noexcept
    {
        --renormaliseCountdown;
        amount += (amountTarget - amount) * amountSmoothing;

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

        return { static_cast<float> (amount), std::min (10.0 * amount, 1.0) * 12.0 * rotorSin };
    }

    float runStages (float x, Control control) noexcept
    {
        for (std::size_t i = 0; i < numStages; ++i)
            x = allpasses[i].isModulated() ? allpasses[i].processModulated (x, control.coefficient, sways[i] * control.excursion)
                                           : allpasses[i].process (x, control.coefficient);
        return x;
    }

    Allpass allpasses[numStages];
    double sways[numStages] {};
    double latency = 0.0;
    double amount = 0.0, amountTarget = 0.0;
    double amountSmoothing = 0.0;
    double rotorSin = 0.0, rotorCos = 1.0;
    double stepCos = 1.0, stepSin = 0.0;
    std::int32_t renormaliseCountdown = 4096;
};
