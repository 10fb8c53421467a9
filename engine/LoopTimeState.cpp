// Loop length and read positions of one channel: per-block update and FADE taps.
#include "engine/LoopTimeState.h"

// Builds a usable state at 48 kHz, with a line sized for that rate, before the engine calls
// prepare.
LoopTimeState::LoopTimeState() noexcept
{
    prepare (48000.0, DelayLine::sizeForRate (48000.0));
}

void LoopTimeState::prepare (double newSampleRate, std::int32_t lineSize) noexcept
{
    sampleRate = newSampleRate;
    // The six samples held back from the line size bound every read position that clampRead and
    // the grain clamps allow.
    maxDelay = static_cast<double> (lineSize - 6);
    // FADE crossfades last 80 ms; at 48 kHz that is 3840 samples, the member's default.
    fadeLength = 0.08 * sampleRate;
    predelayCoefficient = lmr::dsp::glideCoefficient (0.03, sampleRate);
    swingCoefficient = lmr::dsp::glideCoefficient (0.06, sampleRate);
    latencyFadeRate = 1.0 / (0.03 * sampleRate);
    reverseStep = 1.0 / (0.03 * sampleRate);
    // Clearing steady and the kept glide times makes the next updateBlock redo every step and
    // recompute both glide coefficients at the new rate.
    steady = false;
    glidesFrom.forget();
}

void LoopTimeState::restartTaps (double delay, double ratio) noexcept
{
    // Every tap is cleared first, so no tap past the first keeps a gain or rate from an earlier
    // FADE session.
    for (auto& tap : taps)
        tap = Tap {};

    // One tap at full gain with rate 0, so it holds and singleFullTap can hold.
    taps[0] = Tap { delay, ratio, 1.0, 0.0 };
    tapCount = 1;
    pendingTapDelay = -1.0;
}

void LoopTimeState::updateBlock (const BlockSettings& s) noexcept
{
    // Settled on the same settings as the block before: every step below would leave all as it
    // is, since nothing moved in between.
    if (steady && ! s.snap && ! lmr::dsp::recomputeEveryBlock && s.sameAs (lastSettings))
        return;

    const double r = s.swingRatio;

    // A snap jumps latency, delay, swing, pre-delay and taps straight to their targets and clears
    // reverse, with no glide or fade.
    if (s.snap)
    {
        latencyA = previousLatencyA = s.latencyA;
        latencyB = previousLatencyB = s.latencyB;
        latencyFade = 1.0;
        pendingLatencyA = -1.0;

        // The loop tap reads delay minus latencyA, so the start is kept at least 5 samples past
        // the latency and no further than maxDelay.
        const double start = lmr::dsp::clampLowerWins (s.loopTarget, s.latencyA + 5.0, maxDelay);
        swing = swingTarget = r;
        predelay = predelayTarget = s.predelay;
        targetDelay = currentDelay = start;
        restartTaps (start, r);
        reverseAmount = 0.0;
        reversePhase = 0.0;
        timeMode = s.timeMode;
    }

    // Uses the latency now in force, which after a snap is the new one.
    const double wanted = lmr::dsp::clampLowerWins (s.loopTarget, latencyA + 5.0, maxDelay);

    swingTarget = r;
    predelayTarget = s.predelay;

    // Entering FADE from a glide: the taps left over from the last FADE session point at a
    // stale time, so the fade starts from where the glide is now.
    if (s.timeMode == fade && timeMode != fade)
    {
        restartTaps (currentDelay, swing);
        targetDelay = currentDelay;
    }

    timeMode = s.timeMode;

    // Changes of half a sample or less count as none.
    const bool latencyChanged = std::abs (s.latencyA - latencyA) > 0.5 || std::abs (s.latencyB - latencyB) > 0.5;

    if (latencyChanged)
    {
        if (latencyFade >= 1.0)
        {
            previousLatencyA = latencyA;
            previousLatencyB = latencyB;
            latencyA = s.latencyA;
            latencyB = s.latencyB;
            latencyFade = 0.0;
        }
        else if (std::abs (s.latencyA - previousLatencyA) <= 0.5 && std::abs (s.latencyB - previousLatencyB) <= 0.5)
        {
            std::swap (latencyA, previousLatencyA);
            std::swap (latencyB, previousLatencyB);
            pendingLatencyA = -1.0;
            latencyFade = 1.0 - latencyFade;
        }
        else
        {
            // A third latency during a fade waits; stepSample starts it when the running fade
            // ends.
            pendingLatencyA = s.latencyA;
            pendingLatencyB = s.latencyB;
        }
    }
    else
    {
        pendingLatencyA = -1.0;
    }

    reverseTarget = s.reverse ? 1.0 : 0.0;

    // The glide coefficients are recomputed only when either glide time changes.
    if (glidesFrom.changed (s.lengtheningSeconds, s.shorteningSeconds))
    {
        glideUpCoefficient = lmr::dsp::glideCoefficient (s.lengtheningSeconds, sampleRate);
        glideDownCoefficient = lmr::dsp::glideCoefficient (s.shorteningSeconds, sampleRate);
    }

    if (timeMode == repitch)
    {
        targetDelay = wanted;
        pendingTapDelay = -1.0;
    }
    else if (std::abs (wanted - targetDelay) > 0.5)
    {
        targetDelay = wanted;

        // A new tap starts only once the newest has reached half gain; otherwise the target is
        // parked, later ones overwrite it, and stepSample adds it when that gain is reached.
        if (taps[tapCount - 1].gain >= 0.5)
        {
            addTap (wanted, r);
            pendingTapDelay = -1.0;
        }
        else
        {
            pendingTapDelay = wanted;
            pendingTapRatio = r;
        }
    }

    const double glideCoefficient = targetDelay > currentDelay ? glideUpCoefficient : glideDownCoefficient;

    // FADE's tap crossfade is not part of steady; planRun also asks for singleFullTap before
    // taking the settled path.
    steady = latencyFade >= 1.0 && reverseAmount == reverseTarget
             && lmr::dsp::onePoleHolds (predelay, predelayTarget, predelayCoefficient)
             && lmr::dsp::onePoleHolds (swing, swingTarget, swingCoefficient)
             && (timeMode != repitch || lmr::dsp::onePoleHolds (currentDelay, targetDelay, glideCoefficient));
    if (steady)
        lastSettings = s;   // only a steady update is ever skipped
}

