// One stereo delay engine: preparation, per-block targets and the per-sample loop.
#include "engine/DelayEngine.h"

#include "engine/DepthStaging.h"
#include "engine/DspHelpers.h"
#include "engine/NoteLengths.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// The processing latency at 48 kHz is about 41.6 ms: shorter echoes can only be made with the
// compensation and the diffusers off, so the zone switches at 41 ms with a little hysteresis.
constexpr double shortEchoEnterMs = 41.0;
constexpr double shortEchoLeaveMs = 41.5;
constexpr double longestPeriodSeconds = 8.0;

struct GlideTimes
{
    double lengthening, shortening;
};

GlideTimes glideTimesFor (Character character) noexcept
{
    GlideTimes t { 0.25, 0.25 };
    switch (character)
    {
        case Character::tape:   t = { 1.89, 1.07 }; break;
        case Character::bucket: t = { 0.35, 0.35 }; break;
        case Character::ghost:  t = { 0.6, 0.6 }; break;
        default: break;
    }
    return { std::max (t.lengthening, 0.01), std::max (t.shortening, 0.01) };
}
} // namespace

DelayEngine::DelayEngine()
{
    smoothingCoefficient = static_cast<float> (lmr::dsp::glideCoefficient (0.02, sampleRate));
    slowCoefficient = static_cast<float> (lmr::dsp::glideCoefficient (0.03, sampleRate));
    presenceCoefficient = static_cast<float> (lmr::dsp::onePoleCoefficient (8000.0, sampleRate));
}

void DelayEngine::prepare (double newSampleRate, int seed)
{
    sampleRate = newSampleRate;

    for (int c = 0; c < 2; ++c)
    {
        lines[c].prepare (sampleRate);
        loopTime[c].prepare (sampleRate, lines[c].getSize());
    }

    for (int c = 0; c < 2; ++c)
    {
        characters[c].prepare (sampleRate, CharacterProcessor::seedFor (seed, c, false));
        previousCharacters[c].prepare (sampleRate, CharacterProcessor::seedFor (seed, c, true));
        wowFlutter[c].prepare (sampleRate, seed, c);
        pitchShifters[c].prepare (sampleRate, PitchShifter::seedFor (seed, c));
        loopFilters[c].prepare (sampleRate);
        diffusers[c].prepare (sampleRate);
        dcBlockers[c].prepare (sampleRate);
        depthDiffusers[c].prepare (sampleRate);
    }

    smoothingCoefficient = static_cast<float> (lmr::dsp::glideCoefficient (0.02, sampleRate));
    slowCoefficient = static_cast<float> (lmr::dsp::glideCoefficient (0.03, sampleRate));
    presenceCoefficient = static_cast<float> (lmr::dsp::onePoleCoefficient (8000.0, sampleRate));
    currentCharacter = Character::studio;
    characterFade = 1.0f;
    shortEchoStep = static_cast<float> (1.0 / (0.03 * sampleRate));
    prepared = true;

    reset();
}

void DelayEngine::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        lines[c].reset();
        characters[c].reset();
        previousCharacters[c].reset();
        loopFilters[c].reset();
        diffusers[c].reset();
        pitchShifters[c].reset();
        dcBlockers[c].reset();
        depthDiffusers[c].reset();
        airState1[c] = airState2[c] = presenceState[c] = 0.0f;
    }

    needsSnap = true;
    shortEchoActive = false;
    shortEchoPending = false;
    shortEchoBlend = {};
    freezeAmount.current = 0.0f;
    pitchAmount.current = 0.0f;
    outputLevel = 0.0f;
    collapseAmount = 0.0f;
    collapseSnap = false;
}

