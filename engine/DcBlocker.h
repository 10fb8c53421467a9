// 5 Hz DC blocker before the loop write-back.
#pragma once

#include "engine/DspHelpers.h"

/** Removes the offsets the asymmetric characters leave in the loop. */
class DcBlocker
{
public:
    DcBlocker() noexcept { prepare (48000.0); }

    void prepare (double sampleRate) noexcept
    {
        r = 1.0 - 2.0 * lmr::dsp::pi * 5.0 / sampleRate;
        gain = (1.0 + r) * 0.5;
        reset();
    }

    void reset() noexcept { previousInput = state = 0.0; }

    float processSample (float x) noexcept
    {
        state = r * state + (static_cast<double> (x) - previousInput);
        previousInput = x;
        return static_cast<float> (gain * state);
    }

private:
    double r = 0.0;
    double gain = 1.0;
    double previousInput = 0.0;
    double state = 0.0;
};
