// Undo across the controls: two unrelated edits in quick succession, with no timer of the
// parameter tree in between, are two steps, and one UNDO reverts exactly the last.
#include "editor/controls/DepthRail.h"
#include "editor/controls/PrecisionKnob.h"
#include "editor/controls/TimeBlock.h"
#include "editor/controls/UndoSteps.h"
#include "toolkit/ui/ModifierConvention.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
namespace ui = tessaline::test::ui;
using juce::ModifierKeys;
using tessaline::test::ManualTimeline;
using tessaline::test::editor::doubleClick;
using tessaline::test::editor::plain;
using tessaline::test::editor::setPlain;
using tessaline::test::editor::typeInto;

/** Engine A's FEEDBACK knob and time block (free at 250 ms) and engine B's depth rail, side by
    side on one processor, as in the window. */
class ControlsUndoTest : public ::testing::Test
{
public:
    // Builds engine A's feedback knob and time block and engine B's depth rail on one processor,
    // with one shared `UndoSteps`. A `ManualTimeline` watches the knob and both wheel idle timers
    // so tests move time by hand. Each `Action` is a named gesture with the parameter it must
    // change and the undo description it must leave. `TwoQuickEdits` runs a pair back to back and
    // flushes the undo steps. It then checks that one undo reverts only the second edit, a second
    // undo reverts the first, and redo brings back only the first. Every case starts at feedback
    // 90, free time, 250 ms.
    ControlsUndoTest()
    {
        knob = std::make_unique<lmrui::PrecisionKnob> (processor.valueTreeState, "a_feedback", "FEEDBACK", 38.0,
                                                       halvorn::ui::FeelSettings(), 1);
        knob->slider.feel.grid = { halvorn::ui::StepGrid::absolute, 5.0, 1.0, 0.0 };
        knob->setBounds (0, 0, 80, 110);
        rail = std::make_unique<DepthRail> (processor.valueTreeState.getParameter ("b_depth"), "DEPTH", steps);
        rail->setBounds (0, 0, 260, 60);
        block = std::make_unique<TimeBlock> (processor, 0);
        block->setBounds (0, 0, 260, 120);

        for (auto* c : std::initializer_list<juce::Component*> { knob.get(), rail.get(), block.get() })
            c->setVisible (true);

        timeline.watch (knob->slider);
        timeline.watch (ControlsTestAccess::getWheelGesture (*rail).getIdleTimer());
        timeline.watch (ControlsTestAccess::getWheelGesture (*block).getIdleTimer());

        setPlain (processor, "a_feedback", 90.0f);
        setPlain (processor, "a_sync", 0.0f);
        setPlain (processor, "a_time", 250.0f);
        block->tick();
    }

    juce::Point<float> knobCentre() const { return knob->slider.getLocalBounds().toFloat().getCentre(); }

    // Declared first, because `steps` is initialised from its parameter tree before the
    // constructor body runs.
    LumarestDelayAudioProcessor processor;
    lmr::UndoSteps steps { processor.valueTreeState };
    ManualTimeline timeline;
    std::unique_ptr<lmrui::PrecisionKnob> knob;
    std::unique_ptr<DepthRail> rail;
    std::unique_ptr<TimeBlock> block;
};

struct Action
{
    // The name printed for the pair in test output.
    const char* label;
    std::function<void (ControlsUndoTest&)> run;
    // The parameter the gesture must change, read before and after it runs.
    const char* id;
    // The undo description the gesture's step must carry.
    const char* stepName;
};

// Drags the knob up 60 pixels in two moves from its centre.
const Action knobDrag { "knob drag", [] (ControlsUndoTest& f)
                        {
                            const auto from = f.knobCentre();
                            ui::drag (f.knob->slider, from, { from.translated (0, -30), from.translated (0, -60) });
                        }, "a_feedback", "A Feedback" };
