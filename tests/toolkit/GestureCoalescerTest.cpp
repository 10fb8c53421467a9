// The gesture coalescer: one begin and one end per burst, idle timeout, rebinding, and hooks or
// hosts that end the gesture or delete the owner mid-step.
#include "toolkit/ui/GestureCoalescer.h"

#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

namespace
{
using halvorn::ui::GestureCoalescer;
using halvorn::ui::StepGrid;
using tessaline::test::GestureRecorder;
using tessaline::test::ManualTimeline;
using tessaline::test::UiTestProcessor;
using Kind = GestureRecorder::Kind;

// The size check is an ASSERT so a length mismatch stops the test before it indexes past the
// shorter vector.
void expectValues (const std::vector<float>& actual, std::vector<float> expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-5f) << "value " << i;
}

// Normalised grid with a coarse step of 0.05 and a fine step of 0.01. For example, three coarse
// steps take mix from 50 to 65, and two fine steps down take it to 48.
constexpr StepGrid fivePercent { StepGrid::normalised, 0.05, 0.01, 0.0 };

// The coalescer is bound to "mix", and its idle timer is driven by the manual timeline. It lives
// in a unique_ptr so tests can destroy it mid-burst or from inside callbacks. The recorder logs
// the begin, value and end events the processor's host would see.
class GestureCoalescerTest : public ::testing::Test
{
public:
    GestureCoalescerTest()
    {
        coalescer->setParameter (&processor.parameter ("mix"));
        timeline.watch (coalescer->getIdleTimer());
    }

    UiTestProcessor processor;
    GestureRecorder recorder { processor };
    ManualTimeline timeline;
    std::unique_ptr<GestureCoalescer> coalescer = std::make_unique<GestureCoalescer>();
};

TEST_F (GestureCoalescerTest, ABurstIsOneGestureEndingAfterTheIdleTimeout)
{
    for (int i = 0; i < 3; ++i)
    {
        coalescer->step (1, fivePercent, false);
        timeline.advanceMs (100);
    }

    // The loop advanced 100 ms after the third step, so that time is taken back to find when the
    // last step happened.
    const auto lastStepMs = timeline.nowMs() - 100;
    timeline.advanceMs (600);

    EXPECT_EQ (recorder.begins ("mix"), 1);
    // mix starts at 0.5 normalised, so three coarse steps send 0.55, 0.6 and 0.65 inside a single
    // begin/end pair.
    expectValues (recorder.values ("mix"), { 0.55f, 0.6f, 0.65f });
    ASSERT_EQ (recorder.ends ("mix"), 1);
    const auto endAfterMs = recorder.lastTime ("mix", Kind::end) - lastStepMs;
    EXPECT_GE (endAfterMs, 400.0);
    // The end must land between 400 and 460 ms after the last step. Steps 100 ms apart never reach
    // that gap, so they never split the burst.
    EXPECT_LE (endAfterMs, 460.0);
}

TEST_F (GestureCoalescerTest, TouchKeepsTheGestureAliveAndAZeroStepDoesNot)
{
    coalescer->step (1, fivePercent, false);
    timeline.advanceMs (300);
    // A zero step at 300 ms does not restart the timeout: the gesture still ends by 500 ms. If the
    // zero step had kept it alive, the end could come no earlier than 700 ms.
    coalescer->step (0, fivePercent, false);
    timeline.advanceMs (200);
    EXPECT_EQ (recorder.ends ("mix"), 1);

    recorder.clear();
    coalescer->step (1, fivePercent, false);
    timeline.advanceMs (300);
    // touch at 300 ms pushes the end past 600 ms but not past 800 ms. It sends no value of its
    // own, so only one value is recorded.
    coalescer->touch();
    timeline.advanceMs (300);
    EXPECT_EQ (recorder.ends ("mix"), 0);
    timeline.advanceMs (200);
    EXPECT_EQ (recorder.ends ("mix"), 1);
    EXPECT_EQ (recorder.values ("mix").size(), 1u);
}

