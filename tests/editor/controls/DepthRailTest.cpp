// The depth rail on the real processor: geometry, grab offset, fine drag, steps, typed values,
// the neutral double-click, the handle's glide, undo steps, and hosts that delete the rail.
#include "editor/controls/DepthRail.h"

#include "editor/controls/UndoSteps.h"
#include "toolkit/ui/ModifierConvention.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
namespace ui = tessaline::test::ui;
using juce::ModifierKeys;
using tessaline::test::GestureRecorder;
using tessaline::test::ManualTimeline;
using tessaline::test::editor::ControlRig;
using tessaline::test::editor::doubleClick;
using tessaline::test::editor::plain;
using tessaline::test::editor::setPlain;
using tessaline::test::editor::typeInto;
using Kind = GestureRecorder::Kind;

// Under the host convention built with forHost (false), shift is the fine-drag modifier; under
// forHost (true) the command modifier takes that role and shift drags at full scale, as
// FineDragFollowsTheHostsModifier shows.
constexpr auto shift = ModifierKeys::shiftModifier;

/** Engine A's rail (depth default 25), 260 px wide: the rail runs from x 30 to 230 (200 px). */
class DepthRailTest : public ::testing::Test, public ControlRig
{
public:
    // Each test starts on a 260 px rail for a_depth at its default of 25 %, and the undo history
    // is cleared after building it so that undo checks count only the steps the test itself makes.
    DepthRailTest()
    {
        makeRail ("a_depth", 260);
        processor.undoManager.clearUndoHistory();
    }

    // Replacing a rail first tells the timeline to forget the old rail's wheel idle timer, so
    // advanceMs never drives the timer of a rail about to be destroyed; the new rail's timer is
    // then watched, and that timer is what closes a burst of wheel or key steps when time
    // advances.
    void makeRail (const juce::String& id, int width)
    {
        if (rail != nullptr)
            timeline.forget (ControlsTestAccess::getWheelGesture (*rail).getIdleTimer());

        // The rail gets the parameter to edit, the title later read back by getTitle(), and an
        // undo helper built on the same value tree state.
        rail = std::make_unique<DepthRail> (processor.valueTreeState.getParameter (id), "DEPTH", lmr::UndoSteps (processor.valueTreeState));
        // The height of 60 leaves room below the 24 px tall value entry, so points from at() can
        // land on the rail itself.
        rail->setBounds (0, 0, width, 60);
        rail->setVisible (true);
        timeline.watch (ControlsTestAccess::getWheelGesture (*rail).getIdleTimer());
    }

    // y 42 lies below the value entry (y 0 to 24), so presses reach the rail and not the entry;
    // with the 30 px insets on a 260 px rail, x 130 is depth 0 and each pixel is 1 %.
    juce::Point<float> at (float x) const { return { x, 42.0f }; }

    // Wheel events carry the timeline's current time, so the gap between notches is whatever
    // advanceMs has moved the clock by, and that gap decides whether notches join one burst.
    void wheel (float deltaY, ModifierKeys keys = {})
    {
        ui::wheel (*rail, deltaY, timeline.nowMs(), keys);
    }

    // Plain value in percent, from -100 to 100, while the rail's own depths run from -1 to 1.
    float depth() { return plain (processor, "a_depth"); }

    void expectOneUndoStep (const juce::String& name, float before) { ControlRig::expectOneUndoStep ("a_depth", name, before); }

    // Owned by the fixture; the host-deletion tests hand this pointer on and expect it to be null
    // once the edit is over.
    std::unique_ptr<DepthRail> rail;
};

