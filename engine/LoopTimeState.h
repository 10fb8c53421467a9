// Loop length and read positions of one channel: glide, FADE taps, swing, pre-delay,
// latency compensation and reverse grains.
#pragma once

#include "engine/DelayLine.h"
#include "engine/DspHelpers.h"
#include "engine/EngineChoices.h"
#include "engine/LastInputs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

LMR_LANES_BEGIN

/** Turns the block's loop target, swing, pre-delay and time mode into read positions of a
    loop two echo periods long: the loop tap at the end (fed back), output tap 1 at the
    swing point (odd echoes) and output tap 2 at the end (even echoes). */
class LoopTimeState
{
public:
    using enum TimeMode;
    static constexpr int maxTaps = 4;

    /** The most samples the engine plans at once. */
    static constexpr int maxRun = 32;
    static_assert (maxRun % DelayLine::readGroup == 0, "the reads of the longest run fill whole groups, so no read lies past it");

    struct Tap
    {
        double delay = 0.0;
        double swingRatio = 0.5;
        double gain = 0.0;
        double rate = 0.0;
    };

    /** What the two reverse grains of one sample need: their phase, the loop's half length and
        the pre-delay and modulation they read behind (their reads and windows are worked out
        for a run's samples together), and how far the odd echoes have turned to them. */
    struct GrainReads
    {
        double phase, period, base;
        float reverseSin, reverseCos;
    };

    /** The reads one sample asks for, in the order their values are summed: the loop tap's,
        and the output taps' in pairs (first, then second, each pair with one weight). */
    struct DeferredTaps
    {
        static constexpr int maxReads = 2 * maxTaps * 2;   // two latency sets, two taps each
        static constexpr int maxLoopReads = 2 * maxTaps;

        int loopCount = 0;
        double loopPosition[maxLoopReads];
        float loopWeight[maxLoopReads];

        int count = 0;
        double position[maxReads];
        float weight[maxReads];
        bool reversed = false;
        GrainReads grains;

        void clear() noexcept
        {
            loopCount = 0;
            count = 0;
            reversed = false;
        }

        void addLoop (double pos, float w) noexcept
        {
            loopPosition[loopCount] = pos;
            loopWeight[loopCount] = w;
            ++loopCount;
        }

        void addOutputs (double first, double second, float w) noexcept
        {
            position[count] = first;
            position[count + 1] = second;
            weight[count] = weight[count + 1] = w;
            count += 2;
        }
    };

    /** Where one channel reads over a run of samples, as sets of reads: set k holds the k-th
        read of every sample, so that the reads of a set can be made for every channel of the
        engines at once. A sample with fewer reads than there are sets reads silence (position
        3, weight 0) in the others, and so do the places past the run up to the width the reads
        take (DelayLine::readWidth). The sums come out as the sample-by-sample reads give them. */
    struct RunTaps
    {
        static constexpr int maxLoopSets = DeferredTaps::maxLoopReads;
        static constexpr int maxOutputSets = DeferredTaps::maxReads / 2;   // one first and one second read each
        static constexpr int capacity = maxRun + 1;
        static_assert (capacity >= DelayLine::readWidth (maxRun));

        int loopSets = 0;
        int outputSets = 0;
        bool grains = false;
        bool uniform = true;   // the same number of reads at every sample, each of weight 1

        alignas (32) double loopPosition[maxLoopSets][capacity];
        alignas (32) float loopWeight[maxLoopSets][capacity];
        alignas (32) double firstPosition[maxOutputSets][capacity];
        alignas (32) double secondPosition[maxOutputSets][capacity];
        alignas (32) float outputWeight[maxOutputSets][capacity];
        alignas (32) double grainPosition[2][capacity];
        alignas (32) float grainWindow[2][capacity];
        alignas (32) float reverseSin[capacity];
        alignas (32) float reverseCos[capacity];

        // per sample, while the counts vary over the run
        std::uint8_t loopCount[capacity];
        std::uint8_t outputCount[capacity];
        bool reversed[capacity];

        // How far the odd echoes have turned to the grains, when that holds over the whole run:
        // then reverseSin and reverseCos are left unfilled.
        bool heldReverse = false;
        float heldReverseSin = 0.0f, heldReverseCos = 1.0f;

