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

private:
    /** Air, presence, smear and level of the wet pair, in place. */
    void processDepthStage (float (&wet)[2]) noexcept;

    double sampleRate = 48000.0;
    DelayLine lines[2];
    LoopTimeState loopTime[2];
    CharacterProcessor characters[2];
    CharacterProcessor previousCharacters[2];
    WowFlutter wowFlutter[2];
    LoopFilter loopFilters[2];
    // Both diffusers of a kind are prepared and set alike, so they run as a pair whose
    // amount and rotor step once for both channels.
    Diffuser diffusers[2];
    PitchShifter pitchShifters[2];
    DcBlocker dcBlockers[2];
    DepthDiffuser depthDiffusers[2];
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
};
