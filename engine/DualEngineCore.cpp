// Dual-engine core: routing of engines A and B, ducker, mixer, width, trim and bypass.
#include "engine/DualEngineCore.h"

#include "engine/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
float coefficientForSeconds (double seconds, double sampleRate) noexcept
{
    return static_cast<float> (lmr::dsp::glideCoefficient (seconds, sampleRate));
}
} // namespace

void DualEngineCore::DuckTiming::setTimes (float attackMs, float releaseMs) noexcept
{
    // NaN lands on the minimum through the comparison
    const double attack = attackMs > 0.05f ? static_cast<double> (attackMs) : 0.05;
    const double release = releaseMs > 5.0f ? static_cast<double> (releaseMs) : 5.0;
    attackCoefficient = coefficientForSeconds (attack * 0.001, sampleRate);
    releaseCoefficient = coefficientForSeconds (release * 0.001, sampleRate);
}

DualEngineCore::DualEngineCore()
{
    duckTiming.setTimes (5.0f, 250.0f);
    duckGainCoefficient = coefficientForSeconds (0.005, sampleRate);
    smoothingCoefficient = coefficientForSeconds (0.012, sampleRate);
    sideWidthStep = static_cast<float> (1.0 / (0.02 * sampleRate));
}

void DualEngineCore::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = std::max (maxBlockSize, 16);

    engines[0].prepare (sampleRate, 81);
    engines[1].prepare (sampleRate, 167);

    duckTiming.sampleRate = sampleRate;
    duckTiming.setTimes (5.0f, 250.0f);
    duckEnvelope = 0.0f;
    duckGain = 1.0f;
    duckGainCoefficient = coefficientForSeconds (0.005, sampleRate);

    for (auto* buffer : { &wetA, &wetB, &dry, &midSide })
        if (buffer->getNumChannels() != 2 || buffer->getNumSamples() != blockSize)
            buffer->setSize (2, blockSize);

    smoothingCoefficient = coefficientForSeconds (0.012, sampleRate);
    sideWidthStep = static_cast<float> (1.0 / (0.02 * sampleRate));
    prepared = true;

    reset();
}

void DualEngineCore::reserve (double newSampleRate)
{
    for (auto& engine : engines)
        engine.reserve (newSampleRate);
}

void DualEngineCore::reset() noexcept
{
    for (auto& engine : engines)
        engine.reset();

    duckEnvelope = 0.0f;
    duckGain = 1.0f;

    for (auto* buffer : { &wetA, &wetB, &dry, &midSide })
        buffer->clear();

    for (auto* pair : { &dryGain, &wetGain, &outputGain, &globalWidth, &bypassMix, &sideWidth })
        pair->snap();

    snapNextBlock = true;
}

void DualEngineCore::setParameters (const EngineParameters& a, const EngineParameters& b, const GlobalParameters& g) noexcept
{
    using lmr::dsp::clampOrLow;

    routing = g.routing;
    pingPong = routing == pingPongRouting;

    sideWidth.target = std::isfinite (b.width) ? std::clamp (b.width, 0.0f, 2.0f) : 1.0f;
    if (routing != midSideRouting)
        sideWidth.snap();

    if (routing == midSideRouting)
    {
        // the two engines carry mid and side; panning either would smear the image
        auto centredA = a;
        auto centredB = b;
        centredA.pan = 0.0f;
        centredB.pan = 0.0f;
        engines[0].setParameters (centredA, g);
        engines[1].setParameters (centredB, g);
    }
    else
    {
        engines[0].setParameters (a, g);
        engines[1].setParameters (b, g);
    }

    duckAmount = clampOrLow (g.duckAmount, 0.0f, 1.0f);
    duckTiming.setTimes (g.duckAttack, g.duckRelease);

    const float mix = clampOrLow (g.mix, 0.0f, 1.0f);
    wetGain.target = std::min (2.0f * mix, 1.0f);
    dryGain.target = g.killDry ? 0.0f : std::min (2.0f * (1.0f - mix), 1.0f);

    outputGain.target = static_cast<float> (std::pow (10.0, clampOrLow (g.outTrim, -24.0f, 24.0f) / 20.0));
    globalWidth.target = clampOrLow (g.globalWidth, 0.0f, 2.0f);
    bypassMix.target = g.bypass ? 1.0f : 0.0f;

    if (snapNextBlock)
    {
        for (auto* pair : { &sideWidth, &dryGain, &wetGain, &outputGain, &globalWidth, &bypassMix })
            pair->snap();
        snapNextBlock = false;
    }

    meters.freeze.store (g.freeze ? 1.0f : 0.0f, std::memory_order_relaxed);
    meters.bpm.store (static_cast<float> (g.bpm), std::memory_order_relaxed);
}