        float reverseSinAt (int j) const noexcept { return heldReverse ? heldReverseSin : reverseSin[j]; }
        float reverseCosAt (int j) const noexcept { return heldReverse ? heldReverseCos : reverseCos[j]; }

        /** Fills the reads a sample lacks up to the given numbers of sets, as silence, over the
            whole width the reads of the run take. A settled plan has its own sets over that
            width already and leaves its weights out (they are all 1); `weighted` asks for them. */
        void padTo (int loops, int outputs, bool withGrains, int run, bool weighted) noexcept
        {
            if (__builtin_expect (uniform && ! weighted && loops == loopSets && outputs == outputSets && withGrains == grains, 1))
                return;   // nothing missing

            const int width = DelayLine::readWidth (run);
            if (uniform && weighted)
            {
                for (int k = 0; k < loopSets; ++k)
                    std::fill (loopWeight[k], loopWeight[k] + width, 1.0f);
                for (int k = 0; k < outputSets; ++k)
                    std::fill (outputWeight[k], outputWeight[k] + width, 1.0f);
            }

            // The samples of the run without the k-th read and the places past the run; a
            // settled plan's own sets cover the whole width.
            const auto silence = [&] (int k, int sets, const std::uint8_t* counts, auto&& at) {
                if (uniform)
                {
                    if (k >= sets)
                        for (int j = 0; j < width; ++j)
                            at (j);
                    return;
                }
                for (int j = 0; j < run; ++j)
                    if (k >= counts[j])
                        at (j);
                for (int j = run; j < width; ++j)
                    at (j);
            };

            for (int k = 0; k < loops; ++k)
                silence (k, loopSets, loopCount, [&] (int j) {
                    loopPosition[k][j] = 3.0;
                    loopWeight[k][j] = 0.0f;
                });

            for (int k = 0; k < outputs; ++k)
                silence (k, outputSets, outputCount, [&] (int j) {
                    firstPosition[k][j] = secondPosition[k][j] = 3.0;
                    outputWeight[k][j] = 0.0f;
                });

            if (withGrains)
            {
                if (uniform && ! grains)
                {
                    heldReverse = true;
                    heldReverseSin = 0.0f;
                    heldReverseCos = 1.0f;
                }

                for (int j = 0; j < width; ++j)
                    if (! (uniform ? grains : j < run && reversed[j]))
                    {
                        grainPosition[0][j] = grainPosition[1][j] = 3.0;
                        grainWindow[0][j] = grainWindow[1][j] = 0.0f;
                        if (! heldReverse)
                        {
                            reverseSin[j] = 0.0f;
                            reverseCos[j] = 1.0f;
                        }
                    }
            }
        }
    };

    /** What the engine hands over once per block. */
    struct BlockSettings
    {
        bool snap = false;
        double latencyA = 0.0;
        double latencyB = 0.0;
        double loopTarget = 4800.0;     // samples, two periods
        double swingRatio = 0.5;
        double predelay = 0.0;          // samples, may be negative
        TimeMode timeMode = repitch;
        bool reverse = false;
        double lengtheningSeconds = 0.25;
        double shorteningSeconds = 0.25;

