// Tests of the machine colour as a whole engine hears it: character crossfades, wow on the
// echo timing, pitch-shifter latency, and allocation-free feature switching in the core.
#include "engine/DelayEngine.h"
#include "engine/DspHelpers.h"
#include "engine/DualEngineCore.h"

#include "tests/engine/EngineRig.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace tessaline::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

int samplesFor (double ms) { return EngineRig::samplesAt (rate, ms); }

/** Renders a mono input (fed to both sides) through one fresh engine rig; `edit` may change
    the parameters before any block (block index). Returns the left output. */
std::vector<float> render (EngineParameters params, const std::vector<float>& in,
                           const std::function<void (int, EngineParameters&)>& edit = {})
{
    EngineRig rig (rate);
    rig.params = params;
    const auto editEngine = [&edit] (int block, EngineParameters& e, GlobalParameters&) {
        if (edit)
            edit (block, e);
    };
    rig.render (static_cast<int> (in.size()), in, in, editEngine, blockSize);
    return rig.outL;
}

std::vector<float> sine (int n, double hz, float amplitude)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * lmr::dsp::pi * hz * i / rate));
    return x;
}

/** Index of the loudest sample in [from, to). */
int loudestIn (const std::vector<float>& x, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[static_cast<std::size_t> (i)]) > std::abs (x[static_cast<std::size_t> (best)]))
            best = i;
    return best;
}

EngineParameters colourEngine (float timeMs, Character character, float age)
{
    auto e = neutralEngine (timeMs);
    e.character = character;
    e.age = age;
    return e;
}
} // namespace

//==============================================================================
TEST (DelayEngineCharacterFade, EqualPowerOverThirtyMilliseconds)
{
    // BUCKET at age 0 has no wow, so every difference comes from the character alone. Going
    // to STUDIO, the old BUCKET model runs on with its state while the new one passes the
    // signal through: with no feedback, the echo is the two engines that never switched,
    // weighted cos / sin of the fade position the loop was written with one period earlier.
    const float timeMs = 100.0f;
    const int period = samplesFor (timeMs);
    const int switchBlock = 40;
    const int switchAt = switchBlock * blockSize;
    const int fadeLength = samplesFor (30.0);
    const int n = switchAt + period + fadeLength + samplesFor (100.0);
    const auto in = sine (n, 9000.0, 0.3f);   // high enough for BUCKET's filters to turn it

    const auto bucket = colourEngine (timeMs, CharacterProcessor::bucket, 0.0f);
    const auto studio = colourEngine (timeMs, CharacterProcessor::studio, 0.0f);
    const auto old = render (bucket, in);
    const auto fresh = render (studio, in);
    const auto switched = render (bucket, in, [&] (int block, EngineParameters& e) {
        if (block >= switchBlock)
            e.character = CharacterProcessor::studio;
    });

    // Before the switch is heard nothing differs.
    for (int i = 0; i < switchAt + period; ++i)
        ASSERT_EQ (switched[static_cast<std::size_t> (i)], old[static_cast<std::size_t> (i)]) << i;

    float largestGap = 0.0f, worst = 0.0f;
    for (int i = switchAt + period; i < n; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        const double fade = std::min (1.0, (i - switchAt - period + 1) / static_cast<double> (fadeLength));
        const double angle = fade * lmr::dsp::pi * 0.5;
        const double expected = std::cos (angle) * old[k] + std::sin (angle) * fresh[k];
        worst = std::max (worst, static_cast<float> (std::abs (switched[k] - expected)));
        largestGap = std::max (largestGap, std::abs (old[k] - fresh[k]));
    }
    // the two characters differ plainly, so a linear or a shorter or longer fade would show
    EXPECT_GT (largestGap, 0.2f);
    // the DC blocker carries a trace of BUCKET's even harmonics a little past the fade
    EXPECT_LT (worst, 0.01f);
}

struct CharacterSwitchCase
{
    const char* label;
    Character from;
    Character to;
};

class CharacterSwitch : public ::testing::TestWithParam<CharacterSwitchCase> {};

TEST_P (CharacterSwitch, IsClickFree)
{
    // A low sine circulating in a loop with feedback; the period holds a whole number of its
    // cycles, so the echoes add in phase. An equal-power fade between two such coherent
    // signals peaks at sqrt 2 of either half way; anything steeper than that is a click.
    const auto& c = GetParam();
    const float timeMs = 100.0f;
    const int switchBlock = 94;
    const int switchAt = switchBlock * blockSize;
    const int n = switchAt + samplesFor (2000.0);
    const auto in = sine (n, 50.0, 0.3f);

    auto params = colourEngine (timeMs, c.from, 0.3f);
    params.feedback = 0.5f;
    const auto out = render (params, in, [&] (int block, EngineParameters& e) {
        if (block >= switchBlock)
            e.character = c.to;
    });

    const int settled = n - samplesFor (1000.0);
    const float before = largestStep (out, switchAt - samplesFor (600.0), switchAt);
    const float after = largestStep (out, settled, n);
    const float across = largestStep (out, switchAt, settled);
    EXPECT_GT (before, 0.001f) << c.label;
    EXPECT_LE (across, std::max (before, after) * 1.4143f) << c.label;
    EXPECT_TRUE (allFinite (out));
}

INSTANTIATE_TEST_SUITE_P (MidStream, CharacterSwitch,
                          ::testing::Values (CharacterSwitchCase { "STUDIO to TAPE", CharacterProcessor::studio, CharacterProcessor::tape },
                                             CharacterSwitchCase { "TAPE to GHOST", CharacterProcessor::tape, CharacterProcessor::ghost }),
                          [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

struct MidFadeCase
{
    const char* label;
    Character from, first, second;
};

class CharacterChangeMidFade : public ::testing::TestWithParam<MidFadeCase> {};

TEST_P (CharacterChangeMidFade, IsNoSteeperThanASingleSwitch)
{
    // A worn machine with a 100 Hz tone in its loop, switched once, and switched again 5 ms
    // later while the first fade runs. Dropping the outgoing model's share at the second
    // switch shows as a step two to three times the largest of the single switch.
    const auto& c = GetParam();
    const int block = 48;   // 1 ms, so the switches land where they are asked for
    const int switchBlock = 1500;
    const int n = (switchBlock + 400) * block;
    const auto in = sine (n, 100.0, 0.3f);

    const auto run = [&] (Character first, Character second) {
        EngineRig rig (rate);
        rig.params = colourEngine (100.0f, c.from, 1.0f);
        rig.params.feedback = 0.7f;
        rig.render (n, in, in, [&] (int index, EngineParameters& e, GlobalParameters&) {
            if (index >= switchBlock)
                e.character = first;
            if (index >= switchBlock + 5)
                e.character = second;
        }, block);
        return largestStep (rig.outL, switchBlock * block, n);
    };

    // the steeper of the two single switches the double one is made of
    const float single = std::max (run (c.first, c.first), run (c.second, c.second));
    const float doubled = run (c.first, c.second);
    EXPECT_GT (single, 0.001f) << c.label;
    EXPECT_LE (doubled, single * 1.2f) << c.label;
}

INSTANTIATE_TEST_SUITE_P (
    FromAWornMachine, CharacterChangeMidFade,
    ::testing::Values (MidFadeCase { "GHOST to TAPE, then BUCKET", CharacterProcessor::ghost, CharacterProcessor::tape, CharacterProcessor::bucket },
                       MidFadeCase { "GHOST to STUDIO, then TAPE", CharacterProcessor::ghost, CharacterProcessor::studio, CharacterProcessor::tape },
                       MidFadeCase { "GHOST to TAPE, then back", CharacterProcessor::ghost, CharacterProcessor::tape, CharacterProcessor::ghost },
                       MidFadeCase { "GHOST to BUCKET, then STUDIO", CharacterProcessor::ghost, CharacterProcessor::bucket, CharacterProcessor::studio }),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

//==============================================================================
TEST (DelayEngineWow, StudioAfterTapeIsBitIdenticalToStudio)
{
    // The wow of a TAPE engine that went back to STUDIO must settle to exactly zero: its
    // impulse echoes then land on the very samples, with the very values, of a STUDIO engine.
    const float timeMs = 250.0f;
    const int switchBlock = 100;
    const int firstImpulse = switchBlock * blockSize + samplesFor (1000.0);
    const int n = firstImpulse + 4 * samplesFor (300.0);
    std::vector<float> in (static_cast<std::size_t> (n), 0.0f);
    for (int k = 0; k < 4; ++k)
        in[static_cast<std::size_t> (firstImpulse + k * samplesFor (300.0))] = 0.5f;

    const auto studio = render (colourEngine (timeMs, CharacterProcessor::studio, 0.3f), in);
    const auto wasTape = render (colourEngine (timeMs, CharacterProcessor::tape, 0.3f), in, [&] (int block, EngineParameters& e) {
        if (block >= switchBlock)
            e.character = CharacterProcessor::studio;
    });

    EXPECT_TRUE (wasTape == studio);
    for (int k = 0; k < 4; ++k)
    {
        const int echo = firstImpulse + k * samplesFor (300.0) + samplesFor (timeMs);
        EXPECT_EQ (firstAbove (studio, 1.0e-3f, static_cast<std::size_t> (echo - samplesFor (40.0))), echo) << k;
        EXPECT_NEAR (studio[static_cast<std::size_t> (echo)], 0.5f, 2.0e-3f) << k;
    }
}

struct WowCase
{
    const char* label;
    Character character;
    float age;
    bool moves;   // the modulation is deep enough to move an echo by whole samples
};

/** Largest read offset in samples the wow, flutter and drift of a character can reach,
    with every noise at its bound of 1; no scrape (ages up to 0.4). */
double wowBoundSamples (Character character, double age, double periodSeconds)
{
    const double twoPi = 2.0 * lmr::dsp::pi;
    const double noiseScale = 3.0 / std::sqrt (32.0);
    double wow = 0.0, wowRate = 1.0, drift = 0.0, flutter = 0.0, slowDrift = 0.0;
    if (character == CharacterProcessor::tape)
    {
        const double a = 0.0006 + 0.0034 * age;
        const double k = std::clamp (std::sqrt (periodSeconds / 0.35), 0.6, 2.0);
        wow = 0.8 * a * k;
        wowRate = std::clamp (1.4 * std::pow (0.25 / periodSeconds, 0.4), 0.5, 2.0);
        drift = 0.35 * a * k;
        flutter = (0.0004 + 0.0011 * age) * k;
    }
    else if (character == CharacterProcessor::bucket)
    {
        slowDrift = 0.00012 * age;
    }
    else if (character == CharacterProcessor::ghost)
    {
        wow = 0.004 + 0.01 * age;
        wowRate = 0.45;
        drift = 0.002 + 0.006 * age;
    }

    return wow * rate / (twoPi * wowRate)
         + flutter * rate * (0.6 / (twoPi * 6.3) + 0.4 / (twoPi * 9.7))
         + drift * rate / lmr::dsp::pi * noiseScale
         + slowDrift * rate / (twoPi * 0.15) * noiseScale;
}

class EchoWow : public ::testing::TestWithParam<WowCase> {};

TEST_P (EchoWow, EchoesStayWithinTheModulationDepth)
{
    const auto& c = GetParam();
    const float timeMs = 250.0f;
    const int spacing = samplesFor (400.0);
    const int firstImpulse = samplesFor (500.0);
    const int count = 12;
    const int n = firstImpulse + count * spacing;
    std::vector<float> in (static_cast<std::size_t> (n), 0.0f);
    for (int k = 0; k < count; ++k)
        in[static_cast<std::size_t> (firstImpulse + k * spacing)] = 0.5f;

    const auto out = render (colourEngine (timeMs, c.character, c.age), in);

    // The character's own filters hold the peak of a coloured impulse back a little: BUCKET's
    // two low-passes by 4 samples at this echo time.
    const double bound = wowBoundSamples (c.character, c.age, timeMs * 0.001);
    const double filterSlack = 5.0;
    const int window = static_cast<int> (bound) + 40;
    int earliest = 1 << 20, latest = -(1 << 20);
    for (int k = 0; k < count; ++k)
    {
        const int expected = firstImpulse + k * spacing + samplesFor (timeMs);
        const int offset = loudestIn (out, expected - window, expected + window) - expected;
        EXPECT_LE (std::abs (offset), bound + filterSlack) << c.label << ", echo " << k;
        earliest = std::min (earliest, offset);
        latest = std::max (latest, offset);
    }
    if (c.moves)
    {
        EXPECT_GE (latest - earliest, 2) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P (Characters, EchoWow,
                          ::testing::Values (WowCase { "TAPE", CharacterProcessor::tape, 0.3f, true },
                                             WowCase { "TAPE aged", CharacterProcessor::tape, 0.4f, true },
                                             WowCase { "GHOST", CharacterProcessor::ghost, 0.3f, true },
                                             WowCase { "BUCKET aged", CharacterProcessor::bucket, 1.0f, false }),
                          [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

//==============================================================================
struct PitchCase
{
    const char* label;
    float semitones;
    PitchMode mode;
    double grainMs;
};

class PitchedEcho : public ::testing::TestWithParam<PitchCase> {};

TEST_P (PitchedEcho, ArrivesAtTheSetTime)
{
    const auto& c = GetParam();
    const float timeMs = 300.0f;
    const int spacing = samplesFor (430.0);
    const int firstImpulse = samplesFor (1000.0);   // SLIDE glides to its ratio first
    const int count = 16;
    const int n = firstImpulse + count * spacing;
    std::vector<float> in (static_cast<std::size_t> (n), 0.0f);
    for (int k = 0; k < count; ++k)
        in[static_cast<std::size_t> (firstImpulse + k * spacing)] = 0.5f;

    auto params = neutralEngine (timeMs);
    params.pitch = c.semitones;
    params.pitchMode = c.mode;
    const auto out = render (params, in);

    // Each grain sweeps its read delay across one grain length centred on the compensated
    // latency, so a copy of the impulse comes out wherever a grain meets it: up to half a
    // grain early or late, plus QUARTZ's splice jitter (up to 0.08 of a grain either way) and a
    // sample of interpolation. The sweep is symmetric about the centre, so over impulses
    // meeting the grains at many phases the copies' energy centres average out on the set
    // time; a missing or doubled compensation would shift that average by a whole latency.
    const double grain = c.grainMs * 0.001 * rate;
    const double spread = grain * (0.5 + (c.mode == PitchMode::quartz ? 0.08 : 0.0)) + 2.0;
    const int latency = samplesFor (30.0) + 4;
    double centreSum = 0.0;
    for (int k = 0; k < count; ++k)
    {
        const int expected = firstImpulse + k * spacing + samplesFor (timeMs);
        double energy = 0.0, moment = 0.0;
        for (int i = expected - 2 * latency; i < expected + 3 * latency; ++i)
        {
            const double y = out[static_cast<std::size_t> (i)];
            energy += y * y;
            moment += y * y * (i - expected);
            if (std::abs (y) > 1.0e-3)
            {
                EXPECT_LE (std::abs (i - expected), spread) << c.label << ", echo " << k;
            }
        }
        ASSERT_GT (energy, 0.01) << c.label << ", echo " << k;
        centreSum += moment / energy;
    }
    EXPECT_LT (std::abs (centreSum / count), grain / 8.0) << c.label;
}

INSTANTIATE_TEST_SUITE_P (BothModes, PitchedEcho,
                          ::testing::Values (PitchCase { "+12 QUARTZ", 12.0f, PitchMode::quartz, 60.0 },
                                             PitchCase { "+12 SLIDE", 12.0f, PitchMode::slide, 45.0 }),
                          [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

//==============================================================================
TEST (DualEngineCoreColourRealTime, NothingAllocatesWhileCharacterAndPitchSwitchEveryBlock)
{
    auto core = std::make_unique<DualEngineCore>();
    core->prepare (rate, 256);
    auto a = colourEngine (300.0f, CharacterProcessor::studio, 0.8f);
    auto b = colourEngine (450.0f, CharacterProcessor::studio, 0.8f);
    a.feedback = b.feedback = 0.9f;
    a.noise = b.noise = true;
    auto g = neutralGlobals();

    juce::ScopedNoDenormals noDenormals;
    std::vector<float> left (256), right (256);
    const float pitches[] { 0.0f, 12.0f, -7.0f, 0.005f, 24.0f };
    std::size_t allocations = 0;
    for (int block = 0; block < 400; ++block)
    {
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = 0.4f * std::sin (0.013f * static_cast<float> (block * 256 + static_cast<int> (i)));
            right[i] = 0.5f * left[i];
        }

        a.character = static_cast<Character> (block % 4);
        b.character = static_cast<Character> ((block + 1) % 4);
        a.pitch = pitches[block % 5];
        b.pitch = pitches[(block + 2) % 5];
        a.pitchMode = static_cast<PitchMode> (block % 2);
        b.pitchMode = static_cast<PitchMode> ((block / 2) % 2);

        ScopedAllocationCounter counter;
        core->setParameters (a, b, g);
        core->process (left.data(), right.data(), 256);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (allFinite (left) && allFinite (right));
}