void DualEngineCore::processEngines (const float* inL, const float* inR, int n) noexcept
{
    float* aL = wetA.getWritePointer (0);
    float* aR = wetA.getWritePointer (1);
    float* bL = wetB.getWritePointer (0);
    float* bR = wetB.getWritePointer (1);

    switch (routing)
    {
        case serial:
            engines[0].process (inL, inR, aL, aR, n, false);
            engines[1].process (aL, aR, bL, bR, n, false);
            break;

        case midSideRouting:
        {
            float* __restrict mid = midSide.getWritePointer (0);
            float* __restrict side = midSide.getWritePointer (1);
            for (int j = 0; j < n; ++j)
            {
                mid[j] = (inL[j] + inR[j]) * 0.5f;
                side[j] = (inL[j] - inR[j]) * 0.5f;
            }

            // the two engines take mid and side side by side
            DelayEngine::processPair (engines[0], engines[1], { mid, side }, { mid, side }, { aL, bL }, { aR, bR }, n, false);

            for (int j = 0; j < n; ++j)
            {
                const float s = (bL[j] + bR[j]) * 0.5f * sideWidth.slide (sideWidthStep);
                const float m = (aL[j] + aR[j]) * 0.5f;
                aL[j] = m + s;
                aR[j] = m - s;
            }
            return;
        }

        case dual:
        case pingPongRouting:
        default:
            DelayEngine::processPair (engines[0], engines[1], { inL, inL }, { inR, inR }, { aL, bL }, { aR, bR }, n, pingPong);
            break;
    }

    juce::FloatVectorOperations::add (aL, bL, n);
    juce::FloatVectorOperations::add (aR, bR, n);
}

