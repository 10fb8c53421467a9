// Loop filter of one channel: zero-delay state-variable LP/HP/BP that crossfades on a type change.
#pragma once

#include "engine/EngineChoices.h"
#include "engine/Lanes.h"
#include "engine/LastInputs.h"

#include <algorithm>
#include <cmath>

LMR_LANES_BEGIN

/** Weights of [input, low-pass, high-pass, band-pass] that make up one filter type. */
struct FilterMix
{
    float input = 1.0f, low = 0.0f, high = 0.0f, band = 0.0f;

    void setType (FilterType filterType) noexcept
    {
        // values outside the list count as the nearest end, as the parameter's range does
        const auto type = static_cast<int> (filterType);
        input = type < 1 ? 1.0f : 0.0f;
        low = type == 1 ? 1.0f : 0.0f;
        high = type == 2 ? 1.0f : 0.0f;
        band = type >= 3 ? 1.0f : 0.0f;
    }
};

/** The trapezoidal form keeps the filter stable while cutoff and resonance glide. A type
    change blends the previous and the current response over 15 ms instead of switching. */
class LoopFilter
{
public:
    using enum FilterType;

    LoopFilter() noexcept { prepare (48000.0); }

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;
    void update (FilterType newType, float cutoffHz, float resonance) noexcept;

    /** A run of samples of L filters side by side, in place: sample j of filter l is
        x[j x stride + l]. */
    template <int L>
    LMR_LANES_INLINE static void processLanes (LoopFilter* const* filters, float* x, int stride, int run) noexcept
    {
        using namespace lmr::lanes;
        using V = Floats<L>;

        V s1 = gather<V, &LoopFilter::s1> (filters);
        V s2 = gather<V, &LoopFilter::s2> (filters);
        V g = gather<V, &LoopFilter::g> (filters);
        V k = gather<V, &LoopFilter::k> (filters);
        V d = gather<V, &LoopFilter::d> (filters);

        bool settled = true;
        for (int l = 0; l < L; ++l)
            settled = settled && filters[l]->coefficientsSteady && filters[l]->mixFade >= 1.0f;

        const auto step = [&] (V input) {
            const V band = d * (s1 + g * (input - s2));
            const V low = s2 + g * band;
            s1 = 2.0f * band - s1;
            s2 = 2.0f * low - s2;
            struct Outputs { V low, high, band; };
            return Outputs { low, input - k * band - low, band };
        };

        if (settled)
        {
            // the type's own weights are 0 and 1, so the sum is exactly the one output
            V wInput, wLow, wHigh, wBand;
            for (int l = 0; l < L; ++l)
            {
                const auto& current = filters[l]->currentMix;
                wInput[l] = current.input;
                wLow[l] = current.low;
                wHigh[l] = current.high;
                wBand[l] = current.band;
            }

            for (int j = 0; j < run; ++j)
            {
                const V input = load<V> (x + j * stride);
                const auto y = step (input);
                store (x + j * stride, wInput * input + wLow * y.low + wHigh * y.high + wBand * y.band);
            }
        }
        else
        {
            const V gTarget = gather<V, &LoopFilter::gTarget> (filters);
            const V kTarget = gather<V, &LoopFilter::kTarget> (filters);
            const V smoothing = gather<V, &LoopFilter::coefficientSmoothing> (filters);
            const V fadeRate = gather<V, &LoopFilter::mixFadeRate> (filters);
            V fade = gather<V, &LoopFilter::mixFade> (filters);
            V previousInput, previousLow, previousHigh, previousBand, currentInput, currentLow, currentHigh, currentBand;
            for (int l = 0; l < L; ++l)
            {
                const auto& previous = filters[l]->previousMix;
                const auto& current = filters[l]->currentMix;
                previousInput[l] = previous.input;
                previousLow[l] = previous.low;
                previousHigh[l] = previous.high;
                previousBand[l] = previous.band;
                currentInput[l] = current.input;
                currentLow[l] = current.low;
                currentHigh[l] = current.high;
                currentBand[l] = current.band;
            }

            for (int j = 0; j < run; ++j)
            {
                g += (gTarget - g) * smoothing;
                k += (kTarget - k) * smoothing;
                d = 1.0f / ((k + g) * g + 1.0f);

                const V input = load<V> (x + j * stride);
                const auto y = step (input);

                const auto fading = fade < 1.0f;
                fade = select (fading, min (fade + fadeRate, splat<V> (1.0f)), fade);
                const auto weight = [&] (V previous, V current) { return select (fading, previous + (current - previous) * fade, current); };
                store (x + j * stride, weight (previousInput, currentInput) * input + weight (previousLow, currentLow) * y.low
                                           + weight (previousHigh, currentHigh) * y.high + weight (previousBand, currentBand) * y.band);
            }

            scatter<&LoopFilter::g> (filters, g);
            scatter<&LoopFilter::k> (filters, k);
            scatter<&LoopFilter::d> (filters, d);
            scatter<&LoopFilter::mixFade> (filters, fade);
        }

        scatter<&LoopFilter::s1> (filters, s1);
        scatter<&LoopFilter::s2> (filters, s2);
    }

    FilterType getType() const noexcept { return type; }
    bool isCrossfading() const noexcept { return mixFade < 1.0f; }

    /** Whether an update to this type with the last block's cutoff and resonance would change
        nothing: the coefficients have settled on them. */
    bool holds (FilterType newType) const noexcept { return initialised && newType == type && coefficientsSteady; }

private:
    double sampleRate = 48000.0;
    float coefficientSmoothing = 0.0f;
    float g = 0.0f, k = 2.0f;
    float gTarget = 0.0f, kTarget = 2.0f;
    float s1 = 0.0f, s2 = 0.0f;
    float d = 1.0f;   // 1 / ((k + g) g + 1), kept with the coefficients it was worked out from
    FilterType type = off;
    FilterMix previousMix, currentMix;
    float mixFade = 1.0f;
    float mixFadeRate = 0.0f;
    bool initialised = false;
    // Set per block when one more glide step would change neither coefficient by a bit and
    // the divisor is theirs: the steps are then skipped to the end of the block.
    bool coefficientsSteady = false;
    lmr::dsp::LastInputs<float, float> targetsFrom;   // cutoff and resonance of the targets
};

LMR_LANES_END
