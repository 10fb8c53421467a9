// What one engine's runs carry from sample to sample: its two channel loops, the values that
// glide per sample, the output stage's filters and the wow and flutter drawn ahead.
#pragma once

#include "engine/AllpassChain.h"
#include "engine/CharacterProcessor.h"
#include "engine/DcBlocker.h"
#include "engine/DelayLine.h"
#include "engine/LoopFilter.h"
#include "engine/LoopTimeState.h"
#include "engine/PitchShifter.h"
#include "engine/SmoothedPair.h"
#include "engine/WowFlutter.h"

#include <memory>

struct RunScratch;

/** Owned by its DelayEngine, which sets it up per block and hands it to the runs (EngineRun)
    per process call; the runs read and change nothing else of the engine. Index 0 of a [2]
    member is the left channel, 1 the right. */
struct EngineState
{
    EngineState();
    ~EngineState();

    /** The most samples processed stage by stage before the next stage: short enough to stay
        in registers and caches, long enough to keep many samples in flight. */
    static constexpr int maxRun = LoopTimeState::maxRun;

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

    DelayLine lines[2];
    LoopTimeState loopTime[2];
    CharacterProcessor characters[2];
    CharacterProcessor previousCharacters[2];   // faded out while characterFade is below 1
    WowFlutter wowFlutter[2];
    LoopFilter loopFilters[2];
    Diffuser diffuser;             // both channels side by side
    PitchShifter pitchShifters[2];
    DcBlocker dcBlockers[2];
    DepthDiffuser depthDiffuser;   // both channels side by side

    float characterFade = 1.0f;   // 0..1, position of the character crossfade; 1 = none
    float characterFadeStep = 1.0f / (0.03f * 48000.0f);

    PairBank pairs;   // feedback, input, drive, level, width, pans, depth: see Pair
    SmoothedPair shortEchoBlend;
    float shortEchoStep = 1.0f / (0.03f * 48000.0f);

    // The ping-pong input collapse and the crossing of even echoes (ping-pong of sessions saved
    // before the collapse existed): the engine sets their targets before each process call,
    // the runs slide the amounts toward them.
    bool monoInput = false;
    float collapseAmount = 0.0f, collapseTarget = 0.0f;
    float crossAmount = 0.0f, crossTarget = 0.0f;   // 0..1, how far the even echoes have changed sides
    float collapseStep = 1.0f / (0.02f * 48000.0f);  // per sample of the collapse and of the cross

    float airState1[2] {}, airState2[2] {}, presenceState[2] {};
    float presenceCoefficient = 0.0f;
    float outputLevel = 0.0f;

    /** Whether any value that glides per sample moves: a run then takes it sample by sample. */
    bool isMoving() const noexcept
    {
        return pairs.isMoving() || shortEchoBlend.isMoving() || collapseAmount != collapseTarget;
    }

    /** Fills the look-ahead of both channels' wow and flutter to `wanted` samples. */
    void topUpModulation (int wanted) noexcept;

    /** How many of the next `wanted` samples can run stage by stage: no more than the loop tap
        of either channel is long, so that it reads only samples written before the run. */
    int runLength (int wanted) const noexcept;

    /** Drops the look-ahead of the `run` samples just processed. */
    void consumeModulation (int run) noexcept;

    // The wow and flutter of the samples ahead, drawn before the run length is known; the
    // places past the last drawn, up to a whole group of reads, repeat it.
    double modulationAhead[2][maxRun] {};
    int modulationCount = 0;

    std::unique_ptr<RunScratch> scratch;   // a run's working memory, made in prepare
};
