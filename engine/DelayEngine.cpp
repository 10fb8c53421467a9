// One stereo delay engine: preparation, per-block targets and the per-sample loop.
#include "engine/DelayEngine.h"

#include "engine/DepthStaging.h"
#include "engine/DspHelpers.h"
#include "engine/NoteLengths.h"
#include "engine/EngineLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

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
    setPairCoefficients();

    for (const auto unity : { inputPair, driveGainPair, levelPair, widthPair, panLeftPair, panRightPair, depthLevelPair })
        pairs.target[unity] = pairs.current[unity] = 1.0f;
}

DelayEngine::~DelayEngine() = default;

void DelayEngine::setPairCoefficients() noexcept
{
    for (int i = 0; i < pairCount; ++i)
        pairs.coefficient[i] = smoothingCoefficient;
    pairs.coefficient[freezePair] = slowCoefficient;
    pairs.coefficient[pitchPair] = slowCoefficient;
}

void DelayEngine::prepare (double newSampleRate, int seed)
{
    sampleRate = newSampleRate;

    for (int c = 0; c < 2; ++c)
    {
        // Clearing megabytes of silence again would only make prepare slow.
        const bool ready = linesSilent && lines[c].getSize() == DelayLine::sizeForRate (sampleRate) && lines[c].getWriteIndex() == 0;

        if (! ready)
            lines[c].prepare (sampleRate);

        loopTime[c].prepare (sampleRate, lines[c].getSize());
    }

    linesSilent = true;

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
    setPairCoefficients();
    currentCharacter = Character::studio;
    characterFade = 1.0f;
    shortEchoStep = static_cast<float> (1.0 / (0.03 * sampleRate));
    characterFadeStep = 1.0f / (0.03f * static_cast<float> (sampleRate));
    collapseStep = 1.0f / (0.02f * static_cast<float> (sampleRate));
    depthFrom.forget();   // the air filter's corner depends on the rate
    if (scratch == nullptr)
        scratch = EngineLanes::makeScratch();
    modulationCount = 0;
    prepared = true;

    reset();
}

void DelayEngine::reserve (double newSampleRate)
{
    for (auto& line : lines)
        line.prepare (newSampleRate);

    if (scratch == nullptr)
        scratch = EngineLanes::makeScratch();

    linesSilent = true;
}

void DelayEngine::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        if (! linesSilent)
            lines[c].reset();
        characters[c].reset();
        previousCharacters[c].reset();
        loopFilters[c].reset();
        pitchShifters[c].reset();
        dcBlockers[c].reset();
        airState1[c] = airState2[c] = presenceState[c] = 0.0f;
    }

    linesSilent = true;
    diffuser.reset();
    depthDiffuser.reset();

    needsSnap = true;
    lastInputs.kept = false;
    characterSettingsFrom.forget();   // the models' filters are back at their resting values
    shortEchoActive = false;
    shortEchoPending = false;
    shortEchoBlend = {};
    pairs.current[freezePair] = 0.0f;
    pairs.current[pitchPair] = 0.0f;
    outputLevel = 0.0f;
    collapseAmount = 0.0f;
    crossAmount = 0.0f;
    collapseSnap = false;
}

bool DelayEngine::BlockInputs::sameAs (const EngineParameters& e, const GlobalParameters& g, double latency) const noexcept
{
    // bit for bit: equal bytes are equal settings (a record's padding can only make it look changed)
    const auto same = [] (auto a, auto b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };
    return kept && std::memcmp (&e, &record, sizeof (EngineParameters)) == 0 && same (g.swing, swing) && same (g.nudge, nudge)
           && g.freeze == freeze && same (g.bpm, bpm) && g.revisedDsp == revisedDsp && g.monoInput == monoInput
           && same (latency, pitchLatency);
}

void DelayEngine::BlockInputs::keep (const EngineParameters& e, const GlobalParameters& g, double latency) noexcept
{
    std::memcpy (&record, &e, sizeof (EngineParameters));
    swing = g.swing;
    nudge = g.nudge;
    freeze = g.freeze;
    bpm = g.bpm;
    revisedDsp = g.revisedDsp;
    monoInput = g.monoInput;
    pitchLatency = latency;
    kept = ! lmr::dsp::recomputeEveryBlock;
}

void DelayEngine::setParameters (const EngineParameters& e, const GlobalParameters& g) noexcept
{
    using lmr::dsp::clampOrLow;

    // The same settings as the block before, on loops that have settled and with no character
    // change waiting: every step below would give what it gave then and leave all as it is.
    // The pitch shifter's latency is read afresh, as it moves a block after a mode change.
    const double pitchLatency = pitchShifters[0].getLatency();
    if (! needsSnap && lastInputs.sameAs (e, g, pitchLatency) && loopTime[0].isSteady() && loopTime[1].isSteady()
        && e.character == currentCharacter && loopFilters[0].holds (e.filterType) && loopFilters[1].holds (e.filterType))
        return;

    const bool snap = needsSnap;

    pitchActive = std::abs (e.pitch) > 0.01f;
    revisedDsp = g.revisedDsp;
    monoInput = g.monoInput;

    const double swingRatio = e.sync ? clampOrLow (g.swing / 100.0f, 0.5f, 0.75f) : 0.5;

    if (depthFrom.changed (e.depth))
        depthTargets = mapDepth (e.depth, sampleRate);
    const auto& depth = depthTargets;
    pairs.target[depthLevelPair] = depth.level;
    pairs.target[airCoefficientPair] = depth.airCoefficient;
    pairs.target[airAmountPair] = depth.airAmount;
    pairs.target[presencePair] = depth.presenceAmount;
    depthWidth = depth.width;
    smear = depth.smear;

    const double nudgeMs = std::isfinite (g.nudge) ? static_cast<double> (g.nudge) : 0.0;
    const double predelayMs = nudgeMs + depth.extraPredelayMs;
    const double predelaySamples = predelayMs * 0.001 * sampleRate;

    double latencyA = (pitchActive ? pitchLatency : 0.0) + diffuser.getLatency();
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
            characterSettingsFrom.forget();
        }
        else if (e.character == previousCharacters[0].character)
        {
            // Back to the model still fading out: it has kept its state, so the fade runs
            // backwards from where it is, as the loop filter and pitch shifter do theirs.
            for (int c = 0; c < 2; ++c)
                std::swap (characters[c], previousCharacters[c]);
            currentCharacter = e.character;
            characterFade = 1.0f - characterFade;
            characterSettingsFrom.forget();
        }
        // Any other change waits for the running fade to end: starting it now would drop the
        // outgoing model's share at once, a click. Each block asks again.
    }

    const float feedback = clampOrLow (e.feedback, 0.0f, 1.2f);
    const float age = clampOrLow (e.age, 0.0f, 1.0f);
    const float pitch = std::isfinite (e.pitch) ? e.pitch : 0.0f;

    // the current models' settings stand until what they come from changes or the models do
    const bool newCharacterSettings = characterSettingsFrom.changed (currentCharacter, age, clampedPeriod, loopTarget, e.noise, feedback);
    for (int c = 0; c < 2; ++c)
    {
        if (newCharacterSettings)
            characters[c].setParameters (currentCharacter, age, clampedPeriod, loopTarget, e.noise, feedback);
        wowFlutter[c].setTargets (characters[c]);
        loopFilters[c].update (e.filterType, e.filterFreq, e.filterRes);
        pitchShifters[c].setParameters (e.pitchMode, pitch);
    }
    diffuser.update (e.diffuse, currentCharacter == Character::ghost);

    auto* const target = pairs.target;
    target[feedbackPair] = feedback;
    target[inputPair] = e.on ? 1.0f : 0.0f;
    target[freezePair] = g.freeze ? 1.0f : 0.0f;
    target[pitchPair] = pitchActive ? 1.0f : 0.0f;

    const float drive = clampOrLow (e.drive, 0.0f, 1.0f);
    target[driveGainPair] = 1.0f + 5.0f * drive;
    target[driveMixPair] = drive == 0.0f ? 0.0f : std::min (0.25f + 0.75f * drive, 1.0f);
    if (levelFrom.changed (e.level))
        levelGain = e.level > -60.0f ? static_cast<float> (std::pow (10.0, std::min (e.level, 6.0f) / 20.0)) : 0.0f;
    target[levelPair] = levelGain;

    const float engineWidth = std::isfinite (e.width) ? std::clamp (e.width, 0.0f, 2.0f) : 1.0f;
    target[widthPair] = engineWidth * std::clamp (depthWidth, 0.25f, 1.3f);

    if (panFrom.changed (e.pan))
    {
        const float pan = std::isfinite (e.pan) ? std::clamp (e.pan, -1.0f, 1.0f) : 0.0f;
        const double panAngle = (static_cast<double> (pan) + 1.0) * lmr::dsp::pi * 0.25;
        panGains[0] = static_cast<float> (std::sqrt (2.0) * std::cos (panAngle));
        panGains[1] = static_cast<float> (std::sqrt (2.0) * std::sin (panAngle));
    }
    target[panLeftPair] = panGains[0];
    target[panRightPair] = panGains[1];

    depthDiffuser.setSmear (smear);

    if (snap)
    {
        for (int i = 0; i < pairCount; ++i)
            pairs.snap (i);
        shortEchoBlend.snap();
        collapseSnap = true;
    }

    needsSnap = false;

    // kept only for loops that have settled: the next block can be passed over only then
    if (loopTime[0].isSteady() && loopTime[1].isSteady())
        lastInputs.keep (e, g, pitchLatency);
    else
        lastInputs.kept = false;
}

void DelayEngine::poisonRunMemory() noexcept
{
    // all bits set is a NaN as a float and as a double
    if (scratch != nullptr)
        std::memset (static_cast<void*> (scratch.get()), 0xff, sizeof (RunScratch));
    for (auto& ahead : modulationAhead)
        std::fill (ahead + modulationCount, ahead + maxRun, std::numeric_limits<double>::quiet_NaN());
}

void DelayEngine::topUpModulation (int wanted) noexcept
{
    if (modulationCount < wanted)
    {
        WowFlutter::fillPair (wowFlutter[0], wowFlutter[1], modulationAhead[0] + modulationCount, modulationAhead[1] + modulationCount,
                              wanted - modulationCount);
        modulationCount = wanted;
    }

    // The run's reads are planned over whole groups past its end: those places take the last
    // sample's modulation, which moves neither the run's length nor any read of the run.
    for (int k = modulationCount; k < DelayLine::readWidth (modulationCount); ++k)
        for (int c = 0; c < 2; ++c)
            modulationAhead[c][k] = modulationAhead[c][modulationCount - 1];
}

int DelayEngine::runLength (int wanted) const noexcept
{
    // The loop tap of the run's last sample must read a sample written before the run began.
    // The lowest modulation is taken over the wanted samples rounded up to four (the places
    // past them repeat the last), two at a time: this file is built for baseline x86-64.
    using V = lmr::lanes::Doubles<2>;
    const int roundedUp = (wanted + 3) & ~3;
    int run = wanted;
    for (int c = 0; c < 2; ++c)
    {
        V lowest = lmr::lanes::load<V> (modulationAhead[c]);
        for (int k = 2; k < roundedUp; k += 2)
            lowest = lmr::lanes::min (lowest, lmr::lanes::load<V> (modulationAhead[c] + k));
        const double shortest = loopTime[c].shortestLoopRead (std::min (lowest[0], lowest[1]));
        run = std::min (run, static_cast<int> (shortest) - 1);
    }
    return std::max (run, 1);
}

void DelayEngine::consumeModulation (int run) noexcept
{
    for (int c = 0; c < 2; ++c)
        std::copy (modulationAhead[c] + run, modulationAhead[c] + modulationCount, modulationAhead[c]);
    modulationCount -= run;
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

    linesSilent = false;
    DelayEngine* const self[1] { this };
    const float* const ins[2][1] { { inL }, { inR } };
    float* const outs[2][1] { { outL }, { outR } };
    EngineLanes::process<1> (self, ins[0], ins[1], outs[0], outs[1], n, pingPong);
}

void DelayEngine::processPair (DelayEngine& a, DelayEngine& b, const float* const (&inL)[2], const float* const (&inR)[2],
                               float* const (&outL)[2], float* const (&outR)[2], int n, bool pingPong) noexcept
{
    if (n <= 0)
        return;

    // side by side only when both rings are alike; otherwise each on its own, to the same result
    if (! (a.prepared && b.prepared) || a.lines[0].getSize() != b.lines[0].getSize())
    {
        a.process (inL[0], inR[0], outL[0], outR[0], n, pingPong);
        b.process (inL[1], inR[1], outL[1], outR[1], n, pingPong);
        return;
    }

    a.linesSilent = b.linesSilent = false;
    DelayEngine* const both[2] { &a, &b };
    EngineLanes::process<2> (both, inL, inR, outL, outR, n, pingPong);
}