void DelayEngine::setParameters (const EngineParameters& e, const GlobalParameters& g) noexcept
{
    using lmr::dsp::clampOrLow;

    const bool snap = needsSnap;

    pitchActive = std::abs (e.pitch) > 0.01f;
    revisedDsp = g.revisedDsp;
    monoInput = g.monoInput;

    const double swingRatio = e.sync ? clampOrLow (g.swing / 100.0f, 0.5f, 0.75f) : 0.5;

    const auto depth = mapDepth (e.depth, sampleRate);
    depthLevel.target = depth.level;
    airCoefficient.target = depth.airCoefficient;
    airAmount.target = depth.airAmount;
    presenceAmount.target = depth.presenceAmount;
    depthWidth = depth.width;
    smear = depth.smear;

    const double nudgeMs = std::isfinite (g.nudge) ? static_cast<double> (g.nudge) : 0.0;
    const double predelayMs = nudgeMs + depth.extraPredelayMs;
    const double predelaySamples = predelayMs * 0.001 * sampleRate;

    double latencyA = (pitchActive ? pitchShifters[0].getLatency() : 0.0) + diffusers[0].getLatency();
    double latencyB = depthDiffusers[0].getLatency();

    const double bpm = g.bpm >= 1.0 ? g.bpm : 1.0;
    const double period = e.sync ? 240.0 / bpm * wholeNotesForDivision (e.division)
                                 : static_cast<double> (e.time) * 0.001;

    const auto timeMode = e.timeMode == TimeMode::fade ? TimeMode::fade : TimeMode::repitch;

    // Short-echo zone: the shortest echo the timing allows, against the processing latency.
    const auto shortMeasureMs = [&] (double p) { return std::min (2.0 * swingRatio * p * 1000.0 + predelayMs, p * 1000.0); };
    const double targetMs = shortMeasureMs (period);
    const double currentLoop = loopTime[0].getCurrentDelay();
    const double reachedMs = (timeMode == TimeMode::repitch && ! snap)
                                 ? shortMeasureMs (currentLoop * 0.5 / sampleRate)
                                 : targetMs;

    if (pitchActive)
    {
        shortEchoActive = false;
    }
    else if (! shortEchoActive)
    {
        shortEchoActive = targetMs < shortEchoEnterMs && reachedMs < shortEchoEnterMs;
    }
    else if (! (targetMs < shortEchoLeaveMs))
    {
        const double latencyMs = (latencyA + 3.0 + latencyB) / sampleRate * 1000.0;
        if (reachedMs >= latencyMs || std::abs (currentLoop - 2.0 * period * sampleRate) <= 1.0
            || snap || timeMode == TimeMode::fade)
            shortEchoActive = false;
    }

    shortEchoPending = ! shortEchoActive && targetMs < shortEchoEnterMs && ! pitchActive;
    shortEchoBlend.target = shortEchoActive ? 1.0f : 0.0f;

    if (shortEchoActive)
        latencyA = latencyB = 0.0;

    const double minimumDelay = shortEchoPending ? 3.0 : latencyA + 3.0 + latencyB;
    double shortestPeriod = std::max ({ pitchActive ? 0.07 : 0.0, minimumDelay / sampleRate, 0.001 });
    if (predelaySamples < 0.0)
        shortestPeriod = std::max (shortestPeriod, (minimumDelay - predelaySamples) / (2.0 * swingRatio * sampleRate));

    const double clampedPeriod = lmr::dsp::clampLowerWins (period, shortestPeriod, longestPeriodSeconds);
    const auto glide = glideTimesFor (e.character);
    const double loopTarget = 2.0 * clampedPeriod * sampleRate;

    LoopTimeState::BlockSettings settings;
    settings.snap = snap;
    settings.latencyA = latencyA;
    settings.latencyB = latencyB;
    settings.loopTarget = loopTarget;
    settings.swingRatio = swingRatio;
    settings.predelay = predelaySamples;
    settings.timeMode = timeMode;
    settings.reverse = e.reverse;
    settings.lengtheningSeconds = glide.lengthening;
    settings.shorteningSeconds = glide.shortening;

    for (auto& state : loopTime)
        state.updateBlock (settings);

    if (e.character != currentCharacter)
    {
        if (characterFade >= 1.0f)
        {
            for (int c = 0; c < 2; ++c)
            {
                std::swap (characters[c], previousCharacters[c]);
                characters[c].reset();
            }
            currentCharacter = e.character;
            characterFade = 0.0f;
        }
        else if (e.character == previousCharacters[0].character)
        {
            // Back to the model still fading out: it has kept its state, so the fade runs
            // backwards from where it is, as the loop filter and pitch shifter do theirs.
            for (int c = 0; c < 2; ++c)
                std::swap (characters[c], previousCharacters[c]);
            currentCharacter = e.character;
            characterFade = 1.0f - characterFade;
        }
        // Any other change waits for the running fade to end: starting it now would drop the
        // outgoing model's share at once, a click. Each block asks again.
    }

    const float feedback = clampOrLow (e.feedback, 0.0f, 1.2f);
    const float age = clampOrLow (e.age, 0.0f, 1.0f);
    const float pitch = std::isfinite (e.pitch) ? e.pitch : 0.0f;

    for (int c = 0; c < 2; ++c)
    {
        characters[c].setParameters (currentCharacter, age, clampedPeriod, loopTarget, e.noise, feedback);
        wowFlutter[c].setTargets (characters[c]);
        loopFilters[c].update (e.filterType, e.filterFreq, e.filterRes);
        diffusers[c].update (e.diffuse, currentCharacter == Character::ghost);
        pitchShifters[c].setParameters (e.pitchMode, pitch);
    }

    feedbackGain.target = feedback;
    inputGain.target = e.on ? 1.0f : 0.0f;
    freezeAmount.target = g.freeze ? 1.0f : 0.0f;
    pitchAmount.target = pitchActive ? 1.0f : 0.0f;

    const float drive = clampOrLow (e.drive, 0.0f, 1.0f);
    driveGain.target = 1.0f + 5.0f * drive;
    driveMix.target = drive == 0.0f ? 0.0f : std::min (0.25f + 0.75f * drive, 1.0f);
    levelGain.target = e.level > -60.0f ? static_cast<float> (std::pow (10.0, std::min (e.level, 6.0f) / 20.0)) : 0.0f;

    const float engineWidth = std::isfinite (e.width) ? std::clamp (e.width, 0.0f, 2.0f) : 1.0f;
    width.target = engineWidth * std::clamp (depthWidth, 0.25f, 1.3f);

    const float pan = std::isfinite (e.pan) ? std::clamp (e.pan, -1.0f, 1.0f) : 0.0f;
    const double panAngle = (static_cast<double> (pan) + 1.0) * lmr::dsp::pi * 0.25;
    panLeft.target = static_cast<float> (std::sqrt (2.0) * std::cos (panAngle));
    panRight.target = static_cast<float> (std::sqrt (2.0) * std::sin (panAngle));

    for (auto& diffuser : depthDiffusers)
        diffuser.setSmear (smear);

    if (snap)
    {
        for (auto* pair : { &feedbackGain, &inputGain, &freezeAmount, &pitchAmount, &driveGain, &driveMix,
                            &levelGain, &depthLevel, &airCoefficient, &airAmount, &presenceAmount,
                            &shortEchoBlend, &width, &panLeft, &panRight })
            pair->snap();

        collapseSnap = true;
    }

    needsSnap = false;
}

