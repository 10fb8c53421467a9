// The precision knob on the real processor: layout, each kind of edit as one host gesture and one
// named undo step, the interaction rule between slider and readout, and hosts that misbehave.
#include "editor/controls/PrecisionKnob.h"

#include "editor/controls/UndoSteps.h"
#include "toolkit/ui/ModifierConvention.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace ui = tessaline::test::ui;
using juce::ModifierKeys;
using lmrui::PrecisionKnob;
using tessaline::test::GestureRecorder;
using tessaline::test::ManualTimeline;
using tessaline::test::editor::ControlRig;
using tessaline::test::editor::defaultPlain;
using tessaline::test::editor::doubleClick;
using tessaline::test::editor::plain;
using tessaline::test::editor::setPlain;
using tessaline::test::editor::typeInto;
using Kind = GestureRecorder::Kind;

// Bare modifier flags: the key cases OR them together as plain ints, and the other calls wrap them
// in ModifierKeys.
constexpr auto shift = ModifierKeys::shiftModifier;
constexpr auto command = ModifierKeys::commandModifier;

// Every knob the fixture builds uses this feel. The tests below expect it to give an arrow step of
// 5 (70 to 75), a shift-arrow step of 1 (70 to 69) and an absolute grid, so 38 plus one step lands
// on 40, not 43.
halvorn::ui::FeelSettings feedbackFeel()
{
    halvorn::ui::FeelSettings feel;
    feel.grid = { halvorn::ui::StepGrid::absolute, 5.0, 1.0, 0.0 };
    feel.fineDragScale = 0.1;
    return feel;
}

/** Engine A's FEEDBACK knob (0..120 %, default 38) at size 1, set to 70 with a clean history. */
class PrecisionKnobTest : public ::testing::Test, public ControlRig
{
public:
    // Clearing the recorder after setPlain keeps the setup's own move to 70 out of the log, so a
    // test can assert that the recorder is empty.
    PrecisionKnobTest()
    {
        makeKnob ("a_feedback", 1);
        setPlain (processor, "a_feedback", 70.0f);
        recorder.clear();
    }

    // The 50.0 passed here becomes slider.feel.resetValue. The parameter's own default of 38 stays
    // the double-click target.
    void makeKnob (const juce::String& id, int size, juce::Rectangle<int> bounds = { 0, 0, 80, 110 })
    {
        // The old slider is dropped from the timeline before its knob is destroyed, so the
        // timeline never drives a dead component. On the first call knob is null and nothing is
        // forgotten.
        if (knob != nullptr)
            timeline.forget (knob->slider);

        knob = std::make_unique<PrecisionKnob> (processor.valueTreeState, id, "FEEDBACK", 50.0, feedbackFeel(), size);
        knob->setBounds (bounds);
        knob->setVisible (true);
        // Watching the new slider lets timeline.advanceMs reach its timers; the wheel cases
        // advance it by 500 ms to close their gestures.
        timeline.watch (knob->slider);
    }

    // The centre is in the slider's own coordinates, because every drag, click and double-click
    // below is sent straight to the slider.
    juce::Point<float> knobCentre() const { return knob->slider.getLocalBounds().toFloat().getCentre(); }

    // The wheel event is stamped with the timeline's clock, so notches spaced with advanceMs are
    // measured on the same time base that ends the gesture.
    void wheelSlider (float deltaY, ModifierKeys keys = {})
    {
        ui::wheel (knob->slider, deltaY, timeline.nowMs(), keys);
    }

    void typeIntoReadout (const juce::String& text) { typeInto (knob->getReadout(), text); }

    std::unique_ptr<PrecisionKnob> knob;
};

//==============================================================================
struct LayoutCase
{
    // The expected bounds are in the knob's coordinates for a given size variant and overall width
    // and height.
    int size, width, height;
    juce::Rectangle<int> caption, readout, slider;
};

class PrecisionKnobLayout : public PrecisionKnobTest, public ::testing::WithParamInterface<LayoutCase> {};