// After one wheel notch, 500 ms pass so the wheel burst's idle timer fires and closes its step.
const Action knobWheel { "knob wheel", [] (ControlsUndoTest& f)
                         {
                             ui::wheel (f.knob->slider, 0.42f, f.timeline.nowMs());
                             f.timeline.advanceMs (500);
                         }, "a_feedback", "A Feedback" };
// No time passes after the arrow key, so its step stays open until `flush`.
const Action knobArrowStillOpen { "knob arrow, burst still open", [] (ControlsUndoTest& f)
                                  {
                                      ui::key (f.knob->slider, juce::KeyPress::downKey);
                                  }, "a_feedback", "A Feedback" };
// A double-click on the knob's centre, a change the undo step names after the feedback parameter.
const Action knobReset { "knob double-click", [] (ControlsUndoTest& f) { doubleClick (f.knob->slider, f.knobCentre()); },
                         "a_feedback", "A Feedback" };
// Typing 77 and committing must record a step named "Enter value", not one named after the knob.
const Action readoutTyped { "readout typed value", [] (ControlsUndoTest& f)
                            {
                                typeInto (f.knob->getReadout(), "77");
                                f.knob->getReadout().commitEditing();
                            }, "a_feedback", "Enter value" };
const Action railDrag { "rail drag", [] (ControlsUndoTest& f)
                        {
                            ui::drag (*f.rail, { 115.0f, 42.0f }, { { 160.0f, 42.0f } });
                        }, "b_depth", "Depth" };
// Two notches 100 ms apart fall in one burst, and the following 600 ms close it.
const Action railWheel { "rail wheel", [] (ControlsUndoTest& f)
                         {
                             ui::wheel (*f.rail, 0.42f, f.timeline.nowMs());
                             ui::wheel (*f.rail, 0.42f, f.timeline.nowMs() + 100);
                             f.timeline.advanceMs (600);
                         }, "b_depth", "Depth" };
// A single notch with no time after it, so the burst is still open when the next edit starts.
const Action railWheelStillOpen { "rail wheel, burst still open", [] (ControlsUndoTest& f)
                                  {
                                      ui::wheel (*f.rail, -0.42f, f.timeline.nowMs());
                                  }, "b_depth", "Depth" };
// The double-click lands at depth -0.15 on the rail's handle row.
const Action railReset { "rail double-click", [] (ControlsUndoTest& f)
                         {
                             doubleClick (*f.rail, { f.rail->depthToX (-0.15f), 42.0f });
                         }, "b_depth", "Reset depth" };
const Action railTyped { "rail typed value", [] (ControlsUndoTest& f)
                         {
                             typeInto (f.rail->getValueEntry(), "60");
                             f.rail->getValueEntry().commitEditing();
                         }, "b_depth", "Enter value" };
const Action timeScrub { "time scrub", [] (ControlsUndoTest& f)
                         {
                             // The scrub starts on the readout at (100, 40) and moves 150 pixels
                             // to the right in two steps.
                             ui::drag (*f.block, { 100.0f, 40.0f }, { { 150.0f, 40.0f }, { 250.0f, 40.0f } });
                         }, "a_time", "Delay time" };
const Action timeWheel { "time wheel", [] (ControlsUndoTest& f)
                         {
                             // The wheel event goes straight to the block, then 500 ms pass so its
                             // idle timer closes the step.
                             f.block->mouseWheelMove (ui::mouseEvent (*f.block, { 100.0f, 40.0f }, {}, f.timeline.nowMs(), { 100.0f, 40.0f }, 0),
                                                      ui::wheelDetails (0.42f));
                             f.timeline.advanceMs (500);
                         }, "a_time", "Delay time" };
