// Tests of DelayLine: sizing, exact integer reads, cubic interpolation and runs of reads and writes.
#include "engine/DelayLine.h"

#include "tests/engine/SampleBySample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using tessaline::test::lagrangeRead;
using tessaline::test::readAt;
using tessaline::test::writeSample;

namespace
{
/** A line that has been fed f(0), f(1), ... f(count - 1). */
template <typename Signal>
DelayLine lineWith (int count, Signal f)
{
    DelayLine line;
    line.prepare (48000.0);
    for (int i = 0; i < count; ++i)
        writeSample (line, f (i));
    return line;
}
} // namespace

TEST (DelayLine, HoldsSeventeenSecondsInAPowerOfTwo)
{
    EXPECT_EQ (DelayLine::sizeForRate (44100.0), 1 << 20);
    EXPECT_EQ (DelayLine::sizeForRate (48000.0), 1 << 20);
    EXPECT_EQ (DelayLine::sizeForRate (96000.0), 1 << 21);
    EXPECT_EQ (DelayLine::sizeForRate (192000.0), 1 << 22);
}

TEST (DelayLine, IntegerDelayReadsTheSampleWrittenThatLongAgo)
{
    const int count = 1000;
    const auto line = lineWith (count, [] (int i) { return static_cast<float> (i); });
    // the next write would be sample `count`; delay d gives sample count - d
    for (int d : { 3, 4, 17, 999 })
        EXPECT_EQ (readAt (line, d), static_cast<float> (count - d)) << d;
}

TEST (DelayLine, FractionalReadIsExactForACubic)
{
    // third-order Lagrange reproduces any cubic exactly
    const auto cubic = [] (double t) { return 0.001 * t * t * t - 0.05 * t * t + 0.3 * t + 2.0; };
    const int count = 64;
    const auto line = lineWith (count, [&] (int i) { return static_cast<float> (cubic (i)); });
    for (double d : { 3.25, 10.5, 20.75, 40.125 })
        EXPECT_NEAR (readAt (line, d), cubic (count - d), 2.0e-4) << d;
}

TEST (DelayLine, ResetClearsButKeepsTheWritePosition)
{
    auto line = lineWith (100, [] (int) { return 1.0f; });
    line.reset();
    EXPECT_EQ (line.getWriteIndex(), 100);
    EXPECT_EQ (readAt (line, 50.0), 0.0f);
}

TEST (DelayLine, EmptyLineIgnoresWritesAndOffersNothingToRead)
{
    // the runs read silence from a line with no data
    DelayLine line;
    writeSample (line, 1.0f);
    EXPECT_EQ (line.data(), nullptr);
    EXPECT_EQ (line.getWriteIndex(), 0);
}

TEST (DelayLine, RunOfReadsGivesEachSampleItsOwnRead)
{
    // Every pattern the run's shortcuts look for, and the ones that must miss them: the same
    // integer delay, reverse grains stepping back along the ring, and both across the ring's ends.
    struct Case
    {
        const char* name;
        int writesPastFull;   // the write index, once the whole ring holds written samples
        double (*position) (int j);
    };
    const Case cases[] {
        { "one integer delay", 5000, [] (int j) { return 100.25 + 0.001 * j; } },
        { "one integer delay at the ring's end", -3, [] (int j) { return 3.5 + 0.01 * j; } },
        { "reverse grain", 5000, [] (int j) { return 100.3 + 2.0 * j + 0.0001 * j; } },
        { "reverse grain as far back as it may start", 12, [] (int j) { return 3.5 + 2.0 * j; } },
        { "reverse grain one sample further back", 11, [] (int j) { return 3.5 + 2.0 * j; } },
        { "reverse grain across the ring's start", 10, [] (int j) { return 3.5 + 2.0 * j; } },
        { "reverse grain wrapping round in the run", 5000, [] (int j) { return j < 5 ? 900.5 + 2.0 * j : 20.5 + 2.0 * j; } },
        { "reverse grain with a wobble", 5000, [] (int j) { return 300.7 + 2.0 * j + (j == 6 ? 0.5 : 0.0); } },
        { "scattered", 5000, [] (int j) { return 50.0 + 37.3 * std::sin (j * 1.7) + 40.0; } },
    };

    const auto f = [] (int i) { return static_cast<float> (i % 1009) * 0.001f - 0.5f; };
    for (const auto& c : cases)
    {
        DelayLine line;
        line.prepare (48000.0);
        const int writes = line.getSize() + c.writesPastFull;
        for (int i = 0; i < writes; ++i)
            writeSample (line, f (i));

        constexpr int count = 24;
        std::vector<double> positions (count);
        for (int j = 0; j < count; ++j)
            positions[static_cast<std::size_t> (j)] = c.position (j);
        std::vector<float> out (count);
        const std::int32_t origin = line.getWriteIndex() + line.getSize();
        DelayLine::readRun (line.data(), line.getMask(), origin, positions.data(), out.data(), count);

        for (int j = 0; j < count; ++j)
        {
            EXPECT_EQ (out[static_cast<std::size_t> (j)], lagrangeRead (line.data(), origin + j, line.getMask(), positions[static_cast<std::size_t> (j)]))
                << c.name << ", sample " << j;
        }
    }
}

TEST (DelayLine, FourLinesWrittenTogetherHoldWhatEachWrittenAloneHolds)
{
    // Runs that stay inside the rings, that start in the mirrored first samples, and that cross
    // the rings' ends; the four lines stand at different places.
    struct Case
    {
        const char* name;
        int writtenBefore;   // of the first line; the others are 1, 2 and 3 further
        int run;
    };
    const Case cases[] {
        { "inside the rings", 5000, 32 },
        { "an odd length inside the rings", 5000, 13 },
        { "from the rings' start", 0, 32 },
        { "across the rings' ends", (1 << 20) - 17, 32 },
        { "up to the rings' ends", (1 << 20) - 35, 32 },
    };

    for (const auto& c : cases)
    {
        DelayLine together[4], alone[4];
        std::vector<float> samples (static_cast<std::size_t> (c.run * 4));
        for (int i = 0; i < c.run * 4; ++i)
            samples[static_cast<std::size_t> (i)] = static_cast<float> (i + 1);

        DelayLine* lines[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            for (auto* line : { &together[lane], &alone[lane] })
            {
                line->prepare (48000.0);
                for (int i = 0; i < c.writtenBefore + lane; ++i)
                    writeSample (*line, -1.0f);
            }
            lines[lane] = &together[lane];
        }

        DelayLine::writeLanes<4> (lines, samples.data(), c.run);
        for (int lane = 0; lane < 4; ++lane)
        {
            for (int j = 0; j < c.run; ++j)
                writeSample (alone[lane], samples[static_cast<std::size_t> (j * 4 + lane)]);

            ASSERT_EQ (together[lane].getWriteIndex(), alone[lane].getWriteIndex()) << c.name;
            const std::size_t span = static_cast<std::size_t> (together[lane].getSize() + DelayLine::guard);
            EXPECT_TRUE (std::equal (together[lane].data(), together[lane].data() + span, alone[lane].data())) << c.name << ", line " << lane;
        }
    }
}
