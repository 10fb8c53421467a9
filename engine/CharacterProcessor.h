// Character models of one channel loop: STUDIO, TAPE, BUCKET and GHOST, with their noise.
#pragma once

#include "engine/DspHelpers.h"
#include "engine/EngineChoices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

/** The model of the delay machine that every repeat passes through once per loop. The
    engine writes the settings of the current processor once per block and runs the previous
    one only while a character crossfade lasts. */
class CharacterProcessor
{
public:
    using enum Character;

    /** Seed of channel `channel` of an engine seeded `engineSeed`; the previous processor of
        a channel gets a seed of its own so the two never share a noise sequence. */
    static std::uint32_t seedFor (int engineSeed, int channel, bool previous) noexcept;

    void prepare (double newSampleRate, std::uint32_t seed) noexcept;
    void reset() noexcept;

    /** Once per block for the current processor. periodSeconds is the engine's clamped echo
        period, loopTargetSamples its loop target, feedback the clamped feedback (0..1.2). */
    void setParameters (Character newCharacter, float newAge, double periodSeconds,
                        double loopTargetSamples, bool newNoiseOn, float feedback) noexcept;

    /** processSample for a processor known to run `model`: the engine picks the model once per
        run of samples instead of once per sample. */
    template <Character model>
    float processAs (float x) noexcept
    {
        x = lmr::dsp::finiteOrZero (x);
        if constexpr (model == Character::tape)
            return processTape (x);
        else if constexpr (model == Character::bucket)
            return processBucket (x);
        else if constexpr (model == Character::ghost)
            return processGhost (x);
        else
            return x;
    }

    float processSample (float x) noexcept
    {
        // A NaN inside a filter state would never leave it, so it is stopped at the door.
        x = lmr::dsp::finiteOrZero (x);

        if (character == tape)
            return processTape (x);
        if (character == bucket)
            return processBucket (x);
        if (character == ghost)
            return processGhost (x);
        return x;
    }

    /** The hiss sample: 6 kHz-filtered white noise at the character's level. */
    float nextNoise() noexcept
    {
        if (! hissOn)
            return 0.0f;

        noiseState += (white() - noiseState) * noiseCoefficient;
        return noiseState * noiseLevel * noiseBoost;
    }

    float white() noexcept { return lmr::dsp::whiteFromXorshift32 (rng); }

    double sampleRate = 48000.0;
    std::uint32_t rng = 1;
    Character character = studio;
    float age = 0.0f;
    double period = 0.5;
    double loopLength = 48000.0;
    bool noiseOn = false;
    float noiseBoost = 1.0f;

    float tapeDrive = 1.15f;
    float emphasisState = 0.0f, deEmphasisState = 0.0f, tapeLowpass1 = 0.0f, tapeLowpass2 = 0.0f;
    double bumpB0 = 1.0, bumpB1 = 0.0, bumpB2 = 0.0, bumpA1 = 0.0, bumpA2 = 0.0;
    double bumpZ1 = 0.0, bumpZ2 = 0.0;
    float spliceLevel = 0.0f, spliceState = 0.0f;
    double splicePhase = 0.0;
    double spliceIncrement = 1.0 / 48000.0, spliceBurstEnd = 0.004;
    double emphasisCoefficient = 0.0;

    double bucketG = 0.2;
    double bucketBand1 = 0.0, bucketLow1 = 0.0, bucketBand2 = 0.0, bucketLow2 = 0.0;
    double bucketK1 = 1.0 / 0.6, bucketK2 = 1.0 / 0.9;
    double bucketD1 = 1.0, bucketD2 = 1.0;
    float compressorEnvelope = 0.001f, expanderEnvelope = 0.001f;
    float clockLevel = 0.0f;
    double clockPhase = 0.0, clockIncrement = 0.0;

    double ghostLevels = 16384.0;
    double ghostIncrement = 0.5;
    double ghostSmoothing = 1.0;
    float ghostEnvelope = 0.01f, ghostSmooth1 = 0.0f, ghostSmooth2 = 0.0f, ghostHeld = 0.0f,
          ghostLowpass1 = 0.0f, ghostLowpass2 = 0.0f;
    double ghostPhase = 0.0;
    double crackleProbability = 0.0;
    float crackleState = 0.0f;

    double lowpassTarget = 0.5, lowpassCoefficient = 0.5;
    double coefficientSmoothing = 1.0;
    float noiseLevel = 0.0f, noiseState = 0.0f;
    double noiseCoefficient = 0.0;
    double crackleCoefficient = 0.0;
    double spliceCoefficient = 0.0;
    double bucketEnvelopeCoefficient = 1.0;
    double ghostEnvelopeCoefficient = 1.0;

private:
    // Per-block switches of the noise sources, set with the levels they depend on.
    bool hissOn = false, spliceOn = false, clockOn = false, crackleOn = false;
    double crackleThreshold = 0.0;   // 2 x crackleProbability
    bool lowpassSettled = false;

    void updateNoiseSwitches() noexcept
    {
        hissOn = noiseOn && noiseLevel > 0.0f;
        spliceOn = noiseOn && spliceLevel > 0.0f;
        clockOn = noiseOn && clockLevel > 0.0f;
        crackleOn = noiseOn && crackleProbability > 0.0;
        crackleThreshold = 2.0 * crackleProbability;
    }

