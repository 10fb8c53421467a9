// Depth smear of one channel's output: two modulated allpasses in series.
#pragma once

#include "engine/Allpass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/** Smears repeats that the depth pushes back. Its latency is compensated by the output taps
    of the loop, except in the short-echo zone where the engine blends it out. */
class DepthDiffuser
{
public:
    DepthDiffuser();

    void prepare (double newSampleRate);
    void reset() noexcept;

    /** Per block: the depth smear 0..1. */
    void setSmear (float smear) noexcept;

    float processSample (float input) noexcept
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

        const auto coefficient = static_cast<float> (amount);
        const double excursion = std::min (10.0 * amount, 1.0) * 12.0 * rotorSin;

        float x = input;
        x = allpasses[0].isModulated() ? allpasses[0].processModulated (x, coefficient, excursion)
                                       : allpasses[0].process (x, coefficient);
        x = allpasses[1].isModulated() ? allpasses[1].processModulated (x, coefficient, -excursion)
                                       : allpasses[1].process (x, coefficient);
        return x;
    }

    double getLatency() const noexcept { return latency; }
    double getAmountTarget() const noexcept { return amountTarget; }

private:
    Allpass allpasses[2];
    double sampleRate = 48000.0;
    double latency = 0.0;
    double amount = 0.0, amountTarget = 0.0;
    double amountSmoothing = 0.0;
    double rotorSin = 0.0, rotorCos = 1.0;
    double stepCos = 1.0, stepSin = 0.0;
    std::int32_t renormaliseCountdown = 4096;
    bool modulationEnabled = true;
};
