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

constexpr double routingFadeSeconds = 0.03;

/** The gain of one side of the routing crossfade, `position` (0..1) of the way in; the other side
    takes the gain at 1 - position. Much of what a routing change fades between is one signal on
    both sides (a mono input, which every routing passes alike), which equal-power gains would
    swell by 3 dB, written into the loops for every repeat; gains that sum to one would sink two
    unrelated signals by 3 dB. Each gain is 0.53 halfway (-5.5 dB): the same signal rises by at
    most 0.5 dB, unrelated ones sink by at most 2.5 dB. The S-curve starts and ends flat, and a
    finished fade gives exactly 0 and 1. */
float routingFadeGain (float position) noexcept
{
    const float s = position * position * (3.0f - 2.0f * position);
    return s + 0.12f * s * (1.0f - s);
}

/** to += from over n samples: a plain loop, which the compiler turns into vector additions
    without a call (the blocks of a live host are short). */
void addInto (float* __restrict to, const float* __restrict from, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        to[j] += from[j];
}

/** What an engine takes in under a routing. */
enum class Feed { dry, mid, side, wetA };

Feed feedOfA (Routing r) noexcept { return r == Routing::midSide ? Feed::mid : Feed::dry; }

Feed feedOfB (Routing r) noexcept
{
    switch (r)
    {
        case Routing::serial:  return Feed::wetA;
        case Routing::midSide: return Feed::side;
        case Routing::dual:
        case Routing::pingPong:
        default:               return Feed::dry;
    }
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
    routingFadeStep = static_cast<float> (1.0 / (routingFadeSeconds * sampleRate));
}

void DualEngineCore::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = std::max (maxBlockSize, 16);

    engines[0].prepare (sampleRate, 81);
    engines[1].prepare (sampleRate, 167);

    duckTiming.sampleRate = sampleRate;
    duckTiming.setTimes (5.0f, 250.0f);
    duckTimesFrom.forget();
    duckEnvelope = 0.0f;
    duckGain = 1.0f;
    duckGainCoefficient = coefficientForSeconds (0.005, sampleRate);

    for (auto* buffer : { &wetA, &wetB, &dry, &midSide, &fadeGains })
        if (buffer->getNumChannels() != 2 || buffer->getNumSamples() != blockSize)
            buffer->setSize (2, blockSize);
    if (fadeInputs.getNumChannels() != 4 || fadeInputs.getNumSamples() != blockSize)
        fadeInputs.setSize (4, blockSize);

    smoothingCoefficient = coefficientForSeconds (0.012, sampleRate);
    sideWidthStep = static_cast<float> (1.0 / (0.02 * sampleRate));
    routingFadeStep = static_cast<float> (1.0 / (routingFadeSeconds * sampleRate));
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

    previousRouting = routing;
    routingFade = 1.0f;
    snapNextBlock = true;
}

void DualEngineCore::changeRouting (Routing wanted) noexcept
{
    if (snapNextBlock)
    {
        // after a reset the lines are silent: nothing to fade from
        routing = previousRouting = wanted;
        routingFade = 1.0f;
        return;
    }

    if (wanted == routing)
        return;

    if (routingFade >= 1.0f)
    {
        previousRouting = routing;
        routing = wanted;
        routingFade = 0.0f;
    }
    else if (wanted == previousRouting)
    {
        // back to the routing still fading out: the fade runs backwards from where it is
        std::swap (routing, previousRouting);
        routingFade = 1.0f - routingFade;
    }
    // Any other change waits for the running fade to end, as a character change does; each
    // block asks again.
}

void DualEngineCore::setParameters (const EngineParameters& a, const EngineParameters& b, const GlobalParameters& g) noexcept
{
    using lmr::dsp::clampOrLow;

    changeRouting (g.routing);
    pingPong = routing == pingPongRouting;

    sideWidth.target = std::isfinite (b.width) ? std::clamp (b.width, 0.0f, 2.0f) : 1.0f;
    if (routing != midSideRouting && ! (routingFade < 1.0f && previousRouting == midSideRouting))
        sideWidth.snap();

    if (routing == midSideRouting)
    {
        // the two engines carry mid and side; panning either would smear the image (the copies
        // are kept, so that a block with the same records hands the engines the same bytes)
        centred[0] = a;
        centred[1] = b;
        centred[0].pan = 0.0f;
        centred[1].pan = 0.0f;
        engines[0].setParameters (centred[0], g);
        engines[1].setParameters (centred[1], g);
    }
    else
    {
        engines[0].setParameters (a, g);
        engines[1].setParameters (b, g);
    }

    duckAmount = clampOrLow (g.duckAmount, 0.0f, 1.0f);
    if (duckTimesFrom.changed (g.duckAttack, g.duckRelease))
        duckTiming.setTimes (g.duckAttack, g.duckRelease);

    const float mix = clampOrLow (g.mix, 0.0f, 1.0f);
    wetGain.target = std::min (2.0f * mix, 1.0f);
    dryGain.target = g.killDry ? 0.0f : std::min (2.0f * (1.0f - mix), 1.0f);

    if (trimFrom.changed (g.outTrim))
        trimGain = static_cast<float> (std::pow (10.0, clampOrLow (g.outTrim, -24.0f, 24.0f) / 20.0));
    outputGain.target = trimGain;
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
    if (routingFade < 1.0f)
    {
        processEnginesCrossfading (inL, inR, n);
        return;
    }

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

    addInto (aL, bL, n);
    addInto (aR, bR, n);
}

