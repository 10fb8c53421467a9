// One stereo delay engine: preparation, per-block targets and handing its blocks to the runs.
#include "engine/DelayEngine.h"

#include "engine/DepthStaging.h"
#include "engine/DspHelpers.h"
#include "engine/NoteLengths.h"
#include "engine/EngineRun.h"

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
// Hysteresis for the zone: once inside, the target must reach 41.5 ms before leaving is even
// weighed, so a target near 41 ms does not switch the zone on and off from block to block.
constexpr double shortEchoLeaveMs = 41.5;
// The upper bound on the period; as the loop spans two periods, at 48 kHz it is at most 2 × 8 ×
// 48000 = 768000 samples.
constexpr double longestPeriodSeconds = 8.0;

// Seconds for the loop time to glide longer and shorter, handed on to each channel's loop time
// through its block settings.
struct GlideTimes
{
    double lengthening, shortening;
};

// STUDIO and any unlisted character glide 0.25 s both ways; TAPE lengthens more slowly than it
// shortens. Each time is floored at 0.01 s.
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
    // Worked out here at the member's initial sample rate so an engine that is never prepared
    // still has coefficients; prepare works them out again for its rate.
    smoothingCoefficient = static_cast<float> (lmr::dsp::glideCoefficient (0.02, sampleRate));
    slowCoefficient = static_cast<float> (lmr::dsp::glideCoefficient (0.03, sampleRate));
    state.presenceCoefficient = static_cast<float> (lmr::dsp::onePoleCoefficient (8000.0, sampleRate));
    // Must follow the two lines above: it copies smoothingCoefficient into every pair.
    setPairCoefficients();

    // These pairs rest at a gain of 1, so target and current both start there and the first block
    // does not glide up to it.
    for (const auto unity : { inputPair, driveGainPair, levelPair, widthPair, panLeftPair, panRightPair, depthLevelPair })
        state.pairs.target[unity] = state.pairs.current[unity] = 1.0f;
}

DelayEngine::~DelayEngine() = default;

void DelayEngine::setPairCoefficients() noexcept
{
    // Every pair takes the fast coefficient first and freeze and pitch are then overwritten with
    // the slow one, so the order of these lines matters.
    for (int i = 0; i < pairCount; ++i)
        state.pairs.coefficient[i] = smoothingCoefficient;
    state.pairs.coefficient[freezePair] = slowCoefficient;
    state.pairs.coefficient[pitchPair] = slowCoefficient;
}

void DelayEngine::prepare (double newSampleRate, int seed)
{
    sampleRate = newSampleRate;

    for (int c = 0; c < 2; ++c)
    {
        // Clearing megabytes of silence again would only make prepare slow.
        const bool ready = linesSilent && state.lines[c].getSize() == DelayLine::sizeForRate (sampleRate) && state.lines[c].getWriteIndex() == 0;

        if (! ready)
            state.lines[c].prepare (sampleRate);

        // After the line, so the loop time sees the line's new size.
        state.loopTime[c].prepare (sampleRate, state.lines[c].getSize());
    }

    // Each line is now either freshly prepared or was already silent, so the reset below skips
    // clearing them.
    linesSilent = true;

    state.diffuser.prepare (sampleRate);
    state.depthDiffuser.prepare (sampleRate);

    for (int c = 0; c < 2; ++c)
    {
        state.characters[c].prepare (sampleRate, CharacterProcessor::seedFor (seed, c, false));
        state.previousCharacters[c].prepare (sampleRate, CharacterProcessor::seedFor (seed, c, true));
        state.wowFlutter[c].prepare (sampleRate, seed, c);
        state.pitchShifters[c].prepare (sampleRate, PitchShifter::seedFor (seed, c));
        state.loopFilters[c].prepare (sampleRate);
        state.dcBlockers[c].prepare (sampleRate);
    }

    // The coefficients depend on the rate, so they are worked out again for the new one.
    smoothingCoefficient = static_cast<float> (lmr::dsp::glideCoefficient (0.02, sampleRate));
    slowCoefficient = static_cast<float> (lmr::dsp::glideCoefficient (0.03, sampleRate));
    state.presenceCoefficient = static_cast<float> (lmr::dsp::onePoleCoefficient (8000.0, sampleRate));
    setPairCoefficients();
    // STUDIO with the fade at 1 means no crossfade is running after a prepare.
    currentCharacter = Character::studio;
    state.characterFade = 1.0f;
    // Per-sample steps for 30 ms ramps: at 48 kHz the step is 1/1440, so a fade from 0 to 1 takes
    // 1440 samples; the collapse step gives 960 samples, 20 ms.
    state.shortEchoStep = static_cast<float> (1.0 / (0.03 * sampleRate));
    state.characterFadeStep = 1.0f / (0.03f * static_cast<float> (sampleRate));
    state.collapseStep = 1.0f / (0.02f * static_cast<float> (sampleRate));
    depthFrom.forget();   // the air filter's corner depends on the rate
    // The scratch memory is made once and kept across later prepares; reserve follows the same
    // rule.
    if (state.scratch == nullptr)
        state.scratch = lmr::engine::makeScratch();
    state.modulationCount = 0;
    // Set before reset; until then process writes silence.
    prepared = true;

    // Among other things this sets needsSnap, so the next parameter update jumps straight to its
    // targets.
    reset();
}