        /** The same settings to the bit. */
        bool sameAs (const BlockSettings& other) const noexcept
        {
            const auto same = [] (double a, double b) { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b); };
            return snap == other.snap && same (latencyA, other.latencyA) && same (latencyB, other.latencyB)
                   && same (loopTarget, other.loopTarget) && same (swingRatio, other.swingRatio) && same (predelay, other.predelay)
                   && timeMode == other.timeMode && reverse == other.reverse && same (lengtheningSeconds, other.lengtheningSeconds)
                   && same (shorteningSeconds, other.shorteningSeconds);
        }
    };

    LoopTimeState() noexcept;

    void prepare (double newSampleRate, std::int32_t lineSize) noexcept;
    void updateBlock (const BlockSettings& s) noexcept;

    /** The per-sample updates of a run of samples, with the modulation of each (written up to
        the run's DelayLine::readWidth); the reads they ask for go into `plan`. A settled loop
        with one full tap takes a short path that gives the same reads, and its reads over the
        whole width. */
    void planRun (const double* modulation, int run, RunTaps& plan) noexcept
    {
        if (steady && (timeMode == repitch || singleFullTap()))
            planSettledRun (modulation, run, plan);
        else
            planMovingRun (modulation, run, plan);
    }

    /** The per-sample update of the moving path; the reads it asks for go into `reads`. */
    void stepSample (double modulation, DeferredTaps& reads) noexcept
    {
        reads.clear();
        if (! steady)
        {
            predelay += (predelayTarget - predelay) * predelayCoefficient;
            swing += (swingTarget - swing) * swingCoefficient;

            if (reverseAmount < reverseTarget)
                reverseAmount = std::min (reverseAmount + reverseStep, reverseTarget);
            else if (reverseAmount > reverseTarget)
                reverseAmount = std::max (reverseAmount - reverseStep, reverseTarget);

            if (latencyFade < 1.0)
            {
                latencyFade += latencyFadeRate;
                if (latencyFade >= 1.0)
                {
                    latencyFade = 1.0;
                    previousLatencyA = latencyA;
                    previousLatencyB = latencyB;

                    if (pendingLatencyA >= 0.0)
                    {
                        latencyA = pendingLatencyA;
                        latencyB = pendingLatencyB;
                        latencyFade = 0.0;
                        pendingLatencyA = -1.0;
                    }
                }
            }
        }

        double newestDelay = currentDelay;

        if (timeMode == repitch)
        {
            if (! steady)
                currentDelay += (targetDelay - currentDelay)
                                * (targetDelay > currentDelay ? glideUpCoefficient : glideDownCoefficient);
        }
        else
        {
            if (pendingTapDelay >= 0.0 && taps[tapCount - 1].gain >= 0.5)
            {
                addTap (pendingTapDelay, pendingTapRatio);
                pendingTapDelay = -1.0;
            }

            newestDelay = taps[tapCount - 1].delay;

            for (int t = 0; t < tapCount; ++t)
            {
                taps[t].gain = std::clamp (taps[t].gain + taps[t].rate, 0.0, 1.0);
                tapsFinished = tapsFinished || (taps[t].gain <= 0.0 && taps[t].rate <= 0.0);
                // the equal-power share, once for both reads of a latency crossfade
                tapShares[t] = taps[t].gain >= 1.0 ? 1.0f : static_cast<float> (lmr::dsp::sinPi (taps[t].gain * 0.5));
            }
        }

        if (latencyFade < 1.0)
        {
            const double halfTurns = latencyFade * 0.5;
            readTaps (latencyA, latencyB, modulation, static_cast<float> (lmr::dsp::sinPi (halfTurns)), reads);
            readTaps (previousLatencyA, previousLatencyB, modulation, static_cast<float> (lmr::dsp::cosPi (halfTurns)), reads);
        }
        else
        {
            readTaps (latencyA, latencyB, modulation, 1.0f, reads);
        }

        if (timeMode == fade)
        {
            // only a tap that has faded out changes the list
            if (tapsFinished)
            {
                int kept = 0;
                for (int t = 0; t < tapCount; ++t)
                    if (taps[t].gain > 0.0 || taps[t].rate > 0.0 || t == tapCount - 1)
                        taps[kept++] = taps[t];

                tapCount = kept > 1 ? kept : 1;
                tapsFinished = false;
            }
            currentDelay = newestDelay;
        }

        const double period = currentDelay * 0.5;
        if (period != incrementPeriod)
        {
            // a settled loop keeps its period, so the division runs only while it glides
            incrementPeriod = period;
            reverseIncrement = 1.0 / (period > 16.0 ? period : 16.0);
        }

        if (reverseAmount > 0.001)
        {
            reads.reversed = true;
            mixReverseGrains (period, modulation, reads.grains);
        }

        reversePhase += reverseIncrement;
        if (reversePhase >= 1.0)
            reversePhase -= 1.0;   // the increment is at most 1/16
    }

    /** The closest the loop tap can read over the coming samples (at least 3), for modulations
        no lower than `lowestModulation`: the engine runs no more samples at once than this. */
    double shortestLoopRead (double lowestModulation) const noexcept
    {
        double shortest = timeMode == repitch ? std::min (currentDelay, targetDelay) : taps[0].delay;
        if (timeMode != repitch)
        {
            for (int t = 1; t < tapCount; ++t)
                shortest = std::min (shortest, taps[t].delay);
            if (pendingTapDelay >= 0.0)
                shortest = std::min (shortest, pendingTapDelay);
        }

        double latency = std::max (latencyA, previousLatencyA);
        if (pendingLatencyA >= 0.0)
            latency = std::max (latency, pendingLatencyA);

        const double position = shortest - latency + lowestModulation;
        return position >= 3.0 ? position : 3.0;
    }

    /** Starts a FADE crossfade to a new tap. */
    void addTap (double delay, double ratio) noexcept;

    double getCurrentDelay() const noexcept { return currentDelay; }
    double getMaxDelay() const noexcept { return maxDelay; }
    double getLatencyA() const noexcept { return latencyA; }
    double getReverseAmount() const noexcept { return reverseAmount; }
    int getTapCount() const noexcept { return tapCount; }
    const Tap& getTap (int index) const noexcept { return taps[index]; }

    /** Whether the last block's update found every per-block step settled (see `steady`). */
    bool isSteady() const noexcept { return steady; }
    double getPendingTapDelay() const noexcept { return pendingTapDelay; }