// The rail is 260 - 2 x 30 = 200 px long, so depthToX (d) = 130 + 100 d: depth -1 at 30, 0 at 130,
// 1 at 230, and the default 0.25 at 155. The value entry sits at the top right, and shown and
// target depths start equal.
TEST_F (DepthRailTest, MapsDepthAlongTheRailBetweenItsInsets)
{
    EXPECT_FLOAT_EQ (rail->getRailLength(), 200.0f);
    EXPECT_FLOAT_EQ (rail->depthToX (-1.0f), 30.0f);
    EXPECT_FLOAT_EQ (rail->depthToX (0.0f), 130.0f);
    EXPECT_FLOAT_EQ (rail->depthToX (1.0f), 230.0f);
    EXPECT_FLOAT_EQ (ControlsTestAccess::getTargetDepth (*rail), 0.25f);
    EXPECT_FLOAT_EQ (ControlsTestAccess::getShownDepth (*rail), 0.25f);   // no glide at start
    EXPECT_EQ (rail->getValueEntry().getBounds(), juce::Rectangle<int> (174, 0, 84, 24));
    EXPECT_EQ (rail->getValueEntry().getComponentID(), "a_depth");
    EXPECT_EQ (rail->getTitle(), "DEPTH");
    EXPECT_TRUE (rail->getWantsKeyboardFocus());
}

//==============================================================================
struct DragCase
{
    const char* label;
    // x of the press; at the default depth the handle sits at 155.
    float pressX;
    std::vector<juce::Point<float>> path;   // x, and 1 for the fine modifier on that event
    // Plain depth in percent expected after the release.
    float expected;
};

class DepthRailDrag : public DepthRailTest, public ::testing::WithParamInterface<DragCase> {};

// The cases pin down the grab rule: a press within 10 px of the handle keeps its offset and moves
// nothing, one 13 px away jumps the handle under the pointer; after that each pixel is 1 % (0.1 %
// with the fine modifier), the value tracks the pointer's position even past either end, and one
// begin and one end bracket the drag even when nothing moves.
TEST_P (DepthRailDrag, FollowsThePointerFromWhereItWasGrabbed)
{
    const auto& c = GetParam();
    // Fixes the convention to forHost (false) for this test's scope, so a flagged path point means
    // shift and shift means fine.
    const halvorn::ui::ScopedModifierConvention host (halvorn::ui::ModifierConvention::forHost (false));
    const auto down = at (c.pressX);
    // The press is stamped at 1000 ms; each drag event follows 10 ms after the previous one.
    rail->mouseDown (ui::mouseEvent (*rail, down, ui::leftButton, 1000, down));
    double time = 1000;

    for (const auto& p : c.path)
    {
        // A path point with y above 0 sets shift on that drag event only, so the modifier can come
        // and go within one drag.
        const auto mods = p.y > 0.0f ? ui::leftButton.withFlags (shift) : ui::leftButton;
        rail->mouseDrag (ui::mouseEvent (*rail, at (p.x), mods, time += 10, down, 1, true));
    }

    // Releases with no buttons held where the pointer last was, or at the press point when the
    // path is empty.
    rail->mouseUp (ui::mouseEvent (*rail, at (c.path.empty() ? c.pressX : c.path.back().x), {}, time + 10, down, 1, true));

    EXPECT_NEAR (depth(), c.expected, 1.0e-3f) << c.label;
    EXPECT_EQ (recorder.begins ("a_depth"), 1) << c.label;
    EXPECT_EQ (recorder.ends ("a_depth"), 1) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
}

// Worked cases: a press at 165 is 10 px right of the handle, so the handle keeps that offset and
// ends at 185 - 10 = 175, depth 45; a press at 168 jumps to 168 - 130 = 38; the mixed path goes
// +20 plain, +10 from 100 fine px and +10 plain for 65, so switching the modifier re-anchors
// without a jump; 900 then 220 ends at 220 - 130 = 90.
INSTANTIATE_TEST_SUITE_P (Paths, DepthRailDrag, ::testing::Values (
    DragCase { "a press on the handle does not move it", 155.0f, {}, 25.0f },
    DragCase { "10 px right of the handle, then 20 px", 165.0f, { { 175, 0 }, { 185, 0 } }, 45.0f },
    DragCase { "13 px away the handle jumps under the pointer", 168.0f, {}, 38.0f },
    DragCase { "a press far away jumps, then follows", 50.0f, { { 70, 0 } }, -60.0f },
    DragCase { "fine: 100 px count as 10", 155.0f, { { 255, 1 } }, 35.0f },
    DragCase { "fine in and out without a jump", 155.0f, { { 175, 0 }, { 275, 1 }, { 285, 0 } }, 65.0f },
    DragCase { "stops at the back", 155.0f, { { 900, 0 } }, 100.0f },
    DragCase { "stops at the front", 155.0f, { { -900, 0 } }, -100.0f },
    DragCase { "the pointer's way beyond the end counts", 155.0f, { { 900, 0 }, { 220, 0 } }, 90.0f }));

