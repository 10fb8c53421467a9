// The per-run body of the delay engines: one engine's two channels, or both engines' four
// channels side by side in one vector, taken stage by stage over short runs of samples.
#pragma once

#include "engine/DelayEngine.h"

#include <memory>

/** Runs the engines' loops over runs of samples: each run is no longer than the shortest
    recirculation of any channel, so every stage can take the whole run before the next one.
    Lanes hold the channels in the order left A, right A (then left B, right B). */
class EngineLanes
{
public:
    /** n samples of E engines (1 or 2, all prepared at one rate): engine e reads inL[e] and
        inR[e] and writes outL[e] and outR[e]. */
    template <int E>
    static void process (DelayEngine* const (&engines)[lmr::lanes::bound<E>], const float* const (&inL)[lmr::lanes::bound<E>],
                         const float* const (&inR)[lmr::lanes::bound<E>], float* const (&outL)[lmr::lanes::bound<E>],
                         float* const (&outR)[lmr::lanes::bound<E>], int n, bool pingPong) noexcept;

    static std::unique_ptr<DelayEngine::RunScratch> makeScratch();

private:
    template <int E>
    struct Context;

    /** One run of `run` samples; Moving when any smoothed value of an engine moves in it. */
    template <int E, bool Moving>
    static void runBody (Context<E>& context, int run) noexcept;

    // runBody built for baseline x86-64 and for AVX2, picked per machine when the program loads
    template <int E, bool Moving>
    static void runBaseline (Context<E>& context, int run) noexcept;
    template <int E, bool Moving>
    static void runAvx2 (Context<E>& context, int run) noexcept;
};

/** A run's working memory: per sample and lane ([sample][lane], four lanes at most), with room
    for a run rounded up to whole vectors of eight floats. */
struct DelayEngine::RunScratch
{
    static constexpr int capacity = maxRun + 1;
    static constexpr int lanes = 4;
    static constexpr int size = capacity * lanes;
    static_assert (capacity >= DelayLine::readWidth (maxRun) && size >= (maxRun * lanes + 7) / 8 * 8);

    LoopTimeState::RunTaps taps[lanes];

    alignas (32) float input[size];
    alignas (32) float x[size];
    alignas (32) float loopTap[size];
    alignas (32) float values[size];
    alignas (32) float more[size];
    alignas (32) float undiffused[size];
    alignas (32) float first[size];
    alignas (32) float second[size];
    alignas (32) float wet[size];
    alignas (32) float beforeSmear[size];

    // per lane ([lane][sample]): the reads of the delay lines and their sums
    alignas (32) float laneValues[lanes][capacity];
    alignas (32) float laneMore[lanes][capacity];
    alignas (32) float laneLoop[lanes][capacity];
    alignas (32) float laneFirst[lanes][capacity];
    alignas (32) float laneSecond[lanes][capacity];

    alignas (16) float pairs[2][capacity][PairBank::size];
    float blend[2][capacity];
    float collapse[2][capacity];
    float cross[2][capacity];
    float fadeOut[2][capacity];
    float fadeIn[2][capacity];
    bool fadeActive[2][capacity];

    alignas (32) float coloured[capacity * 2];
    alignas (32) float previous[capacity * 2];
    alignas (32) float pitched[capacity];
};
