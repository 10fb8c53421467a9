// One stereo delay engine: two channel loops that colour every repeat, and the output stage.
#pragma once

#include "engine/CharacterProcessor.h"
#include "engine/DcBlocker.h"
#include "engine/DelayLine.h"
#include "engine/DepthDiffuser.h"
#include "engine/DepthStaging.h"
#include "engine/Diffuser.h"
#include "engine/EngineParameters.h"
#include "engine/LastInputs.h"
#include "engine/LoopFilter.h"
#include "engine/LoopTimeState.h"
#include "engine/PitchShifter.h"
#include "engine/SmoothedPair.h"
#include "engine/WowFlutter.h"

#include <memory>

/** The loop of each channel is two echo periods long: the first echo is read at the swing
    point, the second at the loop end times the feedback, and the loop end is written back
    with the feedback squared, so odd and even echoes can go to different sides.
    Owned by value; prepare allocates, everything else runs on the audio thread. */
class DelayEngine
{
public:
    DelayEngine();
    ~DelayEngine();

    void prepare (double newSampleRate, int seed);
    void reset() noexcept;

    /** Allocates and clears the delay lines for a rate ahead of prepare, so that a prepare at a
        rate of the same line size finds them ready and silent and leaves them as they are. */
    void reserve (double newSampleRate);
    void setParameters (const EngineParameters& e, const GlobalParameters& g) noexcept;

    /** Inputs and outputs are distinct buffers of n samples. */
    void process (const float* inL, const float* inR, float* outL, float* outR, int n, bool pingPong) noexcept;

    /** Two engines over the same n samples, each from its own inputs into its own outputs, as
        process() on each would make them: their four channels run side by side. */
    static void processPair (DelayEngine& a, DelayEngine& b, const float* const (&inL)[2], const float* const (&inR)[2],
                             float* const (&outL)[2], float* const (&outR)[2], int n, bool pingPong) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    /** Current loop length of the left channel in samples (two echo periods). */
    double getCurrentLoopLength() const noexcept { return loopTime[0].getCurrentDelay(); }
    float getOutputLevel() const noexcept { return outputLevel; }
    bool isShortEchoActive() const noexcept { return shortEchoActive; }
    bool isShortEchoPending() const noexcept { return shortEchoPending; }
    Character getCurrentCharacter() const noexcept { return currentCharacter; }
    const LoopTimeState& getLoopTime (int channel) const noexcept { return loopTime[channel]; }

    /** The most samples processed stage by stage before the next stage: short enough to stay
        in registers and caches, long enough to keep many samples in flight. */
    static constexpr int maxRun = LoopTimeState::maxRun;

    /** For tests: fills what the runs work in (their scratch, and the wow and flutter past what
        has been drawn) with NaN, so that a run that reads a place it has not written shows. */
    void poisonRunMemory() noexcept;

private:
    friend class EngineLanes;   // the per-run body, for one engine or two side by side

    /** The one-pole pairs, stepped side by side while any of them moves. */
    enum Pair : int
    {
        feedbackPair,
        inputPair,
        driveGainPair,
        driveMixPair,
        levelPair,
        widthPair,
        panLeftPair,
        panRightPair,
        depthLevelPair,
        airCoefficientPair,
        airAmountPair,
        presencePair,
        freezePair,   // 30 ms, like pitchPair
        pitchPair,
        pairCount
    };
    static_assert (pairCount <= PairBank::size, "every smoothed pair has its place in the bank");

    /** Fills the look-ahead of both channels' wow and flutter to `wanted` samples. */
    void topUpModulation (int wanted) noexcept;

    /** How many of the next `wanted` samples can run stage by stage: no more than the loop tap
        of either channel is long, so that it reads only samples written before the run. */
    int runLength (int wanted) const noexcept;

    void setPairCoefficients() noexcept;

    /** Drops the look-ahead of the `run` samples just processed. */
    void consumeModulation (int run) noexcept;

    double sampleRate = 48000.0;
    DelayLine lines[2];
    LoopTimeState loopTime[2];
    CharacterProcessor characters[2];
    CharacterProcessor previousCharacters[2];
    WowFlutter wowFlutter[2];
    LoopFilter loopFilters[2];
    Diffuser diffuser;             // both channels side by side
    PitchShifter pitchShifters[2];
    DcBlocker dcBlockers[2];
    DepthDiffuser depthDiffuser;   // both channels side by side
    Character currentCharacter = Character::studio;
    float characterFade = 1.0f;
    bool needsSnap = true;
    bool pitchActive = false;
    bool shortEchoActive = false;
    bool shortEchoPending = false;
    bool revisedDsp = false;
    bool monoInput = false;
    bool collapseSnap = false;
    float collapseAmount = 0.0f;
    float crossAmount = 0.0f;     // 0..1, how far the even echoes have changed sides (ping-pong of old sessions)
    SmoothedPair shortEchoBlend;
    float shortEchoStep = 1.0f / (0.03f * 48000.0f);
    float characterFadeStep = 1.0f / (0.03f * 48000.0f);   // per sample of the 30 ms character crossfade
    float collapseStep = 1.0f / (0.02f * 48000.0f);        // per sample of the ping-pong collapse and cross
    PairBank pairs;                // feedback, input, drive, level, width, pans, depth: see Pair
    float depthWidth = 1.0f;
    float smear = 0.0f;

    /** What the last block's setParameters was given. */
    struct BlockInputs
    {
        EngineParameters record;
        float swing = 0.0f, nudge = 0.0f;
        bool freeze = false;
        double bpm = 0.0;
        bool revisedDsp = false, monoInput = false;
        double pitchLatency = 0.0;
        bool kept = false;

        bool sameAs (const EngineParameters& e, const GlobalParameters& g, double latency) const noexcept;
        void keep (const EngineParameters& e, const GlobalParameters& g, double latency) noexcept;
    };
    BlockInputs lastInputs;
    // what the current character models' settings were worked out from
    lmr::dsp::LastInputs<Character, float, double, double, bool, float> characterSettingsFrom;

    // What the block's depth, level and pan give, worked out again only when they change.
    lmr::dsp::LastInputs<float> depthFrom, levelFrom, panFrom;
    DepthTargets depthTargets;
    float levelGain = 1.0f;
    float panGains[2] { 1.0f, 1.0f };

    float airState1[2] {}, airState2[2] {}, presenceState[2] {};
    float presenceCoefficient = 0.0f;
    float smoothingCoefficient = 0.0f;
    float slowCoefficient = 0.0f;
    float outputLevel = 0.0f;
    bool prepared = false;
    bool linesSilent = false;   // nothing has been processed since the lines were last cleared

    // Set at the start of each process call for all of its runs.
    float collapseTarget = 0.0f;
    float crossTarget = 0.0f;

    // The wow and flutter of the samples ahead, drawn before the run length is known; the
    // places past the last drawn, up to a whole group of reads, repeat it.
    double modulationAhead[2][maxRun] {};
    int modulationCount = 0;

    struct RunScratch;
    std::unique_ptr<RunScratch> scratch;   // a run's working memory, made in prepare
};
