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

    /** The models over a run of samples of L lanes, one processor per lane: sample j of lane l
        is read from in[j x inStride + l] and its result written to out[j x outStride + l]
        (the two may be the same). The lanes share their settings (the engine gives both
        channels the same), only their states and noise differ. Each draws its noise for the
        run first where that depends on no audio, then steps its filters sample by sample. */
    template <int L>
    static void processStudio (CharacterProcessor* const* lanes, const float* in, int inStride, float* out, int outStride, int run) noexcept;
    template <int L>
    static void processTape (CharacterProcessor* const* lanes, const float* in, int inStride, float* out, int outStride, int run) noexcept;
    template <int L>
    static void processBucket (CharacterProcessor* const* lanes, const float* in, int inStride, float* out, int outStride, int run) noexcept;
    template <int L>
    static void processGhost (CharacterProcessor* const* lanes, const float* in, int inStride, float* out, int outStride, int run) noexcept;

    /** The model `model` (any value but TAPE, BUCKET and GHOST is STUDIO) over a run. */
    template <int L>
    static void processModel (Character model, CharacterProcessor* const* lanes, const float* in, int inStride, float* out,
                              int outStride, int run) noexcept
    {
        switch (model)
        {
            case Character::tape:   processTape<L> (lanes, in, inStride, out, outStride, run); break;
            case Character::bucket: processBucket<L> (lanes, in, inStride, out, outStride, run); break;
            case Character::ghost:  processGhost<L> (lanes, in, inStride, out, outStride, run); break;
            case Character::studio:
            default:                processStudio<L> (lanes, in, inStride, out, outStride, run); break;
        }
    }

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
    float bucketBand1 = 0.0f, bucketLow1 = 0.0f, bucketBand2 = 0.0f, bucketLow2 = 0.0f;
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
    // What the models' runs share: their lanes' vectors, the hiss, and the output low-pass of
    // TAPE and GHOST (CharacterRuns.h).
    template <int L>
    struct RunLanes;
    template <int L>
    struct Hiss;
    template <int L>
    struct OutputLowpass;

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

    void updateBucketDivisors() noexcept
    {
        bucketD1 = 1.0 / ((bucketG + bucketK1) * bucketG + 1.0);
        bucketD2 = 1.0 / ((bucketG + bucketK2) * bucketG + 1.0);
    }

};

#include "engine/CharacterRuns.h"
