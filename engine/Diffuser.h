// Loop diffusion of one channel: four allpasses in series, the last two slowly modulated.
#pragma once

#include "engine/Allpass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/** With amount 0 the chain is a pure delay of `getLatency()` samples, which the loop time
    compensates; the modulation runs from a rotor, never a sine per sample. */
class Diffuser
{
public:
    Diffuser();

    void prepare (double newSampleRate);
    void reset() noexcept;

    /** Per block: diffusion 0..1, raised to 0.35 while the engine runs GHOST. */
    void update (float diffuse, bool ghost) noexcept;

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

        // written out: a loop here costs as much as the two plain allpasses it runs
        float x = input;
        x = runAllpass (allpasses[0], x, coefficient, -excursion);
        x = runAllpass (allpasses[1], x, coefficient, -excursion);
        x = runAllpass (allpasses[2], x, coefficient, excursion);
        return runAllpass (allpasses[3], x, coefficient, -excursion);
    }

    double getLatency() const noexcept { return latency; }
    double getAmountTarget() const noexcept { return amountTarget; }

private:
    static float runAllpass (Allpass& ap, float x, float coefficient, double excursion) noexcept
    {
        return ap.isModulated() ? ap.processModulated (x, coefficient, excursion) : ap.process (x, coefficient);
    }

    Allpass allpasses[4];
    double sampleRate = 48000.0;
    double latency = 0.0;
    double amount = 0.0, amountTarget = 0.0;
    double amountSmoothing = 0.0;
    double rotorSin = 0.0, rotorCos = 1.0;
    double stepCos = 1.0, stepSin = 0.0;
    std::int32_t renormaliseCountdown = 4096;
    bool modulationEnabled = true;
};