TEST_F (GestureCoalescerTest, TouchOpensNothing)
{
    // With no gesture open, touch neither begins one nor schedules an end.
    coalescer->touch();
    timeline.advanceMs (1000);
    EXPECT_TRUE (recorder.events.empty());
}

// One table row for a stepping case: the parameter, grid, step count and fine flag, and the plain
// value expected after a single step call.
struct GridCase
{
    const char* label;
    const char* parameterId;
    StepGrid grid;
    int steps;
    bool fine;
    float expectedPlain;
};

class GestureCoalescerGrid : public GestureCoalescerTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P (GestureCoalescerGrid, StepsThePlainValue)
{
    const auto& c = GetParam();
    // Rebinding happens before the step, so each case steps its own parameter from that
    // parameter's starting value.
    coalescer->setParameter (&processor.parameter (c.parameterId));
    coalescer->step (c.steps, c.grid, c.fine);
    EXPECT_NEAR (processor.plainValue (c.parameterId), c.expectedPlain, 1.0e-3f) << c.label;
}

// Worked rows: division goes from 10 by +3 to 13; 30 steps clamp at its range end of 20; a ratio-2
// step doubles time from 128 to 256; pan moves by -2 steps of 10 from 0 to -20.
INSTANTIATE_TEST_SUITE_P (Cases, GestureCoalescerGrid, ::testing::Values (
    GridCase { "normalised, coarse", "mix", fivePercent, 3, false, 65.0f },
    GridCase { "normalised, fine, down", "mix", fivePercent, -2, true, 48.0f },
    GridCase { "absolute on a stepped parameter", "division", { StepGrid::absolute, 1.0, 1.0, 0.0 }, 3, false, 13.0f },
    GridCase { "absolute stops at the range end", "division", { StepGrid::absolute, 1.0, 1.0, 0.0 }, 30, false, 20.0f },
    GridCase { "ratio of an octave", "time", { StepGrid::ratio, 2.0, 1.0, 1.0 }, 1, false, 256.0f },
    GridCase { "absolute below zero", "pan", { StepGrid::absolute, 10.0, 1.0, 0.0 }, -2, false, -20.0f }));

// time is skewed, so the step acts on the normalised value and snaps it up to the next multiple of
// 0.05. For example, 0.43 becomes 0.45, whatever that means in plain units.
TEST_F (GestureCoalescerTest, NormalisedStepsWorkInTheSkewedSpace)
{
    auto& time = processor.parameter ("time");
    coalescer->setParameter (&time);
    const auto before = time.getValue();
    coalescer->step (1, fivePercent, false);
    EXPECT_NEAR (time.getValue(), std::ceil (before / 0.05f) * 0.05f, 1.0e-5f);
}

TEST_F (GestureCoalescerTest, AZeroStepGridStillSendsTheUnchangedValue)
{
    // A grid of all zero step sizes still opens the gesture and sends the current 0.5, so the host
    // sees a well-formed gesture.
    coalescer->step (1, { StepGrid::normalised, 0.0, 0.0, 0.0 }, false);
    EXPECT_EQ (recorder.begins ("mix"), 1);
    expectValues (recorder.values ("mix"), { 0.5f });
}