    /** std::round without the library call: exact for every double, inline below 2^52. */
    static double roundHalfAway (double v) noexcept
    {
        if (! (std::abs (v) < 4503599627370496.0))
            return std::round (v);   // already whole, infinite or NaN
        const auto whole = static_cast<double> (static_cast<std::int64_t> (v));
        const double rest = v - whole;
        if (rest >= 0.5)
            return whole + 1.0;
        if (rest <= -0.5)
            return whole - 1.0;
        return std::copysign (whole, v);   // -0.3 rounds to -0, as the library's does
    }

    void updateBucketDivisors() noexcept
    {
        bucketD1 = 1.0 / ((bucketG + bucketK1) * bucketG + 1.0);
        bucketD2 = 1.0 / ((bucketG + bucketK2) * bucketG + 1.0);
    }

    double nextLowpassCoefficient() noexcept
    {
        // A step that leaves the coefficient where it was would do so again and again, so
        // from then on until the target or the state changes the step is skipped.
        if (! lowpassSettled)
        {
            const double next = lowpassCoefficient + (lowpassTarget - lowpassCoefficient) * coefficientSmoothing;
            lowpassSettled = next == lowpassCoefficient;
            lowpassCoefficient = next;
        }
        return lowpassCoefficient;
    }

    float processTape (float x) noexcept
    {
        emphasisState += (x - emphasisState) * emphasisCoefficient;

        // High frequencies are boosted into the saturator and cut again after it, so the
        // treble saturates first, as on tape.
        const float e = (x + 0.9f * (x - emphasisState)) * tapeDrive;
        float s = lmr::dsp::tanh (e) / tapeDrive;
        deEmphasisState += (s - deEmphasisState) * emphasisCoefficient;
        s = s - 0.47368419f * (s - deEmphasisState);

        const double y = bumpB0 * s + bumpZ1;
        bumpZ1 = bumpB1 * s - bumpA1 * y + bumpZ2;
        bumpZ2 = bumpB2 * s - bumpA2 * y;

        const double c = nextLowpassCoefficient();
        tapeLowpass1 += (y - tapeLowpass1) * c;
        tapeLowpass2 += (tapeLowpass1 - tapeLowpass2) * c;

        float out = tapeLowpass2 + nextNoise();

        if (spliceOn)
        {
            splicePhase += spliceIncrement;
            if (splicePhase >= 1.0)
                splicePhase -= 1.0;

            // A short burst once per pass marks the splice of the tape loop.
            if (splicePhase < spliceBurstEnd)
            {
                spliceState += (white() - spliceState) * spliceCoefficient;
                out += spliceState * spliceLevel * noiseBoost;
            }
        }

        return out;
    }

    /** One trapezoidal state-variable low-pass step on the states (band, low); d is
        1 / ((g + k) g + 1), which only changes with the block. */
    static double bucketLowpass (double v, double g, double d, double& band, double& low) noexcept
    {
        const double bandOut = d * (band + g * (v - low));
        const double lowOut = low + g * bandOut;
        band = 2.0 * bandOut - band;
        low = 2.0 * lowOut - low;
        return lowOut;
    }

    float processBucket (float x) noexcept
    {
        compressorEnvelope += (std::abs (x) - compressorEnvelope) * bucketEnvelopeCoefficient;
        const float u = x * std::clamp (std::sqrt (0.25f / std::max (compressorEnvelope, 0.0001f)), 0.25f, 8.0f);

        double v = bucketLowpass (u, bucketG, bucketD1, bucketBand1, bucketLow1);
        v = bucketLowpass (v, bucketG, bucketD2, bucketBand2, bucketLow2);

        const double t = std::clamp (v, -1.0, 1.0);
        float y = (float) (t - t * t * 0.125 - t * t * t * 0.055555556);

        float n = nextNoise();
        if (clockOn)
        {
            clockPhase += clockIncrement;
            if (clockPhase >= 1.0)
                clockPhase -= 1.0;
            n += (float) lmr::dsp::sinPi (2.0 * clockPhase) * clockLevel * noiseBoost;
        }
        y += n;

        expanderEnvelope += (std::abs (y) - expanderEnvelope) * bucketEnvelopeCoefficient;
        return y * std::clamp (4.0f * expanderEnvelope, 0.03125f, 4.0f);
    }

    float processGhost (float x) noexcept
    {
        ghostEnvelope += (std::abs (x) - ghostEnvelope) * ghostEnvelopeCoefficient;
        const float a = std::max (2.5f * ghostEnvelope, 0.001f);

        // Steps relative to the signal's own level: quiet passages crumble as much as loud ones.
        const double q = roundHalfAway ((double) x / a * ghostLevels) / ghostLevels * a;
        ghostSmooth1 += (q - ghostSmooth1) * ghostSmoothing;
        ghostSmooth2 += (ghostSmooth1 - ghostSmooth2) * ghostSmoothing;

        ghostPhase += ghostIncrement;
        if (ghostPhase >= 1.0)
        {
            ghostHeld = ghostSmooth2;
            ghostPhase -= ghostPhase < 2.0 ? 1.0 : std::floor (ghostPhase);
        }

        const double c = nextLowpassCoefficient();
        ghostLowpass1 += (ghostHeld - ghostLowpass1) * c;
        ghostLowpass2 += (ghostLowpass1 - ghostLowpass2) * c;

        float out = ghostLowpass2 + nextNoise();

        if (crackleOn)
        {
            const float w1 = white();
            float v = 0.0f;
            if (w1 > 0.0f && w1 < crackleThreshold)
                v = 0.15f * white();
            crackleState += (v - crackleState) * crackleCoefficient;
            out += crackleState;
        }

        return out;
    }
};
