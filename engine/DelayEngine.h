// One stereo delay engine: two channel loops that colour every repeat, and the output stage.
#pragma once

#include "engine/DepthStaging.h"
#include "engine/EngineParameters.h"
#include "engine/EngineState.h"
#include "engine/LastInputs.h"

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
    double getCurrentLoopLength() const noexcept { return state.loopTime[0].getCurrentDelay(); }
    float getOutputLevel() const noexcept { return state.outputLevel; }
    bool isShortEchoActive() const noexcept { return shortEchoActive; }
    const LoopTimeState& getLoopTime (int channel) const noexcept { return state.loopTime[channel]; }

    /** For tests: fills what the runs work in (their scratch, and the wow and flutter past what
        has been drawn) with NaN, so that a run that reads a place it has not written shows. */
    void poisonRunMemory() noexcept;

private:
    using enum EngineState::Pair;

    /** The targets of the ping-pong input collapse and of the crossing of even echoes for the
        coming process call, from its routing and the block's settings. */
    void setPingPong (bool pingPong) noexcept;

    void setPairCoefficients() noexcept;

    double sampleRate = 48000.0;
    EngineState state;   // what the runs work on
    Character currentCharacter = Character::studio;
    bool needsSnap = true;
    bool pitchActive = false;
    bool shortEchoActive = false;
    bool shortEchoPending = false;
    bool pingPongCollapse = false;   // copy of GlobalParameters::pingPongCollapse
    bool collapseSnap = false;
    float depthWidth = 1.0f;
    float smear = 0.0f;

    /** The global settings an engine reads. setParameters takes them out of the global record
        first and works on them alone, so that the block's inputs compared below hold all it reads. */
    struct Globals
    {
        double bpm = 0.0;
        float swing = 0.0f, nudge = 0.0f;
        bool freeze = false, pingPongCollapse = false, monoInput = false;

        Globals() = default;
        explicit Globals (const GlobalParameters& g) noexcept;

        bool operator== (const Globals&) const = default;
    };

    /** setParameters on the global settings it reads. */
    void takeParameters (const EngineParameters& e, const Globals& g) noexcept;

    /** What the last block's setParameters was given, compared field by field (a setting that
        is not a number never equals itself: its block is worked out again). */
    struct BlockInputs
    {
        EngineParameters record;
        Globals globals;
        double pitchLatency = 0.0;
        bool kept = false;

        bool sameAs (const EngineParameters& e, const Globals& g, double latency) const noexcept;
        void keep (const EngineParameters& e, const Globals& g, double latency) noexcept;
    };
    BlockInputs lastInputs;
    // what the current character models' settings were worked out from
    lmr::dsp::LastInputs<Character, float, double, double, bool, float> characterSettingsFrom;

    // What the block's depth, level and pan give, worked out again only when they change.
    lmr::dsp::LastInputs<float> depthFrom, levelFrom, panFrom;
    DepthTargets depthTargets;
    float levelGain = 1.0f;
    float panGains[2] { 1.0f, 1.0f };

    float smoothingCoefficient = 0.0f;
    float slowCoefficient = 0.0f;
    bool prepared = false;
    bool linesSilent = false;   // nothing has been processed since the lines were last cleared
};
