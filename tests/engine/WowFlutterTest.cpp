// Tests of wow and flutter: stillness of STUDIO, rates and depths per character, scrape.
#include "engine/WowFlutter.h"

#include "tests/engine/EngineTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

WowFlutter makeGenerator (Character character, float age, double periodS, int engineSeed = 81, int channel = 0)
{
    WowFlutter w;
    w.prepare (sampleRate, engineSeed, channel);
    w.setTargets (character, age, periodS);
    return w;
}

std::vector<double> run (WowFlutter& w, int n)
{
    std::vector<double> m ((size_t) n);
    for (auto& v : m)
        v = w.next();
    return m;
}

} // namespace

TEST (WowFlutter, StudioHoldsTheReadPositionExactlyStill)
{
    auto fresh = makeGenerator (CharacterProcessor::studio, 1.0f, 4.0);
    for (const double m : run (fresh, (int) sampleRate * 5))
        ASSERT_EQ (m, 0.0);

    // Coming from a worn tape, the modulation dies away and then is exactly 0, scrape included.
    auto w = makeGenerator (CharacterProcessor::tape, 1.0f, 4.0);
    run (w, (int) sampleRate);
    w.setTargets (CharacterProcessor::studio, 1.0f, 4.0);
    run (w, (int) sampleRate);
    for (const double m : run (w, (int) sampleRate * 5))
        ASSERT_EQ (m, 0.0);
}

struct WowCase
{
    const char* label;
    Character character;
    float age;
    double periodS;
    double rateHz;
    double amplitudeSamples; // wow depth x sampleRate / (2 pi rate)
};

class WowByCharacter : public ::testing::TestWithParam<WowCase> {};

TEST_P (WowByCharacter, WobblesAtTheCharactersRateAndDepth)
{
    const auto& c = GetParam();
    auto w = makeGenerator (c.character, c.age, c.periodS);
    const auto m = run (w, (int) (sampleRate * 30.0));

    // Measured over a whole number of wow cycles once the depths have settled.
    const int start = (int) sampleRate;
    const int n = (int) (std::floor (25.0 * c.rateHz) / c.rateHz * sampleRate);
    EXPECT_NEAR (tessaline::test::toneAmplitude (m, start, n, c.rateHz, sampleRate), c.amplitudeSamples, 0.05 * c.amplitudeSamples) << c.label;
}

INSTANTIATE_TEST_SUITE_P (
    Characters, WowByCharacter,
    ::testing::Values (
        WowCase { "tape 0.3 at 500 ms", CharacterProcessor::tape, 0.3f, 0.5, 1.0610, 11.153 },
        WowCase { "tape worn at 4 s: slowest rate, deepest loop", CharacterProcessor::tape, 1.0f, 4.0, 0.5, 97.785 },
        WowCase { "tape new at 60 ms: fastest rate, short loop", CharacterProcessor::tape, 0.0f, 0.06, 2.0, 1.1001 },
        WowCase { "ghost new at 100 ms", CharacterProcessor::ghost, 0.0f, 0.1, 0.45, 67.906 },
        WowCase { "ghost worn at 3 s", CharacterProcessor::ghost, 1.0f, 3.0, 0.45, 237.67 }),
    [] (const auto& param) { return "case" + std::to_string (param.index); });

TEST (WowFlutter, TapeDeviationStaysWithinItsDepth)
{
    // Worn tape at a 4 s loop: wow 97.8 samples, flutter 3.1, drift a few samples at most.
    auto w = makeGenerator (CharacterProcessor::tape, 1.0f, 4.0);
    const auto m = run (w, (int) (sampleRate * 30.0));
    double peak = 0.0;
    for (const double v : m)
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 95.0);
    EXPECT_LT (peak, 106.0);
}

TEST (WowFlutter, BucketOnlyDriftsSlowly)
{
    // Slow drift alone: noise drawn every 32 samples through a 4.8 Hz one-pole (per update),
    // rms (1/3 x a / (2 - a))^0.5 = 0.0102, times 0.00012 x 48000 / (2 pi 0.15) x 3 / sqrt 32.
    constexpr double expectedRms = 0.03317;
    auto w = makeGenerator (CharacterProcessor::bucket, 1.0f, 1.0);
    const auto m = run (w, (int) (sampleRate * 60.0));

    double sum = 0.0, steepest = 0.0;
    const auto start = (size_t) (sampleRate * 3.0);
    for (size_t i = start; i < m.size(); ++i)
    {
        sum += m[i] * m[i];
        steepest = std::max (steepest, std::abs (m[i] - m[i - 1]));
    }
    const double rms = std::sqrt (sum / (double) (m.size() - start));
    EXPECT_GT (rms, 0.6 * expectedRms);
    EXPECT_LT (rms, 1.6 * expectedRms);
    EXPECT_LT (steepest, 1.0e-4);
}