void DualEngineCore::processSubBlock (float* left, float* right, int n, float& peak) noexcept
{
    float* __restrict dryL = dry.getWritePointer (0);
    float* __restrict dryR = dry.getWritePointer (1);

    for (int j = 0; j < n; ++j)
    {
        dryL[j] = lmr::dsp::finiteOrZero (left[j]);
        dryR[j] = lmr::dsp::finiteOrZero (right[j]);
    }

    processEngines (dryL, dryR, n);

    const float* wetL = wetA.getReadPointer (0);
    const float* wetR = wetA.getReadPointer (1);
    const float attack = duckTiming.attackCoefficient;
    const float release = duckTiming.releaseCoefficient;

    // The ducker follows the input sample by sample; what it leaves is one gain per sample.
    // The levels it follows come first, four at a time.
    float* const duck = midSide.getWritePointer (0);   // free again once the engines have run
    float* const targets = midSide.getWritePointer (1);
    {
        using V = lmr::lanes::Floats<4>;
        using lmr::lanes::load;
        V peaks = lmr::lanes::splat<V> (peak);
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            const V fromLeft = lmr::lanes::abs (load<V> (dryL + j));
            const V fromRight = lmr::lanes::abs (load<V> (dryR + j));
            const V level = lmr::lanes::select (fromLeft < fromRight, fromRight, fromLeft);
            peaks = lmr::lanes::select (peaks < level, level, peaks);
            const V louder = 4.0f * level;
            lmr::lanes::store (targets + j, lmr::lanes::select (1.0f < louder, lmr::lanes::splat<V> (1.0f), louder));
        }
        for (int k = 0; k < 4; ++k)
            peak = std::max (peak, peaks[k]);
        for (; j < n; ++j)
        {
            const float level = std::max (std::abs (dryL[j]), std::abs (dryR[j]));
            peak = std::max (peak, level);
            targets[j] = std::min (4.0f * level, 1.0f);
        }
    }

    for (int j = 0; j < n; ++j)
    {
        const float t = targets[j];
        duckEnvelope += (t - duckEnvelope) * (duckEnvelope < t ? attack : release);
        duckGain += (1.0f - duckEnvelope * duckAmount - duckGain) * duckGainCoefficient;
        duck[j] = duckGain;
    }

    const auto mixSample = [&] (int j, float dryLevel, float wetLevel, float output, float stereoWidth, float bypass) {
        const float mL = wetLevel * wetL[j] * duck[j] + dryLevel * dryL[j];
        const float mR = wetLevel * wetR[j] * duck[j] + dryLevel * dryR[j];

        const float mid = (mL + mR) * 0.5f;
        const float side = (mL - mR) * 0.5f * stereoWidth;
        const float pL = lmr::dsp::finiteOrZero ((mid + side) * output);
        const float pR = lmr::dsp::finiteOrZero ((mid - side) * output);

        // fully bypassed means the dry input itself, not a sum that rounds to it
        left[j] = bypass >= 1.0f ? dryL[j] : pL + (dryL[j] - pL) * bypass;
        right[j] = bypass >= 1.0f ? dryR[j] : pR + (dryR[j] - pR) * bypass;
    };

    // Targets hold for the sub-block, so one with nothing moving mixes with fixed gains.
    bool pairsMoving = false;
    for (const auto* pair : { &dryGain, &wetGain, &outputGain, &globalWidth, &bypassMix })
        pairsMoving = pairsMoving || pair->isMoving();

    if (pairsMoving)
    {
        const float k = smoothingCoefficient;
        for (int j = 0; j < n; ++j)
            mixSample (j, dryGain.step (k), wetGain.step (k), outputGain.step (k), globalWidth.step (k), bypassMix.step (k));
        return;
    }

    if (bypassMix.current >= 1.0f)
    {
        std::copy (dryL, dryL + n, left);
        std::copy (dryR, dryR + n, right);
        return;
    }

    // the same steps four samples at a time
    using V = lmr::lanes::Floats<4>;
    using lmr::lanes::load;
    const float dryLevel = dryGain.current, wetLevel = wetGain.current, output = outputGain.current;
    const float stereoWidth = globalWidth.current, bypass = bypassMix.current;
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        const V d = load<V> (duck + j);
        const V dl = load<V> (dryL + j), dr = load<V> (dryR + j);
        const V mL = wetLevel * load<V> (wetL + j) * d + dryLevel * dl;
        const V mR = wetLevel * load<V> (wetR + j) * d + dryLevel * dr;
        const V mid = (mL + mR) * 0.5f;
        const V side = (mL - mR) * 0.5f * stereoWidth;
        V pL = (mid + side) * output;
        V pR = (mid - side) * output;
        pL = lmr::lanes::select (lmr::lanes::nonFinite (pL), V {}, pL);
        pR = lmr::lanes::select (lmr::lanes::nonFinite (pR), V {}, pR);
        lmr::lanes::store (left + j, pL + (dl - pL) * bypass);
        lmr::lanes::store (right + j, pR + (dr - pR) * bypass);
    }
    for (; j < n; ++j)
        mixSample (j, dryLevel, wetLevel, output, stereoWidth, bypass);
}

void DualEngineCore::process (float* left, float* right, int n) noexcept
{
    if (! prepared || (n > 0 && (left == nullptr || right == nullptr)))
        return;

    float peak = 0.0f;

    for (int start = 0; start < n; start += blockSize)
        processSubBlock (left + start, right + start, std::min (blockSize, n - start), peak);

    meters.inputPeak.store (peak, std::memory_order_relaxed);
    meters.duckGain.store (duckGain, std::memory_order_relaxed);

    for (int e = 0; e < 2; ++e)
    {
        const auto& engine = engines[e];
        const double echoMs = engine.getCurrentLoopLength() * 0.5 / engine.getSampleRate() * 1000.0;
        meters.echoMs[e].store (static_cast<float> (echoMs), std::memory_order_relaxed);
        meters.engineLevel[e].store (engine.getOutputLevel(), std::memory_order_relaxed);
        meters.shortEcho[e].store (engine.isShortEchoActive() ? 1.0f : 0.0f, std::memory_order_relaxed);
    }
}