void DelayEngine::processDepthStage (float (&wet)[2]) noexcept
{
    const float air = airCoefficient.current;
    float y[2], z[2];

    for (int c = 0; c < 2; ++c)
    {
        const float x = wet[c];
        airState1[c] += (x - airState1[c]) * air;
        airState2[c] += (airState1[c] - airState2[c]) * air;
        presenceState[c] += (x - presenceState[c]) * presenceCoefficient;

        y[c] = x + (airState2[c] - x) * airAmount.current + (x - presenceState[c]) * presenceAmount.current;
        z[c] = y[c];
    }

    depthDiffusers[0].processPair (depthDiffusers[1], z[0], z[1]);

    for (int c = 0; c < 2; ++c)
    {
        // In the short-echo zone the smear's latency is not compensated, so it is blended out.
        if (shortEchoBlend.current > 0.0f)
            z[c] = z[c] + (y[c] - z[c]) * shortEchoBlend.current;

        wet[c] = z[c] * depthLevel.current;
    }
}

void DelayEngine::process (const float* inL, const float* inR, float* outL, float* outR, int n, bool pingPong) noexcept
{
    if (n <= 0)
        return;

    if (! prepared)
    {
        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);
        return;
    }

    const float collapseTarget = (pingPong && revisedDsp) ? 1.0f : 0.0f;
    if (collapseSnap)
    {
        collapseAmount = collapseTarget;
        collapseSnap = false;
    }

    const auto rate = static_cast<float> (sampleRate);
    const float characterFadeStep = 1.0f / (0.03f * rate);
    const float collapseStep = 1.0f / (0.02f * rate);
    const float smoothing = smoothingCoefficient;
    const float slow = slowCoefficient;

    SmoothedPair* const fastPairs[] { &feedbackGain, &inputGain, &driveGain, &driveMix, &levelGain, &width,
                                      &panLeft, &panRight, &depthLevel, &airCoefficient, &airAmount, &presenceAmount };

    // Targets hold for the block, so only the pairs moving at its start are stepped.
    SmoothedPair* movingPairs[std::size (fastPairs)];
    int numMoving = 0;
    for (auto* pair : fastPairs)
        if (pair->isMoving())
            movingPairs[numMoving++] = pair;
    const bool freezeMoving = freezeAmount.isMoving();
    const bool pitchMoving = pitchAmount.isMoving();

    for (int i = 0; i < n; ++i)
    {
        characterFade = std::min (characterFade + characterFadeStep, 1.0f);

        for (int p = 0; p < numMoving; ++p)
            movingPairs[p]->step (smoothing);
        if (freezeMoving)
            freezeAmount.step (slow);
        if (pitchMoving)
            pitchAmount.step (slow);

        const float feedback = feedbackGain.current;
        const float inGain = inputGain.current;
        const float driveG = driveGain.current;
        const float driveM = driveMix.current;
        const float freeze = freezeAmount.current;
        const float pitchMix = pitchAmount.current;
        const float blend = shortEchoBlend.slide (shortEchoStep);

        float input[2] { lmr::dsp::finiteOrZero (inL[i]), lmr::dsp::finiteOrZero (inR[i]) };

        if (collapseAmount < collapseTarget)
            collapseAmount = std::min (collapseAmount + collapseStep, collapseTarget);
        else if (collapseAmount > collapseTarget)
            collapseAmount = std::max (collapseAmount - collapseStep, collapseTarget);

        if (collapseAmount > 0.0f)
        {
            const float centre = monoInput ? input[0] : (input[0] + input[1]) * 0.5f;
            input[0] += (centre - input[0]) * collapseAmount;
            input[1] += (centre - input[1]) * collapseAmount;
        }

        float fadeOut = 0.0f, fadeIn = 1.0f;
        if (characterFade < 1.0f)
        {
            const double halfTurns = static_cast<double> (characterFade) * 0.5;
            fadeOut = static_cast<float> (lmr::dsp::cosPi (halfTurns));
            fadeIn = static_cast<float> (lmr::dsp::sinPi (halfTurns));
        }

        const float unfrozen = 1.0f - freeze;
        const float loopGain = feedback * feedback * unfrozen + freeze;
        float first[2], second[2], x[2];

        // Within a sample the two channel loops feed nothing into each other, so each stage
        // runs for both before the next: two independent chains side by side keep the core
        // busy where one long chain of dependent steps would leave it waiting.
        for (int c = 0; c < 2; ++c)
        {
            const double modulation = wowFlutter[c].next();

            LoopTimeState::TapSums taps;
            loopTime[c].processSample (lines[c], modulation, taps);

            x[c] = loopGain * taps.loop + unfrozen * input[c] * inGain;
            first[c] = taps.first;
            second[c] = taps.second * feedback;
        }

        for (int c = 0; c < 2; ++c)
        {
            float coloured = characters[c].processSample (x[c]);
            if (characterFade < 1.0f)
                coloured = fadeOut * previousCharacters[c].processSample (x[c]) + fadeIn * coloured;
            x[c] += (coloured - x[c]) * unfrozen;
        }

        for (int c = 0; c < 2; ++c)
            x[c] = loopFilters[c].processSample (x[c]);

        if (driveM > 0.0001f)
            for (int c = 0; c < 2; ++c)
                x[c] += (lmr::dsp::tanh (x[c] * driveG) / driveG - x[c]) * driveM * unfrozen;

        const float undiffused[2] { x[0], x[1] };
        diffusers[0].processPair (diffusers[1], x[0], x[1]);
        if (blend > 0.0f)
            for (int c = 0; c < 2; ++c)
                x[c] = x[c] + (undiffused[c] - x[c]) * blend;

        if (pitchMix > 0.001f)
            for (int c = 0; c < 2; ++c)
                x[c] += (pitchShifters[c].processSample (x[c]) - x[c]) * pitchMix;

        for (int c = 0; c < 2; ++c)
        {
            float y = dcBlockers[c].processSample (lmr::dsp::softClip (x[c]));
            if (lmr::dsp::isNonFinite (y))
            {
                // a blocker that swallowed a NaN would stay NaN: start it afresh
                y = 0.0f;
                dcBlockers[c].reset();
            }

            lines[c].write (y);
        }

        float wetL, wetR;
        if (collapseAmount > 0.0f)
        {
            const float k = 1.0f - collapseAmount;
            wetL = first[0] + k * second[0];
            wetR = k * first[1] + second[1];
        }
        else if (pingPong && ! revisedDsp)
        {
            wetL = first[0] + second[1];
            wetR = first[1] + second[0];
        }
        else
        {
            wetL = first[0] + second[0];
            wetR = first[1] + second[1];
        }

        float wet[2] { wetL, wetR };
        processDepthStage (wet);
        wetL = wet[0];
        wetR = wet[1];

        const float mid = (wetL + wetR) * 0.5f;
        const float side = (wetL - wetR) * 0.5f * width.current;
        const float gain = levelGain.current * inGain;
        const float left = (mid + side) * panLeft.current * gain;
        const float right = (mid - side) * panRight.current * gain;
        outL[i] = left;
        outR[i] = right;

        const float peak = std::max (std::abs (left), std::abs (right));
        outputLevel += (peak - outputLevel) * (peak > outputLevel ? 0.4f : 0.008f);
    }
}
