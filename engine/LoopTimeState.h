// Loop length and read positions of one channel: glide, FADE taps, swing, pre-delay,
// latency compensation and reverse grains.
#pragma once

#include "engine/DelayLine.h"
#include "engine/DspHelpers.h"
#include "engine/EngineChoices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/** Turns the block's loop target, swing, pre-delay and time mode into read positions of a
    loop two echo periods long: the loop tap at the end (fed back), output tap 1 at the
    swing point (odd echoes) and output tap 2 at the end (even echoes). */
class LoopTimeState
{
public:
    using enum TimeMode;
    static constexpr int maxTaps = 4;

    struct Tap
    {
        double delay = 0.0;
        double swingRatio = 0.5;
        double gain = 0.0;
        double rate = 0.0;
    };

    /** The three reads of one sample, summed over taps and latency crossfades. */
    struct TapSums
    {
        float loop = 0.0f;
        float first = 0.0f;
        float second = 0.0f;
    };

    /** The reads of one sample, kept to be made later and many at once: the loop tap's before
        the engine writes a run of samples into the line, the output taps' and reverse grains'
        after it (an output tap may lie closer to the write position than the run is long, the
        loop tap never does). Summed in the order they were asked for, they give the very sums. */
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
        bool second[maxReads];
        bool reversed = false;
        double grainPosition[2], grainWindow[2];
        float reverseSin = 0.0f, reverseCos = 1.0f;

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

        /** The loop tap's sum from its reads' values, in order. */
        float loopSum (const float* values) const noexcept
        {
            float sum = 0.0f;
            for (int i = 0; i < loopCount; ++i)
                sum += values[i] * loopWeight[i];
            return sum;
        }

        /** The output taps' sums from the values of their reads and then the two grains'. */
        void outputSums (const float* values, float& firstSum, float& secondSum) const noexcept
        {
            float a = 0.0f, b = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                const float v = values[i] * weight[i];
                if (second[i])
                    b += v;
                else
                    a += v;
            }

            if (reversed)
            {
                const double grainA = values[count] * grainWindow[0];
                const double grainB = values[count + 1] * grainWindow[1];
                const auto grains = static_cast<float> (grainA + grainB);
                a = grains * reverseSin + a * reverseCos;
                b = b * reverseCos;
            }

            firstSum = a;
            secondSum = b;
        }

        /** How many reads the output taps make, grains included, and where. */
        int outputReadCount() const noexcept { return count + (reversed ? 2 : 0); }
        double outputPosition (int i) const noexcept { return i < count ? position[i] : grainPosition[i - count]; }

        void add (bool toSecond, double pos, float w) noexcept
        {
            position[count] = pos;
            weight[count] = w;
            second[count] = toSecond;
            ++count;
        }

        /** All three sums, read one by one from a line seen as it was when they were asked for. */
        void replay (DelayLine::Reader line, TapSums& sums) const noexcept
        {
            float values[maxReads + 2];
            for (int i = 0; i < loopCount; ++i)
                values[i] = line.read (loopPosition[i]);
            sums.loop = loopSum (values);

            const int n = outputReadCount();
            for (int i = 0; i < n; ++i)
                values[i] = line.read (outputPosition (i));
            outputSums (values, sums.first, sums.second);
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
    };

    LoopTimeState() noexcept;

    void prepare (double newSampleRate, std::int32_t lineSize) noexcept;
    void updateBlock (const BlockSettings& s) noexcept;

    /** Per-sample update and reads, given the modulation m in samples. The sums must be
        zero on entry. */
    void processSample (const DelayLine& delayLine, double modulation, TapSums& sums) noexcept
    {
        processSample (modulation, deferred);
        deferred.replay (delayLine.getReader(), sums);
    }

    /** The per-sample update; the reads it asks for are kept in `reads` for later. */
    void processSample (double modulation, DeferredTaps& reads) noexcept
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
            mixReverseGrains (period, reverseIncrement, modulation, reads);
        else
            grainRotorCountdown = 0;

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
    double getTargetDelay() const noexcept { return targetDelay; }
    double getMaxDelay() const noexcept { return maxDelay; }
    double getLatencyA() const noexcept { return latencyA; }
    double getLatencyB() const noexcept { return latencyB; }
    double getReverseAmount() const noexcept { return reverseAmount; }
    int getTapCount() const noexcept { return tapCount; }
    const Tap& getTap (int index) const noexcept { return taps[index]; }
    double getPendingTapDelay() const noexcept { return pendingTapDelay; }

