// The whole signal path between the processor's buffer and its output: two delay engines,
// routing, ducking, mix, width, output trim and the click-free bypass.
#pragma once

#include "engine/DelayEngine.h"
#include "engine/EngineParameters.h"
#include "engine/LastInputs.h"
#include "engine/SmoothedPair.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** Owned by value by the processor and run on the audio thread only. The meters are the
    one thing shared: the editor reads them for display without a lock. */
class DualEngineCore
{
public:
    static constexpr Routing dual = Routing::dual;
    static constexpr Routing pingPongRouting = Routing::pingPong;
    static constexpr Routing serial = Routing::serial;
    static constexpr Routing midSideRouting = Routing::midSide;

    /** Written by the audio thread, read by the editor for display only. Relaxed atomics:
        a stale value is fine, a data race is not. */
    struct Meters
    {
        std::atomic<float> echoMs[2] { 500.0f, 375.0f };
        std::atomic<float> engineLevel[2] { 0.0f, 0.0f };
        std::atomic<float> duckGain { 1.0f };
        std::atomic<float> inputPeak { 0.0f };
        std::atomic<float> freeze { 0.0f };
        std::atomic<float> bpm { 120.0f };
        std::atomic<float> shortEcho[2] { 0.0f, 0.0f };
    };

    /** Attack and release coefficients of the ducker's envelope. */
    struct DuckTiming
    {
        double sampleRate = 48000.0;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;

        void setTimes (float attackMs, float releaseMs) noexcept;
    };

    Meters meters;

    DualEngineCore();

    void prepare (double newSampleRate, int maxBlockSize);
    void reset() noexcept;

    /** Makes both engines' delay lines for a rate ahead of prepare (DelayEngine::reserve). */
    void reserve (double newSampleRate);
    void setParameters (const EngineParameters& a, const EngineParameters& b, const GlobalParameters& g) noexcept;

    /** Processes a stereo buffer in place, in sub-blocks of at most the prepared size. */
    void process (float* left, float* right, int n) noexcept;

    /** The routing of one sub-block (n at most the block size): fills wetA with the
        engines' combined wet signal. */
    void processEngines (const float* inL, const float* inR, int n) noexcept;

    /** For tests: DelayEngine::poisonRunMemory of both engines. */
    void poisonRunMemory() noexcept
    {
        for (auto& engine : engines)
            engine.poisonRunMemory();
    }

    bool isPrepared() const noexcept { return prepared; }
    int getBlockSize() const noexcept { return blockSize; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void processSubBlock (float* left, float* right, int n, float& peak) noexcept;

    /** processEngines while the routing crossfades from previousRouting to routing. */
    void processEnginesCrossfading (const float* inL, const float* inR, int n) noexcept;

    /** Takes the block's routing: a change starts a crossfade, a change back during one turns
        it round, and any other waits for the running one to end. */
    void changeRouting (Routing wanted) noexcept;

    DelayEngine engines[2];
    EngineParameters centred[2];   // the engines' records with their pans at the centre, for MID/SIDE
    DuckTiming duckTiming;
    lmr::dsp::LastInputs<float, float> duckTimesFrom;   // the attack and release duckTiming was set for
    float duckAmount = 0.0f;
    float duckEnvelope = 0.0f;
    float duckGain = 1.0f;
    float duckGainCoefficient = 0.0f;
    Routing routing = dual;
    bool pingPong = false;
    Routing previousRouting = dual;   // faded out while routingFade is below 1
    float routingFade = 1.0f;         // 0..1, position of the routing crossfade; 1 = none
    float routingFadeStep = 0.0f;
    SmoothedPair dryGain { 1.0f, 1.0f };
    SmoothedPair wetGain { 0.44f, 0.44f };
    SmoothedPair outputGain { 1.0f, 1.0f };
    lmr::dsp::LastInputs<float> trimFrom;   // the output trim in dB that trimGain is for
    float trimGain = 1.0f;
    SmoothedPair globalWidth { 1.0f, 1.0f };
    SmoothedPair bypassMix;
    SmoothedPair sideWidth { 1.0f, 1.0f };
    float sideWidthStep = 0.0f;
    float smoothingCoefficient = 0.0f;
    bool snapNextBlock = true;
    juce::AudioBuffer<float> wetA, wetB, dry, midSide;
    juce::AudioBuffer<float> fadeInputs;   // during a routing crossfade: A left, A right, B left, B right
    juce::AudioBuffer<float> fadeGains;    // during a routing crossfade: the previous routing's gain, the current one's
    int blockSize = 16;
    double sampleRate = 48000.0;
    bool prepared = false;
};
