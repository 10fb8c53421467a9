// One stereo delay engine: preparation, per-block targets and the per-sample loop.
#include "engine/DelayEngine.h"

#include "engine/DepthStaging.h"
#include "engine/DspHelpers.h"
#include "engine/NoteLengths.h"
#include "engine/RunKernels.h"

#if defined(__GNUC__) && defined(__x86_64__)
 #define TESSALINE_ENGINE_AVX2 1
 // the body of a run is built into both callers, so each gets it in its own instruction set
 #define TESSALINE_FLATTEN __attribute__ ((always_inline)) inline
#else
 #define TESSALINE_ENGINE_AVX2 0
 #define TESSALINE_FLATTEN inline
#endif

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
        case Character::studio:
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

    diffuser.prepare (sampleRate);
    depthDiffuser.prepare (sampleRate);

    for (int c = 0; c < 2; ++c)
    {
        characters[c].prepare (sampleRate, CharacterProcessor::seedFor (seed, c, false));
        previousCharacters[c].prepare (sampleRate, CharacterProcessor::seedFor (seed, c, true));
        wowFlutter[c].prepare (sampleRate, seed, c);
        pitchShifters[c].prepare (sampleRate, PitchShifter::seedFor (seed, c));
        loopFilters[c].prepare (sampleRate);
        dcBlockers[c].prepare (sampleRate);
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
        pitchShifters[c].reset();
        dcBlockers[c].reset();
        airState1[c] = airState2[c] = presenceState[c] = 0.0f;
    }

    diffuser.reset();
    depthDiffuser.reset();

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

    double latencyA = (pitchActive ? pitchShifters[0].getLatency() : 0.0) + diffuser.getLatency();
    double latencyB = depthDiffuser.getLatency();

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
        pitchShifters[c].setParameters (e.pitchMode, pitch);
    }
    diffuser.update (e.diffuse, currentCharacter == Character::ghost);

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

    depthDiffuser.setSmear (smear);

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

void DelayEngine::processDepthStage (float (&wet)[2][maxRun], const float* air, const float* airMix,
                                     const float* presenceMix, const float* blend, const float* level, int run) noexcept
{
    float y[2][maxRun];

    for (int c = 0; c < 2; ++c)
    {
        float state1 = airState1[c], state2 = airState2[c], presence = presenceState[c];
        for (int j = 0; j < run; ++j)
        {
            const float x = wet[c][j];
            state1 += (x - state1) * air[j];
            state2 += (state1 - state2) * air[j];
            presence += (x - presence) * presenceCoefficient;
            y[c][j] = x + (state2 - x) * airMix[j] + (x - presence) * presenceMix[j];
            wet[c][j] = y[c][j];
        }
        airState1[c] = state1;
        airState2[c] = state2;
        presenceState[c] = presence;
    }

    depthDiffuser.processRun (wet[0], wet[1], run);

    for (int c = 0; c < 2; ++c)
    {
        for (int j = 0; j < run; ++j)
        {
            // In the short-echo zone the smear's latency is not compensated, so it is blended out.
            if (blend[j] > 0.0f)
                wet[c][j] = wet[c][j] + (y[c][j] - wet[c][j]) * blend[j];

            wet[c][j] = wet[c][j] * level[j];
        }
    }
}

namespace
{
/** The current values of a pair over a run: stepped while it moves, else its value. */
void pairOverRun (SmoothedPair& pair, bool moving, float coefficient, float* values, int run) noexcept
{
    if (moving)
        for (int j = 0; j < run; ++j)
            values[j] = pair.step (coefficient);
    else
        std::fill (values, values + run, pair.current);
}

} // namespace

void DelayEngine::RunReads::read (DelayLine::Reader line) noexcept
{
    if (line.data == nullptr)
        std::fill (values, values + count, 0.0f);
    else
        lmr::kernels::active().lagrangeReads (line.data, line.mask, origins, positions, values, count);
}

void DelayEngine::topUpModulation (int wanted) noexcept
{
    for (; modulationCount < wanted; ++modulationCount)
        for (int c = 0; c < 2; ++c)
            modulationAhead[c][modulationCount] = wowFlutter[c].next();
}