void LoopTimeState::addTap (double delay, double ratio) noexcept
{
    // With all taps in use, the quietest of the older three is dropped and those after it move
    // down one place.
    if (tapCount >= maxTaps)
    {
        // The newest tap is never dropped; on equal gains the older one goes.
        int quietest = 0;
        // Strict less-than keeps the lowest index on equal gains, which is the older tap.
        for (int t = 1; t < maxTaps - 1; ++t)
            if (taps[t].gain < taps[quietest].gain)
                quietest = t;

        for (int t = quietest; t < maxTaps - 1; ++t)
            taps[t] = taps[t + 1];

        tapCount = maxTaps - 1;
    }

    // Each older tap fades out over the same fadeLength the new one fades in over.
    const double fadeRate = 1.0 / fadeLength;

    for (int t = 0; t < tapCount; ++t)
        taps[t].rate = -fadeRate;

    taps[tapCount] = Tap { delay, ratio, 0.0, fadeRate };
    ++tapCount;
}

void LoopTimeState::planMovingRun (const double* modulation, int run, RunTaps& plan) noexcept
{
    // The counts of reads may differ from sample to sample here, so padTo has to fill the gaps
    // with silent reads.
    plan.uniform = false;
    plan.heldReverse = false;
    plan.loopSets = 0;
    plan.outputSets = 0;
    plan.grains = false;

    // the grains' phase, half length and base per sample, for their reads four samples at once
    alignas (32) double grainPhase[RunTaps::capacity + 3], grainPeriod[RunTaps::capacity + 3], grainBase[RunTaps::capacity + 3];

    for (int j = 0; j < run; ++j)
    {
        // Each sample is stepped in turn, and its reads are spread into set k at place j.
        stepSample (modulation[j], deferred);
        const auto& d = deferred;

        plan.loopCount[j] = static_cast<std::uint8_t> (d.loopCount);
        plan.loopSets = std::max (plan.loopSets, d.loopCount);
        for (int k = 0; k < d.loopCount; ++k)
        {
            plan.loopPosition[k][j] = d.loopPosition[k];
            plan.loopWeight[k][j] = d.loopWeight[k];
        }

        const int pairs = d.count / 2;
        plan.outputCount[j] = static_cast<std::uint8_t> (pairs);
        plan.outputSets = std::max (plan.outputSets, pairs);
        for (int k = 0; k < pairs; ++k)
        {
            plan.firstPosition[k][j] = d.position[2 * k];
            plan.secondPosition[k][j] = d.position[2 * k + 1];
            // Both reads of a pair carry one weight, so the first one's weight stands for the
            // pair.
            plan.outputWeight[k][j] = d.weight[2 * k];
        }

        plan.reversed[j] = d.reversed;
        if (d.reversed)
        {
            // The grains' inputs are only gathered here; their positions and windows are worked
            // out below, four samples at a time.
            plan.grains = true;
            grainPhase[j] = d.grains.phase;
            grainPeriod[j] = d.grains.period;
            grainBase[j] = d.grains.base;
            plan.reverseSin[j] = d.grains.reverseSin;
            plan.reverseCos[j] = d.grains.reverseCos;
        }
    }

    if (plan.grains)
    {
        // samples without grains, and the places past the run, get reads here too (of nothing),
        // which padTo then silences
        const int width = DelayLine::readWidth (run);
        for (int j = 0; j < width; ++j)
            if (j >= run || ! plan.reversed[j])
                grainPhase[j] = grainPeriod[j] = grainBase[j] = 0.0;

        using V = lmr::lanes::Doubles<4>;
        for (int j = 0; j < width; j += 4)
        {
            V positionA, positionB;
            lmr::lanes::Floats<4> windowA, windowB;
            grainsAt<4> (lmr::lanes::load<V> (grainPhase + j), lmr::lanes::load<V> (grainPeriod + j), lmr::lanes::load<V> (grainBase + j),
                         maxDelay, positionA, positionB, windowA, windowB);
            lmr::lanes::store (plan.grainPosition[0] + j, positionA);
            lmr::lanes::store (plan.grainPosition[1] + j, positionB);
            lmr::lanes::store (plan.grainWindow[0] + j, windowA);
            lmr::lanes::store (plan.grainWindow[1] + j, windowB);
        }
    }
}