// Sizes the lines for a rate ahead of time and marks them silent, so a later prepare at that rate
// can find them ready and skip clearing them when they pass its test.
void DelayEngine::reserve (double newSampleRate)
{
    for (auto& line : state.lines)
        line.prepare (newSampleRate);

    if (state.scratch == nullptr)
        state.scratch = lmr::engine::makeScratch();

    linesSilent = true;
}

void DelayEngine::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        // Only lines that may have been written since they were last silent are cleared; process
        // marks them written.
        if (! linesSilent)
            state.lines[c].reset();
        state.characters[c].reset();
        state.previousCharacters[c].reset();
        state.loopFilters[c].reset();
        state.pitchShifters[c].reset();
        state.dcBlockers[c].reset();
        state.airState1[c] = state.airState2[c] = state.presenceState[c] = 0.0f;
    }

    linesSilent = true;
    state.diffuser.reset();
    state.depthDiffuser.reset();

    // Forces the next takeParameters to run in full and to snap every pair instead of gliding.
    needsSnap = true;
    // Without this the early return in takeParameters could match the settings of the block before
    // the reset.
    lastInputs.kept = false;
    characterSettingsFrom.forget();   // the models' filters are back at their resting values
    shortEchoActive = false;
    shortEchoPending = false;
    state.shortEchoBlend = {};
    state.pairs.current[freezePair] = 0.0f;
    state.pairs.current[pitchPair] = 0.0f;
    state.outputLevel = 0.0f;
    state.collapseAmount = 0.0f;
    state.crossAmount = 0.0f;
    // The snap in takeParameters sets this again, so the next setPingPong jumps collapse and cross
    // to their targets.
    collapseSnap = false;
}

DelayEngine::Globals::Globals (const GlobalParameters& g) noexcept
{
    // Every field of the global record is named here: one added to it does not build until it
    // is decided here whether the engines read it. The rest belong to the core.
    const auto& [routing, swingPercent, nudgeMs, duckAmount, duckAttack, duckRelease, frozen, mix, killDry, outTrim, globalWidth, bypass,
                 tempo, collapse, mono] = g;
    // Six of the fifteen fields are copied; the rest are named only so the binding covers the
    // whole record.
    bpm = tempo;
    swing = swingPercent;
    nudge = nudgeMs;
    freeze = frozen;
    pingPongCollapse = collapse;
    monoInput = mono;
}

bool DelayEngine::BlockInputs::sameAs (const EngineParameters& e, const Globals& g, double latency) const noexcept
{
    // A record that was never kept never matches, so an engine with kept false always takes the
    // full path.
    return kept && e == record && g == globals && latency == pitchLatency;
}

void DelayEngine::BlockInputs::keep (const EngineParameters& e, const Globals& g, double latency) noexcept
{
    record = e;
    globals = g;
    pitchLatency = latency;
    // When every block is to be recomputed, kept stays false and the comparison above never
    // passes.
    kept = ! lmr::dsp::recomputeEveryBlock;
}

void DelayEngine::setParameters (const EngineParameters& e, const GlobalParameters& g) noexcept
{
    takeParameters (e, Globals (g));
}

