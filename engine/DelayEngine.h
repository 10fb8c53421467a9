// One stereo delay engine: two channel loops that colour every repeat, and the output stage.
#pragma once

#include "engine/CharacterProcessor.h"
#include "engine/DcBlocker.h"
#include "engine/DelayLine.h"
#include "engine/DepthDiffuser.h"
#include "engine/Diffuser.h"
#include "engine/EngineParameters.h"
#include "engine/LoopFilter.h"
#include "engine/LoopTimeState.h"
#include "engine/PitchShifter.h"
#include "engine/SmoothedPair.h"
#include "engine/WowFlutter.h"

/** The loop of each channel is two echo periods long: the first echo is read at the swing
    point, the second at the loop end times the feedback, and the loop end is written back
    with the feedback squared, so odd and even echoes can go to different sides.
    Owned by value; prepare allocates, everything else runs on the audio thread. */
class DelayEngine
{
public:
    DelayEngine();

    void prepare (double newSampleRate, int seed);
    void reset() noexcept;
    void setParameters (const EngineParameters& e, const GlobalParameters& g) noexcept;

    /** Inputs and outputs are distinct buffers of n samples. */
    void process (const float* inL, const float* inR, float* outL, float* outR, int n, bool pingPong) noexcept;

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
    static constexpr int maxRun = 32;

private:
    /** Whether each smoothed pair moved at the start of the block (so moves through it). */
    struct MovingPairs
    {
        bool feedback, input, driveGain, driveMix, level, width, panLeft, panRight,
            depthLevel, airCoefficient, airAmount, presenceAmount, freeze, pitch;
    };

    /** What holds for every run of one process call. */
    struct RunSettings
    {
        float collapseTarget = 0.0f;
        bool crossEvenEchoes = false;
        MovingPairs moving {};
    };

    /** The character crossfade over a run: whether and how far it runs at each sample. */
    struct RunFade
    {
        bool any = false;
        bool active[maxRun];
        float out[maxRun], in[maxRun];
    };

    /** Air, presence, smear and level of the wet pair over a run, in place. */
    void processDepthStage (float (&wet)[2][maxRun], const float* air, const float* airMix, const float* presenceMix,
                            const float* blend, const float* level, int run) noexcept;

    /** Fills the look-ahead of both channels' wow and flutter to `wanted` samples. */
    void topUpModulation (int wanted) noexcept;

    /** How many of the next `wanted` samples can run stage by stage: no more than the loop tap
        of either channel is long, so that it reads only samples written before the run. */
    int runLength (int wanted) const noexcept;

    void processRun (const float* inL, const float* inR, float* outL, float* outR, int run,
                     const RunSettings& settings) noexcept;
    void processRunBaseline (const float* inL, const float* inR, float* outL, float* outR, int run,
                             const RunSettings& settings) noexcept;
    void processRunAvx2 (const float* inL, const float* inR, float* outL, float* outR, int run,
                         const RunSettings& settings) noexcept;

    /** The character stage of channel c over a run, for a current processor running `model`. */
    template <Character model>
    void colourRun (int c, float (&x)[maxRun], const float* unfrozen, const RunFade& fade, int run) noexcept;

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
    SmoothedPair shortEchoBlend;
    float shortEchoStep = 1.0f / (0.03f * 48000.0f);
    SmoothedPair feedbackGain;
    SmoothedPair inputGain { 1.0f, 1.0f };
    SmoothedPair freezeAmount;
    SmoothedPair pitchAmount;
    SmoothedPair driveGain { 1.0f, 1.0f };
    SmoothedPair driveMix;
    SmoothedPair levelGain { 1.0f, 1.0f };
    SmoothedPair width { 1.0f, 1.0f };
    SmoothedPair panLeft { 1.0f, 1.0f }, panRight { 1.0f, 1.0f };
    SmoothedPair depthLevel { 1.0f, 1.0f };
    SmoothedPair airCoefficient, airAmount, presenceAmount;
    float depthWidth = 1.0f;
    float smear = 0.0f;
    float airState1[2] {}, airState2[2] {}, presenceState[2] {};
    float presenceCoefficient = 0.0f;
    float smoothingCoefficient = 0.0f;
    float slowCoefficient = 0.0f;
    float outputLevel = 0.0f;
    bool prepared = false;

    // The wow and flutter of the samples ahead, drawn before the run length is known.
    double modulationAhead[2][maxRun] {};
    int modulationCount = 0;
    LoopTimeState::DeferredTaps tapReads[2][maxRun];   // what each sample of the run reads, and where

    /** The reads of one channel's run, made many at once. */
    struct RunReads
    {
        static constexpr int capacity = maxRun * (LoopTimeState::DeferredTaps::maxReads + 2);

        double positions[capacity];
        std::int32_t origins[capacity];
        float values[capacity];
        int count = 0;

        void add (std::int32_t origin, double position) noexcept
        {
            positions[count] = position;
            origins[count] = origin;
            ++count;
        }

        /** Reads them all from the line, each as it stood at its own sample. */
        void read (DelayLine::Reader line) noexcept;
    };

    RunReads runReads;
};
