// The time block on the real processor: readout texts, scrub arming and scale, wheel steps,
// resets, tap tempo, the note menu, SYNC and the mode button, each as named undo steps, the
// thread-safe listener, and hosts that delete the block in the middle of a gesture.
#include "editor/controls/TimeBlock.h"

#include "editor/controls/UndoSteps.h"
#include "processor/NoteDivisions.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
namespace ui = tessaline::test::ui;
using juce::ModifierKeys;
using tessaline::test::GestureRecorder;
using tessaline::test::ManualTimeline;
using tessaline::test::editor::ControlRig;
using tessaline::test::editor::defaultPlain;
using tessaline::test::editor::doubleClick;
using tessaline::test::editor::plain;
using tessaline::test::editor::setPlain;
using Kind = GestureRecorder::Kind;

constexpr auto shift = ModifierKeys::shiftModifier;

/** Engine A's block, 260 x 120: the readout area is the top 87 px. Engine A starts synced on
    1/4 (division 13) with a free time of 500 ms. */
class TimeBlockTest : public ::testing::Test, public ControlRig
{
public:
    // The undo history is cleared as well as the recorder, so the canUndo checks see only steps
    // the test itself made.
    TimeBlockTest()
    {
        makeBlock (0);
        processor.undoManager.clearUndoHistory();
    }

    // The old block's wheel idle timer is dropped from the timeline before the block is replaced.
    // The new one is watched so advanceMs can close wheel gestures. onInteraction counts every
    // notice to the owner.
    void makeBlock (int engine)
    {
        if (block != nullptr)
            timeline.forget (ControlsTestAccess::getWheelGesture (*block).getIdleTimer());

        block = std::make_unique<TimeBlock> (processor, engine);
        block->setBounds (0, 0, 260, 120);
        block->setVisible (true);
        block->onInteraction = [this] { ++interactions; };
        timeline.watch (ControlsTestAccess::getWheelGesture (*block).getIdleTimer());
    }

    // tick lets the block take in the new state. The recorder is then cleared so the setup writes
    // do not count.
    void goFree (float ms)
    {
        setPlain (processor, "a_sync", 0.0f);
        setPlain (processor, "a_time", ms);
        block->tick();
        recorder.clear();
    }

    // The division is set as a float plain value, and tick runs before the recorder is cleared, as
    // in goFree.
    void goSynced (int division)
    {
        setPlain (processor, "a_sync", 1.0f);
        setPlain (processor, "a_division", (float) division);
        block->tick();
        recorder.clear();
    }

    // The default point (100, 40) lies inside the readout area; (100, 110) is used to test a wheel
    // below it.
    void wheelReadout (float delta, ModifierKeys keys = {}, juce::Point<float> at = { 100.0f, 40.0f })
    {
        block->mouseWheelMove (ui::mouseEvent (*block, at, keys, timeline.nowMs(), at, 0), ui::wheelDetails (delta));
    }

    /** A press at (100, 40) and drags by the given offsets, each with or without SHIFT. */
    void scrub (std::initializer_list<juce::Point<float>> offsets, bool shiftHeld = false, bool release = true)
    {
        const juce::Point<float> down (100.0f, 40.0f);
        const auto mods = shiftHeld ? ui::leftButton.withFlags (shift) : ui::leftButton;
        block->mouseDown (ui::mouseEvent (*block, down, ui::leftButton, 1000, down));
        double time = 1000;
        auto last = down;

        // Each offset is measured from the press point, not from the previous drag.
        for (const auto& offset : offsets)
        {
            // A host case may delete the block mid-scrub; the remaining drags and the release are
            // then skipped.
            if (block == nullptr)
                return;

            last = down + offset;
            block->mouseDrag (ui::mouseEvent (*block, last, mods, time += 10, down, 1, true));
        }

        // With release false the scrub is left open, so a test can interrupt it with a wheel, a
        // tap, hiding or focus loss.
        if (release && block != nullptr)
            block->mouseUp (ui::mouseEvent (*block, last, {}, time + 10, down, 1, true));
    }

    // The given clock is moved to the absolute time ms before the tap, so taps land exactly as
    // spaced in the test.
    void tapAt (ManualTimeline& clock, double ms)
    {
        clock.advanceMs (ms - clock.nowMs());
        block->tapTempo();
    }

    // This compares the name of the newest undo step only.
    void expectLastStep (const juce::String& name)
    {
        EXPECT_EQ (processor.undoManager.getUndoDescription(), name);
    }

    std::unique_ptr<TimeBlock> block;
    int interactions = 0;
};

//==============================================================================
struct ReadoutCase
{
    const char* label;
    bool synced;
    float time, division, bpm, timeMode;
    const char* primary;
    const char* secondary;
    const char* mode;
};

class TimeBlockReadout : public TimeBlockTest, public ::testing::WithParamInterface<ReadoutCase> {};

// The tempo goes straight into the meter. The division is stored into the raw atomic, bypassing
// the parameter, so out-of-range and NaN divisions reach the readout as they are.
TEST_P (TimeBlockReadout, ShowsTheNoteOrTheTime)
{
    const auto& c = GetParam();
    processor.core.meters.bpm.store (c.bpm);
    setPlain (processor, "a_sync", c.synced ? 1.0f : 0.0f);
    setPlain (processor, "a_time", c.time);
    setPlain (processor, "a_timeMode", c.timeMode);
    processor.valueTreeState.getRawParameterValue ("a_division")->store (c.division);
    block->refreshReadout();

    EXPECT_EQ (ControlsTestAccess::getPrimaryText (*block), c.primary) << c.label;
    EXPECT_EQ (ControlsTestAccess::getSecondaryText (*block), c.secondary) << c.label;
    EXPECT_EQ (ControlsTestAccess::getTimeModeButton (*block).getButtonText(), c.mode) << c.label;
}

constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

// Free times from exactly 1000 ms show in seconds; 999.6 rounds to "1000 ms" and stays in ms.
// Synced times follow from the tempo: 1/4 at 120 is 500 ms, 1/1D at 90 is 4 beats of 666.7 ms
// times 1.5 = 4000 ms, and 1/64T at 1 bpm is 3750 x 2/3 = 2500 ms. Division 25 is treated as 20
// (1/1D) and -3 as 0 (1/64T). A NaN division reads as 1/4 and a NaN tempo as 120.
INSTANTIATE_TEST_SUITE_P (States, TimeBlockReadout, ::testing::Values (
    ReadoutCase { "free, seconds", false, 1500.0f, 13, 120, 0, "1.50 s", "", "REPITCH" },
    ReadoutCase { "free, just under a second rounds up", false, 999.6f, 13, 120, 0, "1000 ms", "", "REPITCH" },
    ReadoutCase { "free, a second", false, 1000.0f, 13, 120, 0, "1.00 s", "", "REPITCH" },
    ReadoutCase { "free, whole milliseconds", false, 12.4f, 13, 120, 1, "12 ms", "", "FADE" },
    ReadoutCase { "free, shortest", false, 1.0f, 13, 120, 0, "1 ms", "", "REPITCH" },
    ReadoutCase { "free, longest", false, 4000.0f, 13, 120, 0, "4.00 s", "", "REPITCH" },
    ReadoutCase { "synced quarter at 120", true, 500.0f, 13, 120, 0, "1/4", "500.0 ms at 120.0 bpm", "REPITCH" },
    ReadoutCase { "synced dotted whole at 90", true, 500.0f, 20, 90, 1, "1/1D", "4000.0 ms at 90.0 bpm", "FADE" },
    ReadoutCase { "synced below 1 bpm counts as 1", true, 500.0f, 0, 0.5f, 0, "1/64T", "2500.0 ms at 1.0 bpm", "REPITCH" },
    ReadoutCase { "a division beyond the table shows its last value", true, 500.0f, 25, 120, 0, "1/1D", "3000.0 ms at 120.0 bpm", "REPITCH" },
    ReadoutCase { "a division below it shows the first", true, 500.0f, -3, 120, 0, "1/64T", "20.8 ms at 120.0 bpm", "REPITCH" },
    ReadoutCase { "a broken division reads as its default", true, 500.0f, nan, 120, 0, "1/4", "500.0 ms at 120.0 bpm", "REPITCH" },
    ReadoutCase { "a broken tempo reads as 120", true, 500.0f, 13, nan, 0, "1/4", "500.0 ms at 120.0 bpm", "REPITCH" }));

// While free, the readout follows engine A's slot of the echo meter, ignores moves under 0.05 ms,
// and ignores the other engine's slot.
TEST_F (TimeBlockTest, FollowsTheEchoMeterWhileFree)
{
    goFree (500.0f);
    processor.core.meters.echoMs[0].store (432.1f);
    block->tick();
    EXPECT_FLOAT_EQ (ControlsTestAccess::getShownEchoMs (*block), 432.1f);

    processor.core.meters.echoMs[0].store (432.14f);   // within 0.05 ms: no repaint, no change
    block->tick();
    EXPECT_FLOAT_EQ (ControlsTestAccess::getShownEchoMs (*block), 432.1f);

    processor.core.meters.echoMs[1].store (99.0f);     // the other engine's
    block->tick();
    EXPECT_FLOAT_EQ (ControlsTestAccess::getShownEchoMs (*block), 432.1f);
}

// A change made on another thread must not alter the text until the next tick, which then picks up
// 1250 ms as "1.25 s".
TEST_F (TimeBlockTest, ChangesFromAnyThreadReachTheReadoutOnTheNextTick)
{
    goFree (500.0f);
    ASSERT_EQ (ControlsTestAccess::getPrimaryText (*block), "500 ms");

    std::thread automation ([this]
    {
        auto* time = processor.valueTreeState.getParameter ("a_time");
        time->setValueNotifyingHost (time->convertTo0to1 (1250.0f));
    });
    automation.join();

    EXPECT_EQ (ControlsTestAccess::getPrimaryText (*block), "500 ms");
    block->tick();
    EXPECT_EQ (ControlsTestAccess::getPrimaryText (*block), "1.25 s");
}

//==============================================================================
struct ScrubCase
{
    // Each case holds the start state, the drag offsets from the press, whether shift is held,
    // whether the scrub should arm, and the expected value after release.
    const char* label;
    bool synced;
    float start;   // ms when free, division when synced
    std::vector<juce::Point<float>> offsets;
    bool shiftHeld;
    bool opens;     // whether the scrub started (both gestures)
    float expected;
};

class TimeBlockScrub : public TimeBlockTest, public ::testing::WithParamInterface<ScrubCase> {};

// Neither gesture opens until the drag passes three pixels. Once it does, a_time and a_division
// open together, and both end on the release. A moved value must leave one "Delay time" step that
// undoes back to the start.
TEST_P (TimeBlockScrub, ArmsAfterThreePixelsAndMovesByTheScale)
{
    const auto& c = GetParam();
    c.synced ? goSynced ((int) c.start) : goFree (c.start);

    const juce::Point<float> down (100.0f, 40.0f);
    const auto mods = c.shiftHeld ? ui::leftButton.withFlags (shift) : ui::leftButton;
    block->mouseDown (ui::mouseEvent (*block, down, ui::leftButton, 1000, down));
    double time = 1000;

    for (const auto& offset : c.offsets)
        block->mouseDrag (ui::mouseEvent (*block, down + offset, mods, time += 10, down, 1, true));

    EXPECT_EQ (ControlsTestAccess::isScrubbing (*block), c.opens) << c.label;
    EXPECT_EQ (recorder.begins ("a_time"), c.opens ? 1 : 0) << c.label;
    EXPECT_EQ (recorder.begins ("a_division"), c.opens ? 1 : 0) << c.label;
    EXPECT_EQ (recorder.ends ("a_time") + recorder.ends ("a_division"), 0) << c.label;

    block->mouseUp (ui::mouseEvent (*block, down + c.offsets.back(), {}, time + 10, down, 1, true));

    const auto* const id = c.synced ? "a_division" : "a_time";
    // Divisions are whole numbers, so a synced result must match exactly; free times allow 0.05
    // ms.
    EXPECT_NEAR (plain (processor, id), c.expected, c.synced ? 0.0f : 0.05f) << c.label;
    EXPECT_EQ (recorder.ends ("a_time"), c.opens ? 1 : 0) << c.label;
    EXPECT_EQ (recorder.ends ("a_division"), c.opens ? 1 : 0) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
    EXPECT_FALSE (ControlsTestAccess::isScrubbing (*block)) << c.label;
    EXPECT_FALSE (ControlsTestAccess::isScrubArmed (*block)) << c.label;

    // An unmoved value must leave no undo step to check.
    if (c.expected != c.start)
    {
        expectLastStep ("Delay time");
        ASSERT_TRUE (steps.undo());
        EXPECT_NEAR (plain (processor, id), c.start, 0.05f) << c.label;
        EXPECT_FALSE (steps.canUndo()) << c.label;
    }
}

const auto octaveAbove250 = 500.0f;
const auto quarterOctaveAbove250 = 250.0f * std::pow (2.0f, 0.25f);

// A free scrub multiplies the start by 2^(px/150), where px is x minus y, so right and up add: 75
// right and 75 up make one octave, 250 to 500. (-3, 3) is over 4 px on the diagonal yet does not
// arm, so the three-pixel test applies per axis after rounding, with 3.5 rounding to 4. Free times
// are held between 1 and 4000 ms. Synced, each 24 px is one note, truncated towards zero; shift
// needs 96 px. Divisions are held between 0 and 20.
INSTANTIATE_TEST_SUITE_P (Moves, TimeBlockScrub, ::testing::Values (
    ScrubCase { "3 px opens nothing", false, 250, { { 3, 0 }, { -3, 3 }, { 0, -3 } }, false, false, 250 },
    ScrubCase { "3.4 px still rounds to 3", false, 250, { { 3.4f, -3.4f } }, false, false, 250 },
    ScrubCase { "4 px opens both gestures and moves", false, 250, { { 4, 0 } }, false, true, 250.0f * std::pow (2.0f, 4.0f / 150.0f) },
    ScrubCase { "3.5 px rounds to 4", false, 250, { { 0, 3.5f } }, false, true, 250.0f * std::pow (2.0f, -4.0f / 150.0f) },
    ScrubCase { "150 px right is an octave", false, 250, { { 50, 0 }, { 150, 0 } }, false, true, octaveAbove250 },
    ScrubCase { "150 px up is an octave", false, 250, { { 0, -50 }, { 0, -150 } }, false, true, octaveAbove250 },
    ScrubCase { "right and up add", false, 250, { { 75, -75 } }, false, true, octaveAbove250 },
    ScrubCase { "left and down subtract", false, 1000, { { -75, 75 } }, false, true, 500.0f },
    ScrubCase { "shift: a quarter of the way", false, 250, { { 150, 0 } }, true, true, quarterOctaveAbove250 },
    ScrubCase { "never above 4000 ms", false, 250, { { 2000, 0 } }, false, true, 4000.0f },
    ScrubCase { "never below 1 ms", false, 250, { { -2000, 0 } }, false, true, 1.0f },
    ScrubCase { "synced: 23 px is not a note", true, 13, { { 23, 0 } }, false, true, 13 },
    ScrubCase { "synced: 24 px is the next note", true, 13, { { 24, 0 } }, false, true, 14 },
    ScrubCase { "synced: -24 px is the one before", true, 13, { { -24, 0 } }, false, true, 12 },
    ScrubCase { "synced: -23 px truncates towards zero", true, 13, { { -23, 0 } }, false, true, 13 },
    ScrubCase { "synced: shift needs 96 px", true, 13, { { 95, 0 }, { 96, 0 } }, true, true, 14 },
    ScrubCase { "synced: stops at the last note", true, 13, { { 600, 0 } }, false, true, 20 },
    ScrubCase { "synced: stops at the first", true, 13, { { -600, 0 } }, false, true, 0 }));

// Each drag step is scaled by the modifiers held during that step and then added up. Recomputing
// from the whole 225 px offset would make the value jump when shift is released.
TEST_F (TimeBlockTest, ShiftCanComeAndGoWithoutAJump)
{
    goFree (250.0f);
    const juce::Point<float> down (100.0f, 40.0f);
    block->mouseDown (ui::mouseEvent (*block, down, ui::leftButton, 1000, down));
    block->mouseDrag (ui::mouseEvent (*block, down.translated (100, 0), ui::leftButton, 1010, down, 1, true));
    block->mouseDrag (ui::mouseEvent (*block, down.translated (200, 0), ui::leftButton.withFlags (shift), 1020, down, 1, true));
    block->mouseDrag (ui::mouseEvent (*block, down.translated (225, 0), ui::leftButton, 1030, down, 1, true));
    block->mouseUp (ui::mouseEvent (*block, down.translated (225, 0), {}, 1040, down, 1, true));

    // 100 + 100 x 0.25 + 25 = 150 px: one octave
    EXPECT_NEAR (plain (processor, "a_time"), 500.0f, 0.05f);
}

// A press at y 100 is below the readout, so nothing may arm or be recorded. The owner is still
// told once.
TEST_F (TimeBlockTest, APressOutsideTheReadoutDoesNotScrub)
{
    goFree (250.0f);
    const juce::Point<float> down (100.0f, 100.0f);
    block->mouseDown (ui::mouseEvent (*block, down, ui::leftButton, 1000, down));
    block->mouseDrag (ui::mouseEvent (*block, down.translated (0, -60), ui::leftButton, 1010, down, 1, true));
    block->mouseUp (ui::mouseEvent (*block, down.translated (0, -60), {}, 1020, down, 1, true));

    EXPECT_FALSE (ControlsTestAccess::isScrubArmed (*block));
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (interactions, 1);   // a press still tells the owner
}

//==============================================================================
struct WheelCase
{
    const char* label;
    bool synced;
    float start;
    float delta;
    bool shiftHeld;
    float expected;
};

class TimeBlockWheel : public TimeBlockTest, public ::testing::WithParamInterface<WheelCase> {};

// One notch, then 500 ms for the idle timer, must leave one whole gesture and a "Delay time" step.
TEST_P (TimeBlockWheel, StepsANoteOrASemitone)
{
    const auto& c = GetParam();
    c.synced ? goSynced ((int) c.start) : goFree (c.start);

    wheelReadout (c.delta, c.shiftHeld ? ModifierKeys (shift) : ModifierKeys());
    timeline.advanceMs (500);

    const auto* const id = c.synced ? "a_division" : "a_time";
    EXPECT_NEAR (plain (processor, id), c.expected, 0.01f) << c.label;
    EXPECT_EQ (recorder.begins (id), 1) << c.label;
    EXPECT_EQ (recorder.ends (id), 1) << c.label;
    expectLastStep ("Delay time");
}

// Synced, a notch moves one note and shift changes nothing. Free, a notch moves a semitone,
// 2^(1/12), and a shifted one a tenth of that. From 500, which is off the semitone grid, a notch
// lands on 512, which is on it, not on 500 x 2^(1/12) = 529.7.
INSTANTIATE_TEST_SUITE_P (Notches, TimeBlockWheel, ::testing::Values (
    WheelCase { "synced up", true, 13, 0.42f, false, 14 },
    WheelCase { "synced down", true, 13, -0.42f, false, 12 },
    WheelCase { "synced: shift changes nothing", true, 13, 0.42f, true, 14 },
    WheelCase { "free: a semitone", false, 512, 0.42f, false, 512.0f * std::pow (2.0f, 1.0f / 12.0f) },
    WheelCase { "free: a tenth of a semitone", false, 512, 0.42f, true, 512.0f * std::pow (2.0f, 1.0f / 120.0f) },
    WheelCase { "free: down", false, 512, -0.42f, false, 512.0f / std::pow (2.0f, 1.0f / 12.0f) },
    WheelCase { "free: off the grid onto it", false, 500, 0.42f, false, 512.0f }));

// Notches 200 ms apart stay one gesture, with no end until the 500 ms pause. The result is 13 to
// 16, undone in one step.
TEST_F (TimeBlockTest, AWheelBurstIsOneGestureAndOneUndoStep)
{
    goSynced (13);

    for (int i = 0; i < 3; ++i)
    {
        wheelReadout (0.42f);
        timeline.advanceMs (200);
    }

    EXPECT_EQ (recorder.ends ("a_division"), 0);
    timeline.advanceMs (500);

    EXPECT_FLOAT_EQ (plain (processor, "a_division"), 16.0f);
    EXPECT_EQ (recorder.begins ("a_division"), 1);
    EXPECT_EQ (recorder.ends ("a_division"), 1);
    expectLastStep ("Delay time");
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (processor, "a_division"), 13.0f);
    EXPECT_FALSE (steps.canUndo());
}