void DelayEngine::takeParameters (const EngineParameters& e, const Globals& g) noexcept
{
    using lmr::dsp::clampOrLow;

    // The same settings as the block before, on loops that have settled and with no character
    // change waiting: every step below would give what it gave then and leave all as it is.
    // The pitch shifter's latency is compared too: its grains set it, not a setting of the block.
    const double pitchLatency = state.pitchShifters[0].getLatency();
    if (! needsSnap && lastInputs.sameAs (e, g, pitchLatency) && state.loopTime[0].isSteady() && state.loopTime[1].isSteady()
        && e.character == currentCharacter && state.loopFilters[0].holds (e.filterType) && state.loopFilters[1].holds (e.filterType))
        return;

    // Copied because needsSnap is cleared before the end of this method.
    const bool snap = needsSnap;

    // A pitch within ±0.01 counts as off; a NaN pitch fails the comparison and is off too.
    pitchActive = std::abs (e.pitch) > 0.01f;
    pingPongCollapse = g.pingPongCollapse;
    state.monoInput = g.monoInput;

    // Swing in percent becomes the share of the pair of echoes taken by the first: 60 gives 0.6;
    // unsynced time stays even at 0.5.
    const double swingRatio = e.sync ? clampOrLow (g.swing / 100.0f, 0.5f, 0.75f) : 0.5;

    // The depth mapping is redone only when depth changes; prepare forgets the last value because
    // the air filter's corner depends on the rate.
    if (depthFrom.changed (e.depth))
        depthTargets = mapDepth (e.depth, sampleRate);
    const auto& depth = depthTargets;
    state.pairs.target[depthLevelPair] = depth.level;
    state.pairs.target[airCoefficientPair] = depth.airCoefficient;
    state.pairs.target[airAmountPair] = depth.airAmount;
    state.pairs.target[presencePair] = depth.presenceAmount;
    depthWidth = depth.width;
    smear = depth.smear;

    // A nudge that is not finite counts as 0 ms.
    const double nudgeMs = std::isfinite (g.nudge) ? static_cast<double> (g.nudge) : 0.0;
    const double predelayMs = nudgeMs + depth.extraPredelayMs;
    const double predelaySamples = predelayMs * 0.001 * sampleRate;

    // The pitch shifter adds latency only while it is active; latencyA and latencyB are added
    // together wherever the minimum delay is worked out.
    double latencyA = (pitchActive ? pitchLatency : 0.0) + state.diffuser.getLatency();
    double latencyB = state.depthDiffuser.getLatency();

    // A tempo below 1 bpm, or NaN, is taken as 1.
    const double bpm = g.bpm >= 1.0 ? g.bpm : 1.0;
    // A whole note lasts 240/bpm seconds: at 120 bpm that is 2 s, so a division worth a quarter of
    // a whole note gives 0.5 s.
    const double period = e.sync ? 240.0 / bpm * wholeNotesForDivision (e.division)
                                 : static_cast<double> (e.time) * 0.001;

    // Any time mode other than fade is handled as repitch.
    const auto timeMode = e.timeMode == TimeMode::fade ? TimeMode::fade : TimeMode::repitch;

    // Short-echo zone: the shortest echo the timing allows, against the processing latency.
    const auto shortMeasureMs = [&] (double p) { return std::min (2.0 * swingRatio * p * 1000.0 + predelayMs, p * 1000.0); };
    const double targetMs = shortMeasureMs (period);
    const double currentLoop = state.loopTime[0].getCurrentDelay();
    // In repitch mode the loop may still be gliding, so the echo it plays now counts too: half the
    // current loop in seconds is the period it is actually at.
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
        // Leaving also needs the echo now played to cover the full latency, the loop to be within
        // a sample of its target, a snap, or fade mode; otherwise the zone holds.
        const double latencyMs = (latencyA + 3.0 + latencyB) / sampleRate * 1000.0;
        if (reachedMs >= latencyMs || std::abs (currentLoop - 2.0 * period * sampleRate) <= 1.0
            || snap || timeMode == TimeMode::fade)
            shortEchoActive = false;
    }

    // A short target outside the zone, and not blocked by pitch, only needs 3 samples of delay
    // while it waits.
    shortEchoPending = ! shortEchoActive && targetMs < shortEchoEnterMs && ! pitchActive;
    state.shortEchoBlend.target = shortEchoActive ? 1.0f : 0.0f;

    // In the zone the latencies are not compensated, which is what lets echoes shorter than them
    // be made.
    if (shortEchoActive)
        latencyA = latencyB = 0.0;

    // With negative predelay the period is raised so the swung first echo still covers the minimum
    // delay: 3 samples and −480 samples at 48 kHz with swing 0.5 give 483/48000 ≈ 0.01006 s.
    const double minimumDelay = shortEchoPending ? 3.0 : latencyA + 3.0 + latencyB;
    double shortestPeriod = std::max ({ pitchActive ? 0.07 : 0.0, minimumDelay / sampleRate, 0.001 });
    if (predelaySamples < 0.0)
        shortestPeriod = std::max (shortestPeriod, (minimumDelay - predelaySamples) / (2.0 * swingRatio * sampleRate));

    const double clampedPeriod = lmr::dsp::clampLowerWins (period, shortestPeriod, longestPeriodSeconds);
    const auto glide = glideTimesFor (e.character);
    // The loop spans two periods: 0.5 s at 48 kHz gives a loop of 48000 samples.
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

    for (auto& channel : state.loopTime)
        channel.updateBlock (settings);

    if (e.character != currentCharacter)
    {
        // With no fade running, the current model becomes the previous one with its state kept,
        // the new current one starts from rest, the fade starts at 0, and its settings are forced
        // through below.
        if (state.characterFade >= 1.0f)
        {
            for (int c = 0; c < 2; ++c)
            {
                std::swap (state.characters[c], state.previousCharacters[c]);
                state.characters[c].reset();
            }
            currentCharacter = e.character;
            state.characterFade = 0.0f;
            characterSettingsFrom.forget();
        }
        else if (e.character == state.previousCharacters[0].character)
        {
            // Back to the previous model, still fading out: it has kept its state, so the fade runs
            // backwards from where it is, as the loop filter and pitch shifter do theirs.
            for (int c = 0; c < 2; ++c)
                std::swap (state.characters[c], state.previousCharacters[c]);
            currentCharacter = e.character;
            state.characterFade = 1.0f - state.characterFade;
            characterSettingsFrom.forget();
        }
        // Any other change waits for the running fade to end: starting it now would drop the
        // previous model's share at once, a click. Each block asks again.
    }

    // Feedback may exceed unity, up to 1.2.
    const float feedback = clampOrLow (e.feedback, 0.0f, 1.2f);
    const float age = clampOrLow (e.age, 0.0f, 1.0f);
    const float pitch = std::isfinite (e.pitch) ? e.pitch : 0.0f;

    // the current models' settings stand until what they come from changes or the models do
    const bool newCharacterSettings = characterSettingsFrom.changed (currentCharacter, age, clampedPeriod, loopTarget, e.noise, feedback);
    for (int c = 0; c < 2; ++c)
    {
        if (newCharacterSettings)
            state.characters[c].setParameters (currentCharacter, age, clampedPeriod, loopTarget, e.noise, feedback);
        // Wow and flutter follow the current models every block, whether or not their settings
        // changed.
        state.wowFlutter[c].setTargets (state.characters[c]);
        state.loopFilters[c].update (e.filterType, e.filterFreq, e.filterRes);
        state.pitchShifters[c].setParameters (e.pitchMode, pitch);
    }
    state.diffuser.setDiffusion (loopDiffusion (e.diffuse, currentCharacter == Character::ghost));

    auto* const target = state.pairs.target;
    target[feedbackPair] = feedback;
    // A switched-off engine glides its input gain to 0 rather than cutting it.
    target[inputPair] = e.on ? 1.0f : 0.0f;
    target[freezePair] = g.freeze ? 1.0f : 0.0f;
    target[pitchPair] = pitchActive ? 1.0f : 0.0f;

    const float drive = clampOrLow (e.drive, 0.0f, 1.0f);
    // A drive of 0.5 gives a gain of 3.5 and a mix of 0.625; a drive of 0 gives no mix at all, so
    // 0.25 is the smallest nonzero mix.
    target[driveGainPair] = 1.0f + 5.0f * drive;
    target[driveMixPair] = drive == 0.0f ? 0.0f : std::min (0.25f + 0.75f * drive, 1.0f);
    if (levelFrom.changed (e.level))
        levelGain = e.level > -60.0f ? static_cast<float> (std::pow (10.0, std::min (e.level, 6.0f) / 20.0)) : 0.0f;
    target[levelPair] = levelGain;

    const float engineWidth = std::isfinite (e.width) ? std::clamp (e.width, 0.0f, 2.0f) : 1.0f;
    // The engine's width is scaled by the depth's, which is held to 0.25 to 1.3.
    target[widthPair] = engineWidth * std::clamp (depthWidth, 0.25f, 1.3f);

    if (panFrom.changed (e.pan))
    {
        const float pan = std::isfinite (e.pan) ? std::clamp (e.pan, -1.0f, 1.0f) : 0.0f;
        // Constant power, scaled by √2 so the centre leaves both sides at 1: pan 0 gives an angle
        // of π/4 and gains of 1 and 1; pan −1 gives √2 on the left and 0 on the right.
        const double panAngle = (static_cast<double> (pan) + 1.0) * lmr::dsp::pi * 0.25;
        panGains[0] = static_cast<float> (std::sqrt (2.0) * std::cos (panAngle));
        panGains[1] = static_cast<float> (std::sqrt (2.0) * std::sin (panAngle));
    }
    target[panLeftPair] = panGains[0];
    target[panRightPair] = panGains[1];

    state.depthDiffuser.setDiffusion (depthDiffusion (smear));

    if (snap)
    {
        // Each pair's current value jumps to its target.
        for (int i = 0; i < pairCount; ++i)
            state.pairs.snap (i);
        state.shortEchoBlend.snap();
        collapseSnap = true;
    }

    needsSnap = false;

    // kept only for loops that have settled: the next block can be passed over only then
    if (state.loopTime[0].isSteady() && state.loopTime[1].isSteady())
        lastInputs.keep (e, g, pitchLatency);
    else
        lastInputs.kept = false;
}

