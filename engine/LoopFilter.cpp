// Loop filter of one channel: coefficients and type changes.
#include "engine/LoopFilter.h"

#include "engine/DspHelpers.h"

#include <algorithm>

void LoopFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    coefficientSmoothing = static_cast<float> (lmr::dsp::glideCoefficient (0.015, sampleRate));
    mixFadeRate = static_cast<float> (1.0 / (0.015 * sampleRate));
    targetsFrom.forget();
    // the coefficients glide in from where a new filter's do, not from the last rate's
    g = 0.0f;
    k = 2.0f;
    d = 1.0f;
    reset();
}

void LoopFilter::reset() noexcept
{
    s1 = s2 = 0.0f;
    mixFade = 1.0f;
    initialised = false;
    coefficientsSteady = false;
}

void LoopFilter::update (FilterType newType, float cutoffHz, float resonance) noexcept
{
    // Settled on the same type and targets as the block before: nothing here would change.
    const bool newTargets = targetsFrom.changed (cutoffHz, resonance);
    if (! newTargets && coefficientsSteady && initialised && newType == type)
        return;

    if (! initialised)
    {
        type = newType;
        previousMix.setType (newType);
        currentMix.setType (newType);
        mixFade = 1.0f;
        initialised = true;
    }
    else if (newType != type)
    {
        FilterMix heard;
        heard.input = previousMix.input + (currentMix.input - previousMix.input) * mixFade;
        heard.low = previousMix.low + (currentMix.low - previousMix.low) * mixFade;
        heard.high = previousMix.high + (currentMix.high - previousMix.high) * mixFade;
        heard.band = previousMix.band + (currentMix.band - previousMix.band) * mixFade;
        previousMix = heard;
        currentMix.setType (newType);
        type = newType;
        mixFade = 0.0f;
    }

    if (newTargets)
    {
        // NaN cutoff lands on the 20 Hz floor, NaN resonance on 0.
        const double fc = ! (cutoffHz >= 20.0f) ? 20.0 : std::min ({ static_cast<double> (cutoffHz), 20000.0, 0.45 * sampleRate });
        gTarget = static_cast<float> (std::tan (lmr::dsp::pi * fc / sampleRate));
        kTarget = static_cast<float> (1.0 / (0.5 + 7.5 * static_cast<double> (lmr::dsp::clampOrLow (resonance, 0.0f, 1.0f))));
    }

    coefficientsSteady = lmr::dsp::onePoleHolds (g, gTarget, coefficientSmoothing)
                         && lmr::dsp::onePoleHolds (k, kTarget, coefficientSmoothing)
                         && d == 1.0f / ((k + g) * g + 1.0f);
}