// The knob is rebuilt at the case's size and bounds. Only size 0 puts the caption left-aligned;
// every other size centres it.
TEST_P (PrecisionKnobLayout, PlacesCaptionKnobAndReadout)
{
    const auto& c = GetParam();
    makeKnob ("a_feedback", c.size, { 0, 0, c.width, c.height });

    EXPECT_EQ (ControlsTestAccess::getCaption (*knob).getBounds(), c.caption);
    EXPECT_EQ (knob->getReadout().getBounds(), c.readout);
    EXPECT_EQ (knob->slider.getBounds(), c.slider);
    EXPECT_EQ (ControlsTestAccess::getCaption (*knob).getJustificationType(),
               c.size == 0 ? juce::Justification::centredLeft : juce::Justification::centred);
}

// At size 0 the slider sits at the left and the caption and readout stack to its right. At sizes 1
// and 2 the caption runs along the top, the readout along the bottom and the slider is centred
// between them. Tight bounds are not clamped: 20 px wide at size 0 gives a caption of width 0 at x
// 20 and a slider at x -6, and 40 x 10 at size 2 leaves a 0-high readout and a 0 x 0 slider.
INSTANTIATE_TEST_SUITE_P (Sizes, PrecisionKnobLayout, ::testing::Values (
    LayoutCase { 0, 200, 60, { 61, 10, 139, 14 }, { 61, 24, 139, 26 }, { 0, 1, 58, 58 } },
    LayoutCase { 0, 80, 30, { 35, -5, 45, 14 }, { 35, 9, 45, 26 }, { 0, -1, 32, 32 } },
    LayoutCase { 0, 20, 60, { 20, 10, 0, 14 }, { 20, 24, 0, 26 }, { -6, 14, 32, 32 } },
    LayoutCase { 1, 80, 110, { 0, 0, 80, 12 }, { 0, 86, 80, 24 }, { 8, 17, 64, 64 } },
    LayoutCase { 2, 60, 90, { 0, 0, 60, 12 }, { 0, 66, 60, 24 }, { 11, 20, 38, 38 } },
    LayoutCase { 2, 121, 74, { 0, 0, 121, 12 }, { 0, 50, 121, 24 }, { 41, 12, 38, 38 } },
    LayoutCase { 2, 40, 10, { 0, 0, 40, 10 }, { 0, 10, 40, 0 }, { 20, 10, 0, 0 } }));

// Two reset targets are kept apart here. The slider's double-click return is the parameter default
// (38), while feel.resetValue keeps the 50 passed to makeKnob.
TEST_F (PrecisionKnobTest, IsAPrecisionDialBoundToItsParameter)
{
    EXPECT_TRUE (static_cast<bool> (knob->slider.getProperties()["tessalinePrecision"]));
    EXPECT_EQ (knob->slider.getTitle(), "FEEDBACK");
    EXPECT_TRUE (knob->slider.getWantsKeyboardFocus());
    EXPECT_EQ (knob->getReadout().getComponentID(), "a_feedback");
    EXPECT_DOUBLE_EQ (knob->slider.getMaximum(), 120.0);
    EXPECT_DOUBLE_EQ (knob->slider.getValue(), 70.0);
    EXPECT_DOUBLE_EQ (knob->slider.getDoubleClickReturnValue(), 38.0);   // the parameter's default wins
    EXPECT_DOUBLE_EQ (knob->slider.feel.resetValue, 50.0);
    EXPECT_EQ (ControlsTestAccess::getCaption (*knob).getText(), "FEEDBACK");
}

// With no text function the readout shows 70 as "70". Once the slider formats 70 as "70.0 %", the
// readout shows "70 %", so a trailing ".0" is dropped while "12.5 %" keeps its decimal.
TEST_F (PrecisionKnobTest, TheReadoutShowsTheTidiedSliderTextAndTakesTheParametersUnits)
{
    auto& readout = knob->getReadout();
    EXPECT_EQ (readout.displayText (70.0f), "70");

    knob->slider.textFromValueFunction = [] (double v) { return juce::String (v, 1) + " %"; };
    EXPECT_EQ (readout.displayText (70.0f), "70 %");
    EXPECT_EQ (readout.displayText (12.5f), "12.5 %");

    makeKnob ("b_filterFreq", 0, { 0, 0, 200, 60 });
    setPlain (processor, "b_filterFreq", 440.0f);
    // The typed text goes through the parameter's own text conversion, so "2k" has to land as
    // 2000.
    typeIntoReadout ("2k");
    ASSERT_TRUE (knob->getReadout().commitEditing());
    EXPECT_NEAR (plain (processor, "b_filterFreq"), 2000.0f, 0.01f);
}