TEST (WowFlutter, ScrapeOnlyOnTapeWornPast40Percent)
{
    // Without scrape the offset is a straight line between control points 32 samples apart.
    for (const float age : { 0.0f, 0.4f, 0.45f, 1.0f })
    {
        auto w = makeGenerator (CharacterProcessor::tape, age, 0.5);
        const auto m = run (w, (int) sampleRate);
        double roughness = 0.0;
        for (size_t i = (size_t) sampleRate / 2; i + 1 < m.size(); ++i)
            if (i % WowFlutter::controlInterval != 0 && (i + 1) % WowFlutter::controlInterval != 0)
                roughness = std::max (roughness, std::abs (m[i + 1] - 2.0 * m[i] + m[i - 1]));

        if (age > 0.4f)
            EXPECT_GT (roughness, 1.0e-4) << "age " << age;
        else
            EXPECT_LT (roughness, 1.0e-9) << "age " << age;
    }
}

TEST (WowFlutter, ChannelsAndEnginesNeverMoveInStep)
{
    std::vector<std::vector<double>> runs;
    for (const int engineSeed : { 81, 167 })
        for (int channel = 0; channel < 2; ++channel)
        {
            auto w = makeGenerator (CharacterProcessor::tape, 0.5f, 0.5, engineSeed, channel);
            runs.push_back (run (w, (int) sampleRate * 2));
        }

    // Each starts its wow at its own phase, so no two are even closely correlated.
    for (size_t i = 0; i < runs.size(); ++i)
        for (size_t j = i + 1; j < runs.size(); ++j)
        {
            double dot = 0.0, ei = 0.0, ej = 0.0;
            for (size_t k = 0; k < runs[i].size(); ++k)
            {
                dot += runs[i][k] * runs[j][k];
                ei += runs[i][k] * runs[i][k];
                ej += runs[j][k] * runs[j][k];
            }
            EXPECT_LT (dot / std::sqrt (ei * ej), 0.9) << i << " vs " << j;
        }

    auto again = makeGenerator (CharacterProcessor::tape, 0.5f, 0.5, 81, 0);
    EXPECT_EQ (run (again, (int) sampleRate * 2), runs[0]);
}

// An engine fills both channels' modulation at once, in two lanes while both scrape and their
// control periods agree; each channel must still get exactly what it gives alone, whatever
// pieces the run is cut into.
struct PairCase
{
    const char* name;
    float leftAge, rightAge;
    int rightHeadStart;   // samples the right channel has run before the pair starts
};

class PairedFill : public ::testing::TestWithParam<PairCase> {};

TEST_P (PairedFill, GivesEachChannelWhatItGivesAlone)
{
    const auto& p = GetParam();
    auto left = makeGenerator (CharacterProcessor::tape, p.leftAge, 0.5, 81, 0);
    auto right = makeGenerator (CharacterProcessor::tape, p.rightAge, 0.5, 81, 1);
    auto leftAlone = makeGenerator (CharacterProcessor::tape, p.leftAge, 0.5, 81, 0);
    auto rightAlone = makeGenerator (CharacterProcessor::tape, p.rightAge, 0.5, 81, 1);
    run (right, p.rightHeadStart);
    run (rightAlone, p.rightHeadStart);

    const int n = 4000;
    std::vector<double> pairedLeft ((size_t) n), pairedRight ((size_t) n), aloneLeft ((size_t) n), aloneRight ((size_t) n);
    const int pieces[] { 1, 7, 32, 31, 5, 64, 3 };
    for (int done = 0, k = 0; done < n; ++k)
    {
        const int piece = std::min (pieces[k % 7], n - done);
        WowFlutter::fillPair (left, right, pairedLeft.data() + done, pairedRight.data() + done, piece);
        leftAlone.fill (aloneLeft.data() + done, piece);
        rightAlone.fill (aloneRight.data() + done, piece);
        done += piece;
    }

    EXPECT_EQ (pairedLeft, aloneLeft);
    EXPECT_EQ (pairedRight, aloneRight);
}

INSTANTIATE_TEST_SUITE_P (Channels, PairedFill,
                          ::testing::Values (PairCase { "bothScrape", 1.0f, 1.0f, 0 },
                                             PairCase { "neitherScrapes", 0.3f, 0.3f, 0 },
                                             PairCase { "oneScrapes", 1.0f, 0.3f, 0 },
                                             PairCase { "periodsApart", 1.0f, 1.0f, 5 }),
                          [] (const ::testing::TestParamInfo<PairCase>& param) { return std::string (param.param.name); });

TEST (WowFlutter, SwitchingCharactersEveryBlockAllocatesNothing)
{
    WowFlutter w;
    w.prepare (sampleRate, 167, 1);

    tessaline::test::ScopedAllocationCounter counter;
    double sum = 0.0;
    for (int block = 0; block < 1000; ++block)
    {
        w.setTargets (static_cast<Character> (block % 4), (float) (block % 11) / 10.0f, 0.02 + (block % 9));
        for (int i = 0; i < 61; ++i)
            sum += w.next();
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
