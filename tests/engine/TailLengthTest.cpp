// Tests of the reported tail: the latest first echo plus a 60 dB fall, within 10..60 s, or endless.
#include "engine/TailLength.h"

#include "engine/DualEngineCore.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tessaline::test;

namespace
{
struct TailCase
{
    const char* label;
    void (*setUp) (EngineParameters& a, EngineParameters& b, GlobalParameters& g);
    double seconds;
};

class TailLength : public ::testing::TestWithParam<TailCase> {};

constexpr double endless = std::numeric_limits<double>::infinity();
} // namespace

TEST_P (TailLength, CoversTheLastAudibleRepeat)
{
    const auto& c = GetParam();
    auto a = neutralEngine (500.0f);
    auto b = neutralEngine (375.0f);
    auto g = neutralGlobals();
    c.setUp (a, b, g);

    if (std::isinf (c.seconds))
        EXPECT_EQ (lmr::tailSeconds (a, b, g), c.seconds) << c.label;
    else
        EXPECT_NEAR (lmr::tailSeconds (a, b, g), c.seconds, 1.0e-6) << c.label;
}

INSTANTIATE_TEST_SUITE_P (
    Settings, TailLength,
    ::testing::Values (
        TailCase { "short echoes keep the 10 s floor", [] (EngineParameters& a, EngineParameters&, GlobalParameters&) { a.feedback = 0.38f; }, 10.0 },
        // 40 bpm, dotted whole note: 9 s held to 8 s; 75 % swing puts the first echo at 12 s
        TailCase { "slow swung echo", [] (EngineParameters& a, EngineParameters&, GlobalParameters& g) {
                       a.sync = true; a.division = 20; g.bpm = 40.0; g.swing = 75.0f; }, 12.0 },
        // 2 s echo at 50 %: 3 / log10 (2) periods of 2 s after the first echo
        TailCase { "long decay", [] (EngineParameters& a, EngineParameters&, GlobalParameters&) {
                       a.time = 2000.0f; a.feedback = 0.5f; }, 2.0 + 6.0 / std::log10 (2.0) },
        TailCase { "depth and nudge delay the first echo", [] (EngineParameters& a, EngineParameters&, GlobalParameters& g) {
                       a.time = 8000.0f; a.feedback = 0.1f; a.depth = 1.0f; g.nudge = 30.0f; }, 8.052 + 3.0 * 8.0 },
        TailCase { "an engine switched off is not heard", [] (EngineParameters& a, EngineParameters&, GlobalParameters&) {
                       a.time = 8000.0f; a.feedback = 0.9f; a.on = false; }, 10.0 },
        // a loop that never falls rings on for good: a host rendering offline must not cut it at 60 s
        TailCase { "freeze never falls", [] (EngineParameters&, EngineParameters&, GlobalParameters& g) { g.freeze = true; }, endless },
        TailCase { "feedback at 100 % never falls", [] (EngineParameters&, EngineParameters& b, GlobalParameters&) { b.feedback = 1.0f; }, endless },
        TailCase { "feedback at 120 % grows", [] (EngineParameters& a, EngineParameters&, GlobalParameters&) { a.feedback = 1.2f; }, endless },
        TailCase { "an endless first engine in serial", [] (EngineParameters& a, EngineParameters&, GlobalParameters& g) {
                       g.routing = Routing::serial; a.feedback = 1.0f; }, endless },
        TailCase { "very long decay is capped", [] (EngineParameters& a, EngineParameters&, GlobalParameters&) {
                       a.time = 4000.0f; a.feedback = 0.99f; }, 60.0 },
        TailCase { "serial rings on what the first engine leaves", [] (EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
                       g.routing = Routing::serial; a.time = 3000.0f; a.feedback = 0.1f; b.time = 4000.0f; b.feedback = 0.1f; }, 3.0 + 3.0 * 3.0 + 4.0 + 3.0 * 4.0 },
        TailCase { "non-finite settings fall back", [] (EngineParameters& a, EngineParameters&, GlobalParameters& g) {
                       a.time = std::nanf (""); a.feedback = std::nanf (""); g.bpm = std::nan (""); }, 10.0 }),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

namespace
{
/** Seconds from the end of 20 ms of noise until the core's output last comes within 60 dB of
    the noise's level, over `seconds` of rendering after it. Levels are the power of both sides
    over 20 ms (the peaks of noise drift as its echoes are filtered); the burst is shorter than
    the echo period, so that its echoes never overlap and add up. */
double ringsWithin60dB (const EngineParameters& a, const EngineParameters& b, const GlobalParameters& g, double seconds)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int burst = 960;
    auto core = std::make_unique<DualEngineCore>();
    core->prepare (rate, block);

    const int n = burst + static_cast<int> (seconds * rate);
    std::vector<float> left (static_cast<std::size_t> (n), 0.0f), right (static_cast<std::size_t> (n), 0.0f);
    juce::Random random (3);
    for (std::size_t i = 0; i < burst; ++i)
    {
        left[i] = random.nextFloat() - 0.5f;
        right[i] = random.nextFloat() - 0.5f;
    }

    const auto power = [&] (int from) {
        double sum = 0.0;
        for (auto i = static_cast<std::size_t> (from); i < static_cast<std::size_t> (from + burst); ++i)
            sum += left[i] * left[i] + right[i] * right[i];
        return sum;
    };
    const double inputPower = power (0);

    juce::ScopedNoDenormals noDenormals;
    for (int start = 0; start < n; start += block)
    {
        core->setParameters (a, b, g);
        core->process (left.data() + start, right.data() + start, std::min (block, n - start));
    }

    int last = burst;
    for (int from = burst; from + burst <= n; from += burst / 4)
        if (power (from) > inputPower * 1.0e-6)
            last = from + burst;
    return (last - burst) / rate;
}

struct RenderedCase
{
    const char* label;
    Character character;
    float age;
    FilterType filter;
    float resonance;
    float feedback;
    float drive = 0.0f;
};

class TailAgainstTheOutput : public ::testing::TestWithParam<RenderedCase> {};
} // namespace