TEST_F (GestureCoalescerTest, RebindingEndsTheGestureOnTheOldParameter)
{
    coalescer->step (1, fivePercent, false);
    // Binding another parameter ends the open gesture on "mix" at once, without waiting for the
    // idle timeout.
    coalescer->setParameter (&processor.parameter ("pan"));
    EXPECT_EQ (recorder.ends ("mix"), 1);

    coalescer->step (1, fivePercent, false);
    // Binding the parameter that is already bound leaves the open gesture on "pan" alone; it ends
    // only by the timeout below.
    coalescer->setParameter (&processor.parameter ("pan"));   // the same one: nothing ends
    EXPECT_EQ (recorder.begins ("pan"), 1);
    EXPECT_EQ (recorder.ends ("pan"), 0);

    timeline.advanceMs (500);
    EXPECT_EQ (recorder.ends ("pan"), 1);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

TEST_F (GestureCoalescerTest, DestroyingTheOwnerMidBurstEndsTheGesture)
{
    coalescer->step (1, fivePercent, false);
    // Destroying the coalescer with a gesture open must still send the end to the host.
    coalescer.reset();
    EXPECT_EQ (recorder.ends ("mix"), 1);
}

TEST_F (GestureCoalescerTest, TheHookRunsOncePerGesture)
{
    int hookCalls = 0;
    coalescer->setBeforeGestureCallback ([this, &hookCalls]
    {
        ++hookCalls;
        // The hook runs before the host hears of the begin: begins still equals ends. That lets it
        // open an undo transaction that the gesture's values fall into.
        EXPECT_EQ (recorder.begins ("mix"), recorder.ends ("mix"));   // before the host hears of it
        processor.undoManager.beginNewTransaction ("Adjust value");
    });

    coalescer->step (1, fivePercent, false);
    coalescer->step (1, fivePercent, false);
    EXPECT_EQ (hookCalls, 1);

    // Only after an explicit end does the next step count as a new gesture and run the hook again.
    coalescer->endGesture();
    coalescer->step (1, fivePercent, false);
    EXPECT_EQ (hookCalls, 2);
}

struct AfterHookCase
{
    const char* label;
    // A way to end the gesture: by timeout, by request, by rebinding, or by destroying the owner.
    std::function<void (GestureCoalescerTest&)> end;
};

class GestureCoalescerAfterHook : public GestureCoalescerTest, public ::testing::WithParamInterface<AfterHookCase> {};

TEST_P (GestureCoalescerAfterHook, RunsOnceAfterTheHostHeardTheEnd)
{
    const auto& c = GetParam();
    std::vector<int> endsSeen;
    // The hook records how many ends the host had seen when it ran. 1 proves it runs after the end
    // notification, not before.
    coalescer->setAfterGestureCallback ([this, &endsSeen] { endsSeen.push_back (recorder.ends ("mix")); });

    coalescer->step (1, fivePercent, false);
    coalescer->step (1, fivePercent, false);
    EXPECT_TRUE (endsSeen.empty()) << c.label;

    c.end (*this);
    ASSERT_EQ (endsSeen.size(), 1u) << c.label;
    EXPECT_EQ (endsSeen.front(), 1) << c.label;

    // When the case destroyed the owner there is no timer left to advance. Otherwise a later
    // timeout must not run the hook a second time.
    if (coalescer != nullptr)
    {
        timeline.advanceMs (1000);
        EXPECT_EQ (endsSeen.size(), 1u) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P (Ends, GestureCoalescerAfterHook, ::testing::Values (
    AfterHookCase { "idle timeout", [] (GestureCoalescerTest& fixture) { fixture.timeline.advanceMs (600); } },
    AfterHookCase { "asked for", [] (GestureCoalescerTest& fixture) { fixture.coalescer->endGesture(); } },
    AfterHookCase { "another parameter bound", [] (GestureCoalescerTest& fixture) { fixture.coalescer->setParameter (&fixture.processor.parameter ("pan")); } },
    AfterHookCase { "owner destroyed", [] (GestureCoalescerTest& fixture) { fixture.coalescer.reset(); } },
    AfterHookCase { "owner destroyed by the host's end", [] (GestureCoalescerTest& fixture)
                    {
                        // The owner is destroyed from inside the host's own end notification. The
                        // after hook must still run exactly once.
                        fixture.recorder.onEvent = [&fixture] (const GestureRecorder::Event& e)
                        {
                            if (e.kind == Kind::end)
                                fixture.coalescer.reset();
                        };
                        fixture.coalescer->endGesture();
                        // Cleared so that later recorder events, such as those from other tests
                        // sharing the fixture instance, no longer act on coalescer.
                        fixture.recorder.onEvent = nullptr;
                    } }));

TEST_F (GestureCoalescerTest, TheAfterHookDoesNotRunWithoutAGesture)
{
    int calls = 0;
    // touch, endGesture and unbinding with nothing open are all no-ops for the after hook.
    coalescer->setAfterGestureCallback ([&calls] { ++calls; });
    coalescer->touch();
    coalescer->endGesture();
    coalescer->setParameter (nullptr);
    EXPECT_EQ (calls, 0);
}

TEST_F (GestureCoalescerTest, AHookThatEndsTheGestureAbortsTheStep)
{
    // A hook that ends the gesture before the begin is sent aborts the step: no events, and mix
    // stays at 50.
    coalescer->setBeforeGestureCallback ([this] { coalescer->endGesture(); });
    coalescer->step (1, fivePercent, false);

    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 50.0f);
}

TEST_F (GestureCoalescerTest, AHookThatDeletesTheOwnerAbortsTheStep)
{
    // A hook that deletes the owner aborts the step as well. The step must return without sending
    // any event for the destroyed coalescer.
    coalescer->setBeforeGestureCallback ([this] { coalescer.reset(); });
    coalescer->step (1, fivePercent, false);

    EXPECT_EQ (coalescer, nullptr);
    EXPECT_TRUE (recorder.events.empty());
}

struct HostCase
{
    const char* label;
    Kind during;
    // during picks the host event that triggers the interruption. expectedValues is 0 when it
    // happens at the begin, since the value is never sent, and 1 when it happens at the value.
    bool deleteOwner;   // else ask for the end
    int expectedValues;
};

class GestureCoalescerHost : public GestureCoalescerTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P (GestureCoalescerHost, EndsExactlyOnceWhenTheHostInterrupts)
{
    const auto& c = GetParam();
    recorder.onEvent = [this, &c] (const GestureRecorder::Event& e)
    {
        // Once the owner is reset, later events, such as the end it sends while being destroyed,
        // must not dereference it.
        if (e.kind != c.during || coalescer == nullptr)
            return;

        if (c.deleteOwner)
            coalescer.reset();
        else
            coalescer->endGesture();
    };

    if (coalescer != nullptr)
        coalescer->step (1, fivePercent, false);

    recorder.onEvent = nullptr;
    EXPECT_EQ (recorder.begins ("mix"), 1) << c.label;
    // However the host interrupts, it sees exactly one begin and one end.
    EXPECT_EQ (recorder.ends ("mix"), 1) << c.label;
    EXPECT_EQ (static_cast<int> (recorder.values ("mix").size()), c.expectedValues) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;

    if (coalescer != nullptr)
    {
        timeline.advanceMs (1000);
        EXPECT_EQ (recorder.ends ("mix"), 1) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, GestureCoalescerHost, ::testing::Values (
    HostCase { "owner deleted while the host begins", Kind::begin, true, 0 },
    HostCase { "end asked for while the host begins", Kind::begin, false, 0 },
    HostCase { "owner deleted while the host takes the value", Kind::value, true, 1 },
    HostCase { "end asked for while the host takes the value", Kind::value, false, 1 }));

TEST_F (GestureCoalescerTest, StepsFromInsideAHostCallAreIgnored)
{
    recorder.onEvent = [this] (const GestureRecorder::Event& e)
    {
        // A step issued while the host is taking a value is ignored. Only the outer step's 0.55
        // arrives, not five more coarse steps.
        if (e.kind == Kind::value)
            coalescer->step (5, fivePercent, false);
    };

    coalescer->step (1, fivePercent, false);
    recorder.onEvent = nullptr;
    expectValues (recorder.values ("mix"), { 0.55f });
}

TEST_F (GestureCoalescerTest, NothingHappensWithoutAParameter)
{
    // Unbound, a step has nothing to change and records nothing.
    coalescer->setParameter (nullptr);
    coalescer->step (1, fivePercent, false);
    EXPECT_TRUE (recorder.events.empty());
}
} // namespace