private:
    /** A phase in [0, 1) stepped `count` times by `increment` (below 1), wrapping past 1; with
        Record, each step's value before it goes to `before`. Between wraps the steps are plain
        additions and a wrap leaves the loop, so the chain of additions is all a step waits on,
        not a select after each. */
    template <bool Record>
    static double stepPhase (double phase, double increment, int count, double* before) noexcept
    {
        for (int j = 0; j < count;)
        {
            // four steps at a time while the fourth stays below 1: the phase only grows, so
            // then the three before it do too
            for (; j + 4 <= count; j += 4)
            {
                const double first = phase + increment;
                const double second = first + increment;
                const double third = second + increment;
                const double fourth = third + increment;
                if (fourth >= 1.0)
                    break;
                if constexpr (Record)
                {
                    before[j] = phase;
                    before[j + 1] = first;
                    before[j + 2] = second;
                    before[j + 3] = third;
                }
                phase = fourth;
            }
            for (; j < count; ++j)
            {
                if constexpr (Record)
                    before[j] = phase;
                const double next = phase + increment;
                if (next >= 1.0)
                    break;
                phase = next;
            }
            if (j < count)
            {
                phase = (phase + increment) - 1.0;
                ++j;
            }
        }
        return phase;
    }

    double clampRead (double position) const noexcept
    {
        if (! (position >= 3.0))
            return 3.0;
        return position > maxDelay ? maxDelay : position;
    }

    void readTaps (double a, double b, double m, float g, DeferredTaps& reads) const noexcept
    {
        if (timeMode == repitch)
            readRepitchTap (a, b, m, g, reads);
        else
            readFadeTaps (a, b, m, g, reads);
    }

    /** readTaps in REPITCH: one tap at the gliding loop length. Kept apart from the FADE loop
        so that it is small enough to be inlined into the per-sample update. */
    void readRepitchTap (double a, double b, double m, float g, DeferredTaps& outputReads) const noexcept
    {
        outputReads.addLoop (clampRead (currentDelay - a + m), g);
        if (reverseAmount < 0.999)
        {
            const double shift = -a - b + predelay + m;
            outputReads.addOutputs (clampRead (currentDelay * swing + shift), clampRead (currentDelay + shift), g);
        }
    }

    void readFadeTaps (double a, double b, double m, float g, DeferredTaps& outputReads) const noexcept
    {
        const bool forward = reverseAmount < 0.999;

        for (int t = 0; t < tapCount; ++t)
        {
            const Tap& tap = taps[t];
            if (! (tap.gain > 0.0 || tap.rate > 0.0))
                continue;

            const float w = g * tapShares[t];
            outputReads.addLoop (clampRead (tap.delay - a + m), w);
            if (forward)
            {
                const double shift = -a - b + predelay + m;
                outputReads.addOutputs (clampRead (tap.delay * tap.swingRatio + shift), clampRead (tap.delay + shift), w);
            }
        }
    }

    /** The reads and windows of the two reverse grains for L samples at once: grain A at the
        phase, grain B half a period on, each read 3 + 2 x phase x period (plus the pre-delay
        and modulation, in `base`) behind and weighted sin (phase x pi). */
    template <int L, typename Period>
    LMR_LANES_INLINE static void grainsAt (lmr::lanes::Doubles<L> phaseA, Period period, lmr::lanes::Doubles<L> base, double longest,
                                           lmr::lanes::Doubles<L>& positionA, lmr::lanes::Doubles<L>& positionB,
                                           lmr::lanes::Floats<L>& windowA, lmr::lanes::Floats<L>& windowB) noexcept
    {
        using namespace lmr::lanes;
        using D = Doubles<L>;
        // the phase is kept in [0, 1), so the fractional parts need no floor
        const D shiftedB = phaseA + 0.5;
        const D phaseB = select (shiftedB >= 1.0, shiftedB - 1.0, shiftedB);
        const auto clamp = [longest] (D position) { return min (max (position, splat<D> (3.0)), splat<D> (longest)); };
        positionA = clamp (base + 2.0 * phaseA * period);
        positionB = clamp (base + 2.0 * phaseB * period);
        sinTwoPiBoth (convert<Floats<L>> (phaseA * 0.5), convert<Floats<L>> (phaseB * 0.5), windowA, windowB);
    }

    /** How far the odd echoes have turned to the grains: cos and sin of the reverse amount. */
    void updateReverseGains() noexcept
    {
        if (reverseAmount != reverseGainsFor)
        {
            reverseGainsFor = reverseAmount;
            reverseCos = static_cast<float> (lmr::dsp::cosPi (reverseAmount * 0.5));
            reverseSin = static_cast<float> (lmr::dsp::sinPi (reverseAmount * 0.5));
        }
    }

    void mixReverseGrains (double period, double m, GrainReads& out) noexcept
    {
        out.phase = reversePhase;
        out.period = period;
        out.base = 3.0 + predelay + m;

        updateReverseGains();
        out.reverseSin = reverseSin;
        out.reverseCos = reverseCos;
    }

    void restartTaps (double delay, double ratio) noexcept;

    /** One tap at full gain that stays there: a settled FADE reads as a settled glide does. */
    bool singleFullTap() const noexcept
    {
        return tapCount == 1 && taps[0].gain >= 1.0 && taps[0].rate >= 0.0 && pendingTapDelay < 0.0;
    }

    void planSettledRun (const double* modulation, int run, RunTaps& plan) noexcept;
    void planMovingRun (const double* modulation, int run, RunTaps& plan) noexcept;

    double sampleRate = 48000.0;
    double maxDelay = 0.0;
    double fadeLength = 3840.0;
    double predelayCoefficient = 0.0;
    double swingCoefficient = 0.0;
    TimeMode timeMode = repitch;
    double targetDelay = 4800.0;
    double currentDelay = 4800.0;
    double swingTarget = 0.5, swing = 0.5;
    double predelayTarget = 0.0, predelay = 0.0;
    double latencyA = 0.0;
    double latencyB = 0.0;
    double previousLatencyA = 0.0;
    double latencyFade = 1.0;
    double latencyFadeRate = 0.0;
    double pendingLatencyA = -1.0;
    double previousLatencyB = 0.0, pendingLatencyB = -1.0;
    double glideUpCoefficient = 0.0;
    double glideDownCoefficient = 0.0;
    lmr::dsp::LastInputs<double, double> glidesFrom;   // the lengthening and shortening times of the two
    Tap taps[maxTaps];
    float tapShares[maxTaps] {};   // each tap's equal-power gain at the sample being planned
    int tapCount = 1;
    bool tapsFinished = false;
    double pendingTapDelay = -1.0, pendingTapRatio = 0.5;
    double reverseTarget = 0.0, reverseAmount = 0.0;
    double reverseStep = 0.0;
    double reversePhase = 0.0;
    double incrementPeriod = -1.0, reverseIncrement = 1.0 / 16.0;

    // Set once per block when the per-sample steps of the pre-delay, swing, glide, reverse
    // amount and latency crossfade would leave every one of them where it is: with the
    // block's targets fixed they then stay put to its end, so the steps are skipped.
    bool steady = false;
    BlockSettings lastSettings;   // what the last block's update was given

    // cos and sin of the reverse amount, recomputed only when the amount moves
    double reverseGainsFor = -1.0;
    float reverseCos = 1.0f, reverseSin = 0.0f;

    DeferredTaps deferred;   // the reads of one sample on the moving path
};

