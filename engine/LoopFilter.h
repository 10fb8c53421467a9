// Loop filter of one channel: zero-delay state-variable LP/HP/BP that crossfades on a type change.
#pragma once

#include "engine/EngineChoices.h"

#include <algorithm>
#include <cmath>

/** Weights of [input, low-pass, high-pass, band-pass] that make up one filter type. */
struct FilterMix
{
    double input = 1.0, low = 0.0, high = 0.0, band = 0.0;

    void setType (FilterType filterType) noexcept
    {
        // values outside the list count as the nearest end, as the parameter's range does
        const auto type = static_cast<int> (filterType);
        input = type < 1 ? 1.0 : 0.0;
        low = type == 1 ? 1.0 : 0.0;
        high = type == 2 ? 1.0 : 0.0;
        band = type >= 3 ? 1.0 : 0.0;
    }
};

/** The trapezoidal form keeps the filter stable while cutoff and resonance glide. A type
    change blends the outgoing and incoming responses over 15 ms instead of switching. */
class LoopFilter
{
public:
    using enum FilterType;

    LoopFilter() noexcept { prepare (48000.0); }

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;
    void update (FilterType newType, float cutoffHz, float resonance) noexcept;

    float processSample (float input) noexcept
    {
        if (! coefficientsSteady)
        {
            g += (gTarget - g) * coefficientSmoothing;
            k += (kTarget - k) * coefficientSmoothing;

            if (g != dFor[0] || k != dFor[1])
            {
                // settled coefficients keep their divisor; only a glide needs the division
                dFor[0] = g;
                dFor[1] = k;
                d = 1.0 / ((k + g) * g + 1.0);
            }
        }

        const double x = input;
        const double band = d * (s1 + g * (x - s2));
        const double low = s2 + g * band;
        s1 = 2.0 * band - s1;
        s2 = 2.0 * low - s2;
        const double high = x - k * band - low;

        if (mixFade < 1.0)
        {
            mixFade = std::min (mixFade + mixFadeRate, 1.0);
            const double wInput = fromMix.input + (toMix.input - fromMix.input) * mixFade;
            const double wLow = fromMix.low + (toMix.low - fromMix.low) * mixFade;
            const double wHigh = fromMix.high + (toMix.high - fromMix.high) * mixFade;
            const double wBand = fromMix.band + (toMix.band - fromMix.band) * mixFade;
            return static_cast<float> (wInput * x + wLow * low + wHigh * high + wBand * band);
        }

        switch (type)
        {
            case lowPass:  return static_cast<float> (low);
            case highPass: return static_cast<float> (high);
            case bandPass: return static_cast<float> (band);
            case off:
            default:       return input;
        }
    }

    FilterType getType() const noexcept { return type; }
    bool isCrossfading() const noexcept { return mixFade < 1.0; }

private:
    double sampleRate = 48000.0;
    double coefficientSmoothing = 0.0;
    double g = 0.0, k = 2.0;
    double gTarget = 0.0, kTarget = 2.0;
    double s1 = 0.0, s2 = 0.0;
    double dFor[2] { -1.0, -1.0 }, d = 1.0;
    FilterType type = off;
    FilterMix fromMix, toMix;
    double mixFade = 1.0;
    double mixFadeRate = 0.0;
    bool initialised = false;
    // Set per block when one more glide step would change neither coefficient by a bit and
    // the divisor is theirs: the steps are then skipped to the end of the block.
    bool coefficientsSteady = false;
};
