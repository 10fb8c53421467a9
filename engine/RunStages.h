// The stages of one run of the delay engines, in the order a sample passes them, each over the
// run context: what the run shares between its stages. Every stage is always inlined into the
// run body, which is built once for each instruction set.
#pragma once

#include "engine/DspHelpers.h"
#include "engine/EngineRun.h"
#include "engine/Lanes.h"

#include <algorithm>
#include <cstdint>

LMR_LANES_BEGIN

namespace lmr::engine
{
using lmr::lanes::bound;

/** Where a run of E engines starts: their states, their buffers `offset` samples in, and the
    run's length in samples. */
template <int E>
struct RunStart
{
    EngineState* const* engines;
    const float* const* inL;
    const float* const* inR;
    float* const* outL;
    float* const* outR;
    int offset;
    RunScratch* scratch;
    int length;
};

/** What the stages of one run of E engines share, a local of the run body: the engines' buffers,
    the plans of the reads and what the stages found out for the ones after them. Moving is true
    when any value that glides per sample moves in one of them; otherwise each stays where it
    stands for the whole run. */
template <int E, bool Moving>
struct Run
{
    static constexpr int lanes = 2 * E;   // left A, right A (then left B, right B)
    using V = lmr::lanes::Floats<lanes>;
    using Pair = EngineState::Pair;

    explicit Run (const RunStart<E>& where) noexcept
        : s (*where.scratch), length (where.length), width (DelayLine::readWidth (where.length))
    {
        for (int e = 0; e < E; ++e)
        {
            engine[e] = where.engines[e];
            inL[e] = where.inL[e] + where.offset;
            inR[e] = where.inR[e] + where.offset;
            outL[e] = where.outL[e] + where.offset;
            outR[e] = where.outR[e] + where.offset;
            settledCollapse[e] = -1.0f;
        }
    }

    EngineState* engine[bound<E>];
    const float* inL[bound<E>];
    const float* inR[bound<E>];
    float* outL[bound<E>];
    float* outR[bound<E>];
    RunScratch& s;
    int length;   // samples in the run
    int width;    // the samples the delay-line reads take: the length rounded up to whole groups

    // which pairs move somewhere in the run, in any engine (only these are read per sample)
    bool pairMoves[PairBank::size] {};

    // per engine: its character crossfading somewhere in the run, its two sides nowhere
    // folded into each other, and the collapse amount held through the run (-1 while it moves)
    bool fading[bound<E>] {};
    bool uncollapsed[bound<E>] {};
    float settledCollapse[bound<E>];

    // where every lane reads: the plans and the lines they read
    LoopTimeState::RunTaps* taps[bound<lanes>] {};
    const float* lineData[bound<lanes>] {};
    std::int32_t origins[bound<lanes>] {};
    std::int32_t ringMask = 0;
    bool linesReady = false;
    int loopSets = 0, outputSets = 0;   // the most reads of the loop taps and of the output taps
    bool grains = false;
    bool unitLoopWeights = true, unitOutputWeights = true;

    bool anyBlend = false;   // the short-echo blend is up somewhere in the run

    /** One engine's pair over the run, sample by sample: stepped per sample while anything
        moves, otherwise where it stands, taken once into a register. */
    struct PairValues
    {
        const float* column;   // stepped values, PairBank::size apart
        float fixed;

        LMR_LANES_INLINE float operator() (int j) const noexcept
        {
            if constexpr (Moving)
                return column[j * PairBank::size];
            else
                return fixed;
        }
    };

    PairValues pairOf (int e, Pair p) const noexcept { return { &s.pairs[e][0][p], engine[e]->pairs.current[p] }; }

    /** Each lane's own one of a part the engines keep per channel (a loop filter, a DC blocker,
        a line), in the lanes' order. */
    template <typename Part>
    void partsOfLanes (Part (EngineState::*part)[2], Part* (&parts)[bound<lanes>]) const noexcept
    {
        for (int lane = 0; lane < lanes; ++lane)
            parts[lane] = &(engine[lane / 2]->*part)[lane % 2];
    }

    /** Each engine's own one of a part it keeps for both channels (a diffuser). */
    template <typename Part>
    void partsOfEngines (Part EngineState::*part, Part* (&parts)[bound<E>]) const noexcept
    {
        for (int e = 0; e < E; ++e)
            parts[e] = &(engine[e]->*part);
    }

    /** A value of each engine in both its lanes, sample by sample: fixed for the run, or read
        per sample (`stride` apart) where it moves. */
    template <int stride>
    struct LaneValues
    {
        V fixed;
        const float* column[bound<E>];
        bool moving;

        LMR_LANES_INLINE V operator() (int j) const noexcept
        {
            if constexpr (Moving)
            {
                if (moving)
                {
                    V v;
                    for (int e = 0; e < E; ++e)
                        v[2 * e] = v[2 * e + 1] = column[e][j * stride];
                    return v;
                }
            }
            return fixed;
        }
    };

