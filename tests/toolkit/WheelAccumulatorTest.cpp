// Wheel deltas to steps: trackpad remainders, notches, direction and pauses.
#include "toolkit/ui/WheelAccumulator.h"

#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

namespace
{
using halvorn::ui::WheelAccumulator;
using tessaline::test::ui::wheelDetails;

// The first 0.05 gives no step. The second brings the sum to 0.1 and gives one step, yet 0.04 is
// expected to remain, so only part of the sum is spent on the step and the rest is carried.
TEST (WheelAccumulator, TrackpadDeltasAddUpToAStepAndKeepTheRest)
{
    WheelAccumulator wheel;
    EXPECT_EQ (wheel.consume (wheelDetails (0.05f, true), 1000), 0);
    EXPECT_EQ (wheel.consume (wheelDetails (0.05f, true), 1100), 1);
    EXPECT_NEAR (wheel.remainder, 0.04f, 1.0e-6f);
}

// The leftover +0.05 is dropped before the -0.05 is added, so the remainder is -0.05 rather than
// 0. It then takes a second -0.05 to give the -1 step.
TEST (WheelAccumulator, ReversalClearsTheRemainderFirst)
{
    WheelAccumulator wheel;
    wheel.consume (wheelDetails (0.05f, true), 1000);
    EXPECT_EQ (wheel.consume (wheelDetails (-0.05f, true), 1100), 0);
    EXPECT_NEAR (wheel.remainder, -0.05f, 1.0e-6f);
    EXPECT_EQ (wheel.consume (wheelDetails (-0.05f, true), 1200), -1);
}

TEST (WheelAccumulator, APauseForgetsThePartialStep)
{
    WheelAccumulator wheel;
    wheel.consume (wheelDetails (0.05f, true), 1000);
    // 1501 is 501 ms after 1000, over the limit, so the carried 0.05 is forgotten and this delta
    // starts a new sum.
    EXPECT_EQ (wheel.consume (wheelDetails (0.05f, true), 1501), 0);
    EXPECT_EQ (wheel.consume (wheelDetails (0.05f, true), 2001), 1);   // 500 ms exactly is no pause
}

TEST (WheelAccumulator, ZeroDeltaChangesNothing)
{
    WheelAccumulator wheel;
    wheel.consume (wheelDetails (0.05f, true), 1000);
    // A zero delta at 5000 leaves lastEventMs at 1000. The event at 1100 is therefore measured
    // from the last real delta, falls within the pause limit and completes the step.
    EXPECT_EQ (wheel.consume (wheelDetails (0.0f, true), 5000), 0);
    EXPECT_EQ (wheel.lastEventMs, 1000);
    EXPECT_EQ (wheel.consume (wheelDetails (0.05f, true), 1100), 1);
}

struct NotchCase { float deltaY; float deltaX; bool reversed; int expected; };

class WheelNotches : public ::testing::TestWithParam<NotchCase> {};

// Every notch case starts with 0.03 already carried and expects it gone afterwards, so notches
// never mix with trackpad leftovers. For example, 0.84 gives 2 and 1.26 gives 3.
TEST_P (WheelNotches, GiveWholeSteps)
{
    const auto c = GetParam();
    WheelAccumulator wheel;
    wheel.remainder = 0.03f;
    EXPECT_EQ (wheel.consume (wheelDetails (c.deltaY, false, c.deltaX, c.reversed), 1000), c.expected);
    EXPECT_EQ (wheel.remainder, 0.0f);
}

// In the last two cases the axis with the larger magnitude decides: 0.5 sideways beats 0.1, and
// 0.5 down beats -0.3.
INSTANTIATE_TEST_SUITE_P (Cases, WheelNotches, ::testing::Values (
    NotchCase { 0.1f, 0.0f, false, 1 },       // a small notch is still one step
    NotchCase { -0.1f, 0.0f, false, -1 },
    NotchCase { 0.84f, 0.0f, false, 2 },
    NotchCase { 1.26f, 0.0f, false, 3 },
    NotchCase { 0.42f, 0.0f, true, -1 },      // reversed scrolling
    NotchCase { 0.1f, 0.5f, false, -1 },      // sideways wins when larger: right is down
    NotchCase { 0.5f, -0.3f, false, 1 }));
} // namespace