// Every byte of the scratch set to all ones, and the unused modulation slots set to NaN, so a run
// that reads a value it has not written first yields NaN.
void DelayEngine::poisonRunMemory() noexcept
{
    // all bits set is a NaN as a float and as a double
    if (state.scratch != nullptr)
        std::memset (static_cast<void*> (state.scratch.get()), 0xff, sizeof (RunScratch));
    for (auto& ahead : state.modulationAhead)
        std::fill (ahead + state.modulationCount, ahead + EngineState::maxRun, std::numeric_limits<double>::quiet_NaN());
}

void DelayEngine::setPingPong (bool pingPong) noexcept
{
    // Collapse and cross are exclusive: ping-pong takes one or the other, depending on the
    // collapse setting.
    state.collapseTarget = (pingPong && pingPongCollapse) ? 1.0f : 0.0f;
    state.crossTarget = (pingPong && ! pingPongCollapse) ? 1.0f : 0.0f;
    if (collapseSnap)
    {
        state.collapseAmount = state.collapseTarget;
        state.crossAmount = state.crossTarget;
        collapseSnap = false;
    }
}

void DelayEngine::process (const float* inL, const float* inR, float* outL, float* outR, int n, bool pingPong) noexcept
{
    // An empty or negative block leaves the outputs as they are.
    if (n <= 0)
        return;

    if (! prepared)
    {
        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);
        return;
    }

    // The lines are about to be written, so the next reset has to clear them.
    linesSilent = false;
    setPingPong (pingPong);
    // A single engine runs as one lane: each pointer is wrapped in a one-element array for the
    // run.
    EngineState* const self[1] { &state };
    const float* const ins[2][1] { { inL }, { inR } };
    float* const outs[2][1] { { outL }, { outR } };
    lmr::engine::process<1> (self, ins[0], ins[1], outs[0], outs[1], n);
}

void DelayEngine::processPair (DelayEngine& a, DelayEngine& b, const float* const (&inL)[2], const float* const (&inR)[2],
                               float* const (&outL)[2], float* const (&outR)[2], int n, bool pingPong) noexcept
{
    if (n <= 0)
        return;

    // side by side only when both rings are alike; otherwise each on its own, to the same result
    if (! (a.prepared && b.prepared) || a.state.lines[0].getSize() != b.state.lines[0].getSize())
    {
        a.process (inL[0], inR[0], outL[0], outR[0], n, pingPong);
        b.process (inL[1], inR[1], outL[1], outR[1], n, pingPong);
        return;
    }

    // Both engines' ping-pong states are set before the run, as process does for one.
    a.linesSilent = b.linesSilent = false;
    a.setPingPong (pingPong);
    b.setPingPong (pingPong);
    EngineState* const both[2] { &a.state, &b.state };
    lmr::engine::process<2> (both, inL, inR, outL, outR, n);
}