private:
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
            outputReads.add (false, clampRead (currentDelay * swing + shift), g);
            outputReads.add (true, clampRead (currentDelay + shift), g);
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

            const float w = g * (tap.gain >= 1.0 ? 1.0f : static_cast<float> (lmr::dsp::sinPi (tap.gain * 0.5)));
            outputReads.addLoop (clampRead (tap.delay - a + m), w);
            if (forward)
            {
                const double shift = -a - b + predelay + m;
                outputReads.add (false, clampRead (tap.delay * tap.swingRatio + shift), w);
                outputReads.add (true, clampRead (tap.delay + shift), w);
            }
        }
    }

    void mixReverseGrains (double period, double phaseIncrement, double m, DeferredTaps& outputReads) noexcept
    {
        // the phase is kept in [0, 1), so the fractional parts need no floor
        const double phaseA = reversePhase;
        const double shiftedB = reversePhase + 0.5;
        const double phaseB = shiftedB >= 1.0 ? shiftedB - 1.0 : shiftedB;
        const double base = 3.0 + predelay + m;

        // With theta = phase x pi the two windows are |sin theta| and |cos theta|, so one
        // rotor replaces two sines per sample. It restarts from the phase every 4096 samples.
        if (--grainRotorCountdown <= 0)
        {
            grainSin = lmr::dsp::sinPi (reversePhase);
            grainCos = lmr::dsp::cosPi (reversePhase);
            grainRotorCountdown = 4096;
            grainRotorIncrement = -1.0;
        }

        if (phaseIncrement != grainRotorIncrement)
        {
            grainRotorIncrement = phaseIncrement;
            const auto step = lmr::dsp::sinCosPiSmall (phaseIncrement);   // the increment is at most 1/16
            grainStepSin = step.sin;
            grainStepCos = step.cos;
        }

        const double windowA = std::abs (grainSin);
        const double windowB = std::abs (grainCos);

        outputReads.reversed = true;
        outputReads.grainPosition[0] = clampRead (base + 2.0 * phaseA * period);
        outputReads.grainPosition[1] = clampRead (base + 2.0 * phaseB * period);
        outputReads.grainWindow[0] = windowA;
        outputReads.grainWindow[1] = windowB;

        const double nextSin = grainSin * grainStepCos + grainCos * grainStepSin;
        grainCos = grainCos * grainStepCos - grainSin * grainStepSin;
        grainSin = nextSin;

        if (reverseAmount != reverseGainsFor)
        {
            reverseGainsFor = reverseAmount;
            reverseCos = static_cast<float> (lmr::dsp::cosPi (reverseAmount * 0.5));
            reverseSin = static_cast<float> (lmr::dsp::sinPi (reverseAmount * 0.5));
        }

        outputReads.reverseSin = reverseSin;
        outputReads.reverseCos = reverseCos;
    }

    void restartTaps (double delay, double ratio) noexcept;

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
    Tap taps[maxTaps];
    int tapCount = 1;
    bool tapsFinished = false;
    double pendingTapDelay = -1.0, pendingTapRatio = 0.5;
    double reverseTarget = 0.0, reverseAmount = 0.0;
    double reverseStep = 0.0;
    double reversePhase = 0.0;
    double incrementPeriod = -1.0, reverseIncrement = 1.0 / 16.0;

    // window rotor of the reverse grains: sin and cos of phase x pi, and its step
    double grainSin = 0.0, grainCos = 1.0;
    double grainStepSin = 0.0, grainStepCos = 1.0;
    double grainRotorIncrement = -1.0;
    int grainRotorCountdown = 0;

    // Set once per block when the per-sample steps of the pre-delay, swing, glide, reverse
    // amount and latency crossfade would leave every one of them where it is: with the
    // block's targets fixed they then stay put to its end, so the steps are skipped.
    bool steady = false;

    // cos and sin of the reverse amount, recomputed only when the amount moves
    double reverseGainsFor = -1.0;
    float reverseCos = 1.0f, reverseSin = 0.0f;

    DeferredTaps deferred;   // for the sample-by-sample form
};