// The settled path is inlined into the engine's runs, so it is built for AVX2 with them.
inline void LoopTimeState::planSettledRun (const double* modulation, int run, RunTaps& plan) noexcept
{
    plan.uniform = true;
    plan.heldReverse = true;
    plan.heldReverseSin = 0.0f;
    plan.heldReverseCos = 1.0f;

    // Nothing glides and the one tap sits at full gain: every read is a fixed point plus the
    // sample's modulation, summed with weight 1.
    const bool gliding = timeMode == repitch;
    const double delay = gliding ? currentDelay : taps[0].delay;
    const double ratio = gliding ? swing : taps[0].swingRatio;
    const double a = latencyA;
    const double b = latencyB;
    currentDelay = delay;

    // clampRead, four samples at a time over the width the reads take: the places past the run
    // read where its modulation, drawn that far, puts them
    using V = lmr::lanes::Doubles<4>;
    const V longest = lmr::lanes::splat<V> (maxDelay);
    const auto clamp = [longest] (V position) {
        // max and min as the machine's own instructions: a NaN lands on 3, as in clampRead
        return lmr::lanes::min (lmr::lanes::max (position, lmr::lanes::splat<V> (3.0)), longest);
    };
    const int padded = DelayLine::readWidth (run);

    plan.loopSets = 1;
    for (int j = 0; j < padded; j += 4)
        lmr::lanes::store (plan.loopPosition[0] + j, clamp (delay - a + lmr::lanes::load<V> (modulation + j)));

    plan.outputSets = reverseAmount < 0.999 ? 1 : 0;
    if (plan.outputSets != 0)
    {
        for (int j = 0; j < padded; j += 4)
        {
            const V shift = -a - b + predelay + lmr::lanes::load<V> (modulation + j);
            lmr::lanes::store (plan.firstPosition[0] + j, clamp (delay * ratio + shift));
            lmr::lanes::store (plan.secondPosition[0] + j, clamp (delay + shift));
        }
    }

    const double period = currentDelay * 0.5;
    if (period != incrementPeriod)
    {
        incrementPeriod = period;
        reverseIncrement = 1.0 / (period > 16.0 ? period : 16.0);
    }

    // the grains' phase steps on sample by sample, heard or not
    plan.grains = reverseAmount > 0.001;
    if (! plan.grains)
    {
        reversePhase = stepPhase<false> (reversePhase, reverseIncrement, run, nullptr);
    }
    else
    {
        alignas (32) double phases[RunTaps::capacity + 3];
        reversePhase = stepPhase<true> (reversePhase, reverseIncrement, run, phases);

        std::fill (phases + run, phases + padded, 0.0);
        const double base = 3.0 + predelay;
        for (int j = 0; j < padded; j += 4)
        {
            V positionA, positionB;
            lmr::lanes::Floats<4> windowA, windowB;
            grainsAt<4> (lmr::lanes::load<V> (phases + j), period, base + lmr::lanes::load<V> (modulation + j), maxDelay,
                         positionA, positionB, windowA, windowB);
            lmr::lanes::store (plan.grainPosition[0] + j, positionA);
            lmr::lanes::store (plan.grainPosition[1] + j, positionB);
            lmr::lanes::store (plan.grainWindow[0] + j, windowA);
            lmr::lanes::store (plan.grainWindow[1] + j, windowB);
        }

        updateReverseGains();
        plan.heldReverse = true;
        plan.heldReverseSin = reverseSin;
        plan.heldReverseCos = reverseCos;
    }
}

LMR_LANES_END