//==============================================================================
struct EditCase
{
    // Each case carries a label for failure messages, an edit run on a freshly set-up fixture, the
    // expected result and the undo step name the edit must leave.
    const char* label;
    std::function<void (PrecisionKnobTest&)> edit;
    float expected;         // plain feedback afterwards; NaN: only "more than before"
    const char* stepName;
};

class PrecisionKnobEdits : public PrecisionKnobTest, public ::testing::WithParamInterface<EditCase> {};

// Every kind of edit must leave the same trace: at least one value, matched begin and end, events
// only for a_feedback, and exactly one undo step of the given name.
TEST_P (PrecisionKnobEdits, AreOneGestureOnTheParameterAndOneNamedUndoStep)
{
    const auto& c = GetParam();
    c.edit (*this);

    // A drag's exact result depends on how pixels map to value, so that case only has to end above
    // 72.
    if (std::isnan (c.expected))
        EXPECT_GT (plain (processor, "a_feedback"), 72.0f) << c.label;
    else
        EXPECT_NEAR (plain (processor, "a_feedback"), c.expected, 1.0e-3f) << c.label;

    EXPECT_GE (recorder.values ("a_feedback").size(), 1u) << c.label;
    EXPECT_EQ (recorder.begins ("a_feedback"), recorder.ends ("a_feedback")) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
    // The event count must equal a_feedback's own begins, values and ends, which proves no other
    // parameter was touched.
    EXPECT_EQ (recorder.events.size(), recorder.count ("a_feedback", Kind::begin) + recorder.count ("a_feedback", Kind::value)
                                           + recorder.count ("a_feedback", Kind::end)) << c.label << ": no other parameter moved";

    expectOneUndoStep ("a_feedback", c.stepName, 70.0f);
}

// Traced results from 70: one wheel notch up gives 75; three notches down 100 ms apart give 55 as
// one gesture; shift-left gives 69; a double-click or command click under the host convention
// resets to the parameter default 38; two readout notches give 80. The readout edits name their
// own steps.
INSTANTIATE_TEST_SUITE_P (Kinds, PrecisionKnobEdits, ::testing::Values (
    EditCase { "drag up", [] (PrecisionKnobTest& fixture)
               {
                   const auto from = fixture.knobCentre();
                   ui::drag (fixture.knob->slider, from, { from.translated (0, -20), from.translated (0, -40), from.translated (0, -60) });
               }, std::nanf (""), "A Feedback" },
    EditCase { "wheel notch", [] (PrecisionKnobTest& fixture)
               {
                   // The 500 ms pause lets the wheel's idle timer end the gesture before the
                   // checks run.
                   fixture.wheelSlider (0.42f);
                   fixture.timeline.advanceMs (500);
               }, 75.0f, "A Feedback" },
    EditCase { "wheel burst", [] (PrecisionKnobTest& fixture)
               {
                   for (int i = 0; i < 3; ++i)
                   {
                       fixture.wheelSlider (-0.42f);
                       fixture.timeline.advanceMs (100);
                   }
                   // The three notches are only 100 ms apart, so they stay in one gesture, and
                   // only this final 500 ms closes it.
                   fixture.timeline.advanceMs (500);
               }, 55.0f, "A Feedback" },
    EditCase { "arrow", [] (PrecisionKnobTest& fixture)
               {
                   EXPECT_TRUE (ui::key (fixture.knob->slider, juce::KeyPress::upKey));
                   fixture.timeline.advanceMs (500);
               }, 75.0f, "A Feedback" },
    EditCase { "shift arrow", [] (PrecisionKnobTest& fixture)
               {
                   EXPECT_TRUE (ui::key (fixture.knob->slider, juce::KeyPress::leftKey, ModifierKeys (shift)));
                   // The arrow leaves its gesture open; cancelInteraction closes it without
                   // waiting on the timeline.
                   fixture.knob->cancelInteraction();
               }, 69.0f, "A Feedback" },
    EditCase { "double-click", [] (PrecisionKnobTest& fixture) { doubleClick (fixture.knob->slider, fixture.knobCentre()); }, 38.0f, "A Feedback" },
    EditCase { "reset click", [] (PrecisionKnobTest& fixture)
               {
                   // For this scope the host convention is forHost (false), under which a command
                   // click on the slider must reset it.
                   const halvorn::ui::ScopedModifierConvention host (halvorn::ui::ModifierConvention::forHost (false));
                   ui::click (fixture.knob->slider, fixture.knobCentre(), ModifierKeys (command));
               }, 38.0f, "A Feedback" },
    EditCase { "typed value", [] (PrecisionKnobTest& fixture)
               {
                   fixture.typeIntoReadout ("95.5 %");
                   EXPECT_TRUE (fixture.knob->getReadout().commitEditing());
               }, 95.5f, "Enter value" },
    EditCase { "readout wheel", [] (PrecisionKnobTest& fixture)
               {
                   // These wheel events carry explicit times of 1000 and 1100 ms rather than the
                   // timeline's clock.
                   ui::wheel (fixture.knob->getReadout(), 0.42f, 1000.0);
                   ui::wheel (fixture.knob->getReadout(), 0.42f, 1100.0);
                   fixture.knob->cancelInteraction();
               }, 80.0f, "Adjust value" },
    EditCase { "readout reset click", [] (PrecisionKnobTest& fixture)
               {
                   const halvorn::ui::ScopedModifierConvention host (halvorn::ui::ModifierConvention::forHost (false));
                   ui::click (fixture.knob->getReadout(), { 10.0f, 10.0f }, ModifierKeys (command));
               }, 38.0f, "Reset value" }));