// Moving from 25 % to 65 % over two drag events leaves a single undo step named Depth that
// restores 25 %.
TEST_F (DepthRailTest, ADragIsOneUndoStep)
{
    ui::drag (*rail, at (155), { at (175), at (195) });
    expectOneUndoStep ("Depth", 25.0f);
}


// With forHost (true) the command modifier gives fine steps, so 100 px move 25 to 35; shift gives
// no fine steps, so the same 100 px would reach 125 and stop at 100.
TEST_F (DepthRailTest, FineDragFollowsTheHostsModifier)
{
    const halvorn::ui::ScopedModifierConvention proTools (halvorn::ui::ModifierConvention::forHost (true));
    ui::drag (*rail, at (155), { at (255) }, ModifierKeys (ModifierKeys::commandModifier));
    EXPECT_NEAR (depth(), 35.0f, 1.0e-3f);

    // Puts the depth back to 25 so the shift drag starts with the handle at 155 again.
    setPlain (processor, "a_depth", 25.0f);
    ui::drag (*rail, at (155), { at (255) }, ModifierKeys (shift));
    EXPECT_NEAR (depth(), 100.0f, 1.0e-3f);
}

struct WidthCase
{
    int width;
    // x where depth 0.25 lands on a rail of that width.
    float handleX;
    float draggedTo;   // depth after pressing at 30 and dragging 1 px right
};

class DepthRailNarrow : public DepthRailTest, public ::testing::WithParamInterface<WidthCase> {};