// The characters and the loop filter add gain inside the loop, so the repeats fall by less than
// the feedback per pass, and some never fall. Noise is off: hiss never ends.
TEST_P (TailAgainstTheOutput, CoversTheTimeItStaysWithin60dBOfTheInput)
{
    const auto& c = GetParam();
    constexpr float timeMs = 250.0f;
    auto a = neutralEngine (timeMs);
    a.character = c.character;
    a.age = c.age;
    a.filterType = c.filter;
    a.filterFreq = 1000.0f;
    a.filterRes = c.resonance;
    a.feedback = c.feedback;
    a.drive = c.drive;
    auto b = neutralEngine (timeMs);
    b.on = false;
    const auto g = neutralGlobals();

    const double told = lmr::tailSeconds (a, b, g);
    if (told >= lmr::longestTailSeconds)
        return;   // the longest tail a host is told; a loop may ring on beyond it

    // long enough after the tail told for two more passes through the loop to be heard
    const double rings = ringsWithin60dB (a, b, g, told + 1.0 + 4.0 * timeMs * 0.001);
    EXPECT_LE (rings, told) << c.label;
}

INSTANTIATE_TEST_SUITE_P (
    Settings, TailAgainstTheOutput,
    ::testing::Values (
        RenderedCase { "STUDIO at 50 %", Character::studio, 0.3f, FilterType::off, 0.15f, 0.5f },
        RenderedCase { "STUDIO at 95 %", Character::studio, 0.3f, FilterType::off, 0.15f, 0.95f },
        RenderedCase { "TAPE at 50 %", Character::tape, 0.3f, FilterType::off, 0.15f, 0.5f },
        RenderedCase { "TAPE at 80 %", Character::tape, 0.3f, FilterType::off, 0.15f, 0.8f },
        RenderedCase { "TAPE at 90 %", Character::tape, 0.3f, FilterType::off, 0.15f, 0.9f },
        RenderedCase { "old TAPE at 80 %", Character::tape, 1.0f, FilterType::off, 0.15f, 0.8f },
        RenderedCase { "old TAPE at 85 %", Character::tape, 1.0f, FilterType::off, 0.15f, 0.85f },
        RenderedCase { "TAPE driven at 80 %", Character::tape, 0.3f, FilterType::off, 0.15f, 0.8f, 1.0f },
        RenderedCase { "BUCKET at 50 %", Character::bucket, 0.3f, FilterType::off, 0.15f, 0.5f },
        RenderedCase { "BUCKET at 80 %", Character::bucket, 0.3f, FilterType::off, 0.15f, 0.8f },
        RenderedCase { "BUCKET at 95 %", Character::bucket, 0.3f, FilterType::off, 0.15f, 0.95f },
        RenderedCase { "GHOST at 50 %", Character::ghost, 0.3f, FilterType::off, 0.15f, 0.5f },
        RenderedCase { "GHOST at 95 %", Character::ghost, 1.0f, FilterType::off, 0.15f, 0.95f },
        RenderedCase { "GHOST at 99 %", Character::ghost, 1.0f, FilterType::off, 0.15f, 0.99f },
        RenderedCase { "LP, no resonance, 95 %", Character::studio, 0.3f, FilterType::lowPass, 0.0f, 0.95f },
        RenderedCase { "LP, 15 % resonance, 50 %", Character::studio, 0.3f, FilterType::lowPass, 0.15f, 0.5f },
        RenderedCase { "LP, 15 % resonance, 70 %", Character::studio, 0.3f, FilterType::lowPass, 0.15f, 0.7f },
        RenderedCase { "LP, 15 % resonance, 80 %", Character::studio, 0.3f, FilterType::lowPass, 0.15f, 0.8f },
        RenderedCase { "LP, full resonance, 50 %", Character::studio, 0.3f, FilterType::lowPass, 1.0f, 0.5f },
        RenderedCase { "HP, no resonance, 95 %", Character::studio, 0.3f, FilterType::highPass, 0.0f, 0.95f },
        RenderedCase { "HP, 15 % resonance, 50 %", Character::studio, 0.3f, FilterType::highPass, 0.15f, 0.5f },
        RenderedCase { "HP, 15 % resonance, 70 %", Character::studio, 0.3f, FilterType::highPass, 0.15f, 0.7f },
        RenderedCase { "HP, 15 % resonance, 80 %", Character::studio, 0.3f, FilterType::highPass, 0.15f, 0.8f },
        RenderedCase { "HP, full resonance, 50 %", Character::studio, 0.3f, FilterType::highPass, 1.0f, 0.5f },
        RenderedCase { "BP, no resonance, 99 %", Character::studio, 0.3f, FilterType::bandPass, 0.0f, 0.99f },
        RenderedCase { "BP, 15 % resonance, 50 %", Character::studio, 0.3f, FilterType::bandPass, 0.15f, 0.5f },
        RenderedCase { "BP, 15 % resonance, 70 %", Character::studio, 0.3f, FilterType::bandPass, 0.15f, 0.7f },
        RenderedCase { "BP, 15 % resonance, 80 %", Character::studio, 0.3f, FilterType::bandPass, 0.15f, 0.8f },
        RenderedCase { "BP, full resonance, 50 %", Character::studio, 0.3f, FilterType::bandPass, 1.0f, 0.5f },
        RenderedCase { "TAPE through LP, 15 % resonance, 60 %", Character::tape, 0.3f, FilterType::lowPass, 0.15f, 0.6f },
        RenderedCase { "BUCKET through BP, 15 % resonance, 50 %", Character::bucket, 0.3f, FilterType::bandPass, 0.15f, 0.5f },
        RenderedCase { "GHOST through HP, 15 % resonance, 70 %", Character::ghost, 1.0f, FilterType::highPass, 0.15f, 0.7f }),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });
