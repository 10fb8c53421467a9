// The per-run body of the delay engines, stage by stage over lanes, built for baseline x86-64 and
// for AVX2 (the machine's own is picked when the program loads). No fused multiply-adds: both
// builds round every step alike, so they give the same bits.
#include "engine/EngineLanes.h"

#include "engine/DspHelpers.h"
#include "engine/Lanes.h"
#include "engine/RunKernels.h"

#include <algorithm>
#include <cmath>

#if defined(__GNUC__) && defined(__x86_64__)
 // On GCC-compatible compilers for x86-64, runAvx2 is built with the avx2 target attribute.
 // Elsewhere it is a plain second copy of the baseline entry, so the dispatch in process still has
 // both entries to call.
 #define TESSALINE_ENGINE_AVX2 1
#else
 #define TESSALINE_ENGINE_AVX2 0
#endif

// Returns a fresh heap-allocated RunScratch. process borrows the first engine's scratch for every
// lane of a call, so two engines run side by side share one set of buffers.
std::unique_ptr<DelayEngine::RunScratch> EngineLanes::makeScratch()
{
    return std::make_unique<DelayEngine::RunScratch>();
}

// Pointers for one run of E engines, side by side. process sets the inputs and outputs already
// offset to the run's first sample, so runBody indexes them from zero.
template <int E>
struct EngineLanes::Context
{
    DelayEngine* engine[lmr::lanes::bound<E>];
    const float* inL[lmr::lanes::bound<E>];
    const float* inR[lmr::lanes::bound<E>];
    float* outL[lmr::lanes::bound<E>];
    float* outR[lmr::lanes::bound<E>];
    DelayEngine::RunScratch* scratch;
};

namespace
{
// Rounds the run's interleaved floats up to a whole number of eight-wide groups, so tanh and the
// soft clip can sweep full groups. For example, N = 2 and run 5 give 10 floats, and (10 + 7) / 8 *
// 8 = 16; N = 4 and run 3 give 12, rounded to 16.
template <int N>
constexpr int paddedToEight (int run) noexcept
{
    return ((run * N + 7) / 8) * 8;
}

/** The character model `model` of a run of one engine's two lanes. */
void colourLanes (Character model, CharacterProcessor* const* processors, const float* in, int inStride, float* out,
                  int outStride, int run) noexcept
{
    // Turns the runtime model into a template instance, two lanes at a time. A value outside the
    // four cases runs as studio.
    switch (model)
    {
        case Character::tape:   CharacterProcessor::processLanes<Character::tape, 2> (processors, in, inStride, out, outStride, run); break;
        case Character::bucket: CharacterProcessor::processLanes<Character::bucket, 2> (processors, in, inStride, out, outStride, run); break;
        case Character::ghost:  CharacterProcessor::processLanes<Character::ghost, 2> (processors, in, inStride, out, outStride, run); break;
        case Character::studio:
        default:                CharacterProcessor::processLanes<Character::studio, 2> (processors, in, inStride, out, outStride, run); break;
    }
}
} // namespace