// Rails of 60 px or less have no length between the 30 px insets: depthToX then returns the left
// inset, and a 1 px drag from there reaches the back instead of dividing by zero. At 61 px the
// rail is 1 px long, so 0.25 sits at 30 + 1.25 / 2 = 30.625; at 460 px it is 400 px long, the
// handle is at 280, a press at 30 jumps to -100 and 1 px adds 0.5.
TEST_P (DepthRailNarrow, NeverDividesByZero)
{
    const auto& c = GetParam();
    makeRail ("a_depth", c.width);
    EXPECT_FLOAT_EQ (rail->depthToX (0.25f), c.handleX);

    ui::drag (*rail, at (30), { at (31) });
    EXPECT_TRUE (std::isfinite (depth()));
    EXPECT_NEAR (depth(), c.draggedTo, 1.0e-3f);

    // A zero-width rail has no pixels to read; any wider one, however narrow, must still draw
    // something.
    if (c.width > 0)
    {
        const auto image = ui::paint (*rail);
        EXPECT_GT (ui::maxAlpha (image, image.getBounds()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Widths, DepthRailNarrow, ::testing::Values (
    WidthCase { 60, 30.0f, 100.0f },
    WidthCase { 40, 30.0f, 100.0f },
    WidthCase { 0, 30.0f, 100.0f },
    WidthCase { 61, 30.625f, 100.0f },
    WidthCase { 460, 280.0f, -99.5f }));

//==============================================================================
struct StepCase
{
    const char* label;
    float start;
    std::function<bool (DepthRailTest&)> step;   // returns whether the event was consumed
    // Whether the rail reports the event as consumed; wheel steps always count as consumed.
    bool consumed;
    float expected;
};

class DepthRailSteps : public DepthRailTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P (DepthRailSteps, MoveFiveOrOneAsOneGesturePerBurst)
{
    const auto& c = GetParam();
    setPlain (processor, "a_depth", c.start);
    recorder.clear();

    EXPECT_EQ (c.step (*this), c.consumed) << c.label;
    // Half a second without steps lets the idle timer close the burst's gesture before the counts
    // are read.
    timeline.advanceMs (500);

    EXPECT_NEAR (depth(), c.expected, 1.0e-3f) << c.label;
    EXPECT_EQ (recorder.begins ("a_depth"), c.consumed ? 1 : 0) << c.label;
    EXPECT_EQ (recorder.ends ("a_depth"), c.consumed ? 1 : 0) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;

    // An event that changes nothing, at either end or unconsumed, leaves no undo step to check.
    if (c.consumed && c.expected != c.start)
        expectOneUndoStep ("Depth", c.start);
}

// Builds a step that sends one key press and returns whether the rail consumed it.
const auto keyStep = [] (int code, int mods)
{
    return [code, mods] (DepthRailTest& fixture) { return ui::key (*fixture.rail, code, ModifierKeys (mods)); };
};

// Wheel events give no consumed result back, so this step always reports true.
const auto wheelStep = [] (float delta, int mods)
{
    return [delta, mods] (DepthRailTest& fixture)
    {
        fixture.wheel (delta, ModifierKeys (mods));
        return true;
    };
};

INSTANTIATE_TEST_SUITE_P (Inputs, DepthRailSteps, ::testing::Values (
    StepCase { "wheel notch up", 25.0f, wheelStep (0.42f, 0), true, 30.0f },
    StepCase { "wheel notch down", 25.0f, wheelStep (-0.42f, 0), true, 20.0f },
    StepCase { "shift wheel", 25.0f, wheelStep (0.42f, shift), true, 26.0f },
    StepCase { "off the grid snaps onto it", 27.5f, wheelStep (0.42f, 0), true, 30.0f },
    StepCase { "Right", 25.0f, keyStep (juce::KeyPress::rightKey, 0), true, 30.0f },
    StepCase { "shift Right", 25.0f, keyStep (juce::KeyPress::rightKey, shift), true, 26.0f },
    StepCase { "Left", 25.0f, keyStep (juce::KeyPress::leftKey, 0), true, 20.0f },
    StepCase { "Left at the front", -100.0f, keyStep (juce::KeyPress::leftKey, 0), true, -100.0f },
    StepCase { "Right at the back", 100.0f, keyStep (juce::KeyPress::rightKey, 0), true, 100.0f },
    StepCase { "Up is not the rail's", 25.0f, keyStep (juce::KeyPress::upKey, 0), false, 25.0f },
    StepCase { "Down is not the rail's", 25.0f, keyStep (juce::KeyPress::downKey, 0), false, 25.0f },
    StepCase { "ctrl Right is not the rail's", 25.0f, keyStep (juce::KeyPress::rightKey, ModifierKeys::commandModifier), false, 25.0f },
    StepCase { "alt Left is not the rail's", 25.0f, keyStep (juce::KeyPress::leftKey, ModifierKeys::altModifier), false, 25.0f },
    StepCase { "ctrl Z is the window's", 25.0f, keyStep ('z', ModifierKeys::commandModifier), false, 25.0f }));

// Three notches 150 ms apart and an arrow key join one burst: no end is sent until 500 ms pass,
// and four 5 % steps from 25 give 45 with one begin, one end and one undo step, so wheel and key
// steps share the same burst.
TEST_F (DepthRailTest, ABurstOfStepsIsOneGestureAndOneUndoStep)
{
    for (int i = 0; i < 3; ++i)
    {
        wheel (0.42f);
        timeline.advanceMs (150);
    }

    ui::key (*rail, juce::KeyPress::rightKey);
    EXPECT_EQ (recorder.ends ("a_depth"), 0);
    timeline.advanceMs (500);

    EXPECT_NEAR (depth(), 45.0f, 1.0e-3f);
    EXPECT_EQ (recorder.begins ("a_depth"), 1);
    EXPECT_EQ (recorder.ends ("a_depth"), 1);
    expectOneUndoStep ("Depth", 25.0f);
}

// A key step while a drag is open ends the drag's gesture at 45 % before opening its own, giving
// two begins and one end at that point; later pointer moves of that drag no longer change the
// value.
TEST_F (DepthRailTest, AStepEndsAnOpenDragFirst)
{
    const auto down = at (155);
    rail->mouseDown (ui::mouseEvent (*rail, down, ui::leftButton, 1000, down));
    rail->mouseDrag (ui::mouseEvent (*rail, at (175), ui::leftButton, 1010, down, 1, true));
    ui::key (*rail, juce::KeyPress::rightKey);

    EXPECT_EQ (recorder.begins ("a_depth"), 2);
    EXPECT_EQ (recorder.ends ("a_depth"), 1);
    EXPECT_NEAR (depth(), 50.0f, 1.0e-3f);

    // the drag is over: the pointer no longer moves the value
    rail->mouseDrag (ui::mouseEvent (*rail, at (215), ui::leftButton, 1030, down, 1, true));
    rail->mouseUp (ui::mouseEvent (*rail, at (215), {}, 1040, down, 1, true));
    timeline.advanceMs (500);
    EXPECT_NEAR (depth(), 50.0f, 1.0e-3f);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

struct ResetCase
{
    const char* id;
    float start;
};

class DepthRailReset : public DepthRailTest, public ::testing::WithParamInterface<ResetCase> {};

// The double-click sets depth 0 on either engine, not the parameter default of 25; it writes
// exactly one value, names the undo step Reset depth, and undo restores the starting depth.
TEST_P (DepthRailReset, DoubleClickGoesToTheNeutralDepthNotTheDefault)
{
    const auto& c = GetParam();
    makeRail (c.id, 260);
    setPlain (processor, c.id, c.start);
    recorder.clear();

    // press on the handle, so that the presses before the double-click do not move it
    doubleClick (*rail, at (rail->depthToX (c.start / 100.0f)));

    EXPECT_FLOAT_EQ (plain (processor, c.id), 0.0f) << c.id;
    EXPECT_EQ (recorder.values (c.id).size(), 1u) << c.id;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.id;
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Reset depth") << c.id;
    ASSERT_TRUE (steps.undo());
    EXPECT_NEAR (plain (processor, c.id), c.start, 1.0e-3f) << c.id;
}

// b_depth at -15 covers the other engine, and a_depth at -80 a start below zero.
INSTANTIATE_TEST_SUITE_P (Engines, DepthRailReset, ::testing::Values (
    ResetCase { "a_depth", 25.0f },
    ResetCase { "b_depth", -15.0f },
    ResetCase { "a_depth", -80.0f }));

// The entry first shows 25.0 %; 150 lies outside -100 to 100, so commitEditing returns false and
// the depth stays; -40 % with its percent sign is accepted, opens one gesture and leaves one undo
// step named Enter value.
TEST_F (DepthRailTest, ATypedValueIsOneUndoStepAndOutOfRangeIsRefused)
{
    auto& entry = rail->getValueEntry();
    entry.beginEditing();
    EXPECT_EQ (entry.getEditor().getText(), "25.0 %");

    entry.getEditor().setText ("150", true);
    // Queued messages are delivered before committing, so any change notice posted by setText has
    // reached the entry.
    tessaline::test::dispatchPendingMessages();
    EXPECT_FALSE (entry.commitEditing());
    EXPECT_NEAR (depth(), 25.0f, 1.0e-3f);

    entry.getEditor().setText ("-40 %", true);
    tessaline::test::dispatchPendingMessages();
    EXPECT_TRUE (entry.commitEditing());
    EXPECT_NEAR (depth(), -40.0f, 1.0e-3f);
    EXPECT_EQ (recorder.begins ("a_depth"), 1);
    expectOneUndoStep ("Enter value", 25.0f);
}

// A normalised 0.8 on the -100 to 100 range is 60 %: target depth and entry jump there at once
// while the shown depth glides, each frame closing 30 % of the remaining gap: 0.25 + 0.3 x 0.35 =
// 0.355, then 0.355 + 0.3 x 0.245 = 0.4285.
TEST_F (DepthRailTest, AutomationMovesTheHandleSmoothlyAndTheEntryAtOnce)
{
    processor.valueTreeState.getParameter ("a_depth")->setValueNotifyingHost (0.8f);   // 60 %
    EXPECT_FLOAT_EQ (ControlsTestAccess::getTargetDepth (*rail), 0.6f);
    EXPECT_FLOAT_EQ (rail->getValueEntry().getValue(), 60.0f);
    EXPECT_FLOAT_EQ (ControlsTestAccess::getShownDepth (*rail), 0.25f);

    rail->advanceAnimation();
    EXPECT_NEAR (ControlsTestAccess::getShownDepth (*rail), 0.355f, 1.0e-5f);
    rail->advanceAnimation();
    EXPECT_NEAR (ControlsTestAccess::getShownDepth (*rail), 0.4285f, 1.0e-5f);

    // Counts the two frames already advanced above.
    int frames = 2;

    // The loop ends when the shown depth reaches the target or stops changing; the cap of 100
    // frames keeps a glide that never settles from hanging the test, and settling must take under
    // 30 frames.
    while (ControlsTestAccess::getShownDepth (*rail) != ControlsTestAccess::getTargetDepth (*rail) && frames < 100)
    {
        const auto before = ControlsTestAccess::getShownDepth (*rail);
        rail->advanceAnimation();
        ++frames;

        if (ControlsTestAccess::getShownDepth (*rail) == before)
            break;
    }

    EXPECT_LT (frames, 30);
    EXPECT_NEAR (ControlsTestAccess::getShownDepth (*rail), 0.6f, 0.0015f);
}

// Disabling the parent panel disables the rail; drag, wheel, arrow and double-click must then
// record no parameter events at all, and the arrow is reported unconsumed.
TEST_F (DepthRailTest, ADisabledRailIgnoresEverything)
{
    juce::Component panel;
    panel.addAndMakeVisible (*rail);
    panel.setEnabled (false);

    ui::drag (*rail, at (50), { at (70) });
    wheel (0.42f);
    EXPECT_FALSE (ui::key (*rail, juce::KeyPress::rightKey));
    doubleClick (*rail, at (155));

    EXPECT_TRUE (recorder.events.empty());
    // The fixture owns the rail, so it is detached before the local panel is destroyed.
    panel.removeChildComponent (rail.get());
}

struct EndCase
{
    const char* label;
    std::function<void (DepthRail&)> end;
};

class DepthRailDragEnds : public DepthRailTest, public ::testing::WithParamInterface<EndCase> {};

// Each way of ending interrupts a drag at 45 % and must send the end at once; a later drag event
// of the same pointer leaves depth at 45, and the whole exchange is one undo step from 25.
TEST_P (DepthRailDragEnds, WithItsGesture)
{
    const auto& c = GetParam();
    const auto down = at (155);
    rail->mouseDown (ui::mouseEvent (*rail, down, ui::leftButton, 1000, down));
    rail->mouseDrag (ui::mouseEvent (*rail, at (175), ui::leftButton, 1010, down, 1, true));

    c.end (*rail);
    EXPECT_EQ (recorder.ends ("a_depth"), 1) << c.label;

    rail->mouseDrag (ui::mouseEvent (*rail, at (215), ui::leftButton, 1020, down, 1, true));
    EXPECT_NEAR (depth(), 45.0f, 1.0e-3f) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
    expectOneUndoStep ("Depth", 25.0f);
}

INSTANTIATE_TEST_SUITE_P (Ways, DepthRailDragEnds, ::testing::Values (
    EndCase { "focus lost", [] (DepthRail& r) { r.focusLost (juce::Component::focusChangedDirectly); } },
    EndCase { "cancelled", [] (DepthRail& r) { r.cancelInteraction(); } },
    EndCase { "hidden", [] (DepthRail& r) { r.setVisible (false); } },
    EndCase { "disabled", [] (DepthRail& r) { r.setEnabled (false); } },
    EndCase { "entry clicked", [] (DepthRail& r) { r.getValueEntry().beginEditing(); } }));

TEST_F (DepthRailTest, EveryInteractionTellsTheOwnerFirst)
{
    int calls = 0;
    // The callback must run before the rail touches the parameter, so on the first call, from the
    // drag's press, no event has been recorded yet.
    rail->onInteraction = [this, &calls]
    {
        ++calls;

        if (calls == 1)
        {
            EXPECT_TRUE (recorder.events.empty());   // before the drag begins
        }
    };

    ui::drag (*rail, at (155), { at (160) });
    wheel (0.42f);
    ui::key (*rail, juce::KeyPress::leftKey);
    doubleClick (*rail, at (130));
    rail->getValueEntry().beginEditing();

    EXPECT_EQ (calls, 7);   // the double-click's two presses, and its reset
}

// A NaN pushed in through the parameter must not come back out: the drag and notch that follow
// must write values, and each one finite.
TEST_F (DepthRailTest, ANonFiniteDepthIsNeverWrittenBack)
{
    processor.valueTreeState.getParameter ("a_depth")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    recorder.clear();

    ui::drag (*rail, at (155), { at (160) });
    wheel (0.42f);
    timeline.advanceMs (500);

    ASSERT_FALSE (recorder.values ("a_depth").empty());

    for (const auto v : recorder.values ("a_depth"))
        EXPECT_TRUE (std::isfinite (v));
}

//==============================================================================
struct HostCase
{
    const char* label;
    std::function<void (DepthRailTest&)> edit;
    // The kind of recorded event at which the host deletes the rail.
    Kind deleteOn;
};

class DepthRailDeletedByTheHost : public DepthRailTest, public ::testing::WithParamInterface<HostCase> {};

// Hands the fixture's rail pointer to editWhileTheHostDeletes with deleteOn and the edit to run;
// afterwards the pointer must be null, at least one gesture must have begun, and ends must match
// begins.
TEST_P (DepthRailDeletedByTheHost, StillEndsTheGestureOnce)
{
    const auto& c = GetParam();
    editWhileTheHostDeletes (rail, c.deleteOn, {}, [this, &c] { c.edit (*this); });

    // a press opens a gesture of its own, so the double-click's presses come before its reset
    EXPECT_EQ (rail, nullptr) << c.label;
    EXPECT_GE (recorder.begins ("a_depth"), 1) << c.label;
    EXPECT_EQ (recorder.ends ("a_depth"), recorder.begins ("a_depth")) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
}

// The press at 50 is far from the handle, so the drag jumps and then moves, giving a begin, values
// and an end.
const auto dragEdit = [] (DepthRailTest& fixture) { ui::drag (*fixture.rail, fixture.at (50), { fixture.at (70), fixture.at (90) }); };
const auto wheelEdit = [] (DepthRailTest& fixture) { fixture.wheel (0.42f); };
const auto keyEdit = [] (DepthRailTest& fixture) { ui::key (*fixture.rail, juce::KeyPress::leftKey); };
const auto resetEdit = [] (DepthRailTest& fixture) { doubleClick (*fixture.rail, fixture.at (155)); };
// Types 10 into the entry and commits it, an in-range value that makes one gesture.
const auto typedEdit = [] (DepthRailTest& fixture)
{
    typeInto (fixture.rail->getValueEntry(), "10");
    fixture.rail->getValueEntry().commitEditing();
};

INSTANTIATE_TEST_SUITE_P (Moments, DepthRailDeletedByTheHost, ::testing::Values (
    HostCase { "drag, at the begin", dragEdit, Kind::begin },
    HostCase { "drag, at the first value", dragEdit, Kind::value },
    HostCase { "drag, at the end", dragEdit, Kind::end },
    HostCase { "wheel, at the begin", wheelEdit, Kind::begin },
    HostCase { "wheel, at the value", wheelEdit, Kind::value },
    HostCase { "arrow, at the begin", keyEdit, Kind::begin },
    HostCase { "double-click, at the begin", resetEdit, Kind::begin },
    HostCase { "double-click, at the value", resetEdit, Kind::value },
    HostCase { "typed value, at the begin", typedEdit, Kind::begin },
    HostCase { "typed value, at the value", typedEdit, Kind::value }));
} // namespace