// The same three-step path is dragged once plain and once with shift under the forHost (false)
// convention. The shifted move must be under half of the plain one.
TEST_F (PrecisionKnobTest, FineDragMovesFarLessThanAPlainDrag)
{
    const halvorn::ui::ScopedModifierConvention host (halvorn::ui::ModifierConvention::forHost (false));
    const auto from = knobCentre();
    const std::initializer_list<juce::Point<float>> path { from.translated (0, -20), from.translated (0, -40), from.translated (0, -60) };

    ui::drag (knob->slider, from, path);
    const auto coarse = plain (processor, "a_feedback") - 70.0f;
    // Going back to 70 between the drags makes both deltas start from the same value.
    setPlain (processor, "a_feedback", 70.0f);

    ui::drag (knob->slider, from, path, ModifierKeys (shift));
    const auto fine = plain (processor, "a_feedback") - 70.0f;

    EXPECT_GT (coarse, 0.0f);
    EXPECT_GT (fine, 0.0f);
    EXPECT_LT (fine, coarse * 0.5f);
}

// After a drag and a double-click reset to 38, one up arrow must go to 40, the next multiple of
// the grid, with exactly one new value. This shows the slider still writes to the host on its own.
TEST_F (PrecisionKnobTest, AfterADragAndADoubleClickTheSliderStillReachesTheHostByItself)
{
    const auto from = knobCentre();
    ui::drag (knob->slider, from, { from.translated (0, -30) });
    // The double-click is timed at 2000 ms, well after the drag's events.
    doubleClick (knob->slider, from, 2000.0);
    ASSERT_FLOAT_EQ (plain (processor, "a_feedback"), 38.0f);
    const auto valuesBefore = recorder.values ("a_feedback").size();

    EXPECT_TRUE (ui::key (knob->slider, juce::KeyPress::upKey));
    knob->cancelInteraction();

    EXPECT_FLOAT_EQ (plain (processor, "a_feedback"), 40.0f);   // the next step of the grid
    EXPECT_EQ (recorder.values ("a_feedback").size(), valuesBefore + 1);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

// None of these may record an event, leave a drag open or move the value: a right-button press and
// drag, a left press with right also held, or a drag that no press of ours began.
TEST_F (PrecisionKnobTest, OnlyAnAcceptedLeftPressDrags)
{
    const auto from = knobCentre();
    knob->slider.mouseDown (ui::mouseEvent (knob->slider, from, ui::rightButton, 1000, from));
    knob->slider.mouseDrag (ui::mouseEvent (knob->slider, from.translated (0, -50), ui::rightButton, 1010, from, 1, true));
    knob->slider.mouseUp (ui::mouseEvent (knob->slider, from.translated (0, -50), {}, 1020, from, 1, true));

    const auto both = ui::leftButton.withFlags (ModifierKeys::rightButtonModifier);
    knob->slider.mouseDown (ui::mouseEvent (knob->slider, from, both, 1030, from));
    knob->slider.mouseDrag (ui::mouseEvent (knob->slider, from.translated (0, -50), both, 1040, from, 1, true));

    // a drag with no press of ours before it
    knob->slider.mouseDrag (ui::mouseEvent (knob->slider, from.translated (0, -80), ui::leftButton, 1050, from, 1, true));

    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FALSE (ControlsTestAccess::isDragActive (knob->slider));
    EXPECT_FLOAT_EQ (plain (processor, "a_feedback"), 70.0f);
}

// The case holds a key code, raw modifier flags, whether the slider should consume the key, and
// the value expected afterwards.
struct KeyCase
{
    int keyCode;
    int modifiers;
    bool consumed;
    float expected;
};

class PrecisionKnobKeys : public PrecisionKnobTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P (PrecisionKnobKeys, LeaveShortcutsToTheWindow)
{
    const auto& c = GetParam();
    // ui::key reports whether the slider consumed the key. A key left unconsumed reaches the
    // window, which is how command-Z stays free for undo.
    EXPECT_EQ (ui::key (knob->slider, c.keyCode, ModifierKeys (c.modifiers)), c.consumed);
    knob->cancelInteraction();
    EXPECT_FLOAT_EQ (plain (processor, "a_feedback"), c.expected);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

// Command-Z, command-shift-Z, and up with command or alt are all left unconsumed and change
// nothing. Plain up and down step by 5 (75, 65), shift-right steps by 1 (71), and an unrelated
// letter is ignored.
INSTANTIATE_TEST_SUITE_P (Keys, PrecisionKnobKeys, ::testing::Values (
    KeyCase { 'z', command, false, 70.0f },
    KeyCase { 'z', command | shift, false, 70.0f },
    KeyCase { juce::KeyPress::upKey, command, false, 70.0f },
    KeyCase { juce::KeyPress::upKey, ModifierKeys::altModifier, false, 70.0f },
    KeyCase { juce::KeyPress::upKey, 0, true, 75.0f },
    KeyCase { juce::KeyPress::rightKey, shift, true, 71.0f },
    KeyCase { juce::KeyPress::downKey, 0, true, 65.0f },
    KeyCase { 'b', 0, false, 70.0f }));

//==============================================================================
TEST_F (PrecisionKnobTest, ClickingTheReadoutEndsAnOpenWheelGestureFirst)
{
    // The wheel opens a gesture, and with no time advanced it is still open when the readout is
    // clicked.
    wheelSlider (0.42f);
    ASSERT_EQ (recorder.begins ("a_feedback"), 1);
    ASSERT_EQ (recorder.ends ("a_feedback"), 0);

    // Clicking the readout must end the open wheel gesture before it starts editing.
    ui::click (knob->getReadout(), { 10.0f, 10.0f });
    EXPECT_EQ (recorder.ends ("a_feedback"), 1);
    EXPECT_TRUE (knob->getReadout().isEditing());
}

// The typed 99 is never committed. The wheel notch takes the value from 70 to 75 and closes the
// readout edit on its way.
TEST_F (PrecisionKnobTest, TheSliderClosesAnOpenEditWithoutCommittingIt)
{
    typeIntoReadout ("99");
    wheelSlider (0.42f);
    knob->cancelInteraction();

    EXPECT_FALSE (knob->getReadout().isEditing());
    EXPECT_FLOAT_EQ (plain (processor, "a_feedback"), 75.0f);
}

// Starting a readout edit in the middle of a drag ends the drag where it stood: the value stays at
// the dragged one, with one end.
TEST_F (PrecisionKnobTest, TheReadoutFinishesADragAsThoughReleasedWhereItWas)
{
    const auto from = knobCentre();
    knob->slider.mouseDown (ui::mouseEvent (knob->slider, from, ui::leftButton, 1000, from));
    knob->slider.mouseDrag (ui::mouseEvent (knob->slider, from.translated (0, -40), ui::leftButton, 1010, from, 1, true));
    const auto dragged = plain (processor, "a_feedback");
    ASSERT_GT (dragged, 70.0f);

    knob->getReadout().beginEditing();
    EXPECT_FALSE (ControlsTestAccess::isDragActive (knob->slider));
    EXPECT_EQ (recorder.ends ("a_feedback"), 1);
    EXPECT_FLOAT_EQ (plain (processor, "a_feedback"), dragged);
    EXPECT_TRUE (knob->getReadout().isEditing());

    // the release that follows belongs to no drag any more
    knob->slider.mouseUp (ui::mouseEvent (knob->slider, from.translated (0, -40), {}, 1020, from, 1, true));
    EXPECT_EQ (recorder.ends ("a_feedback"), 1);
}

// Each interrupt runs while a left drag is open. gestures is the begin/end pair count expected
// once it is done.
struct InterruptCase
{
    const char* label;
    std::function<void (PrecisionKnob&)> interrupt;
    int gestures = 1;   // the drag's, and whatever the interruption started itself
};

class PrecisionKnobInterrupted : public PrecisionKnobTest, public ::testing::WithParamInterface<InterruptCase> {};

// Whatever the interruption is, the drag must be over and every begin matched by one end.
TEST_P (PrecisionKnobInterrupted, EndsTheDragAndItsGesture)
{
    const auto& c = GetParam();
    const auto from = knobCentre();
    knob->slider.mouseDown (ui::mouseEvent (knob->slider, from, ui::leftButton, 1000, from));
    knob->slider.mouseDrag (ui::mouseEvent (knob->slider, from.translated (0, -40), ui::leftButton, 1010, from, 1, true));

    c.interrupt (*knob);

    EXPECT_FALSE (ControlsTestAccess::isDragActive (knob->slider)) << c.label;
    EXPECT_EQ (recorder.begins ("a_feedback"), c.gestures) << c.label;
    EXPECT_EQ (recorder.ends ("a_feedback"), c.gestures) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
}

// A bare wheel during the drag ends the drag and opens a gesture of its own, hence 2. A wheel with
// the left button still down leaves the drag running and adds no gesture, so that case keeps the
// default of 1.
INSTANTIATE_TEST_SUITE_P (Ways, PrecisionKnobInterrupted, ::testing::Values (
    InterruptCase { "hidden", [] (PrecisionKnob& k) { k.setVisible (false); } },
    InterruptCase { "disabled", [] (PrecisionKnob& k) { k.setEnabled (false); } },
    InterruptCase { "disabled safely", [] (PrecisionKnob& k) { EXPECT_TRUE (k.setEnabledSafely (false)); } },
    InterruptCase { "cancelled", [] (PrecisionKnob& k) { k.cancelInteraction(); } },
    InterruptCase { "wheel", [] (PrecisionKnob& k) { ui::wheel (k.slider, 0.42f, 2000.0); k.cancelInteraction(); }, 2 },
    InterruptCase { "wheel with the button held", [] (PrecisionKnob& k)
                    {
                        const auto centre = k.slider.getLocalBounds().toFloat().getCentre();
                        // The wheel event carries the left button in its modifiers, as a wheel
                        // turned while the mouse button is still held.
                        k.slider.mouseWheelMove (ui::mouseEvent (k.slider, centre, ui::leftButton, 2000.0, centre, 0), ui::wheelDetails (0.42f));
                        EXPECT_TRUE (ControlsTestAccess::isDragActive (k.slider));
                        k.cancelInteraction();
                    } }));

// Disabling throws away the uncommitted 99 and records nothing.
TEST_F (PrecisionKnobTest, DisablingClosesTheEditWithoutCommitting)
{
    typeIntoReadout ("99");
    EXPECT_TRUE (knob->setEnabledSafely (false));
    EXPECT_FALSE (knob->getReadout().isEditing());
    EXPECT_FLOAT_EQ (plain (processor, "a_feedback"), 70.0f);
    EXPECT_TRUE (recorder.events.empty());

    // nothing to change: nothing done
    typeIntoReadout ("99");
    // Disabling an already disabled knob, or enabling an already enabled one, still reports true.
    EXPECT_TRUE (knob->setEnabledSafely (false));
    EXPECT_TRUE (knob->setEnabledSafely (true));
    EXPECT_TRUE (knob->setEnabledSafely (true));
}

// The wheel leaves a gesture open, and the recorder deletes the knob as soon as that gesture ends.
// setEnabledSafely(false) ends the gesture, loses its knob on the way, and must report false. The
// call goes through a SafePointer because knob.reset clears the fixture's pointer.
TEST_F (PrecisionKnobTest, SetEnabledSafelyReportsAKnobDeletedOnTheWay)
{
    const juce::Component::SafePointer<PrecisionKnob> safe (knob.get());
    wheelSlider (0.42f);
    recorder.onEvent = [this] (const GestureRecorder::Event& e)
    {
        if (e.kind == Kind::end)
            knob.reset();
    };

    EXPECT_FALSE (safe->setEnabledSafely (false));
    // The handler is removed so that later events cannot reset the fixture's pointer again.
    recorder.onEvent = nullptr;
    EXPECT_EQ (knob, nullptr);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

// The hook deletes the knob before the wheel can act, so no gesture may begin.
TEST_F (PrecisionKnobTest, AHookThatDeletesTheKnobRefusesTheInteraction)
{
    knob->onBeforeInteraction = [this] { knob.reset(); };
    wheelSlider (0.42f);
    EXPECT_EQ (knob, nullptr);
    EXPECT_TRUE (recorder.events.empty());
}

// The hook must run once for the wheel and once for the readout. Each time, no gesture may be
// open. On the second call the wheel's gesture would still be open, so the readout has to end it
// before the hook runs.
TEST_F (PrecisionKnobTest, TheOwnersHookRunsBeforeEitherPartStarts)
{
    int calls = 0;
    knob->onBeforeInteraction = [this, &calls]
    {
        ++calls;
        EXPECT_EQ (recorder.begins ("a_feedback"), recorder.ends ("a_feedback"));
    };

    wheelSlider (0.42f);
    knob->getReadout().beginEditing();
    EXPECT_EQ (calls, 2);
}

//==============================================================================
struct HostCase
{
    // Each case holds a label, the edit to run, and the kind of recorded event at which the host
    // deletes the knob.
    const char* label;
    std::function<void (PrecisionKnobTest&)> edit;
    Kind deleteOn;
    int gestures = 1;   // a double-click's first press and release make an empty drag gesture of their own
};

class PrecisionKnobDeletedByTheHost : public PrecisionKnobTest, public ::testing::WithParamInterface<HostCase> {};

// Each edit runs while the host deletes the knob at the given kind of event. Begins and ends must
// still balance, each one once.
TEST_P (PrecisionKnobDeletedByTheHost, StillEndsTheGestureOnce)
{
    const auto& c = GetParam();
    editWhileTheHostDeletes (knob, c.deleteOn, {}, [this, &c] { c.edit (*this); });

    EXPECT_EQ (knob, nullptr) << c.label;
    EXPECT_EQ (recorder.begins ("a_feedback"), c.gestures) << c.label;
    EXPECT_EQ (recorder.ends ("a_feedback"), c.gestures) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
}

const auto wheelEdit = [] (PrecisionKnobTest& fixture) { fixture.wheelSlider (0.42f); };
const auto arrowEdit = [] (PrecisionKnobTest& fixture) { ui::key (fixture.knob->slider, juce::KeyPress::upKey); };
const auto resetClickEdit = [] (PrecisionKnobTest& fixture)
{
    const halvorn::ui::ScopedModifierConvention host (halvorn::ui::ModifierConvention::forHost (false));
    ui::click (fixture.knob->slider, fixture.knobCentre(), ModifierKeys (command));
};
const auto typedEdit = [] (PrecisionKnobTest& fixture)
{
    fixture.typeIntoReadout ("20");
    fixture.knob->getReadout().commitEditing();
};
const auto readoutWheelEdit = [] (PrecisionKnobTest& fixture) { ui::wheel (fixture.knob->getReadout(), 0.42f, 1000.0); };
const auto dragEdit = [] (PrecisionKnobTest& fixture)
{
    const auto from = fixture.knobCentre();
    ui::drag (fixture.knob->slider, from, { from.translated (0, -20), from.translated (0, -40) });
};
// The host may delete the knob at any event, so each step checks the SafePointer before touching
// the slider again.
const auto dragEndedByItsOwnerEdit = [] (PrecisionKnobTest& fixture)
{
    const juce::Component::SafePointer<PrecisionKnob> safe (fixture.knob.get());
    const auto from = fixture.knobCentre();
    safe->slider.mouseDown (ui::mouseEvent (safe->slider, from, ui::leftButton, 1000, from));

    if (safe != nullptr)
        safe->slider.mouseDrag (ui::mouseEvent (safe->slider, from.translated (0, -40), ui::leftButton, 1010, from, 1, true));

    if (safe != nullptr)
        safe->cancelInteraction();
};
const auto doubleClickEdit = [] (PrecisionKnobTest& fixture) { doubleClick (fixture.knob->slider, fixture.knobCentre()); };

// Each edit is deleted at its begin and at its value, and at its end where one is listed. In the
// double-click case deleted at the value, three gestures must balance, not one.
INSTANTIATE_TEST_SUITE_P (Moments, PrecisionKnobDeletedByTheHost, ::testing::Values (
    HostCase { "wheel, at the begin", wheelEdit, Kind::begin },
    HostCase { "wheel, at the value", wheelEdit, Kind::value },
    HostCase { "arrow, at the begin", arrowEdit, Kind::begin },
    HostCase { "arrow, at the value", arrowEdit, Kind::value },
    HostCase { "reset click, at the begin", resetClickEdit, Kind::begin },
    HostCase { "reset click, at the value", resetClickEdit, Kind::value },
    HostCase { "typed value, at the begin", typedEdit, Kind::begin },
    HostCase { "typed value, at the value", typedEdit, Kind::value },
    HostCase { "readout wheel, at the begin", readoutWheelEdit, Kind::begin },
    HostCase { "readout wheel, at the value", readoutWheelEdit, Kind::value },
    HostCase { "reset click, at the end", resetClickEdit, Kind::end },
    // JUCE's slider goes on using its own members after it has told its listeners
    HostCase { "drag, at the begin", dragEdit, Kind::begin },
    HostCase { "drag, at the value", dragEdit, Kind::value },
    HostCase { "drag, at the end", dragEdit, Kind::end },
    HostCase { "drag ended by its owner, at the end", dragEndedByItsOwnerEdit, Kind::end },
    HostCase { "double-click, at the begin", doubleClickEdit, Kind::begin },
    HostCase { "double-click, at the value", doubleClickEdit, Kind::value, 3 },
    HostCase { "double-click, at the end", doubleClickEdit, Kind::end }));

// NaN is written through the host path, and the recorder is cleared so that write does not count.
// Wheel, drag and arrow edits must then write only finite values and leave the parameter finite.
TEST_F (PrecisionKnobTest, ANonFiniteValueIsNeverWrittenBack)
{
    processor.valueTreeState.getParameter ("a_feedback")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    recorder.clear();

    wheelSlider (0.42f);
    knob->cancelInteraction();
    const auto from = knobCentre();
    ui::drag (knob->slider, from, { from.translated (0, -30) });
    ui::key (knob->slider, juce::KeyPress::upKey);
    knob->cancelInteraction();

    ASSERT_FALSE (recorder.values ("a_feedback").empty());

    for (const auto v : recorder.values ("a_feedback"))
        EXPECT_TRUE (std::isfinite (v));

    EXPECT_TRUE (std::isfinite (plain (processor, "a_feedback")));
}

// The test samples a 3 x 3 patch one pixel in from the readout's left edge and two pixels down. It
// must be fully transparent at rest and nearly opaque (alpha over 200) while editing.
TEST_F (PrecisionKnobTest, AtRestTheReadoutIsCompactAndWhileEditingItIsTheEntryBox)
{
    const auto& readout = knob->getReadout();
    const auto corner = [&readout] (const juce::Image& image)
    {
        return ui::maxAlpha (image, { 1 + readout.getX(), readout.getY() + 2, 3, 3 });
    };

    const auto rest = ui::paint (*knob);
    knob->getReadout().beginEditing();
    const auto editing = ui::paint (*knob);

    EXPECT_EQ (corner (rest), 0);
    EXPECT_GT (corner (editing), 200);
}

//==============================================================================
TEST (UtilityKnob, IsAPrecisionKnobOfSizeTwo)
{
    LumarestDelayAudioProcessor processor;
    halvorn::ui::FeelSettings feel;
    feel.resetValue = 7.0;
    auto knob = lmrui::makeUtilityKnob (processor.valueTreeState, "mix", "MIX", 22.0, feel);

    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (ControlsTestAccess::getSizeVariant (*knob), 2);
    EXPECT_EQ (ControlsTestAccess::getCaption (*knob).getText(), "MIX");
    EXPECT_DOUBLE_EQ (knob->slider.feel.resetValue, 22.0);
    EXPECT_DOUBLE_EQ (feel.resetValue, 7.0);   // the caller's record is left alone
    EXPECT_DOUBLE_EQ (knob->slider.getValue(), 22.0);
}
} // namespace