// Runs one stretch of E engines as N = 2E interleaved lanes: lane 2e is engine e's left channel
// and 2e + 1 its right, and sample j of a lane sits at j * N + lane. The stages go in loop order:
// inputs, tap reads, loop input, character, filter, drive, diffusion, pitch, clip, DC block,
// write-back, then output reads, echo pairing, depth and the final mix. Moving chooses whether
// parameters are stepped and stored per sample or held at their current values.
template <int E, bool Moving>
inline void EngineLanes::runBody (Context<E>& context, int run) noexcept
{
    using namespace lmr::lanes;
    constexpr int N = 2 * E;
    using V = Floats<N>;
    using Pair = DelayEngine::Pair;

    auto& s = *context.scratch;
    DelayEngine* const* const engines = context.engine;

    // A pair's value at sample j: stepped per sample while anything moves, otherwise where it
    // stands, taken once into a register.
    const auto pairValue = [&] (int e, Pair p, int j) {
        if constexpr (Moving)
            return s.pairs[e][j][p];
        else
            return engines[e]->pairs.current[p];
    };

    // Which pairs move in this run in any engine: a pair on its target at the run's start stays
    // there, so only the others are read sample by sample.
    bool pairMoves[PairBank::size] {};
    // Decided before any pair is stepped. In the fixed instance every entry stays false, so every
    // LaneParameter returns its fixed vector.
    if constexpr (Moving)
        for (int e = 0; e < E; ++e)
            for (int i = 0; i < PairBank::size; ++i)
                pairMoves[i] = pairMoves[i] || engines[e]->pairs.current[i] != engines[e]->pairs.target[i];

    // One parameter spread over the lanes. fixed holds each engine's value copied into both of its
    // lanes, and column points at that engine's per-sample copies in scratch, which are
    // PairBank::size floats apart per sample.
    struct LaneParameter
    {
        V fixed;
        const float* column[bound<E>];
        bool moving;

        V operator() (int j) const noexcept
        {
            if constexpr (Moving)
            {
                if (moving)
                {
                    V v;
                    // Only a pair marked as moving pays for this gather; the others return fixed
                    // from the register.
                    for (int e = 0; e < E; ++e)
                        v[2 * e] = v[2 * e + 1] = column[e][j * PairBank::size];
                    return v;
                }
            }
            return fixed;
        }
    };

    // fixed is read when parameter is called, and in the Moving instance that is after the pairs
    // have been stepped to the end of the run. It is used only for a pair that was on its target
    // at the start, whose value is then the same at every sample.
    const auto parameter = [&] (Pair p) {
        LaneParameter r;
        r.moving = pairMoves[p];
        for (int e = 0; e < E; ++e)
        {
            r.fixed[2 * e] = r.fixed[2 * e + 1] = engines[e]->pairs.current[p];
            r.column[e] = &s.pairs[e][0][p];
        }
        return r;
    };

    // Both lanes of an engine get the same short-echo blend: the stepped value per sample while
    // moving, otherwise the blend where it stands.
    const auto blendLanes = [&] (int j) {
        V v;
        for (int e = 0; e < E; ++e)
            v[2 * e] = v[2 * e + 1] = Moving ? s.blend[e][j] : engines[e]->shortEchoBlend.current;
        return v;
    };
    // While moving, this scans every stored sample of the run, so a single sample above the
    // threshold is enough to bring a stage in.
    const auto pairAbove = [&] (int e, Pair p, float threshold) {
        if constexpr (Moving)
        {
            for (int j = 0; j < run; ++j)
                if (s.pairs[e][j][p] > threshold)
                    return true;
            return false;
        }
        else
        {
            return engines[e]->pairs.current[p] > threshold;
        }
    };
    const auto anyPairAbove = [&] (Pair p, float threshold) {
        for (int e = 0; e < E; ++e)
            if (pairAbove (e, p, threshold))
                return true;
        return false;
    };

    // ---- what moves per sample but depends on no audio, for the whole run first
    bool fading[bound<E>] {};
    // Used later to skip the collapse and cross arithmetic of the echo pairing for an engine whose
    // inputs are untouched.
    bool uncollapsed[bound<E>] {};   // neither side folded into the other anywhere in the run
    // The -1 marks a collapse that is stepping. The echo pairing then reads the per-sample amounts
    // in s.collapse instead.
    float settledCollapse[bound<E>];   // the amount held through the run, or -1 while it moves
    std::fill (settledCollapse, settledCollapse + E, -1.0f);
    for (int e = 0; e < E; ++e)
    {
        auto& engine = *engines[e];

        if (engine.characterFade < 1.0f)
        {
            // the fade's steps first, then its gains four samples at a time
            const float fadeStep = engine.characterFadeStep;
            // The extra three slots let the tail be padded with zeros up to a multiple of four for
            // the four-wide sine and cosine.
            alignas (32) double halfTurns[DelayEngine::RunScratch::capacity + 3];
            for (int j = 0; j < run; ++j)
            {
                // The fade only grows until it clamps at 1, so the samples still fading always
                // form a prefix of the run.
                engine.characterFade = std::min (engine.characterFade + fadeStep, 1.0f);
                const bool active = engine.characterFade < 1.0f;
                s.fadeActive[e][j] = active;
                // Half a turn of fade position gives an equal-power pair of cos (pi h) and sin (pi
                // h). For example, a fade at 0.5 gives h = 0.25, and both gains are about 0.707.
                halfTurns[j] = active ? static_cast<double> (engine.characterFade) * 0.5 : 0.0;
                fading[e] = fading[e] || active;
            }

            if (fading[e])
            {
                using D = Doubles<4>;
                // For example, run 6 zeroes slots 6 and 7, so the last four-wide load reads
                // defined values.
                std::fill (halfTurns + run, halfTurns + ((run + 3) & ~3), 0.0);
                for (int j = 0; j < run; j += 4)
                {
                    const D h = load<D> (halfTurns + j);
                    store (s.fadeOut[e] + j, convert<Floats<4>> (lmr::dsp::cosPiLanes (h)));
                    store (s.fadeIn[e] + j, convert<Floats<4>> (lmr::dsp::sinPiLanes (h)));
                }
            }
        }

        if constexpr (Moving)
        {
            for (int j = 0; j < run; ++j)
            {
                // Each engine's whole bank steps once per sample and is copied, four values per
                // store, into that sample's row of scratch.
                engine.pairs.step();
                using Four = Floats<4>;
                for (int i = 0; i < PairBank::size; i += 4)
                    store (s.pairs[e][j] + i, load<Four> (engine.pairs.current + i));
                s.blend[e][j] = engine.shortEchoBlend.slide (engine.shortEchoStep);
            }
        }

        // the inputs, with the ping-pong collapse of the two sides into one
        const float collapseStep = engine.collapseStep;
        const float* const inL = context.inL[e];
        const float* const inR = context.inR[e];
        // No collapse now and none wanted: the inputs pass with only non-finite samples set to
        // zero.
        uncollapsed[e] = engine.collapseAmount == 0.0f && engine.collapseTarget == 0.0f;
        if (uncollapsed[e])
        {
            for (int j = 0; j < run; ++j)
            {
                s.input[j * N + 2 * e] = lmr::dsp::finiteOrZero (inL[j]);
                s.input[j * N + 2 * e + 1] = lmr::dsp::finiteOrZero (inR[j]);
            }
            continue;
        }

        // The amount is at its target, so one amount serves the whole run and settledCollapse
        // records it for the echo pairing.
        if (engine.collapseAmount == engine.collapseTarget)
        {
            // held where it stands for the whole run: one amount, no stepping
            const float amount = engine.collapseAmount;
            settledCollapse[e] = amount;
            const bool mono = engine.monoInput;
            for (int j = 0; j < run; ++j)
            {
                float left = lmr::dsp::finiteOrZero (inL[j]);
                float right = lmr::dsp::finiteOrZero (inR[j]);
                // A mono input takes the left channel as the centre. For example, amount 0.5 with
                // left 1 and right 0 (not mono) gives a centre of 0.5, then left 0.75 and right
                // 0.25; amount 1 puts both sides on the centre.
                const float centre = mono ? left : (left + right) * 0.5f;
                left += (centre - left) * amount;
                right += (centre - right) * amount;
                s.input[j * N + 2 * e] = left;
                s.input[j * N + 2 * e + 1] = right;
            }
            continue;
        }

        // The collapse moves linearly by collapseStep per sample and clamps at its target. Each
        // sample's amount is kept in s.collapse for the echo pairing further on.
        for (int j = 0; j < run; ++j)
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

            s.input[j * N + 2 * e] = left;
            s.input[j * N + 2 * e + 1] = right;
            s.collapse[e][j] = amount;
        }
    }

    // ---- where every channel reads, and the reads of the loop taps
    LoopTimeState::RunTaps* taps[bound<N>];
    const float* lineData[bound<N>];
    std::int32_t origins[bound<N>];
    int loops = 0, outputs = 0;
    bool grains = false;
    // Each channel plans its run of tap positions from its own modulation. The run uses the
    // largest loop and output set counts of any lane, and turns on grains if any lane has them.
    for (int lane = 0; lane < N; ++lane)
    {
        auto& engine = *engines[lane / 2];
        const int c = lane % 2;
        taps[lane] = &s.taps[lane];
        engine.loopTime[c].planRun (engine.modulationAhead[c], run, *taps[lane]);
        loops = std::max (loops, taps[lane]->loopSets);
        outputs = std::max (outputs, taps[lane]->outputSets);
        grains = grains || taps[lane]->grains;
        lineData[lane] = engine.lines[c].data();
        origins[lane] = engine.lines[c].getWriteIndex() + engine.lines[c].getSize();
    }

    // Weighting is left out only when every lane's plan is uniform and has the largest set count.
    // One lane short of either count turns weighting on for every lane.
    bool unitLoopWeights = true, unitOutputWeights = true;
    for (auto* t : taps)
    {
        unitLoopWeights = unitLoopWeights && t->uniform && t->loopSets == loops;
        unitOutputWeights = unitOutputWeights && t->uniform && t->outputSets == outputs;
    }
    // Pads each plan to the common counts, so that every lane goes through the same number of
    // reads.
    for (auto* t : taps)
        t->padTo (loops, outputs, grains, run, ! (unitLoopWeights && unitOutputWeights));

    // One mask serves every lane, so every line read here must share a single size.
    const std::int32_t ringMask = engines[0]->lines[0].getMask();
    // A first line with no data turns every read into silence, without touching the lines.
    const bool linesReady = lineData[0] != nullptr;

    // Every lane reads its own line over the run, a group of samples at a time, and sums its
    // sets as the sample-by-sample reads do (0 + v w for the first); the sums then go into
    // lanes. The plans hold silence past the run up to the width read.
    const int padded = DelayLine::readWidth (run);
    // Fills padded samples, not just run samples, so the interleave and the eight-wide stages
    // further on read defined values.
    const auto readLane = [&] (int lane, const double* positions, float* out) {
        if (linesReady)
            DelayLine::readRun (lineData[lane], ringMask, origins[lane], positions, out, padded);
        else
            std::fill (out, out + padded, 0.0f);
    };
    const auto multiply = [padded] (float* to, const float* a, const float* b) {
        for (int j = 0; j < padded; ++j)
            to[j] = a[j] * b[j];
    };
    const auto add = [padded] (float* to, const float* a, const float* b) {
        for (int j = 0; j < padded; ++j)
            to[j] += a[j] * b[j];
    };

    const float* laneSums[bound<N>];
    for (int lane = 0; lane < N; ++lane)
    {
        const auto& t = *taps[lane];
        float* const sum = s.laneLoop[lane];
        for (int k = 0; k < loops; ++k)
        {
            // The first set is read straight into the sum. Later sets go through laneValues and
            // are added with their weights, so the sum is v0 w0 + v1 w1 + and so on.
            float* const values = k == 0 ? sum : s.laneValues[lane];
            readLane (lane, t.loopPosition[k], values);
            if (! unitLoopWeights)
            {
                if (k == 0)
                    multiply (sum, values, t.loopWeight[k]);
                else
                    add (sum, values, t.loopWeight[k]);
            }
        }
        laneSums[lane] = sum;
    }
    // Lane-major sums become sample-major rows, in the layout every later stage uses.
    interleave<N> (laneSums, s.loopTap, padded);

    float* const x = s.x;
    // ---- the loop input: recirculation plus new input, both held back while frozen
    const auto feedbackLanes = parameter (Pair::feedbackPair);
    const auto freezeLanes = parameter (Pair::freezePair);
    {
        const auto inputLanes = parameter (Pair::inputPair);
        for (int j = 0; j < run; ++j)
        {
            const V feedback = feedbackLanes (j);
            const V freeze = freezeLanes (j);
            const V unfrozen = 1.0f - freeze;
            // For example, feedback 0.5 with no freeze gives a loop gain of 0.25. Full freeze
            // gives 1 and removes the input, so the loop circulates unchanged. Freeze 0.5 with
            // feedback 0.5 gives 0.125 + 0.5 = 0.625.
            const V loopGain = feedback * feedback * unfrozen + freeze;
            store (x + j * N, loopGain * load<V> (s.loopTap + j * N) + unfrozen * load<V> (s.input + j * N) * inputLanes (j));
        }
    }

    // ---- the character of each engine, crossfading from the previous one after a change
    for (int e = 0; e < E; ++e)
    {
        auto& engine = *engines[e];
        // characters[0] stands for both channels' model. A studio model with no fade running
        // leaves the loop as it is.
        const Character model = engine.characters[0].character;
        if (model == Character::studio && ! fading[e])
            continue;   // passes the loop as it is

        CharacterProcessor* const current[2] { &engine.characters[0], &engine.characters[1] };
        if (! fading[e] && ! pairAbove (e, Pair::freezePair, 0.0f))
        {
            // nothing held back and nothing to fade from: the model writes the loop in place
            colourLanes (model, current, x + 2 * e, N, x + 2 * e, N, run);
            continue;
        }

        // With freeze or a fade in play, the model writes to s.coloured, two floats per sample,
        // and the result is blended into the loop below.
        colourLanes (model, current, x + 2 * e, N, s.coloured, 2, run);

        if (fading[e])
        {
            // the outgoing model runs only while it is heard, so its noise goes on from there
            int active = 0;
            // fadeActive is true on a prefix of the run, so counting up to the first false gives
            // the samples the outgoing model is still heard on.
            while (active < run && s.fadeActive[e][active])
                ++active;

            CharacterProcessor* const previous[2] { &engine.previousCharacters[0], &engine.previousCharacters[1] };
            colourLanes (engine.previousCharacters[0].character, previous, x + 2 * e, N, s.previous, 2, active);
            for (int j = 0; j < active; ++j)
                for (int c = 0; c < 2; ++c)
                    s.coloured[2 * j + c] = s.fadeOut[e][j] * s.previous[2 * j + c] + s.fadeIn[e][j] * s.coloured[2 * j + c];
        }

        using V2 = Floats<2>;
        // The coloured signal goes in only as far as the loop is unfrozen, so a frozen loop is not
        // coloured again on each pass. For example, freeze 0.25 takes 75% of the coloured value.
        for (int j = 0; j < run; ++j)
        {
            const float unfrozen = 1.0f - pairValue (e, Pair::freezePair, j);
            float* const at = x + j * N + 2 * e;
            const V2 v = load<V2> (at);
            store (at, v + (load<V2> (s.coloured + 2 * j) - v) * unfrozen);
        }
    }

    // ---- the loop filters of every channel side by side
    {
        LoopFilter* filters[bound<N>];
        for (int lane = 0; lane < N; ++lane)
            filters[lane] = &engines[lane / 2]->loopFilters[lane % 2];
        // Every channel's loop filter runs in place on the interleaved rows.
        LoopFilter::processLanes<N> (filters, x, N, run);
    }

    // ---- drive
    if (anyPairAbove (Pair::driveMixPair, 0.0001f))
    {
        const auto gainLanes = parameter (Pair::driveGainPair);
        const auto mixLanes = parameter (Pair::driveMixPair);
        float* const driven = s.values;
        for (int j = 0; j < run; ++j)
            store (driven + j * N, load<V> (x + j * N) * gainLanes (j));
        // Zeroes the tail up to the eight-float boundary that tanhInPlace works to.
        std::fill (driven + run * N, driven + paddedToEight<N> (run), 0.0f);   // eight at a time
        tanhInPlace (driven, paddedToEight<N> (run));

        for (int j = 0; j < run; ++j)
        {
            const V mix = mixLanes (j);
            const V unfrozen = 1.0f - freezeLanes (j);
            const V v = load<V> (x + j * N);
            // Dividing tanh (g x) by g keeps small signals at their level, since tanh (g x) / g
            // comes close to x for small x, so the gain shapes the curve without raising the loop.
            // The mix is scaled by the unfrozen share, and a lane whose mix is at most 0.0001
            // keeps its sample exactly.
            store (x + j * N, select (mix > 0.0001f, v + (load<V> (driven + j * N) / gainLanes (j) - v) * mix * unfrozen, v));
        }
    }

    // ---- diffusion, blended out in the short-echo zone
    bool anyBlend = false;
    for (int e = 0; e < E; ++e)
    {
        if constexpr (Moving)
        {
            for (int j = 0; j < run; ++j)
                anyBlend = anyBlend || s.blend[e][j] > 0.0f;
        }
        else
        {
            anyBlend = anyBlend || engines[e]->shortEchoBlend.current > 0.0f;
        }
    }

    // The undiffused loop is kept only when some engine has a blend to restore it with.
    if (anyBlend)
        std::copy (x, x + run * N, s.undiffused);

    {
        Diffuser::Chain* chains[bound<E>];
        for (int e = 0; e < E; ++e)
            chains[e] = &engines[e]->diffuser.getChain();
        Diffuser::Chain::processLanes<E> (chains, x, run);
    }

    if (anyBlend)
    {
        for (int j = 0; j < run; ++j)
        {
            const V b = blendLanes (j);
            const V v = load<V> (x + j * N);
            // A blend of 1 restores the undiffused signal, and a lane with no blend keeps the
            // diffused value exactly.
            store (x + j * N, select (b > 0.0f, v + (load<V> (s.undiffused + j * N) - v) * b, v));
        }
    }

    // ---- pitch shift, only where its amount is up
    for (int e = 0; e < E; ++e)
    {
        if (! pairAbove (e, Pair::pitchPair, 0.001f))
            continue;

        auto& engine = *engines[e];
        // Looks for stretches where the pitch amount is above 0.001 and shifts each stretch in one
        // call. The shifter is fed only on those samples, so its state advances only where it is
        // heard.
        for (int j = 0; j < run;)
        {
            if (! (pairValue (e, Pair::pitchPair, j) > 0.001f))
            {
                ++j;
                continue;
            }

            int end = j + 1;
            while (end < run && pairValue (e, Pair::pitchPair, end) > 0.001f)
                ++end;

            for (int c = 0; c < 2; ++c)
            {
                float* const lane = x + 2 * e + c;
                // Gathers one channel's samples, which sit N floats apart, into a contiguous
                // buffer for the shifter, then blends the result back by each sample's amount.
                for (int k = j; k < end; ++k)
                    s.pitched[k - j] = lane[k * N];
                engine.pitchShifters[c].processRun (s.pitched, 1, end - j);
                for (int k = j; k < end; ++k)
                    lane[k * N] += (s.pitched[k - j] - lane[k * N]) * pairValue (e, Pair::pitchPair, k);
            }
            j = end;
        }
    }

    // ---- soft clip, DC blocker, and the write-back into the loop
    {
        // Below 0.8 the soft clip returns its input unchanged, so a run whose peak stays under 0.8
        // can skip it and still give the same bits.
        V peak {};
        for (int j = 0; j < run; ++j)
            peak = max (peak, abs (load<V> (x + j * N)));
        if (any (peak > 0.8f))
        {
            using Eight = Floats<8>;
            // Zero padding up to the eight-float boundary, so the clip's last group reads defined
            // values.
            std::fill (x + run * N, x + paddedToEight<N> (run), 0.0f);
            for (int i = 0; i < paddedToEight<N> (run); i += 8)
                store (x + i, lmr::dsp::softClipLanes (load<Eight> (x + i)));
        }
    }

    {
        DcBlocker* blockers[bound<N>];
        for (int lane = 0; lane < N; ++lane)
            blockers[lane] = &engines[lane / 2]->dcBlockers[lane % 2];
        DcBlocker::processLanes<N> (blockers, x, N, run);
    }

    {
        DelayLine* lines[bound<N>];
        for (int lane = 0; lane < N; ++lane)
            lines[lane] = &engines[lane / 2]->lines[lane % 2];
        // The loop goes back into the lines only after clipping and DC blocking, so what
        // recirculates is kept in range.
        DelayLine::writeLanes<N> (lines, x, run);
    }

    // ---- the output taps and reverse grains, read after the run's writes as the line stood
    // at each of its samples
    const float* firstSums[bound<N>];
    const float* secondSums[bound<N>];
    for (int lane = 0; lane < N; ++lane)
    {
        const auto& t = *taps[lane];
        float* const first = s.laneFirst[lane];
        float* const second = s.laneSecond[lane];
        // With no output sets there is no forward read. The second echo is silent, and the first
        // echo is silent too unless grains fill it below.
        if (outputs == 0)
        {
            // the grains alone, if any, give the odd echoes
            if (! grains)
                std::fill (first, first + padded, 0.0f);
            std::fill (second, second + padded, 0.0f);
        }

        for (int k = 0; k < outputs; ++k)
        {
            // As with the loop taps, the first set lands in place and later sets are read into
            // spare buffers and added with their weights.
            float* const a = k == 0 ? first : s.laneValues[lane];
            float* const b = k == 0 ? second : s.laneMore[lane];
            readLane (lane, t.firstPosition[k], a);
            readLane (lane, t.secondPosition[k], b);
            if (! unitOutputWeights)
            {
                if (k == 0)
                {
                    multiply (first, a, t.outputWeight[k]);
                    multiply (second, b, t.outputWeight[k]);
                }
                else
                {
                    add (first, a, t.outputWeight[k]);
                    add (second, b, t.outputWeight[k]);
                }
            }
        }

        if (grains)
        {
            float* const a = s.laneValues[lane];
            float* const b = s.laneMore[lane];
            readLane (lane, t.grainPosition[0], a);
            readLane (lane, t.grainPosition[1], b);
            // Two overlapping grains, each read at its own position and shaped by its window.
            const auto grain = [&] (int j) { return a[j] * t.grainWindow[0][j] + b[j] * t.grainWindow[1][j]; };
            // With nothing forward, the reversed grains alone make the first echo, scaled by the
            // sine of the turn.
            if (outputs == 0)
            {
                // fully turned, or turning with nothing forward to read: the turned-away
                // share of silence is silence
                if (t.heldReverse)
                    for (int j = 0; j < padded; ++j)
                        first[j] = grain (j) * t.heldReverseSin;
                else
                    for (int j = 0; j < padded; ++j)
                        first[j] = grain (j) * t.reverseSin[j];
            }
            else if (t.heldReverse)
            {
                // A reverse held at one setting uses one fixed sine and cosine for the run. The
                // forward first echo is scaled by the cosine and the grains by the sine, and the
                // second echo is only faded by the cosine.
                const float turnedTo = t.heldReverseSin, turnedFrom = t.heldReverseCos;
                for (int j = 0; j < padded; ++j)
                {
                    first[j] = grain (j) * turnedTo + first[j] * turnedFrom;
                    second[j] = second[j] * turnedFrom;
                }
            }
            else
            {
                // The same blend as in the held case, with the sine and cosine taken per sample
                // while the reverse turns.
                for (int j = 0; j < padded; ++j)
                {
                    first[j] = grain (j) * t.reverseSin[j] + first[j] * t.reverseCos[j];
                    second[j] = second[j] * t.reverseCos[j];
                }
            }
        }

        firstSums[lane] = first;
        secondSums[lane] = second;
    }
    interleave<N> (firstSums, s.first, padded);
    interleave<N> (secondSums, s.second, padded);

    // The second echo is weighted by each sample's feedback amount before the two echoes are
    // paired.
    for (int j = 0; j < run; ++j)
        store (s.second + j * N, load<V> (s.second + j * N) * feedbackLanes (j));

    // ---- the engines' wet pairs: odd and even echoes, crossed or collapsed for ping-pong
    bool plainPairs = true;
    // Only when no engine has a collapse or a cross, now or as a target, is the wet signal simply
    // the sum of the two echoes.
    for (int e = 0; e < E; ++e)
        plainPairs = plainPairs && uncollapsed[e] && engines[e]->crossAmount == 0.0f && engines[e]->crossTarget == 0.0f;
    if (plainPairs)
    {
        for (int i = 0; i < run * N; ++i)
            s.wet[i] = s.first[i] + s.second[i];
    }

    for (int e = 0; e < E && ! plainPairs; ++e)
    {
        auto& engine = *engines[e];
        const bool crossing = engine.crossAmount != engine.crossTarget;
        if (crossing)
        {
            // the even echoes change sides as the collapse moves: linearly over 20 ms
            const float crossStep = engine.collapseStep;
            for (int j = 0; j < run; ++j)
            {
                if (engine.crossAmount < engine.crossTarget)
                    engine.crossAmount = std::min (engine.crossAmount + crossStep, engine.crossTarget);
                else
                    engine.crossAmount = std::max (engine.crossAmount - crossStep, engine.crossTarget);
                // The per-sample amounts are kept so the pairing below can follow the cross as it
                // moves.
                s.cross[e][j] = engine.crossAmount;
            }
        }

        // With a held collapse, the left side keeps the first echo and the right side the second,
        // each losing the other by the collapse amount. For example, an amount of 1 leaves the odd
        // echoes on the left and the even echoes on the right, and 0.5 halves the other echo on
        // each side.
        if (! uncollapsed[e] && settledCollapse[e] > 0.0f)
        {
            const float k = 1.0f - settledCollapse[e];
            for (int j = 0; j < run; ++j)
            {
                const int i = j * N + 2 * e;
                s.wet[i] = s.first[i] + k * s.second[i];
                s.wet[i + 1] = k * s.first[i + 1] + s.second[i + 1];
            }
            continue;
        }

        for (int j = 0; j < run; ++j)
        {
            const int i = j * N + 2 * e;
            const float first0 = s.first[i], first1 = s.first[i + 1];
            const float second0 = s.second[i], second1 = s.second[i + 1];
            const float collapse = uncollapsed[e] ? 0.0f : s.collapse[e][j];
            const float cross = crossing ? s.cross[e][j] : engine.crossAmount;
            // The collapse takes precedence over the cross. A cross of 1 swaps the second echo
            // between the sides, and a partial cross moves it part of the way. For example, a
            // cross of 0.5 gives left = first0 + (second0 + second1) / 2.
            if (collapse > 0.0f)
            {
                const float k = 1.0f - collapse;
                s.wet[i] = first0 + k * second0;
                s.wet[i + 1] = k * first1 + second1;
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

    // ---- depth: air and presence, smear, level
    {
        // The filter states live in registers for the run and are written back afterwards, so the
        // next run carries on from them.
        V air1, air2, presence, presenceCoefficient;
        for (int lane = 0; lane < N; ++lane)
        {
            const auto& engine = *engines[lane / 2];
            air1[lane] = engine.airState1[lane % 2];
            air2[lane] = engine.airState2[lane % 2];
            presence[lane] = engine.presenceState[lane % 2];
            presenceCoefficient[lane] = engine.presenceCoefficient;
        }

        const auto airLanes = parameter (Pair::airCoefficientPair);
        const auto airAmountLanes = parameter (Pair::airAmountPair);
        const auto presenceLanes = parameter (Pair::presencePair);
        for (int j = 0; j < run; ++j)
        {
            const V v = load<V> (s.wet + j * N);
            const V air = airLanes (j);
            // Two one-pole low-passes in series make air, and a third low-pass makes presence. The
            // output blends toward the air signal by airAmount and adds the part above the
            // presence corner, v minus presence, by its own amount.
            air1 += (v - air1) * air;
            air2 += (air1 - air2) * air;
            presence += (v - presence) * presenceCoefficient;
            const V y = v + (air2 - v) * airAmountLanes (j) + (v - presence) * presenceLanes (j);
            store (s.wet + j * N, y);
            // A copy from before the smear, used to blend the smear out in the short-echo zone.
            store (s.beforeSmear + j * N, y);
        }

        for (int lane = 0; lane < N; ++lane)
        {
            auto& engine = *engines[lane / 2];
            engine.airState1[lane % 2] = air1[lane];
            engine.airState2[lane % 2] = air2[lane];
            engine.presenceState[lane % 2] = presence[lane];
        }
    }

    {
        DepthDiffuser::Chain* chains[bound<E>];
        for (int e = 0; e < E; ++e)
            chains[e] = &engines[e]->depthDiffuser.getChain();
        DepthDiffuser::Chain::processLanes<E> (chains, s.wet, run);
    }

    {
        const auto depthLanes = parameter (Pair::depthLevelPair);
        for (int j = 0; j < run; ++j)
        {
            V z = load<V> (s.wet + j * N);
            // in the short-echo zone the smear's latency is not compensated, so it is blended out
            if (anyBlend)
            {
                const V b = blendLanes (j);
                z = select (b > 0.0f, z + (load<V> (s.beforeSmear + j * N) - z) * b, z);
            }
            // The depth level is applied after the smear blend, so both paths share it.
            store (s.wet + j * N, z * depthLanes (j));
        }
    }

    // ---- width, pan and level, and the output envelope: each lane is the mid plus its own
    // side, (left - right) / 2 x width for a left lane and its negation for a right one
    {
        const auto widthLanes = parameter (Pair::widthPair);
        const auto levelLanes = parameter (Pair::levelPair);
        const auto inputLanes = parameter (Pair::inputPair);
        const auto leftPans = parameter (Pair::panLeftPair);
        const auto rightPans = parameter (Pair::panRightPair);
        // All bits set on left lanes and none on right ones, as select needs for a mask.
        const auto isLeft = [] {
            Ints<N> m;
            for (int lane = 0; lane < N; ++lane)
                m[lane] = lane % 2 == 0 ? -1 : 0;
            return m;
        }();

        // Swaps the two lanes of each engine, so every lane can see its partner without a scalar
        // shuffle.
        const auto swapSides = [] (V v) {
            if constexpr (E == 1)
                return __builtin_shufflevector (v, v, 1, 0);
            else
                return __builtin_shufflevector (v, v, 1, 0, 3, 2);
        };

        // each engine's peak lands in its left lane: the larger of |left| and |right|
        float* const out = s.values;
        float* const peaks = s.more;
        for (int j = 0; j < run; ++j)
        {
            const V v = load<V> (s.wet + j * N);
            const V swapped = swapSides (v);
            // For a left lane, v minus swapped is left minus right, and for a right lane it is the
            // negation. So the side adds on the left and subtracts on the right. A width of 0 puts
            // both lanes on the mid.
            const V mid = (v + swapped) * 0.5f;
            const V side = (v - swapped) * 0.5f * widthLanes (j);
            const V pan = select (isLeft, leftPans (j), rightPans (j));
            const V o = (mid + side) * pan * (levelLanes (j) * inputLanes (j));
            store (out + j * N, o);
            const V magnitude = abs (o);
            const V other = swapSides (magnitude);
            // Each lane takes the larger of its own magnitude and its partner's, so both lanes of
            // an engine hold that engine's peak; the envelope reads the left one.
            store (peaks + j * N, select (magnitude < other, other, magnitude));
        }

        int split = 0;
        // With two engines, four rows of four lanes are transposed into four samples of each
        // output channel per step.
        if constexpr (N == 4)
        {
            // four samples of the four lanes at a time, turned into four samples of each lane
            float* const to[4] { context.outL[0], context.outR[0], context.outL[1], context.outR[1] };
            for (; split + 4 <= run; split += 4)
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
        // Handles the samples left after the transpose, or every sample when one engine runs
        // alone.
        for (int e = 0; e < E; ++e)
        {
            for (int k = split; k < run; ++k)
            {
                context.outL[e][k] = out[k * N + 2 * e];
                context.outR[e][k] = out[k * N + 2 * e + 1];
            }
        }

        // the engines' envelopes side by side
        using Levels = Floats<E>;
        Levels level;
        for (int e = 0; e < E; ++e)
            level[e] = engines[e]->outputLevel;
        for (int j = 0; j < run; ++j)
        {
            Levels peak;
            for (int e = 0; e < E; ++e)
                peak[e] = peaks[j * N + 2 * e];
            // The envelope rises fast and falls slowly. For example, from 0 a steady peak of 1
            // gives 0.4 after one sample and 0.64 after two, while a silent input loses 0.8% of
            // the level per sample.
            level += (peak - level) * select (peak > level, splat<Levels> (0.4f), splat<Levels> (0.008f));
        }
        for (int e = 0; e < E; ++e)
            engines[e]->outputLevel = level[e];
    }
}

template <int E, bool Moving>
void EngineLanes::runBaseline (Context<E>& context, int run) noexcept
{
    // The body as compiled for the baseline target.
    runBody<E, Moving> (context, run);
}

#if TESSALINE_ENGINE_AVX2
// The same body in AVX2's three-operand and wider instructions; no fused multiply-adds.
template <int E, bool Moving>
__attribute__ ((target ("avx2"), flatten)) void EngineLanes::runAvx2 (Context<E>& context, int run) noexcept
{
    // flatten inlines the whole body, so every helper it calls is compiled with AVX2 too.
    runBody<E, Moving> (context, run);
}
#else
template <int E, bool Moving>
void EngineLanes::runAvx2 (Context<E>& context, int run) noexcept
{
    runBody<E, Moving> (context, run);
}
#endif

template <int E>
void EngineLanes::process (DelayEngine* const (&engines)[lmr::lanes::bound<E>], const float* const (&inL)[lmr::lanes::bound<E>],
                           const float* const (&inR)[lmr::lanes::bound<E>], float* const (&outL)[lmr::lanes::bound<E>],
                           float* const (&outR)[lmr::lanes::bound<E>], int n, bool pingPong) noexcept
{
    Context<E> context;
    context.scratch = engines[0]->scratch.get();

    for (int e = 0; e < E; ++e)
    {
        auto& engine = *engines[e];
        // In ping-pong, an engine with revisedDsp collapses its inputs and any other crosses its
        // even echoes, and outside ping-pong both targets are 0. A pending collapseSnap puts both
        // amounts on their targets at once instead of stepping them.
        engine.collapseTarget = (pingPong && engine.revisedDsp) ? 1.0f : 0.0f;
        engine.crossTarget = (pingPong && ! engine.revisedDsp) ? 1.0f : 0.0f;
        if (engine.collapseSnap)
        {
            engine.collapseAmount = engine.collapseTarget;
            engine.crossAmount = engine.crossTarget;
            engine.collapseSnap = false;
        }
    }

    // The instruction set is read once per call, and every run of the call takes the same path.
    const bool avx2 = lmr::kernels::active().avx2;

    for (int done = 0; done < n;)
    {
        // A run is at most maxRun and is shortened by each engine's runLength. Both engines then
        // take the same length, so their lanes stay aligned.
        const int ahead = std::min (DelayEngine::maxRun, n - done);
        int run = ahead;
        bool moving = false;
        for (int e = 0; e < E; ++e)
        {
            auto& engine = *engines[e];
            // Modulation is topped up for the full stretch ahead before runLength is asked, and
            // only the samples actually run are consumed afterwards.
            engine.topUpModulation (ahead);
            run = std::min (run, engine.runLength (ahead));
            // A moving pair, blend or collapse in any engine sends the whole run through the
            // stepping instance.
            moving = moving || engine.pairs.isMoving() || engine.shortEchoBlend.isMoving()
                     || engine.collapseAmount != engine.collapseTarget;

            context.engine[e] = engines[e];
            context.inL[e] = inL[e] + done;
            context.inR[e] = inR[e] + done;
            context.outL[e] = outL[e] + done;
            context.outR[e] = outR[e] + done;
        }

        if (avx2)
        {
            if (moving)
                runAvx2<E, true> (context, run);
            else
                runAvx2<E, false> (context, run);
        }
        else
        {
            if (moving)
                runBaseline<E, true> (context, run);
            else
                runBaseline<E, false> (context, run);
        }

        for (int e = 0; e < E; ++e)
            engines[e]->consumeModulation (run);
        done += run;
    }
}

// The core runs engines alone or as a pair, so these are the only two widths built.
template void EngineLanes::process<1> (DelayEngine* const (&)[1], const float* const (&)[1], const float* const (&)[1],
                                       float* const (&)[1], float* const (&)[1], int, bool) noexcept;
template void EngineLanes::process<2> (DelayEngine* const (&)[2], const float* const (&)[2], const float* const (&)[2],
                                       float* const (&)[2], float* const (&)[2], int, bool) noexcept;