const Action timeReset { "time double-click", [] (ControlsUndoTest& f) { doubleClick (*f.block, { 100.0f, 40.0f }); }, "a_time", "Reset delay time" };
// Picks entry 5 of the note menu directly, without opening the menu.
const Action timeMenu { "note menu", [] (ControlsUndoTest& f) { f.block->chooseDivision (5); }, "a_division", "Delay division" };
const Action timeMode { "mode button", [] (ControlsUndoTest& f) { f.block->toggleTimeMode(); }, "a_timeMode", "Time change mode" };
const Action tap { "tap", [] (ControlsUndoTest& f)
                   {
                       // 3 s pass before the first tap, then a second tap follows 333 ms later,
                       // and together the two taps change `a_time`.
                       f.timeline.advanceMs (3000);
                       f.block->tapTempo();
                       f.timeline.advanceMs (333);
                       f.block->tapTempo();
                   }, "a_time", "Tap tempo" };
const Action syncClick { "SYNC click", [] (ControlsUndoTest& f)
                         {
                             ControlsTestAccess::getSyncButton (*f.block).triggerClick();
                             // `triggerClick` delivers the click through the message queue, so
                             // messages are pumped before the value is read.
                             tessaline::test::dispatchPendingMessages();
                         }, "a_sync", "Delay sync" };

struct PairCase
{
    Action first, second;
};

// Lets the test framework print a pair as "first, then second" in case names and failures.
std::ostream& operator<< (std::ostream& os, const PairCase& c)
{
    return os << c.first.label << ", then " << c.second.label;
}

class TwoQuickEdits : public ControlsUndoTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P (TwoQuickEdits, OneUndoRevertsExactlyTheLast)
{
    const auto& c = GetParam();
    const halvorn::ui::ScopedModifierConvention host (halvorn::ui::ModifierConvention::forHost (false));
    // Setting up the fixture may have recorded steps, so the history is cleared and only the
    // pair's steps remain.
    processor.undoManager.clearUndoHistory();

    const auto firstBefore = plain (processor, c.first.id);
    c.first.run (*this);
    const auto firstAfter = plain (processor, c.first.id);
    // Guards against a gesture that missed its control, which would make the undo checks
    // meaningless.
    ASSERT_NE (firstAfter, firstBefore) << "the first edit changed nothing";

    const auto secondBefore = plain (processor, c.second.id);
    c.second.run (*this);
    const auto secondAfter = plain (processor, c.second.id);
    ASSERT_NE (secondAfter, secondBefore) << "the second edit changed nothing";

    // as UNDO sees it: a burst still open has its changes handed over first
    steps.flush();
    EXPECT_EQ (steps.getUndoManager()->getUndoDescription(), c.second.stepName);
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (processor, c.second.id), secondBefore);
    // The first edit's value must survive undoing the second, proving the two were not merged into
    // one step.
    EXPECT_FLOAT_EQ (plain (processor, c.first.id), firstAfter);

    EXPECT_EQ (steps.getUndoManager()->getUndoDescription(), c.first.stepName);
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (processor, c.first.id), firstBefore);

    // Redo restores only the first step, so the second parameter must still hold its value from
    // before the second edit.
    ASSERT_TRUE (steps.redo());
    EXPECT_FLOAT_EQ (plain (processor, c.first.id), firstAfter);
    EXPECT_FLOAT_EQ (plain (processor, c.second.id), secondBefore);
}

// Most pairs appear in both orders, so each kind of gesture is tested both as the earlier and as
// the later edit.
INSTANTIATE_TEST_SUITE_P (Pairs, TwoQuickEdits, ::testing::Values (
    PairCase { knobDrag, railWheel },
    PairCase { railWheel, knobDrag },
    PairCase { railWheelStillOpen, knobArrowStillOpen },
    PairCase { knobArrowStillOpen, railWheelStillOpen },
    PairCase { railDrag, timeScrub },
    PairCase { timeScrub, railDrag },
    PairCase { timeWheel, syncClick },
    PairCase { syncClick, railDrag },
    PairCase { readoutTyped, knobWheel },
    PairCase { knobWheel, railTyped },
    PairCase { tap, timeMode },
    PairCase { timeMode, tap },
    PairCase { railReset, knobReset },
    PairCase { knobReset, timeReset },
    PairCase { timeMenu, railTyped },
    PairCase { railTyped, timeMenu },
    PairCase { timeReset, readoutTyped }));
} // namespace
