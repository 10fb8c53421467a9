// Tests of DelayLine: sizing, exact integer reads, cubic interpolation and read clamps.
#include "engine/DelayLine.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
/** A line that has been fed f(0), f(1), ... f(count - 1). */
template <typename Signal>
DelayLine lineWith (int count, Signal f)
{
    DelayLine line;
    line.prepare (48000.0);
    for (int i = 0; i < count; ++i)
        line.write (f (i));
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
        EXPECT_EQ (line.read (d), static_cast<float> (count - d)) << d;
}

TEST (DelayLine, FractionalReadIsExactForACubic)
{
    // third-order Lagrange reproduces any cubic exactly
    const auto cubic = [] (double t) { return 0.001 * t * t * t - 0.05 * t * t + 0.3 * t + 2.0; };
    const int count = 64;
    const auto line = lineWith (count, [&] (int i) { return static_cast<float> (cubic (i)); });
    for (double d : { 3.25, 10.5, 20.75, 40.125 })
        EXPECT_NEAR (line.read (d), cubic (count - d), 2.0e-4) << d;
}

TEST (DelayLine, ReadsAreClampedIntoTheBuffer)
{
    const int count = 200;
    const auto line = lineWith (count, [] (int i) { return static_cast<float> (i); });
    const float atThree = line.read (3.0);
    EXPECT_EQ (line.read (0.0), atThree);
    EXPECT_EQ (line.read (-1.0e9), atThree);
    EXPECT_EQ (line.read (std::numeric_limits<double>::quiet_NaN()), atThree);
    EXPECT_EQ (line.read (1.0e12), line.read (static_cast<double> (line.getSize() - 6)));
    EXPECT_EQ (line.read (std::numeric_limits<double>::infinity()), line.read (static_cast<double> (line.getSize() - 6)));
}

TEST (DelayLine, ResetClearsButKeepsTheWritePosition)
{
    auto line = lineWith (100, [] (int) { return 1.0f; });
    line.reset();
    EXPECT_EQ (line.getWriteIndex(), 100);
    EXPECT_EQ (line.read (50.0), 0.0f);
}

TEST (DelayLine, EmptyLineReadsSilenceAndIgnoresWrites)
{
    DelayLine line;
    line.write (1.0f);
    EXPECT_EQ (line.read (10.0), 0.0f);
}