    /** A pair in every lane. */
    LaneValues<PairBank::size> parameter (Pair p) const noexcept
    {
        LaneValues<PairBank::size> r;
        r.moving = pairMoves[p];
        for (int e = 0; e < E; ++e)
        {
            r.fixed[2 * e] = r.fixed[2 * e + 1] = engine[e]->pairs.current[p];
            r.column[e] = &s.pairs[e][0][p];
        }
        return r;
    }

    /** The short-echo blend in every lane. */
    LaneValues<1> blend() const noexcept
    {
        LaneValues<1> r;
        r.moving = true;
        for (int e = 0; e < E; ++e)
        {
            r.fixed[2 * e] = r.fixed[2 * e + 1] = engine[e]->shortEchoBlend.current;
            r.column[e] = s.blend[e];
        }
        return r;
    }

    /** Whether pair p of engine e is above the threshold anywhere in the run. */
    bool pairAbove (int e, Pair p, float threshold) const noexcept
    {
        if constexpr (Moving)
        {
            for (int j = 0; j < length; ++j)
                if (s.pairs[e][j][p] > threshold)
                    return true;
            return false;
        }
        else
        {
            return engine[e]->pairs.current[p] > threshold;
        }
    }

    bool anyPairAbove (Pair p, float threshold) const noexcept
    {
        for (int e = 0; e < E; ++e)
            if (pairAbove (e, p, threshold))
                return true;
        return false;
    }

    /** Sample j of every lane of a [sample][lane] array. */
    static V at (const float* a, int j) noexcept { return lmr::lanes::load<V> (a + j * lanes); }
    static void put (float* a, int j, V v) noexcept { lmr::lanes::store (a + j * lanes, v); }
};

/** The length of n lanes of a run rounded up to whole vectors of eight. */
template <int N>
constexpr int paddedToEight (int length) noexcept
{
    return ((length * N + 7) / 8) * 8;
}

//==============================================================================
// Before the audio: what glides per sample but depends on no audio, for the whole run first.

/** Which pairs move in the run in any engine: a pair on its target at the run's start stays
    there, so only the others are read sample by sample. */
template <int E, bool Moving>
LMR_LANES_INLINE void findMovingPairs (Run<E, Moving>& run) noexcept
{
    if constexpr (Moving)
        for (int e = 0; e < E; ++e)
            for (int i = 0; i < PairBank::size; ++i)
                run.pairMoves[i] = run.pairMoves[i] || run.engine[e]->pairs.current[i] != run.engine[e]->pairs.target[i];
}

/** The character crossfade's steps, then its equal-power gains four samples at a time. */
template <int E, bool Moving>
LMR_LANES_INLINE void stepCharacterFade (Run<E, Moving>& run, int e) noexcept
{
    using namespace lmr::lanes;
    auto& engine = *run.engine[e];
    auto& s = run.s;
    const int length = run.length;
    if (! (engine.characterFade < 1.0f))
        return;

    const float fadeStep = engine.characterFadeStep;
    alignas (32) double halfTurns[RunScratch::capacity + 3];
    bool fading = false;
    for (int j = 0; j < length; ++j)
    {
        engine.characterFade = std::min (engine.characterFade + fadeStep, 1.0f);
        const bool active = engine.characterFade < 1.0f;
        s.fadeActive[e][j] = active;
        halfTurns[j] = active ? static_cast<double> (engine.characterFade) * 0.5 : 0.0;
        fading = fading || active;
    }

    run.fading[e] = fading;
    if (fading)
    {
        using D = Doubles<4>;
        std::fill (halfTurns + length, halfTurns + ((length + 3) & ~3), 0.0);
        for (int j = 0; j < length; j += 4)
        {
            const D h = load<D> (halfTurns + j);
            store (s.previousGain[e] + j, convert<Floats<4>> (lmr::dsp::cosPiLanes (h)));
            store (s.currentGain[e] + j, convert<Floats<4>> (lmr::dsp::sinPiLanes (h)));
        }
    }
}

/** The one-pole pairs and the short-echo blend, a sample at a time, into the scratch. */
template <int E, bool Moving>
LMR_LANES_INLINE void stepGlides (Run<E, Moving>& run, int e) noexcept
{
    using namespace lmr::lanes;
    if constexpr (Moving)
    {
        auto& engine = *run.engine[e];
        auto& s = run.s;
        const int length = run.length;
        for (int j = 0; j < length; ++j)
        {
            engine.pairs.step();
            using Four = Floats<4>;
            for (int i = 0; i < PairBank::size; i += 4)
                store (s.pairs[e][j] + i, load<Four> (engine.pairs.current + i));
            s.blend[e][j] = engine.shortEchoBlend.slide (engine.shortEchoStep);
        }
    }
}

/** Each engine's input, sanitised, with the ping-pong collapse of the two sides into one. */
template <int E, bool Moving>
LMR_LANES_INLINE void takeInputs (Run<E, Moving>& run, int e) noexcept
{
    constexpr int N = Run<E, Moving>::lanes;
    auto& engine = *run.engine[e];
    auto& s = run.s;
    float* const input = s.input;
    const float* const inL = run.inL[e];
    const float* const inR = run.inR[e];
    const int length = run.length;

    run.uncollapsed[e] = engine.collapseAmount == 0.0f && engine.collapseTarget == 0.0f;
    if (run.uncollapsed[e])
    {
        for (int j = 0; j < length; ++j)
        {
            input[j * N + 2 * e] = lmr::dsp::finiteOrZero (inL[j]);
            input[j * N + 2 * e + 1] = lmr::dsp::finiteOrZero (inR[j]);
        }
        return;
    }

    if (engine.collapseAmount == engine.collapseTarget)
    {
        // held where it stands for the whole run: one amount, no stepping
        const float amount = engine.collapseAmount;
        run.settledCollapse[e] = amount;
        const bool mono = engine.monoInput;
        for (int j = 0; j < length; ++j)
        {
            float left = lmr::dsp::finiteOrZero (inL[j]);
            float right = lmr::dsp::finiteOrZero (inR[j]);
            const float centre = mono ? left : (left + right) * 0.5f;
            left += (centre - left) * amount;
            right += (centre - right) * amount;
            input[j * N + 2 * e] = left;
            input[j * N + 2 * e + 1] = right;
        }
        return;
    }

    const float collapseStep = engine.collapseStep;
    for (int j = 0; j < length; ++j)
    {
        float left = lmr::dsp::finiteOrZero (inL[j]);
        float right = lmr::dsp::finiteOrZero (inR[j]);

        if (engine.collapseAmount < engine.collapseTarget)
            engine.collapseAmount = std::min (engine.collapseAmount + collapseStep, engine.collapseTarget);
        else if (engine.collapseAmount > engine.collapseTarget)
            engine.collapseAmount = std::max (engine.collapseAmount - collapseStep, engine.collapseTarget);

        const float amount = engine.collapseAmount;
        if (amount > 0.0f)
        {
            const float centre = engine.monoInput ? left : (left + right) * 0.5f;
            left += (centre - left) * amount;
            right += (centre - right) * amount;
        }

        input[j * N + 2 * e] = left;
        input[j * N + 2 * e + 1] = right;
        s.collapse[e][j] = amount;
    }
}

//==============================================================================
// The loop of every channel.

/** Where every lane reads over the run: the loop-time updates of each sample, as plans. */
template <int E, bool Moving>
LMR_LANES_INLINE void planReads (Run<E, Moving>& run) noexcept
{
    constexpr int N = Run<E, Moving>::lanes;
    for (int lane = 0; lane < N; ++lane)
    {
        auto& engine = *run.engine[lane / 2];
        const int c = lane % 2;
        auto& taps = run.s.taps[lane];
        run.taps[lane] = &taps;
        engine.loopTime[c].planRun (engine.modulationAhead[c], run.length, taps);
        run.loopSets = std::max (run.loopSets, taps.loopSets);
        run.outputSets = std::max (run.outputSets, taps.outputSets);
        run.grains = run.grains || taps.grains;
        run.lineData[lane] = engine.lines[c].data();
        run.origins[lane] = engine.lines[c].getWriteIndex() + engine.lines[c].getSize();
    }

    for (auto* t : run.taps)
    {
        run.unitLoopWeights = run.unitLoopWeights && t->uniform && t->loopSets == run.loopSets;
        run.unitOutputWeights = run.unitOutputWeights && t->uniform && t->outputSets == run.outputSets;
    }
    for (auto* t : run.taps)
        t->padTo (run.loopSets, run.outputSets, run.grains, run.length, ! (run.unitLoopWeights && run.unitOutputWeights));

    run.ringMask = run.engine[0]->lines[0].getMask();
    run.linesReady = run.lineData[0] != nullptr;
}

/** One lane's line read over the run's width, a group of samples at a time. The plans hold
    silence past the run up to that width. */
template <int E, bool Moving>
LMR_LANES_INLINE void readLane (const Run<E, Moving>& run, int lane, const double* positions, float* out) noexcept
{
    if (run.linesReady)
        DelayLine::readRun (run.lineData[lane], run.ringMask, run.origins[lane], positions, out, run.width);
    else
        std::fill (out, out + run.width, 0.0f);
}

/** Every lane reads its own line and sums its sets as the sample-by-sample reads do (0 + v w
    for the first); the sums then go into lanes. */
template <int E, bool Moving>
LMR_LANES_INLINE void readLoopTaps (Run<E, Moving>& run) noexcept
{
    constexpr int N = Run<E, Moving>::lanes;
    auto& s = run.s;
    const int width = run.width;
    const float* laneSums[bound<N>];
    for (int lane = 0; lane < N; ++lane)
    {
        const auto& t = *run.taps[lane];
        float* const sum = s.laneLoop[lane];
        for (int k = 0; k < run.loopSets; ++k)
        {
            float* const values = k == 0 ? sum : s.laneValues[lane];
            readLane (run, lane, t.loopPosition[k], values);
            if (! run.unitLoopWeights)
            {
                if (k == 0)
                    for (int j = 0; j < width; ++j)
                        sum[j] = values[j] * t.loopWeight[k][j];
                else
                    for (int j = 0; j < width; ++j)
                        sum[j] += values[j] * t.loopWeight[k][j];
            }
        }
        laneSums[lane] = sum;
    }
    lmr::lanes::interleave<N> (laneSums, s.loopTap, width);
}

/** The loop input: recirculation plus new input, both held back while frozen. */
template <int E, bool Moving>
LMR_LANES_INLINE void mixLoopInput (Run<E, Moving>& run) noexcept
{
    using R = Run<E, Moving>;
    using V = typename R::V;
    const auto feedbackLanes = run.parameter (R::Pair::feedbackPair);
    const auto freezeLanes = run.parameter (R::Pair::freezePair);
    const auto inputLanes = run.parameter (R::Pair::inputPair);
    auto& s = run.s;
    const int length = run.length;
    for (int j = 0; j < length; ++j)
    {
        const V feedback = feedbackLanes (j);
        const V freeze = freezeLanes (j);
        const V unfrozen = 1.0f - freeze;
        const V loopGain = feedback * feedback * unfrozen + freeze;
        R::put (s.x, j, loopGain * R::at (s.loopTap, j) + unfrozen * R::at (s.input, j) * inputLanes (j));
    }
}

/** The character of each engine, crossfading from the previous one after a change; held back
    while frozen. */
template <int E, bool Moving>
LMR_LANES_INLINE void colour (Run<E, Moving>& run) noexcept
{
    using namespace lmr::lanes;
    using R = Run<E, Moving>;
    constexpr int N = R::lanes;
    auto& s = run.s;
    float* const x = s.x;
    const int length = run.length;

    for (int e = 0; e < E; ++e)
    {
        auto& engine = *run.engine[e];
        const Character model = engine.characters[0].character;
        if (model == Character::studio && ! run.fading[e])
            continue;   // passes the loop as it is

        CharacterProcessor* const current[2] { &engine.characters[0], &engine.characters[1] };
        if (! run.fading[e] && ! run.pairAbove (e, R::Pair::freezePair, 0.0f))
        {
            // nothing held back and nothing to fade from: the model writes the loop in place
            CharacterProcessor::processModel<2> (model, current, x + 2 * e, N, x + 2 * e, N, length);
            continue;
        }

        CharacterProcessor::processModel<2> (model, current, x + 2 * e, N, s.coloured, 2, length);

        if (run.fading[e])
        {
            // the previous model runs only while it is heard, so its noise goes on from there
            int active = 0;
            while (active < length && s.fadeActive[e][active])
                ++active;

            CharacterProcessor* const previous[2] { &engine.previousCharacters[0], &engine.previousCharacters[1] };
            CharacterProcessor::processModel<2> (engine.previousCharacters[0].character, previous, x + 2 * e, N, s.previous, 2, active);
            for (int j = 0; j < active; ++j)
                for (int c = 0; c < 2; ++c)
                    s.coloured[2 * j + c] = s.previousGain[e][j] * s.previous[2 * j + c] + s.currentGain[e][j] * s.coloured[2 * j + c];
        }

        using V2 = Floats<2>;
        const auto freeze = run.pairOf (e, R::Pair::freezePair);
        for (int j = 0; j < length; ++j)
        {
            const float unfrozen = 1.0f - freeze (j);
            float* const to = x + j * N + 2 * e;
            const V2 v = load<V2> (to);
            store (to, v + (load<V2> (s.coloured + 2 * j) - v) * unfrozen);
        }
    }
}

/** The loop filters of every channel side by side. */
template <int E, bool Moving>
LMR_LANES_INLINE void filter (Run<E, Moving>& run) noexcept
{
    constexpr int N = Run<E, Moving>::lanes;
    LoopFilter* filters[bound<N>];
    run.partsOfLanes (&EngineState::loopFilters, filters);
    LoopFilter::processLanes<N> (filters, run.s.x, N, run.length);
}

/** tanh of the loop times the drive gain, mixed in as far as the drive and freeze allow. */
template <int E, bool Moving>
LMR_LANES_INLINE void drive (Run<E, Moving>& run) noexcept
{
    using namespace lmr::lanes;
    using R = Run<E, Moving>;
    using V = typename R::V;
    constexpr int N = R::lanes;
    if (! run.anyPairAbove (R::Pair::driveMixPair, 0.0001f))
        return;

    const auto gainLanes = run.parameter (R::Pair::driveGainPair);
    const auto mixLanes = run.parameter (R::Pair::driveMixPair);
    const auto freezeLanes = run.parameter (R::Pair::freezePair);
    float* const x = run.s.x;
    float* const driven = run.s.values;
    const int length = run.length;
    for (int j = 0; j < length; ++j)
        R::put (driven, j, R::at (x, j) * gainLanes (j));
    std::fill (driven + length * N, driven + paddedToEight<N> (length), 0.0f);   // eight at a time
    tanhInPlace (driven, paddedToEight<N> (length));

    for (int j = 0; j < length; ++j)
    {
        const V mix = mixLanes (j);
        const V unfrozen = 1.0f - freezeLanes (j);
        const V v = R::at (x, j);
        R::put (x, j, select (mix > 0.0001f, v + (R::at (driven, j) / gainLanes (j) - v) * mix * unfrozen, v));
    }
}

/** The loop diffusers, blended out in the short-echo zone. */
template <int E, bool Moving>
LMR_LANES_INLINE void diffuse (Run<E, Moving>& run) noexcept
{
    using namespace lmr::lanes;
    using R = Run<E, Moving>;
    using V = typename R::V;
    constexpr int N = R::lanes;
    auto& s = run.s;
    float* const x = s.x;
    const int length = run.length;

    bool anyBlend = false;
    for (int e = 0; e < E; ++e)
    {
        if constexpr (Moving)
        {
            for (int j = 0; j < length; ++j)
                anyBlend = anyBlend || s.blend[e][j] > 0.0f;
        }
        else
        {
            anyBlend = anyBlend || run.engine[e]->shortEchoBlend.current > 0.0f;
        }
    }
    run.anyBlend = anyBlend;

    if (anyBlend)
        std::copy (x, x + length * N, s.undiffused);

    Diffuser* diffusers[bound<E>];
    run.partsOfEngines (&EngineState::diffuser, diffusers);
    Diffuser::processLanes<E> (diffusers, x, length);

    if (anyBlend)
    {
        const auto blendLanes = run.blend();
        for (int j = 0; j < length; ++j)
        {
            const V b = blendLanes (j);
            const V v = R::at (x, j);
            R::put (x, j, select (b > 0.0f, v + (R::at (s.undiffused, j) - v) * b, v));
        }
    }
}

/** The pitch shifters, only over the stretches where their amount is up. */
template <int E, bool Moving>
LMR_LANES_INLINE void shiftPitch (Run<E, Moving>& run) noexcept
{
    using R = Run<E, Moving>;
    constexpr int N = R::lanes;
    auto& s = run.s;
    const int length = run.length;

    for (int e = 0; e < E; ++e)
    {
        if (! run.pairAbove (e, R::Pair::pitchPair, 0.001f))
            continue;

        auto& engine = *run.engine[e];
        const auto pitch = run.pairOf (e, R::Pair::pitchPair);
        for (int j = 0; j < length;)
        {
            if (! (pitch (j) > 0.001f))
            {
                ++j;
                continue;
            }

            int end = j + 1;
            while (end < length && pitch (end) > 0.001f)
                ++end;

            for (int c = 0; c < 2; ++c)
            {
                float* const lane = s.x + 2 * e + c;
                for (int k = j; k < end; ++k)
                    s.pitched[k - j] = lane[k * N];
                engine.pitchShifters[c].processRun (s.pitched, 1, end - j);
                for (int k = j; k < end; ++k)
                    lane[k * N] += (s.pitched[k - j] - lane[k * N]) * pitch (k);
            }
            j = end;
        }
    }
}

/** The soft clip above 0.8, taken only when some sample of the run reaches it. */
template <int E, bool Moving>
LMR_LANES_INLINE void softClip (Run<E, Moving>& run) noexcept
{
    using namespace lmr::lanes;
    using R = Run<E, Moving>;
    using V = typename R::V;
    constexpr int N = R::lanes;
    float* const x = run.s.x;
    const int length = run.length;

    V peak {};
    for (int j = 0; j < length; ++j)
        peak = max (peak, abs (R::at (x, j)));
    if (any (peak > 0.8f))
    {
        using Eight = Floats<8>;
        std::fill (x + length * N, x + paddedToEight<N> (length), 0.0f);
        for (int i = 0; i < paddedToEight<N> (length); i += 8)
            store (x + i, lmr::dsp::softClipLanes (load<Eight> (x + i)));
    }
}

/** The DC blockers of every channel, which also turn a result that is not finite into 0. */
template <int E, bool Moving>
LMR_LANES_INLINE void blockDc (Run<E, Moving>& run) noexcept
{
    constexpr int N = Run<E, Moving>::lanes;
    DcBlocker* blockers[bound<N>];
    run.partsOfLanes (&EngineState::dcBlockers, blockers);
    DcBlocker::processLanes<N> (blockers, run.s.x, N, run.length);
}

/** The write-back into the loops. */
template <int E, bool Moving>
LMR_LANES_INLINE void writeLoops (Run<E, Moving>& run) noexcept
{
    constexpr int N = Run<E, Moving>::lanes;
    DelayLine* lines[bound<N>];
    run.partsOfLanes (&EngineState::lines, lines);
    DelayLine::writeLanes<N> (lines, run.s.x, run.length);
}

//==============================================================================
// The echoes out of the loops.

/** The output taps and reverse grains, read after the run's writes as the line stood at each of
    its samples: the odd echoes (first) and the even ones (second), times the feedback. */
template <int E, bool Moving>
LMR_LANES_INLINE void readOutputTaps (Run<E, Moving>& run) noexcept
{
    using namespace lmr::lanes;
    using R = Run<E, Moving>;
    constexpr int N = R::lanes;
    auto& s = run.s;
    const int width = run.width;
    const int outputs = run.outputSets;

    const float* firstSums[bound<N>];
    const float* secondSums[bound<N>];
    for (int lane = 0; lane < N; ++lane)
    {
        const auto& t = *run.taps[lane];
        float* const first = s.laneFirst[lane];
        float* const second = s.laneSecond[lane];
        if (outputs == 0)
        {
            // the grains alone, if any, give the odd echoes
            if (! run.grains)
                std::fill (first, first + width, 0.0f);
            std::fill (second, second + width, 0.0f);
        }

        for (int k = 0; k < outputs; ++k)
        {
            float* const a = k == 0 ? first : s.laneValues[lane];
            float* const b = k == 0 ? second : s.laneMore[lane];
            readLane (run, lane, t.firstPosition[k], a);
            readLane (run, lane, t.secondPosition[k], b);
            if (! run.unitOutputWeights)
            {
                const float* const w = t.outputWeight[k];
                if (k == 0)
                {
                    for (int j = 0; j < width; ++j)
                        first[j] = a[j] * w[j];
                    for (int j = 0; j < width; ++j)
                        second[j] = b[j] * w[j];
                }
                else
                {
                    for (int j = 0; j < width; ++j)
                        first[j] += a[j] * w[j];
                    for (int j = 0; j < width; ++j)
                        second[j] += b[j] * w[j];
                }
            }
        }

        if (run.grains)
        {
            float* const a = s.laneValues[lane];
            float* const b = s.laneMore[lane];
            readLane (run, lane, t.grainPosition[0], a);
            readLane (run, lane, t.grainPosition[1], b);
            const auto grain = [&] (int j) { return a[j] * t.grainWindow[0][j] + b[j] * t.grainWindow[1][j]; };
            if (outputs == 0)
            {
                // fully turned, or turning with nothing forward to read: the turned-away
                // share of silence is silence
                if (t.heldReverse)
                    for (int j = 0; j < width; ++j)
                        first[j] = grain (j) * t.heldReverseSin;
                else
                    for (int j = 0; j < width; ++j)
                        first[j] = grain (j) * t.reverseSin[j];
            }
            else if (t.heldReverse)
            {
                const float turnedTo = t.heldReverseSin, turnedFrom = t.heldReverseCos;
                for (int j = 0; j < width; ++j)
                {
                    first[j] = grain (j) * turnedTo + first[j] * turnedFrom;
                    second[j] = second[j] * turnedFrom;
                }
            }
            else
            {
                for (int j = 0; j < width; ++j)
                {
                    first[j] = grain (j) * t.reverseSin[j] + first[j] * t.reverseCos[j];
                    second[j] = second[j] * t.reverseCos[j];
                }
            }
        }

        firstSums[lane] = first;
        secondSums[lane] = second;
    }
    interleave<N> (firstSums, s.first, width);
    interleave<N> (secondSums, s.second, width);

    const auto feedbackLanes = run.parameter (R::Pair::feedbackPair);
    const int length = run.length;
    for (int j = 0; j < length; ++j)
        R::put (s.second, j, R::at (s.second, j) * feedbackLanes (j));
}

/** Each engine's wet pair from its odd and even echoes: as they are, or with the even echoes
    crossed to the other side or the sides collapsed, for ping-pong. */
template <int E, bool Moving>
LMR_LANES_INLINE void combineEchoes (Run<E, Moving>& run) noexcept
{
    constexpr int N = Run<E, Moving>::lanes;
    auto& s = run.s;
    const int length = run.length;

    bool plainPairs = true;
    for (int e = 0; e < E; ++e)
        plainPairs = plainPairs && run.uncollapsed[e] && run.engine[e]->crossAmount == 0.0f && run.engine[e]->crossTarget == 0.0f;
    if (plainPairs)
    {
        for (int i = 0; i < length * N; ++i)
            s.wet[i] = s.first[i] + s.second[i];
        return;
    }

    for (int e = 0; e < E; ++e)
    {
        auto& engine = *run.engine[e];
        const bool crossing = engine.crossAmount != engine.crossTarget;
        if (crossing)
        {
            // the even echoes change sides as the collapse moves: linearly over 20 ms
            const float crossStep = engine.collapseStep;
            for (int j = 0; j < length; ++j)
            {
                if (engine.crossAmount < engine.crossTarget)
                    engine.crossAmount = std::min (engine.crossAmount + crossStep, engine.crossTarget);
                else
                    engine.crossAmount = std::max (engine.crossAmount - crossStep, engine.crossTarget);
                s.cross[e][j] = engine.crossAmount;
            }
        }

        if (! run.uncollapsed[e] && run.settledCollapse[e] > 0.0f)
        {
            const float k = 1.0f - run.settledCollapse[e];
            for (int j = 0; j < length; ++j)
            {
                const int i = j * N + 2 * e;
                s.wet[i] = s.first[i] + k * s.second[i];
                s.wet[i + 1] = k * s.first[i + 1] + s.second[i + 1];
            }
            continue;
        }

        for (int j = 0; j < length; ++j)
        {
            const int i = j * N + 2 * e;
            const float first0 = s.first[i], first1 = s.first[i + 1];
            const float second0 = s.second[i], second1 = s.second[i + 1];
            const float collapse = run.uncollapsed[e] ? 0.0f : s.collapse[e][j];
            const float cross = crossing ? s.cross[e][j] : engine.crossAmount;
            if (collapse > 0.0f)
            {
                // Each side keeps its own share of the ping-pong, and what it takes of the other
                // echoes (crossed as far as the crossing has come) fades as the sides fold: the
                // crossing and the collapse can glide at once, and each meets the other's end.
                const float k = 1.0f - collapse;
                s.wet[i] = first0 + k * (second0 + (second1 - second0) * cross);
                s.wet[i + 1] = second1 + k * (first1 + (second0 - second1) * cross);
            }
            else if (cross >= 1.0f)
            {
                s.wet[i] = first0 + second1;
                s.wet[i + 1] = first1 + second0;
            }
            else if (cross > 0.0f)
            {
                s.wet[i] = first0 + second0 + (second1 - second0) * cross;
                s.wet[i + 1] = first1 + second1 + (second0 - second1) * cross;
            }
            else
            {
                s.wet[i] = first0 + second0;
                s.wet[i + 1] = first1 + second1;
            }
        }
    }
}

//==============================================================================
// The output stage.

/** Depth: the air low-passes and the presence lift. */
template <int E, bool Moving>
LMR_LANES_INLINE void airAndPresence (Run<E, Moving>& run) noexcept
{
    using R = Run<E, Moving>;
    using V = typename R::V;
    constexpr int N = R::lanes;
    auto& s = run.s;

    V air1, air2, presence, presenceCoefficient;
    for (int lane = 0; lane < N; ++lane)
    {
        const auto& engine = *run.engine[lane / 2];
        air1[lane] = engine.airState1[lane % 2];
        air2[lane] = engine.airState2[lane % 2];
        presence[lane] = engine.presenceState[lane % 2];
        presenceCoefficient[lane] = engine.presenceCoefficient;
    }

    const auto airLanes = run.parameter (R::Pair::airCoefficientPair);
    const auto airAmountLanes = run.parameter (R::Pair::airAmountPair);
    const auto presenceLanes = run.parameter (R::Pair::presencePair);
    const int length = run.length;
    for (int j = 0; j < length; ++j)
    {
        const V v = R::at (s.wet, j);
        const V air = airLanes (j);
        air1 += (v - air1) * air;
        air2 += (air1 - air2) * air;
        presence += (v - presence) * presenceCoefficient;
        const V y = v + (air2 - v) * airAmountLanes (j) + (v - presence) * presenceLanes (j);
        R::put (s.wet, j, y);
        R::put (s.beforeSmear, j, y);
    }

    for (int lane = 0; lane < N; ++lane)
    {
        auto& engine = *run.engine[lane / 2];
        engine.airState1[lane % 2] = air1[lane];
        engine.airState2[lane % 2] = air2[lane];
        engine.presenceState[lane % 2] = presence[lane];
    }
}

/** Depth: the smear of the depth diffusers, blended out in the short-echo zone (where their
    latency is not compensated), and the depth level. */
template <int E, bool Moving>
LMR_LANES_INLINE void smearAndLevel (Run<E, Moving>& run) noexcept
{
    using namespace lmr::lanes;
    using R = Run<E, Moving>;
    using V = typename R::V;
    auto& s = run.s;
    const int length = run.length;
    const bool anyBlend = run.anyBlend;

    DepthDiffuser* diffusers[bound<E>];
    run.partsOfEngines (&EngineState::depthDiffuser, diffusers);
    DepthDiffuser::processLanes<E> (diffusers, s.wet, length);

    const auto depthLanes = run.parameter (R::Pair::depthLevelPair);
    const auto blendLanes = run.blend();
    for (int j = 0; j < length; ++j)
    {
        V z = R::at (s.wet, j);
        if (anyBlend)
        {
            const V b = blendLanes (j);
            z = select (b > 0.0f, z + (R::at (s.beforeSmear, j) - z) * b, z);
        }
        R::put (s.wet, j, z * depthLanes (j));
    }
}

/** The lanes swapped within each engine: left for right. */
template <int E, typename V>
LMR_LANES_INLINE V swapSides (V v) noexcept
{
    if constexpr (E == 1)
        return __builtin_shufflevector (v, v, 1, 0);
    else
        return __builtin_shufflevector (v, v, 1, 0, 3, 2);
}

/** Width, pan and level into the engines' outputs. Each lane is the mid plus its own side,
    (left - right) / 2 x width for a left lane and its negation for a right one. Each engine's
    peak, the larger of |left| and |right|, lands in its left lane of `more` for the envelope. */
template <int E, bool Moving>
LMR_LANES_INLINE void widthPanLevel (Run<E, Moving>& run) noexcept
{
    using namespace lmr::lanes;
    using R = Run<E, Moving>;
    using V = typename R::V;
    constexpr int N = R::lanes;
    auto& s = run.s;
    const int length = run.length;

    const auto widthLanes = run.parameter (R::Pair::widthPair);
    const auto levelLanes = run.parameter (R::Pair::levelPair);
    const auto inputLanes = run.parameter (R::Pair::inputPair);
    const auto leftPans = run.parameter (R::Pair::panLeftPair);
    const auto rightPans = run.parameter (R::Pair::panRightPair);
    const auto isLeft = [] {
        Ints<N> m;
        for (int lane = 0; lane < N; ++lane)
            m[lane] = lane % 2 == 0 ? -1 : 0;
        return m;
    }();

    float* const out = s.values;
    float* const peaks = s.more;
    for (int j = 0; j < length; ++j)
    {
        const V v = R::at (s.wet, j);
        const V swapped = swapSides<E> (v);
        const V mid = (v + swapped) * 0.5f;
        const V side = (v - swapped) * 0.5f * widthLanes (j);
        const V pan = select (isLeft, leftPans (j), rightPans (j));
        const V o = (mid + side) * pan * (levelLanes (j) * inputLanes (j));
        R::put (out, j, o);
        const V magnitude = abs (o);
        const V other = swapSides<E> (magnitude);
        R::put (peaks, j, select (magnitude < other, other, magnitude));
    }

    int split = 0;
    if constexpr (N == 4)
    {
        // four samples of the four lanes at a time, turned into four samples of each lane
        float* const to[4] { run.outL[0], run.outR[0], run.outL[1], run.outR[1] };
        for (; split + 4 <= length; split += 4)
        {
            using Four = Floats<4>;
            const float* const from = out + split * N;
            const Four rows[4] { load<Four> (from), load<Four> (from + N), load<Four> (from + 2 * N), load<Four> (from + 3 * N) };
            Four columns[4];
            transpose (rows, columns);
            for (int lane = 0; lane < 4; ++lane)
                store (to[lane] + split, columns[lane]);
        }
    }
    for (int e = 0; e < E; ++e)
    {
        for (int k = split; k < length; ++k)
        {
            run.outL[e][k] = out[k * N + 2 * e];
            run.outR[e][k] = out[k * N + 2 * e + 1];
        }
    }
}

/** The engines' output envelopes side by side, from the peaks widthPanLevel left. */
template <int E, bool Moving>
LMR_LANES_INLINE void followOutputLevel (Run<E, Moving>& run) noexcept
{
    using namespace lmr::lanes;
    constexpr int N = Run<E, Moving>::lanes;
    using Levels = Floats<E>;
    const float* const peaks = run.s.more;
    const int length = run.length;

    Levels level;
    for (int e = 0; e < E; ++e)
        level[e] = run.engine[e]->outputLevel;
    for (int j = 0; j < length; ++j)
    {
        Levels peak;
        for (int e = 0; e < E; ++e)
            peak[e] = peaks[j * N + 2 * e];
        level += (peak - level) * select (peak > level, splat<Levels> (0.4f), splat<Levels> (0.008f));
    }
    for (int e = 0; e < E; ++e)
        run.engine[e]->outputLevel = level[e];
}

//==============================================================================
/** One run, stage by stage, in the order a sample passes them. */
template <int E, bool Moving>
inline void runBody (Run<E, Moving>& run) noexcept
{
    findMovingPairs (run);
    for (int e = 0; e < E; ++e)
    {
        stepCharacterFade (run, e);
        stepGlides (run, e);
        takeInputs (run, e);
    }

    planReads (run);
    readLoopTaps (run);
    mixLoopInput (run);
    colour (run);
    filter (run);
    drive (run);
    diffuse (run);
    shiftPitch (run);
    softClip (run);
    blockDc (run);
    writeLoops (run);

    readOutputTaps (run);
    combineEchoes (run);

    airAndPresence (run);
    smearAndLevel (run);
    widthPanLevel (run);
    followOutputLevel (run);
}
} // namespace lmr::engine

LMR_LANES_END
