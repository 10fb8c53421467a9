// The fallback frame clock: quiet while vertical blanks arrive, frames after a stall.
#include "toolkit/ui/FrameWatchdog.h"

#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

namespace
{
using halvorn::ui::FrameWatchdog;
using tessaline::test::ManualTimeline;

class FrameWatchdogTest : public ::testing::Test
{
protected:
    FrameWatchdogTest()
    {
        watchdog.onFrame = [this] (float dtMs) { frames.push_back (dtMs); };
        // Integer division: if framesPerSecond is 30, this gives a 33 ms period rather than 33.3
        // ms, which is the 33 ms the stall test expects for every frame after the first.
        watchdog.startTimer (1000 / watchdog.framesPerSecond);
        // Once watched, advancing the manual timeline is what fires the watchdog's timer in these
        // tests, so no real time passes.
        timeline.watch (watchdog);
    }

    ~FrameWatchdogTest() override { watchdog.stopTimer(); }

    /** Vertical blanks every 16 ms for the given time. */
    void runWithVsync (double ms)
    {
        // For 1000 ms the loop runs 63 times (t = 0, 16, ..., 992). Each pass stamps a blank at
        // the current time and then advances, so the last blank lies 16 ms before the loop
        // returns.
        for (double t = 0.0; t < ms; t += 16.0)
        {
            // Writing the field directly stands for a vertical blank; the watchdog reads it back
            // on its own timer ticks.
            watchdog.lastVsyncSeconds = timeline.nowMs() / 1000.0;
            timeline.advanceMs (16.0);
        }
    }

    ManualTimeline timeline;
    FrameWatchdog watchdog;
    std::vector<float> frames;
};

TEST_F (FrameWatchdogTest, StaysQuietWhileVerticalBlanksArrive)
{
    runWithVsync (1000.0);
    EXPECT_TRUE (frames.empty());
}

TEST_F (FrameWatchdogTest, DeliversFramesAQuarterSecondAfterTheBlanksStop)
{
    runWithVsync (500.0);
    // Kept in milliseconds so the end of the test can measure the stall from the last stamped
    // blank.
    const auto lastVsyncMs = watchdog.lastVsyncSeconds * 1000.0;

    // Frames only come on timer ticks, so 240 ms on is still quiet; the final check shows at least
    // 250 ms passed between the last blank and the frames.
    timeline.advanceMs (240.0);
    EXPECT_TRUE (frames.empty());

    timeline.advanceMs (300.0);
    // 300 ms at a 33 ms period leaves room for at least 5 ticks once the stall has been detected.
    ASSERT_GE (frames.size(), 5u);
    EXPECT_NEAR (frames.front(), 1000.0f / 30.0f, 0.01f);   // a fresh stall has no previous frame

    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_NEAR (frames[i], 33.0f, 0.01f);               // the timer's 33 ms period

    EXPECT_GE (timeline.nowMs() - lastVsyncMs, 250.0);
    // frameCount must match the number of onFrame calls, one per delivered frame.
    EXPECT_EQ (watchdog.frameCount, static_cast<juce::int64> (frames.size()));
}

TEST_F (FrameWatchdogTest, WithoutAnyBlankItWaitsAStallFromArming)
{
    // With no blank ever stamped, the stall is timed from arming in the constructor: 240 ms is too
    // early, and 340 ms is enough.
    timeline.advanceMs (240.0);
    EXPECT_TRUE (frames.empty());
    timeline.advanceMs (100.0);
    EXPECT_FALSE (frames.empty());
}

TEST_F (FrameWatchdogTest, AFrameAfterALongPauseIsLimitedTo100Ms)
{
    timeline.advanceMs (400.0);
    ASSERT_FALSE (frames.empty());

    // Stopping the timer and then calling timerCallback by hand makes one tick see a full 1000 ms
    // gap. The delivered dt is capped at 100 ms.
    watchdog.stopTimer();          // a host that starves the message thread for a second
    timeline.advanceMs (1000.0);
    watchdog.timerCallback();
    EXPECT_FLOAT_EQ (frames.back(), 100.0f);
}

TEST_F (FrameWatchdogTest, ReturningBlanksEndTheStallAndTheNextStallStartsFresh)
{
    timeline.advanceMs (400.0);
    ASSERT_FALSE (frames.empty());

    // The first 200 ms of blanks end the stall. Frames counted after that must not grow while
    // blanks keep arriving.
    runWithVsync (200.0);
    const auto framesBefore = frames.size();
    runWithVsync (200.0);
    EXPECT_EQ (frames.size(), framesBefore);

    timeline.advanceMs (400.0);
    ASSERT_GT (frames.size(), framesBefore);
    // The next stall's first frame is again the nominal 1000/30 ms, not the time since the last
    // frame of the earlier stall.
    EXPECT_NEAR (frames[framesBefore], 1000.0f / 30.0f, 0.01f);
}

TEST_F (FrameWatchdogTest, DisabledItDeliversNothingAndRearmsWhenEnabled)
{
    bool enabled = false;
    // While isEnabled returns false, nothing is delivered and armedSeconds stays negative, which
    // is how the test sees the watchdog as disarmed.
    watchdog.isEnabled = [&enabled] { return enabled; };
    timeline.advanceMs (1000.0);
    EXPECT_TRUE (frames.empty());
    EXPECT_LT (watchdog.armedSeconds, 0.0);

    enabled = true;
    // Arming happens only once enabled, so 200 ms is short of a stall and 350 ms in total is past
    // it.
    timeline.advanceMs (200.0);
    EXPECT_TRUE (frames.empty());   // armed afresh: a full stall must pass first
    timeline.advanceMs (150.0);
    EXPECT_FALSE (frames.empty());
}
} // namespace