int DelayEngine::runLength (int wanted) const noexcept
{
    // The loop tap of the run's last sample must read a sample written before the run began.
    int run = wanted;
    for (int c = 0; c < 2; ++c)
    {
        const double lowest = *std::min_element (modulationAhead[c], modulationAhead[c] + wanted);
        const double shortest = loopTime[c].shortestLoopRead (lowest);
        run = std::min (run, static_cast<int> (shortest) - 1);
    }
    return std::max (run, 1);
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

    RunSettings settings;
    const bool useAvx2 = lmr::kernels::active().avx2;
    settings.collapseTarget = (pingPong && revisedDsp) ? 1.0f : 0.0f;
    settings.crossEvenEchoes = pingPong && ! revisedDsp;
    if (collapseSnap)
    {
        collapseAmount = settings.collapseTarget;
        collapseSnap = false;
    }

    // Targets hold for the block, so only the pairs moving at its start are stepped.
    settings.moving = { feedbackGain.isMoving(), inputGain.isMoving(), driveGain.isMoving(), driveMix.isMoving(),
                        levelGain.isMoving(), width.isMoving(), panLeft.isMoving(), panRight.isMoving(),
                        depthLevel.isMoving(), airCoefficient.isMoving(), airAmount.isMoving(), presenceAmount.isMoving(),
                        freezeAmount.isMoving(), pitchAmount.isMoving() };

    for (int done = 0; done < n;)
    {
        const int ahead = std::min (maxRun, n - done);
        topUpModulation (ahead);
        const int run = runLength (ahead);

        if (useAvx2)
            processRunAvx2 (inL + done, inR + done, outL + done, outR + done, run, settings);
        else
            processRunBaseline (inL + done, inR + done, outL + done, outR + done, run, settings);

        for (int c = 0; c < 2; ++c)
            std::copy (modulationAhead[c] + run, modulationAhead[c] + modulationCount, modulationAhead[c]);
        modulationCount -= run;
        done += run;
    }
}

template <Character model>
TESSALINE_FLATTEN void DelayEngine::colourRun (int c, float (&x)[maxRun], const float* unfrozen, const RunFade& fade, int run) noexcept
{
    auto& current = characters[c];

    if (! fade.any)
    {
        for (int j = 0; j < run; ++j)
            x[j] += (current.processAs<model> (x[j]) - x[j]) * unfrozen[j];
        return;
    }

    auto& previous = previousCharacters[c];
    for (int j = 0; j < run; ++j)
    {
        float coloured = current.processAs<model> (x[j]);
        if (fade.active[j])
            coloured = fade.out[j] * previous.processSample (x[j]) + fade.in[j] * coloured;
        x[j] += (coloured - x[j]) * unfrozen[j];
    }
}