// The block sits in a parent so that a wheel below the readout has somewhere to go. Nothing may be
// recorded and the owner is not told.
TEST_F (TimeBlockTest, TheWheelOutsideTheReadoutIsLeftToTheParent)
{
    goSynced (13);
    juce::Component parent;
    parent.addAndMakeVisible (*block);

    wheelReadout (0.42f, {}, { 100.0f, 110.0f });
    timeline.advanceMs (500);

    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (interactions, 0);
    // The block is detached before the local parent goes out of scope, because the fixture owns
    // the block.
    parent.removeChildComponent (block.get());
}

// The wheel ends the open scrub, both gestures included, before its own step. A drag with the
// button still held then moves nothing.
TEST_F (TimeBlockTest, TheWheelEndsARunningScrub)
{
    goFree (250.0f);
    scrub ({ { 150, 0 } }, false, false);
    ASSERT_TRUE (ControlsTestAccess::isScrubbing (*block));

    wheelReadout (0.42f);
    EXPECT_FALSE (ControlsTestAccess::isScrubbing (*block));
    EXPECT_EQ (recorder.ends ("a_division"), 1);
    timeline.advanceMs (500);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());

    // the button still held: further drags are not a scrub any more
    const juce::Point<float> down (100.0f, 40.0f);
    const auto before = plain (processor, "a_time");
    block->mouseDrag (ui::mouseEvent (*block, down.translated (300, 0), ui::leftButton, 3000, down, 1, true));
    EXPECT_FLOAT_EQ (plain (processor, "a_time"), before);
}

//==============================================================================
TEST_F (TimeBlockTest, DoubleClickResetsWhatTheReadoutShows)
{
    goFree (1234.0f);
    doubleClick (*block, { 100.0f, 40.0f });
    EXPECT_NEAR (plain (processor, "a_time"), 500.0f, 0.01f);
    expectLastStep ("Reset delay time");
    EXPECT_TRUE (recorder.gesturesAreWellFormed());

    makeBlock (1);
    setPlain (processor, "b_sync", 1.0f);
    setPlain (processor, "b_division", 3.0f);
    recorder.clear();
    doubleClick (*block, { 100.0f, 40.0f });
    EXPECT_FLOAT_EQ (plain (processor, "b_division"), 11.0f);   // 1/8D
    expectLastStep ("Reset delay time");
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (processor, "b_division"), 3.0f);
    EXPECT_EQ (recorder.values ("b_division").size(), 2u);   // the reset and the undo
    EXPECT_TRUE (recorder.values ("b_time").empty());

    // At y 110 the double-click is below the readout and must reset nothing.
    doubleClick (*block, { 100.0f, 110.0f });                   // below the readout
    EXPECT_FLOAT_EQ (plain (processor, "b_division"), 3.0f);
}

//==============================================================================
TEST_F (TimeBlockTest, TapsFromAClockStartingAtZeroSetATempoAndSwitchSyncOff)
{
    ManualTimeline clock (0.0);
    tapAt (clock, 0.0);
    EXPECT_TRUE (recorder.events.empty());

    tapAt (clock, 500.0);
    EXPECT_FLOAT_EQ (plain (processor, "a_sync"), 0.0f);
    EXPECT_NEAR (plain (processor, "a_time"), 500.0f, 0.01f);
    expectLastStep ("Tap tempo");

    tapAt (clock, 900.0);
    EXPECT_NEAR (plain (processor, "a_time"), 440.0f, 0.01f);   // 500 x 0.4 + 400 x 0.6

    EXPECT_EQ (recorder.begins ("a_sync"), 1);
    EXPECT_EQ (recorder.ends ("a_sync"), 1);
    EXPECT_EQ (recorder.begins ("a_time"), 2);
    EXPECT_EQ (recorder.ends ("a_time"), 2);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());

    // each tap that set a time is one step; the first also brings SYNC back
    ASSERT_TRUE (steps.undo());
    EXPECT_NEAR (plain (processor, "a_time"), 500.0f, 0.01f);
    EXPECT_FLOAT_EQ (plain (processor, "a_sync"), 0.0f);
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (processor, "a_sync"), 1.0f);
    EXPECT_FALSE (steps.canUndo());
}

TEST_F (TimeBlockTest, APauseOfThreeSecondsStartsTheMeasurementOver)
{
    // The two taps at 0 and 500 ms set up an interval before the recorder is cleared.
    ManualTimeline clock (0.0);
    tapAt (clock, 0.0);
    tapAt (clock, 500.0);
    recorder.clear();

    // This tap comes exactly 3000 ms after the last one, so it starts the measurement over and
    // writes nothing.
    tapAt (clock, 3500.0);
    EXPECT_TRUE (recorder.events.empty());

    tapAt (clock, 3800.0);   // a fresh interval, not smoothed with the old one
    EXPECT_NEAR (plain (processor, "a_time"), 300.0f, 0.01f);

    // 6799 is 2999 ms after the previous tap, so it is smoothed: 300 x 0.4 + 2999 x 0.6 = 1919.4.
    tapAt (clock, 6799.0);   // just inside the window
    EXPECT_NEAR (plain (processor, "a_time"), 300.0f * 0.4f + 2999.0f * 0.6f, 0.05f);
}

// The tap at 600 ms must end the open scrub before writing its own 600 ms. That makes two a_time
// gestures, the scrub's and the tap's.
TEST_F (TimeBlockTest, ATapEndsARunningScrubFirst)
{
    goFree (250.0f);
    ManualTimeline clock (0.0);
    tapAt (clock, 0.0);
    scrub ({ { 150, 0 } }, false, false);
    ASSERT_TRUE (ControlsTestAccess::isScrubbing (*block));

    tapAt (clock, 600.0);
    EXPECT_FALSE (ControlsTestAccess::isScrubbing (*block));
    EXPECT_NEAR (plain (processor, "a_time"), 600.0f, 0.01f);
    EXPECT_EQ (recorder.begins ("a_time"), 2);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

//==============================================================================
TEST_F (TimeBlockTest, TheNoteMenuListsEveryValueWithTheCurrentOneTicked)
{
    goSynced (9);
    const auto menu = block->createDivisionMenu();
    const auto& notes = getNoteDivisions();
    int index = 0;

    // Menu IDs run from 1, one above the division index, so ID 0 is left for a dismissed menu. The
    // current division (9) is the only ticked item.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++index)
    {
        const auto& item = it.getItem();
        ASSERT_LT (index, numNoteDivisions);
        EXPECT_EQ (item.itemID, index + 1);
        EXPECT_EQ (item.text, notes[(size_t) index].name);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_EQ (item.isTicked, index == 9) << item.text;
    }

    EXPECT_EQ (index, numNoteDivisions);

    // SYNC's tooltip counts the values the menu offers.
    const auto tooltip = ControlsTestAccess::getSyncButton (*block).getTooltip();
    EXPECT_EQ (tessaline::test::editor::countBefore (tooltip, "note values"), index) << tooltip;
}

// IDs 0 and -1 and the out-of-range 22 and 1000 are ignored, and the owner is not told. ID 21
// selects division 20 as one "Delay division" step.
TEST_F (TimeBlockTest, ChoosingFromTheMenuIsOneStepAndADismissedMenuNothing)
{
    goSynced (13);

    for (const auto id : { 0, -1, 22, 1000 })
        block->chooseDivision (id);

    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (interactions, 0);

    block->chooseDivision (21);
    EXPECT_FLOAT_EQ (plain (processor, "a_division"), 20.0f);
    EXPECT_EQ (recorder.begins ("a_division"), 1);
    EXPECT_EQ (recorder.ends ("a_division"), 1);
    EXPECT_EQ (interactions, 1);
    expectLastStep ("Delay division");
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (processor, "a_division"), 13.0f);
}

// Return opens the entry only without modifiers, and other keys are not consumed. The entry starts
// with "500.00 ms" fully selected (9 characters).
TEST_F (TimeBlockTest, ReturnOpensTheExactEntryOfAFreeTime)
{
    goFree (500.0f);
    EXPECT_FALSE (ui::key (*block, juce::KeyPress::returnKey, ModifierKeys (ModifierKeys::commandModifier)));
    EXPECT_FALSE (ui::key (*block, juce::KeyPress::returnKey, ModifierKeys (ModifierKeys::altModifier)));
    EXPECT_FALSE (ui::key (*block, juce::KeyPress::returnKey, ModifierKeys (shift)));
    EXPECT_FALSE (ui::key (*block, 'x'));
    ASSERT_FALSE (block->getTimeEntry()->isVisible());

    EXPECT_TRUE (ui::key (*block, juce::KeyPress::returnKey));
    auto* entry = block->getTimeEntry();
    EXPECT_TRUE (entry->isVisible());
    EXPECT_TRUE (entry->isEditing());
    EXPECT_EQ (entry->getEditor().getText(), "500.00 ms");
    EXPECT_EQ (entry->getEditor().getHighlightedRegion().getLength(), 9);
    EXPECT_EQ (entry->getBounds(), juce::Rectangle<int> (0, 12, 260, 54));

    entry->getEditor().setText ("1.5 s", true);
    // Pending messages are delivered so the editor's text change is seen before the commit.
    tessaline::test::dispatchPendingMessages();
    EXPECT_TRUE (entry->commitEditing());
    EXPECT_NEAR (plain (processor, "a_time"), 1500.0f, 0.01f);
    expectLastStep ("Enter value");

    // After the commit the entry stays up until the next tick closes it.
    EXPECT_TRUE (entry->isVisible());
    block->tick();
    EXPECT_FALSE (entry->isVisible());
}

// Once SYNC turns on from outside, the next tick closes the entry and discards the uncommitted
// 900.
TEST_F (TimeBlockTest, TheEntryClosesUnsavedWhenTheEngineBecomesSynced)
{
    goFree (500.0f);
    block->showTimeEditor();
    auto* entry = block->getTimeEntry();
    entry->getEditor().setText ("900", true);
    tessaline::test::dispatchPendingMessages();

    processor.valueTreeState.getParameter ("a_sync")->setValueNotifyingHost (1.0f);
    block->tick();
    EXPECT_FALSE (entry->isVisible());
    EXPECT_FALSE (entry->isEditing());
    EXPECT_NEAR (plain (processor, "a_time"), 500.0f, 0.01f);

    // still editing while free: it stays
    setPlain (processor, "a_sync", 0.0f);
    block->showTimeEditor();
    block->tick();
    EXPECT_TRUE (entry->isVisible());
}

// Even a 1 px press-and-drag, too short to arm a scrub, closes the entry without committing 900.
TEST_F (TimeBlockTest, ThePressOnTheReadoutClosesTheEntry)
{
    goFree (500.0f);
    block->showTimeEditor();
    block->getTimeEntry()->getEditor().setText ("900", true);
    tessaline::test::dispatchPendingMessages();
    scrub ({ { 1, 0 } });

    EXPECT_FALSE (block->getTimeEntry()->isVisible());
    EXPECT_NEAR (plain (processor, "a_time"), 500.0f, 0.01f);
}

//==============================================================================
TEST_F (TimeBlockTest, TheModeButtonSwapsRepitchAndFadeInOneStep)
{
    EXPECT_EQ (ControlsTestAccess::getTimeModeButton (*block).getButtonText(), "REPITCH");
    block->toggleTimeMode();
    EXPECT_FLOAT_EQ (plain (processor, "a_timeMode"), 1.0f);
    EXPECT_EQ (recorder.begins ("a_timeMode"), 1);
    EXPECT_EQ (recorder.ends ("a_timeMode"), 1);
    EXPECT_EQ (interactions, 1);
    expectLastStep ("Time change mode");

    EXPECT_EQ (ControlsTestAccess::getTimeModeButton (*block).getButtonText(), "REPITCH");   // the next frame shows it
    block->tick();
    EXPECT_EQ (ControlsTestAccess::getTimeModeButton (*block).getButtonText(), "FADE");

    block->toggleTimeMode();
    EXPECT_FLOAT_EQ (plain (processor, "a_timeMode"), 0.0f);
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (processor, "a_timeMode"), 1.0f);
}

// The wheel leaves a division gesture open. The SYNC click must end it before its own gesture
// begins; the 1 ms slack allows for both landing in the same instant.
TEST_F (TimeBlockTest, ASyncClickIsOneNamedStepAfterEndingTheBlocksGestures)
{
    goSynced (13);
    wheelReadout (0.42f);
    ASSERT_EQ (recorder.ends ("a_division"), 0);
    interactions = 0;

    ControlsTestAccess::getSyncButton (*block).triggerClick();
    tessaline::test::dispatchPendingMessages();

    EXPECT_FLOAT_EQ (plain (processor, "a_sync"), 0.0f);
    EXPECT_EQ (recorder.ends ("a_division"), 1);
    EXPECT_LT (recorder.lastTime ("a_division", Kind::end), recorder.lastTime ("a_sync", Kind::begin) + 1.0);
    EXPECT_EQ (recorder.begins ("a_sync"), 1);
    EXPECT_EQ (interactions, 1);
    expectLastStep ("Delay sync");

    // Undo restores SYNC only. The wheel's 14 is a separate "Delay time" step.
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (processor, "a_sync"), 1.0f);
    EXPECT_FLOAT_EQ (plain (processor, "a_division"), 14.0f);   // the wheel's step is its own
    expectLastStep ("Delay time");
}

// A host write to SYNC during a scrub updates the button but neither counts as an interaction nor
// ends the scrub. The later release still ends both gestures.
TEST_F (TimeBlockTest, SyncChangedElsewhereIsNotTheUsersClick)
{
    goFree (250.0f);
    scrub ({ { 150, 0 } }, false, false);
    interactions = 0;

    processor.valueTreeState.getParameter ("a_sync")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (ControlsTestAccess::getSyncButton (*block).getToggleState());
    EXPECT_TRUE (ControlsTestAccess::isScrubbing (*block));
    EXPECT_EQ (interactions, 0);
    block->mouseUp (ui::mouseEvent (*block, { 250.0f, 40.0f }, {}, 2000, { 100.0f, 40.0f }, 1, true));
    EXPECT_EQ (recorder.ends ("a_time"), 1);
    EXPECT_EQ (recorder.ends ("a_division"), 1);
}

TEST_F (TimeBlockTest, EveryInteractionTellsTheOwner)
{
    goFree (500.0f);
    scrub ({ { 10, 0 } });
    wheelReadout (0.42f);
    doubleClick (*block, { 100.0f, 40.0f });
    block->showTimeEditor();
    block->getTimeEntry()->beginEditing();
    block->toggleTimeMode();
    block->tapTempo();
    block->chooseDivision (3);

    // press, wheel, two presses and the double-click, EDIT, the entry's click, mode, tap, menu choice
    EXPECT_EQ (interactions, 10);
}

// The block is disabled through its parent; a scrub must then neither arm nor record anything.
TEST_F (TimeBlockTest, ADisabledBlockNeitherScrubsNorSteps)
{
    goFree (250.0f);
    juce::Component panel;
    panel.addAndMakeVisible (*block);
    panel.setEnabled (false);

    scrub ({ { 100, 0 } });
    EXPECT_FALSE (ControlsTestAccess::isScrubArmed (*block));
    EXPECT_TRUE (recorder.events.empty());
    panel.removeChildComponent (block.get());
}

// Hiding, disabling and focus loss each end an open scrub, so the end counts rise 1, 2, 3. Both
// gestures end together, so the third is checked on a_division.
TEST_F (TimeBlockTest, HidingOrDisablingEndsTheScrub)
{
    goFree (250.0f);
    scrub ({ { 50, 0 } }, false, false);
    block->setVisible (false);
    EXPECT_FALSE (ControlsTestAccess::isScrubbing (*block));
    EXPECT_EQ (recorder.ends ("a_time"), 1);

    block->setVisible (true);
    scrub ({ { 50, 0 } }, false, false);
    block->setEnabled (false);
    EXPECT_FALSE (ControlsTestAccess::isScrubbing (*block));
    EXPECT_EQ (recorder.ends ("a_time"), 2);

    block->setEnabled (true);
    scrub ({ { 50, 0 } }, false, false);
    block->focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (recorder.ends ("a_division"), 3);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

// NaN is written through the host and the recorder cleared. A scrub and a wheel notch must then
// write only finite times.
TEST_F (TimeBlockTest, ANonFiniteTimeIsNeverWrittenBack)
{
    goFree (250.0f);
    processor.valueTreeState.getParameter ("a_time")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    recorder.clear();

    scrub ({ { 150, 0 } });
    wheelReadout (0.42f);
    timeline.advanceMs (500);

    ASSERT_FALSE (recorder.values ("a_time").empty());

    for (const auto v : recorder.values ("a_time"))
        EXPECT_TRUE (std::isfinite (v));
}

//==============================================================================
struct HostCase
{
    // Each case holds a label, an optional setup, the edit to run, and the parameter and event
    // kind at which the host deletes the block.
    const char* label;
    std::function<void (TimeBlockTest&)> prepare;
    std::function<void (TimeBlockTest&)> edit;
    const char* id;     // the event that deletes the block
    Kind deleteOn;
};

class TimeBlockDeletedByTheHost : public TimeBlockTest, public ::testing::WithParamInterface<HostCase> {};

// With the block deleted mid-gesture, each of the four parameters must still see as many ends as
// begins.
TEST_P (TimeBlockDeletedByTheHost, EndsEveryGestureItBegan)
{
    const auto& c = GetParam();

    if (c.prepare != nullptr)
        c.prepare (*this);

    editWhileTheHostDeletes (block, c.deleteOn, c.id, [this, &c] { c.edit (*this); });

    EXPECT_EQ (block, nullptr) << c.label;

    for (const auto* id : { "a_time", "a_division", "a_sync", "a_timeMode" })
        EXPECT_EQ (recorder.begins (id), recorder.ends (id)) << c.label << ": " << id;

    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
}

const auto free250 = [] (TimeBlockTest& fixture) { fixture.goFree (250.0f); };
const auto free1000 = [] (TimeBlockTest& fixture) { fixture.goFree (1000.0f); };
const auto scrubEdit = [] (TimeBlockTest& fixture) { fixture.scrub ({ { 50, 0 }, { 100, 0 } }); };
const auto wheelEdit = [] (TimeBlockTest& fixture) { fixture.wheelReadout (0.42f); };
// Two taps are needed, because only the second one writes SYNC and the time.
const auto taps = [] (TimeBlockTest& fixture)
{
    ManualTimeline clock (0.0);
    fixture.tapAt (clock, 0.0);
    fixture.tapAt (clock, 500.0);
};
// The reset cases start from 1000 ms, so resetting to 500 is a real change that records a value.
const auto resetEdit = [] (TimeBlockTest& fixture) { doubleClick (*fixture.block, { 100.0f, 40.0f }); };
// ID 2 selects division 1, away from the starting 13, so a value is written.
const auto menuChoice = [] (TimeBlockTest& fixture) { fixture.block->chooseDivision (2); };
const auto modeToggle = [] (TimeBlockTest& fixture) { fixture.block->toggleTimeMode(); };

// The scrub is deleted at each of its gestures, and the tap at each of its writes. The mode toggle
// is deleted only at its value.
INSTANTIATE_TEST_SUITE_P (Moments, TimeBlockDeletedByTheHost, ::testing::Values (
    HostCase { "scrub, as the time gesture begins", free250, scrubEdit, "a_time", Kind::begin },
    HostCase { "scrub, as the division gesture begins", free250, scrubEdit, "a_division", Kind::begin },
    HostCase { "scrub, at the first value", free250, scrubEdit, "a_time", Kind::value },
    HostCase { "scrub, as the time gesture ends", free250, scrubEdit, "a_time", Kind::end },
    HostCase { "wheel, at the begin", free250, wheelEdit, "a_time", Kind::begin },
    HostCase { "wheel, at the value", free250, wheelEdit, "a_time", Kind::value },
    HostCase { "tap, as SYNC switches off", nullptr, taps, "a_sync", Kind::begin },
    HostCase { "tap, as SYNC ends", nullptr, taps, "a_sync", Kind::end },
    HostCase { "tap, as the time begins", nullptr, taps, "a_time", Kind::begin },
    HostCase { "tap, at the time", nullptr, taps, "a_time", Kind::value },
    HostCase { "reset, at the begin", free1000, resetEdit, "a_time", Kind::begin },
    HostCase { "reset, at the value", free1000, resetEdit, "a_time", Kind::value },
    HostCase { "menu, at the begin", nullptr, menuChoice, "a_division", Kind::begin },
    HostCase { "menu, at the value", nullptr, menuChoice, "a_division", Kind::value },
    HostCase { "mode, at the value", nullptr, modeToggle, "a_timeMode", Kind::value }));
} // namespace
