// Loop length and read positions of one channel: per-block update and FADE taps.
#include "engine/LoopTimeState.h"

LoopTimeState::LoopTimeState() noexcept
{
    prepare (48000.0, DelayLine::sizeForRate (48000.0));
}

void LoopTimeState::prepare (double newSampleRate, std::int32_t lineSize) noexcept
{
    sampleRate = newSampleRate;
    maxDelay = static_cast<double> (lineSize - 6);
    fadeLength = 0.08 * sampleRate;
    predelayCoefficient = lmr::dsp::glideCoefficient (0.03, sampleRate);
    swingCoefficient = lmr::dsp::glideCoefficient (0.06, sampleRate);
    latencyFadeRate = 1.0 / (0.03 * sampleRate);
    reverseStep = 1.0 / (0.03 * sampleRate);
    steady = false;
}

void LoopTimeState::restartTaps (double delay, double ratio) noexcept
{
    for (auto& tap : taps)
        tap = Tap {};

    taps[0] = Tap { delay, ratio, 1.0, 0.0 };
    tapCount = 1;
    pendingTapDelay = -1.0;
}

void LoopTimeState::updateBlock (const BlockSettings& s) noexcept
{
    const double r = s.swingRatio;

    if (s.snap)
    {
        latencyA = previousLatencyA = s.latencyA;
        latencyB = previousLatencyB = s.latencyB;
        latencyFade = 1.0;
        pendingLatencyA = -1.0;

        const double start = lmr::dsp::clampLowerWins (s.loopTarget, s.latencyA + 5.0, maxDelay);
        swing = swingTarget = r;
        predelay = predelayTarget = s.predelay;
        targetDelay = currentDelay = start;
        restartTaps (start, r);
        reverseAmount = 0.0;
        reversePhase = 0.0;
        grainRotorCountdown = 0;
        timeMode = s.timeMode;
    }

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
            pendingLatencyA = s.latencyA;
            pendingLatencyB = s.latencyB;
        }
    }
    else
    {
        pendingLatencyA = -1.0;
    }

    reverseTarget = s.reverse ? 1.0 : 0.0;

    glideUpCoefficient = lmr::dsp::glideCoefficient (s.lengtheningSeconds, sampleRate);
    glideDownCoefficient = lmr::dsp::glideCoefficient (s.shorteningSeconds, sampleRate);

    if (timeMode == repitch)
    {
        targetDelay = wanted;
        pendingTapDelay = -1.0;
    }
    else if (std::abs (wanted - targetDelay) > 0.5)
    {
        targetDelay = wanted;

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

    steady = latencyFade >= 1.0 && reverseAmount == reverseTarget
             && lmr::dsp::onePoleHolds (predelay, predelayTarget, predelayCoefficient)
             && lmr::dsp::onePoleHolds (swing, swingTarget, swingCoefficient)
             && (timeMode != repitch || lmr::dsp::onePoleHolds (currentDelay, targetDelay, glideCoefficient));
}

void LoopTimeState::addTap (double delay, double ratio) noexcept
{
    if (tapCount >= maxTaps)
    {
        // The newest tap is never dropped; on equal gains the older one goes.
        int quietest = 0;
        for (int t = 1; t < maxTaps - 1; ++t)
            if (taps[t].gain < taps[quietest].gain)
                quietest = t;

        for (int t = quietest; t < maxTaps - 1; ++t)
            taps[t] = taps[t + 1];

        tapCount = maxTaps - 1;
    }

    const double fadeRate = 1.0 / fadeLength;

    for (int t = 0; t < tapCount; ++t)
        taps[t].rate = -fadeRate;

    taps[tapCount] = Tap { delay, ratio, 0.0, fadeRate };
    ++tapCount;
}