TESSALINE_FLATTEN void DelayEngine::processRun (const float* inL, const float* inR, float* outL, float* outR, int run,
                                                 const RunSettings& settings) noexcept
{
    const auto rate = static_cast<float> (sampleRate);
    const float characterFadeStep = 1.0f / (0.03f * rate);
    const float collapseStep = 1.0f / (0.02f * rate);
    const float smoothing = smoothingCoefficient;
    const auto& moving = settings.moving;

    // Everything that moves per sample but depends on no audio, for the whole run first.
    RunFade fade;
    for (int j = 0; j < run; ++j)
    {
        characterFade = std::min (characterFade + characterFadeStep, 1.0f);
        fade.active[j] = characterFade < 1.0f;
        fade.out[j] = 0.0f;
        fade.in[j] = 1.0f;
        if (fade.active[j])
        {
            const double halfTurns = static_cast<double> (characterFade) * 0.5;
            fade.out[j] = static_cast<float> (lmr::dsp::cosPi (halfTurns));
            fade.in[j] = static_cast<float> (lmr::dsp::sinPi (halfTurns));
            fade.any = true;
        }
    }

    float feedback[maxRun], inGain[maxRun], driveG[maxRun], driveM[maxRun], level[maxRun], stereoWidth[maxRun],
        panL[maxRun], panR[maxRun], freeze[maxRun], pitchMix[maxRun], blend[maxRun];
    float air[maxRun], airAmt[maxRun], presence[maxRun], depthGain[maxRun];

    pairOverRun (feedbackGain, moving.feedback, smoothing, feedback, run);
    pairOverRun (inputGain, moving.input, smoothing, inGain, run);
    pairOverRun (driveGain, moving.driveGain, smoothing, driveG, run);
    pairOverRun (driveMix, moving.driveMix, smoothing, driveM, run);
    pairOverRun (levelGain, moving.level, smoothing, level, run);
    pairOverRun (width, moving.width, smoothing, stereoWidth, run);
    pairOverRun (panLeft, moving.panLeft, smoothing, panL, run);
    pairOverRun (panRight, moving.panRight, smoothing, panR, run);
    pairOverRun (depthLevel, moving.depthLevel, smoothing, depthGain, run);
    pairOverRun (airCoefficient, moving.airCoefficient, smoothing, air, run);
    pairOverRun (airAmount, moving.airAmount, smoothing, airAmt, run);
    pairOverRun (presenceAmount, moving.presenceAmount, smoothing, presence, run);
    pairOverRun (freezeAmount, moving.freeze, slowCoefficient, freeze, run);
    pairOverRun (pitchAmount, moving.pitch, slowCoefficient, pitchMix, run);
    for (int j = 0; j < run; ++j)
        blend[j] = shortEchoBlend.slide (shortEchoStep);

    float input[2][maxRun], collapse[maxRun];
    for (int j = 0; j < run; ++j)
    {
        float left = lmr::dsp::finiteOrZero (inL[j]);
        float right = lmr::dsp::finiteOrZero (inR[j]);

        if (collapseAmount < settings.collapseTarget)
            collapseAmount = std::min (collapseAmount + collapseStep, settings.collapseTarget);
        else if (collapseAmount > settings.collapseTarget)
            collapseAmount = std::max (collapseAmount - collapseStep, settings.collapseTarget);

        if (collapseAmount > 0.0f)
        {
            const float centre = monoInput ? left : (left + right) * 0.5f;
            left += (centre - left) * collapseAmount;
            right += (centre - right) * collapseAmount;
        }

        input[0][j] = left;
        input[1][j] = right;
        collapse[j] = collapseAmount;
    }

    float unfrozen[maxRun];
    for (int j = 0; j < run; ++j)
        unfrozen[j] = 1.0f - freeze[j];

    // The loop taps: the run is short enough that each reads only samples written before it.
    const auto& kernels = lmr::kernels::active();
    float x[2][maxRun];
    DelayLine::Reader start[2];
    auto& reads = runReads;
    for (int c = 0; c < 2; ++c)
    {
        auto& channelReads = tapReads[c];
        for (int j = 0; j < run; ++j)
            loopTime[c].processSample (modulationAhead[c][j], channelReads[j]);

        start[c] = lines[c].getReader();
        reads.count = 0;
        for (int j = 0; j < run; ++j)
            for (int i = 0; i < channelReads[j].loopCount; ++i)
                reads.add (start[c].origin + j, channelReads[j].loopPosition[i]);
        reads.read (start[c]);

        const float* values = reads.values;
        for (int j = 0; j < run; ++j)
        {
            const float loopTap = channelReads[j].loopSum (values);
            values += channelReads[j].loopCount;
            const float loopGain = feedback[j] * feedback[j] * unfrozen[j] + freeze[j];
            x[c][j] = loopGain * loopTap + unfrozen[j] * input[c][j] * inGain[j];
        }
    }

    // The loop chain, stage by stage over the run.
    for (int c = 0; c < 2; ++c)
    {
        switch (characters[c].character)
        {
            case Character::tape:   colourRun<Character::tape> (c, x[c], unfrozen, fade, run); break;
            case Character::bucket: colourRun<Character::bucket> (c, x[c], unfrozen, fade, run); break;
            case Character::ghost:  colourRun<Character::ghost> (c, x[c], unfrozen, fade, run); break;
            case Character::studio:
            default:                colourRun<Character::studio> (c, x[c], unfrozen, fade, run); break;
        }

        for (int j = 0; j < run; ++j)
            x[c][j] = loopFilters[c].processSample (x[c][j]);
    }

    if (driveM[0] > 0.0001f || driveM[run - 1] > 0.0001f)
    {
        float driven[2][maxRun];
        for (int c = 0; c < 2; ++c)
        {
            for (int j = 0; j < run; ++j)
                driven[c][j] = x[c][j] * driveG[j];
            kernels.tanh (driven[c], driven[c], run);
        }

        for (int j = 0; j < run; ++j)
            if (driveM[j] > 0.0001f)
                for (int c = 0; c < 2; ++c)
                    x[c][j] += (driven[c][j] / driveG[j] - x[c][j]) * driveM[j] * unfrozen[j];
    }

    {
        float undiffused[2][maxRun];
        std::copy (x[0], x[0] + run, undiffused[0]);
        std::copy (x[1], x[1] + run, undiffused[1]);
        diffuser.processRun (x[0], x[1], run);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < run; ++j)
                if (blend[j] > 0.0f)
                    x[c][j] = x[c][j] + (undiffused[c][j] - x[c][j]) * blend[j];
    }

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < run; ++j)
            if (pitchMix[j] > 0.001f)
                x[c][j] += (pitchShifters[c].processSample (x[c][j]) - x[c][j]) * pitchMix[j];

    for (int c = 0; c < 2; ++c)
    {
        lmr::dsp::softClipRun (x[c], run, kernels.tanh);

        for (int j = 0; j < run; ++j)
        {
            float y = dcBlockers[c].processSample (x[c][j]);
            if (lmr::dsp::isNonFinite (y))
            {
                // a blocker that swallowed a NaN would stay NaN: start it afresh
                y = 0.0f;
                dcBlockers[c].reset();
            }

            lines[c].write (y);
        }
    }

    // The output taps, read after the run's writes as the line stood at each of its samples.
    float first[2][maxRun], second[2][maxRun];
    for (int c = 0; c < 2; ++c)
    {
        const auto& channelReads = tapReads[c];
        reads.count = 0;
        for (int j = 0; j < run; ++j)
        {
            const int count = channelReads[j].outputReadCount();
            for (int i = 0; i < count; ++i)
                reads.add (start[c].origin + j, channelReads[j].outputPosition (i));
        }
        reads.read (start[c]);

        const float* values = reads.values;
        for (int j = 0; j < run; ++j)
        {
            channelReads[j].outputSums (values, first[c][j], second[c][j]);
            values += channelReads[j].outputReadCount();
            second[c][j] *= feedback[j];
        }
    }

    float wet[2][maxRun];
    for (int j = 0; j < run; ++j)
    {
        if (collapse[j] > 0.0f)
        {
            const float k = 1.0f - collapse[j];
            wet[0][j] = first[0][j] + k * second[0][j];
            wet[1][j] = k * first[1][j] + second[1][j];
        }
        else if (settings.crossEvenEchoes)
        {
            wet[0][j] = first[0][j] + second[1][j];
            wet[1][j] = first[1][j] + second[0][j];
        }
        else
        {
            wet[0][j] = first[0][j] + second[0][j];
            wet[1][j] = first[1][j] + second[1][j];
        }
    }

    processDepthStage (wet, air, airAmt, presence, blend, depthGain, run);

    for (int j = 0; j < run; ++j)
    {
        const float mid = (wet[0][j] + wet[1][j]) * 0.5f;
        const float side = (wet[0][j] - wet[1][j]) * 0.5f * stereoWidth[j];
        const float gain = level[j] * inGain[j];
        const float left = (mid + side) * panL[j] * gain;
        const float right = (mid - side) * panR[j] * gain;
        outL[j] = left;
        outR[j] = right;

        const float peak = std::max (std::abs (left), std::abs (right));
        outputLevel += (peak - outputLevel) * (peak > outputLevel ? 0.4f : 0.008f);
    }
}

void DelayEngine::processRunBaseline (const float* inL, const float* inR, float* outL, float* outR, int run,
                                      const RunSettings& settings) noexcept
{
    processRun (inL, inR, outL, outR, run, settings);
}

#if TESSALINE_ENGINE_AVX2
// The same body built for AVX2 (and nothing that rounds differently, such as fused
// multiply-adds): wider vectors and three-operand instructions where the machine has them.
__attribute__ ((target ("avx2"))) void DelayEngine::processRunAvx2 (const float* inL, const float* inR, float* outL, float* outR,
                                                                    int run, const RunSettings& settings) noexcept
{
    processRun (inL, inR, outL, outR, run, settings);
}
#else
void DelayEngine::processRunAvx2 (const float* inL, const float* inR, float* outL, float* outR, int run,
                                  const RunSettings& settings) noexcept
{
    processRun (inL, inR, outL, outR, run, settings);
}
#endif