void DualEngineCore::processEnginesCrossfading (const float* inL, const float* inR, int n) noexcept
{
    float* const previousGain = fadeGains.getWritePointer (0);
    float* const currentGain = fadeGains.getWritePointer (1);
    for (int j = 0; j < n; ++j)
    {
        routingFade = std::min (routingFade + routingFadeStep, 1.0f);
        previousGain[j] = routingFadeGain (1.0f - routingFade);
        currentGain[j] = routingFadeGain (routingFade);
    }

    float* const aL = wetA.getWritePointer (0);
    float* const aR = wetA.getWritePointer (1);
    float* const bL = wetB.getWritePointer (0);
    float* const bR = wetB.getWritePointer (1);
    float* const mid = midSide.getWritePointer (0);
    float* const side = midSide.getWritePointer (1);

    if (routing == midSideRouting || previousRouting == midSideRouting)
    {
        for (int j = 0; j < n; ++j)
        {
            mid[j] = (inL[j] + inR[j]) * 0.5f;
            side[j] = (inL[j] - inR[j]) * 0.5f;
        }
    }

    const auto leftOf = [&] (Feed f) -> const float* {
        switch (f)
        {
            case Feed::mid:  return mid;
            case Feed::side: return side;
            case Feed::wetA: return aL;
            case Feed::dry:
            default:         return inL;
        }
    };
    const auto rightOf = [&] (Feed f) -> const float* {
        switch (f)
        {
            case Feed::mid:  return mid;
            case Feed::side: return side;
            case Feed::wetA: return aR;
            case Feed::dry:
            default:         return inR;
        }
    };

    // What an engine takes in moves from the previous routing's feed to the current one's; a feed both
    // routings share goes in as it is.
    const auto feed = [&] (Feed previous, Feed current, int channel, const float*& left, const float*& right) {
        if (previous == current)
        {
            left = leftOf (current);
            right = rightOf (current);
            return;
        }

        float* const l = fadeInputs.getWritePointer (channel);
        float* const r = fadeInputs.getWritePointer (channel + 1);
        const float* const previousL = leftOf (previous);
        const float* const previousR = rightOf (previous);
        const float* const currentL = leftOf (current);
        const float* const currentR = rightOf (current);
        for (int j = 0; j < n; ++j)
        {
            l[j] = previousL[j] * previousGain[j] + currentL[j] * currentGain[j];
            r[j] = previousR[j] * previousGain[j] + currentR[j] * currentGain[j];
        }
        left = l;
        right = r;
    };

    const float* aInL;
    const float* aInR;
    const float* bInL;
    const float* bInR;
    feed (feedOfA (previousRouting), feedOfA (routing), 0, aInL, aInR);

    const Feed bPrevious = feedOfB (previousRouting), bCurrent = feedOfB (routing);
    if (bPrevious != Feed::wetA && bCurrent != Feed::wetA)
    {
        feed (bPrevious, bCurrent, 2, bInL, bInR);
        DelayEngine::processPair (engines[0], engines[1], { aInL, bInL }, { aInR, bInR }, { aL, bL }, { aR, bR }, n, pingPong);
    }
    else
    {
        // engine B takes engine A's output in, so A runs first
        engines[0].process (aInL, aInR, aL, aR, n, pingPong);
        feed (bPrevious, bCurrent, 2, bInL, bInR);
        engines[1].process (bInL, bInR, bL, bR, n, pingPong);
    }

    // What the core sends out moves from the previous routing's sum of the engines to the current one's.
    const bool summedBefore = previousRouting != midSideRouting;
    const bool summedNow = routing != midSideRouting;
    if (summedBefore && summedNow)
    {
        addInto (aL, bL, n);
        addInto (aR, bR, n);
        return;
    }

    for (int j = 0; j < n; ++j)
    {
        const float sumL = aL[j] + bL[j];
        const float sumR = aR[j] + bR[j];
        const float s = (bL[j] + bR[j]) * 0.5f * sideWidth.slide (sideWidthStep);
        const float m = (aL[j] + aR[j]) * 0.5f;
        const float midSideL = m + s;
        const float midSideR = m - s;
        aL[j] = (summedBefore ? sumL : midSideL) * previousGain[j] + (summedNow ? sumL : midSideL) * currentGain[j];
        aR[j] = (summedBefore ? sumR : midSideR) * previousGain[j] + (summedNow ? sumR : midSideR) * currentGain[j];
    }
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
