// Editing on the stage, as the host sees it: hit testing, drag arming, time, depth and feedback
// drags, the wheel, double-clicks, one gesture and one named undo step per action, and every
// gesture ended when a drag is cut short or a callback deletes the stage.
#include "tests/editor/stage/EchoStageRig.h"
#include "tests/editor/EditorTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
using namespace stagetest;
using Kind = GestureRecorder::Kind;

// Settling in the constructor puts nodes, rails and last repeats at rest, so nodeOf, railOf and
// lastRepeatOf point at what a user would see.
class StageInteraction : public StageRig
{
protected:
    StageInteraction()
    {
        settle();
    }
};

//==============================================================================
TEST_F (StageInteraction, HitsNodesLastRepeatsAndRails)
{
    EXPECT_EQ (stage->findPartAt (nodeOf (0)), (Hit { 0, Part::node }));
    EXPECT_EQ (stage->findPartAt (nodeOf (1)), (Hit { 1, Part::node }));
    // The last-repeat hit needs lane A to have a last repeat, so its radius is asserted first.
    ASSERT_GT (lane (0).lastRadius, 0.0f);
    EXPECT_EQ (stage->findPartAt (lastRepeatOf (0)), (Hit { 0, Part::lastRepeat }));
    EXPECT_EQ (stage->findPartAt (railOf (0)), (Hit { 0, Part::rail }));
    EXPECT_EQ (stage->findPartAt (railOf (1)), (Hit { 1, Part::rail }));

    // The node reaches its radius plus 7 pixels.
    const auto reach = lane (0).nodeRadius + 7.0f;
    // Half a pixel inside the 7-pixel margin below the node still counts as the node.
    EXPECT_EQ (stage->findPartAt (nodeOf (0) + juce::Point<float> (0.0f, reach - 0.5f)).part, Part::node);

    // The rail band ends 8 pixels inside the stage; above and below the rail it reaches 0.7
    // node radii (23.69 pixels at A's depth of 25 %), at least 22 pixels.
    const auto railY = railOf (0).y;
    // x = 20 is only 2 pixels inside the area's left edge at 18, within the 8 pixels where the
    // rail band has ended, so nothing is hit.
    EXPECT_EQ (stage->findPartAt ({ 20.0f, railY }), Hit {});
    // 23.4 pixels above the rail is inside the 23.69-pixel band; 24 is outside it.
    EXPECT_EQ (stage->findPartAt ({ 30.0f, railY - 23.4f }), (Hit { 0, Part::rail }));
    EXPECT_EQ (stage->findPartAt ({ 30.0f, railY - 24.0f }), Hit {});
    EXPECT_EQ (stage->findPartAt ({ 600.0f, 20.0f }), Hit {});
}

// Equal settings land both nodes on one point, and the tie goes to lane A. At 500 and 520 ms the
// nodes separate, the nearer one wins, and the winner switches at the midpoint between them. With
// A at 1500 ms and both lanes at depth 0, B's node sits on A's rail, and the node wins.
TEST_F (StageInteraction, OverlappingNodesGoToTheNearerOneAndATieToEngineA)
{
    // A new stage whose lanes glide along the same path lands them on the same point.
    setPlain ({ { "a_depth", 0.0f }, { "b_depth", 0.0f }, { "a_feedback", 0.0f }, { "b_feedback", 0.0f } });
    setEcho (500.0f, 500.0f);
    // makeStage builds a fresh stage, so both lanes start their glides from the same state.
    makeStage (defaultWindowStage);
    settle();
    ASSERT_EQ (nodeOf (0), nodeOf (1));
    EXPECT_EQ (stage->findPartAt (nodeOf (0)), (Hit { 0, Part::node }));

    setEcho (500.0f, 520.0f);
    settle();
    ASSERT_GT (nodeOf (1).x, nodeOf (0).x + 4.0f);
    const auto middle = (nodeOf (0).x + nodeOf (1).x) * 0.5f;
    EXPECT_EQ (stage->findPartAt (nodeOf (1)), (Hit { 1, Part::node }));
    EXPECT_EQ (stage->findPartAt ({ middle + 1.0f, nodeOf (0).y }), (Hit { 1, Part::node }));
    EXPECT_EQ (stage->findPartAt ({ middle - 1.0f, nodeOf (0).y }), (Hit { 0, Part::node }));

    // A node of engine B beats the rail of engine A it sits on.
    setEcho (1500.0f, 500.0f);
    settle();
    EXPECT_EQ (stage->findPartAt (nodeOf (1)), (Hit { 1, Part::node }));
}

// Hovering each part sets the cursor for the drag it would start. A node moves on both axes, a
// rail or last repeat only sideways, and empty space shows the normal cursor. Leaving the
// component clears both the hover and the cursor.
TEST_F (StageInteraction, HoverSetsTheCursorForWhatADragWouldDo)
{
    struct Case { juce::Point<float> at; Hit hit; juce::MouseCursor::StandardCursorType cursor; };
    const Case cases[] {
        { nodeOf (0), { 0, Part::node }, juce::MouseCursor::UpDownLeftRightResizeCursor },
        { railOf (1), { 1, Part::rail }, juce::MouseCursor::LeftRightResizeCursor },
        { lastRepeatOf (0), { 0, Part::lastRepeat }, juce::MouseCursor::LeftRightResizeCursor },
        { { 600.0f, 20.0f }, {}, juce::MouseCursor::NormalCursor } };

    for (const auto& c : cases)
    {
        stage->mouseMove (fake::mouseEvent (*stage, c.at, {}, 1000.0, c.at));
        EXPECT_EQ (stage->getHover(), c.hit);
        EXPECT_EQ (stage->getMouseCursor(), juce::MouseCursor (c.cursor));
    }

    stage->mouseMove (fake::mouseEvent (*stage, nodeOf (0), {}, 1000.0, nodeOf (0)));
    stage->mouseExit (fake::mouseEvent (*stage, nodeOf (0), {}, 1000.0, nodeOf (0)));
    EXPECT_EQ (stage->getHover(), Hit {});
    EXPECT_EQ (stage->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

// A press on a node calls onBeforeLaneInteraction first and onLaneFocused second. The focused lane
// is already updated when the second callback runs. A press on empty space calls neither and keeps
// the focus. A disabled stage ignores the press and opens no gesture.
TEST_F (StageInteraction, APressFocusesTheLaneAfterTheWindowEndsItsColumn)
{
    std::vector<juce::String> calls;
    stage->onBeforeLaneInteraction = [&] (int l) { calls.push_back ("before " + juce::String (l)); };
    stage->onLaneFocused = [&] (int l) { calls.push_back ("focused " + juce::String (l) + " at " + juce::String (stage->getFocusedLane())); };

    fake::click (*stage, nodeOf (1));
    EXPECT_EQ (calls, (std::vector<juce::String> { "before 1", "focused 1 at 1" }));
    EXPECT_EQ (stage->getFocusedLane(), 1);

    calls.clear();
    fake::click (*stage, { 600.0f, 20.0f });
    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (stage->getFocusedLane(), 1);

    stage->setEnabled (false);
    fake::click (*stage, nodeOf (0));
    EXPECT_TRUE (calls.empty());
    EXPECT_TRUE (recorder.events.empty());
}

//==============================================================================
struct ArmingCase
{
    const char* label;
    // opened lists the parameter IDs expected to begin a gesture, once each; an empty list means
    // the move stayed within the arming distance.
    bool onNode;
    float dx, dy;
    std::vector<const char*> opened;
};

class StageArming : public StageInteraction, public ::testing::WithParamInterface<ArmingCase> {};

// Moving 3 pixels along either axis, or 3 along both, opens nothing. Moving 4 opens the part's
// gestures: time and note value for a rail, plus depth for a node. After release, every gesture
// that was opened is closed.
TEST_P (StageArming, OpensGesturesOnlyBeyondThreePixels)
{
    const auto& c = GetParam();
    const auto at = c.onNode ? nodeOf (0) : railOf (0);
    stage->mouseDown (fake::mouseEvent (*stage, at, fake::leftButton, 1000.0, at));
    stage->mouseDrag (fake::mouseEvent (*stage, at + juce::Point<float> (c.dx, c.dy), fake::leftButton, 1010.0, at, 1, true));

    int begins = 0;
    for (const auto& e : recorder.events)
        begins += e.kind == Kind::begin ? 1 : 0;

    EXPECT_EQ (begins, (int) c.opened.size());

    for (const auto* id : c.opened)
        EXPECT_EQ (recorder.begins (id), 1) << id;

    stage->mouseUp (fake::mouseEvent (*stage, at, {}, 1020.0, at, 1, true));
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
    EXPECT_EQ (recorder.values ("a_division").size(), 0u);   // synced: 4 pixels move no note value
}

INSTANTIATE_TEST_SUITE_P (Offsets, StageArming, ::testing::Values (
    ArmingCase { "railThreeRight", false, 3.0f, 0.0f, {} },
    ArmingCase { "railThreeUp", false, 0.0f, -3.0f, {} },
    ArmingCase { "railFourRight", false, 4.0f, 0.0f, { "a_time", "a_division" } },
    ArmingCase { "nodeThreeDiagonal", true, 3.0f, 3.0f, {} },
    ArmingCase { "nodeFourDown", true, 0.0f, 4.0f, { "a_time", "a_division", "a_depth" } },
    ArmingCase { "railFourLeft", false, -4.0f, 0.0f, { "a_time", "a_division" } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==============================================================================
struct SyncedCase
{
    const char* label;
    float dx;
    bool fine;
    // startDivision and division are the note value index before and after the drag.
    float startDivision, division;
};

class StageSyncedDrag : public StageInteraction, public ::testing::WithParamInterface<SyncedCase> {};

// Synced, a rail drag moves the note value index one step for each full 36 pixels: 35 moves
// nothing, 71 one step, 72 two. With shift a step takes 144 pixels, so 72 fine pixels move
// nothing. The index stays within 0..20. The time and note value gestures both open, but only the
// note value receives values.
TEST_P (StageSyncedDrag, MovesOneNoteValuePerThirtySixPixels)
{
    const auto& c = GetParam();
    setPlain ({ { "a_division", c.startDivision } });
    dragFrom (railOf (0), { c.dx, 0.0f }, c.fine ? shift : juce::ModifierKeys());

    EXPECT_FLOAT_EQ (plain ("a_division"), c.division);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
    EXPECT_EQ (recorder.begins ("a_division"), 1);
    EXPECT_EQ (recorder.begins ("a_time"), 1);
    EXPECT_TRUE (recorder.values ("a_time").empty());
}

INSTANTIATE_TEST_SUITE_P (Pixels, StageSyncedDrag, ::testing::Values (
    SyncedCase { "thirtyFive", 35.0f, false, 13, 13 },
    SyncedCase { "thirtySix", 36.0f, false, 13, 14 },
    SyncedCase { "backThirtySix", -36.0f, false, 13, 12 },
    SyncedCase { "seventyOne", 71.0f, false, 13, 14 },
    SyncedCase { "seventyTwo", 72.0f, false, 13, 15 },
    SyncedCase { "seventyTwoFine", 72.0f, true, 13, 13 },
    SyncedCase { "oneFortyFourFine", 144.0f, true, 13, 14 },
    SyncedCase { "stopsAtTheLongest", 360.0f, false, 13, 20 },
    SyncedCase { "stopsAtTheShortest", -720.0f, false, 3, 0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (StageInteraction, PressingShiftMidDragScalesOnlyWhatFollows)
{
    const auto at = railOf (0);
    const auto left = fake::leftButton;
    const auto fine = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    stage->mouseDown (fake::mouseEvent (*stage, at, left, 1000.0, at));
    stage->mouseDrag (fake::mouseEvent (*stage, at + juce::Point<float> (36.0f, 0.0f), left, 1010.0, at, 1, true));
    // 36 unscaled pixels are one note value, 13 to 14.
    EXPECT_FLOAT_EQ (plain ("a_division"), 14.0f);

    // 144 more pixels with shift are 36 effective ones: one more note value, no jump back.
    stage->mouseDrag (fake::mouseEvent (*stage, at + juce::Point<float> (100.0f, 0.0f), fine, 1020.0, at, 1, true));
    // At 100 pixels the drag is 36 plain pixels plus 64 fine ones, which count as 16: 52 effective
    // pixels, still one step.
    EXPECT_FLOAT_EQ (plain ("a_division"), 14.0f);
    stage->mouseDrag (fake::mouseEvent (*stage, at + juce::Point<float> (180.0f, 0.0f), fine, 1030.0, at, 1, true));
    EXPECT_FLOAT_EQ (plain ("a_division"), 15.0f);
    stage->mouseUp (fake::mouseEvent (*stage, at, {}, 1040.0, at, 1, true));
}

//==============================================================================
struct FreeTimeCase
{
    const char* label;
    float startMs, dx;
    bool fine;
    float expectedMs;
};

class StageFreeTimeDrag : public StageInteraction, public ::testing::WithParamInterface<FreeTimeCase> {};

// A free time is multiplied by 8 raised to the drag divided by the component width, so a third of
// the width doubles or halves it. Shift quarters the move, giving 2^(1/4) ≈ 1.1892 for a third.
// The result stays within 1 to 4000 ms: four widths left give 1000 / 8⁴ ≈ 0.24, which becomes 1.
// No note value changes, and every value sent is finite.
TEST_P (StageFreeTimeDrag, MultipliesTheTimeByEightAcrossTheWidth)
{
    const auto& c = GetParam();
    setPlain ({ { "a_sync", 0.0f }, { "a_time", c.startMs } });
    settle (4);
    dragFrom (railOf (0), { c.dx, 0.0f }, c.fine ? shift : juce::ModifierKeys());

    EXPECT_NEAR (plain ("a_time"), c.expectedMs, c.expectedMs * 1.0e-3f);
    EXPECT_TRUE (recorder.values ("a_division").empty());

    for (auto v : recorder.values ("a_time"))
        EXPECT_TRUE (std::isfinite (v));
}

// The component is 1240 pixels wide: a third of it doubles or halves the time.
INSTANTIATE_TEST_SUITE_P (Pixels, StageFreeTimeDrag, ::testing::Values (
    FreeTimeCase { "thirdRightDoubles", 1000.0f, 1240.0f / 3.0f, false, 2000.0f },
    FreeTimeCase { "thirdLeftHalves", 1000.0f, -1240.0f / 3.0f, false, 500.0f },
    FreeTimeCase { "fineIsAQuarter", 1000.0f, 1240.0f / 3.0f, true, 1189.207f },
    FreeTimeCase { "clampedAtTheLongest", 1000.0f, 1240.0f, false, 4000.0f },
    FreeTimeCase { "neverBelowOneMillisecond", 1000.0f, -4960.0f, false, 1.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// Each case builds its own processor and stage at the given width, with sync off and time and
// meter at 1000 ms. It then presses on A's rail 8 pixels inside the area. At 400 pixels wide, 133
// pixels left give 1000 × 8^(−133/400) ≈ 500.9. At 100 pixels wide the width counts as 120, so 40
// pixels left are a third: 500.
TEST (StageFreeTimeDragOnANarrowStage, UsesTheComponentWidthButNotBelow120Pixels)
{
    // A 400-pixel stage: 400 pixels right from 1000 ms reach 8000, clamped to 4000; 133
    // pixels left give about 500 ms.
    struct Case { int width; float dx, expectedMs; };

    for (const auto& c : { Case { 400, 400.0f, 4000.0f }, Case { 400, -133.0f, 500.86f }, Case { 100, -40.0f, 500.0f } })
    {
        LumarestDelayAudioProcessor processor;
        auto* time = processor.valueTreeState.getParameter ("a_time");
        processor.valueTreeState.getParameter ("a_sync")->setValueNotifyingHost (0.0f);
        time->setValueNotifyingHost (time->convertTo0to1 (1000.0f));
        processor.core.meters.echoMs[0] = 1000.0f;
        TestStage stage (processor);
        stage.setSize (c.width, 500);

        for (int i = 0; i < 100; ++i)
            stage.advanceAnimation (12.5f);

        ASSERT_TRUE (stage.getLane (0).laidOut);
        const auto geometry = stage.getGeometry();
        // The press point's Y is A's rail line at its displayed depth, and its X is just past the
        // 8-pixel end of the rail band.
        const juce::Point<float> at (geometry.stageArea.getX() + 8.0f, stage.depthToRailY (stage.getLane (0).displayDepth));
        ASSERT_EQ (stage.findPartAt (at).lane, 0) << c.width;
        fake::drag (stage, at, { at + juce::Point<float> (c.dx, 0.0f) });
        EXPECT_NEAR (processor.valueTreeState.getRawParameterValue ("a_time")->load(), c.expectedMs, 1.0f) << c.width;
    }
}

// A NaN time and an infinite feedback start the drag from their defaults. A third of the width
// doubles 500 to 1000, and an alt drag 50 pixels right adds 11 points to 38. Every value the host
// hears stays finite.
TEST_F (StageInteraction, ADragStartsFromAFiniteValueWhenTheRawOneIsDamaged)
{
    setPlain ({ { "a_sync", 0.0f } });
    settle (4);
    processor.valueTreeState.getRawParameterValue ("a_time")->store (std::numeric_limits<float>::quiet_NaN());
    processor.valueTreeState.getRawParameterValue ("a_feedback")->store (std::numeric_limits<float>::infinity());

    dragFrom (railOf (0), { 1240.0f / 3.0f, 0.0f });
    EXPECT_NEAR (plain ("a_time"), 1000.0f, 1.0f);   // twice the default of 500 ms

    dragFrom (nodeOf (0), { 50.0f, 0.0f }, alt);
    EXPECT_NEAR (plain ("a_feedback"), 38.0f + 11.0f, 0.01f);   // from the default of 38 %

    for (const auto& e : recorder.events)
        EXPECT_TRUE (std::isfinite (e.value));

    // A pointer position that is not a number moves nothing.
    const auto at = railOf (0);
    const juce::Point<float> nowhere (std::numeric_limits<float>::quiet_NaN(), 0.0f);
    recorder.clear();
    stage->mouseDown (fake::mouseEvent (*stage, at, fake::leftButton, 1000.0, at));
    stage->mouseDrag (fake::mouseEvent (*stage, nowhere, fake::leftButton, 1010.0, at, 1, true));
    stage->mouseUp (fake::mouseEvent (*stage, at, {}, 1020.0, at, 1, true));
    EXPECT_TRUE (recorder.events.empty());
}

//==============================================================================
TEST_F (StageInteraction, DraggingANodeFollowsThePerspectiveScale)
{
    const auto from = nodeOf (0);
    const auto toMiddle = stage->depthToRailY (0.0f) - stage->depthToRailY (0.25f);
    dragFrom (from, { 0.0f, toMiddle });
    EXPECT_NEAR (plain ("a_depth"), 0.0f, 0.05f);
    EXPECT_FLOAT_EQ (plain ("a_division"), 13.0f);

    const auto toBack = stage->depthToRailY (0.5f) - stage->depthToRailY (0.0f);
    dragFrom (nodeOf (0), { 0.0f, toBack * 4.0f }, shift);
    EXPECT_NEAR (plain ("a_depth"), 50.0f, 0.05f);

    dragFrom (nodeOf (0), { 0.0f, -1000.0f });
    EXPECT_FLOAT_EQ (plain ("a_depth"), 100.0f);
    dragFrom (nodeOf (0), { 0.0f, 1000.0f });
    EXPECT_FLOAT_EQ (plain ("a_depth"), -100.0f);
}

struct FeedbackCase
{
    const char* label;
    bool altOnNode;
    float dx, dy;
    bool fine;
    float expected;
};

class StageFeedbackDrag : public StageInteraction, public ::testing::WithParamInterface<FeedbackCase> {};

// Right and up moves add together, and shift quarters the change. 100 right plus 100 up add 44
// points to 38, or only 11 with shift; 50 left take away 11. The result clamps to 0..120 and no
// other parameter moves. Alt on the node gives the same feedback drag.
TEST_P (StageFeedbackDrag, AddsAFifthOfAPercentPerPixelRightOrUp)
{
    const auto& c = GetParam();
    ASSERT_GT (lane (0).lastRadius, 0.0f);
    dragFrom (c.altOnNode ? nodeOf (0) : lastRepeatOf (0), { c.dx, c.dy },
              c.altOnNode ? alt : (c.fine ? shift : juce::ModifierKeys()));

    EXPECT_NEAR (plain ("a_feedback"), c.expected, 0.01f);
    expectOneGestureEachOn ({ "a_feedback" });
    EXPECT_NEAR (plain ("a_time"), 500.0f, 0.01f);
    EXPECT_FLOAT_EQ (plain ("a_depth"), 25.0f);
}

INSTANTIATE_TEST_SUITE_P (Pixels, StageFeedbackDrag, ::testing::Values (
    FeedbackCase { "rightAndUp", false, 100.0f, -100.0f, false, 82.0f },
    FeedbackCase { "left", false, -50.0f, 0.0f, false, 27.0f },
    FeedbackCase { "fine", false, 100.0f, -100.0f, true, 49.0f },
    FeedbackCase { "cappedAt120", false, 1000.0f, 0.0f, false, 120.0f },
    FeedbackCase { "notBelowZero", false, 0.0f, 1000.0f, false, 0.0f },
    FeedbackCase { "altOnTheNodeChangesOnlyFeedback", true, 100.0f, -100.0f, false, 82.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==============================================================================
struct WheelCase
{
    const char* label;
    juce::ModifierKeys keys;
    float sync, deltaY;
    const char* id;
    float expected;
};

class StageWheel : public StageInteraction, public ::testing::WithParamInterface<WheelCase> {};

// The wheel over a rail steps the parameter its modifiers choose: feedback with no modifier, depth
// with alt, and with command the note value, or the time when unsynced. Command beats alt, and
// shift gives a finer step. After 500 ms the burst has closed into one gesture and one undo step
// named "Stage wheel".
TEST_P (StageWheel, StepsTheParameterItsModifiersChoose)
{
    const auto& c = GetParam();
    setPlain ({ { "a_sync", c.sync } });
    settle (4);
    wheelAt (railOf (0), c.deltaY, c.keys);
    advanceMs (500);

    EXPECT_NEAR (plain (c.id), c.expected, 0.01f);
    expectOneGestureEachOn ({ c.id });
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Stage wheel");
}

// Steps land on the grid of their size: feedback 38 % goes up to 40 and down to 35.
INSTANTIATE_TEST_SUITE_P (Modifiers, StageWheel, ::testing::Values (
    WheelCase { "feedbackUp", {}, 1, 0.5f, "a_feedback", 40.0f },
    WheelCase { "feedbackDown", {}, 1, -0.5f, "a_feedback", 35.0f },
    WheelCase { "feedbackFine", shift, 1, 0.5f, "a_feedback", 39.0f },
    WheelCase { "depthWithAlt", alt, 1, 0.5f, "a_depth", 30.0f },
    WheelCase { "depthFine", alt.withFlags (juce::ModifierKeys::shiftModifier), 1, -0.5f, "a_depth", 24.0f },
    WheelCase { "noteValueWithCommand", command, 1, 0.5f, "a_division", 14.0f },
    WheelCase { "commandBeatsAlt", command.withFlags (juce::ModifierKeys::altModifier), 1, -0.5f, "a_division", 12.0f },
    WheelCase { "semitoneWhenFree", command, 0, 0.5f, "a_time", 512.0f },
    WheelCase { "tenthSemitoneFine", command.withFlags (juce::ModifierKeys::shiftModifier), 0, 0.5f, "a_time", 500.31f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// Over empty space a wheel notch opens nothing and leaves nothing to undo.
TEST_F (StageInteraction, AWheelOverEmptyStageDoesNothing)
{
    wheelAt ({ 600.0f, 20.0f }, 0.5f);
    advanceMs (500);
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// Notches 100 ms apart join one burst: feedback 38 → 40 → 45 → 50, three values under a single
// gesture. 200 ms after the last notch the gesture is still open. It ends 400 to 470 ms after that
// notch, and a single undo returns all three changes to 38.
TEST_F (StageInteraction, AWheelBurstIsOneGestureEnding400msAfterTheLastNotch)
{
    for (int i = 0; i < 3; ++i)
    {
        wheelAt (lastRepeatOf (0), 0.5f, {}, 1000.0 + 100.0 * i);
        advanceMs (100);
    }

    // After the loop's final advance, the clock is already 100 ms past the last notch.
    const auto lastNotchMs = nowMs() - 100.0;
    advanceMs (200);
    EXPECT_EQ (recorder.ends ("a_feedback"), 0);
    advanceMs (400);

    expectOneGestureEachOn ({ "a_feedback" });
    EXPECT_EQ (recorder.values ("a_feedback").size(), 3u);
    EXPECT_NEAR (plain ("a_feedback"), 50.0f, 0.01f);
    const auto endAfterMs = recorder.lastTime ("a_feedback", Kind::end) - lastNotchMs;
    EXPECT_GE (endAfterMs, 400.0);
    EXPECT_LE (endAfterMs, 470.0);

    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Stage wheel");
    ASSERT_TRUE (steps.undo());
    EXPECT_NEAR (plain ("a_feedback"), 38.0f, 0.01f);
    EXPECT_FALSE (steps.canUndo());
}

// The coalescer's timer ends the burst and commits its change as a step of its own, before another
// control opens a transaction on the undo manager. Undo then reverts the mix edit first and the
// wheel's 40 % second, instead of both together.
TEST_F (StageInteraction, AFinishedWheelBurstIsHandedToItsStepBeforeTheNextControlOpensOne)
{
    wheelAt (nodeOf (0), 0.5f);
    advanceMs (600);   // the burst ends from the coalescer's timer; the tree's own timer never ran

    // A control bound with JUCE's attachments opens an unnamed step without handing over
    // what is pending first.
    processor.undoManager.beginNewTransaction();
    auto& mix = parameter ("mix");
    mix.beginChangeGesture();
    mix.setValueNotifyingHost (mix.convertTo0to1 (70.0f));
    mix.endChangeGesture();
    steps.flush();

    ASSERT_TRUE (steps.undo());
    EXPECT_NEAR (plain ("mix"), defaultPlain ("mix"), 0.01f);
    EXPECT_NEAR (plain ("a_feedback"), 40.0f, 0.01f);
    ASSERT_TRUE (steps.undo());
    EXPECT_NEAR (plain ("a_feedback"), 38.0f, 0.01f);
}

// A wheel notch during a live drag first ends the drag's time and note value gestures, then opens
// feedback. An alt notch on another target ends the feedback burst before opening depth. Each
// burst becomes its own step, so one undo restores depth to 25 and keeps feedback at 40.
TEST_F (StageInteraction, AWheelEndsADragAndAnotherTargetEndsTheBurst)
{
    const auto at = railOf (0);
    stage->mouseDown (fake::mouseEvent (*stage, at, fake::leftButton, 1000.0, at));
    stage->mouseDrag (fake::mouseEvent (*stage, at + juce::Point<float> (40.0f, 0.0f), fake::leftButton, 1010.0, at, 1, true));
    ASSERT_EQ (recorder.begins ("a_time"), 1);

    wheelAt (nodeOf (0), 0.5f, {}, 1020.0);
    EXPECT_EQ (recorder.ends ("a_time"), 1);
    EXPECT_EQ (recorder.ends ("a_division"), 1);
    EXPECT_EQ (recorder.begins ("a_feedback"), 1);

    wheelAt (nodeOf (0), 0.5f, alt, 1030.0);
    EXPECT_EQ (recorder.ends ("a_feedback"), 1);
    EXPECT_EQ (recorder.begins ("a_depth"), 1);
    advanceMs (500);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());

    // Each burst its own step.
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain ("a_depth"), 25.0f);
    EXPECT_NEAR (plain ("a_feedback"), 40.0f, 0.01f);
}

//==============================================================================
/** A press, a wheel notch, a move past the arming distance and a release, in some order ('p',
    'w', 'm', 'r'), on a part whose drag moves the same parameter as the wheel does. */
struct PressWheelOrderCase
{
    const char* label;
    bool onNode;                    // else the last repeat
    juce::ModifierKeys wheelKeys;
    const char* id;                 // what both the drag and the wheel move
    const char* order;
};

// Lets googletest print a case by its label in failure messages.
void PrintTo (const PressWheelOrderCase& c, std::ostream* os) { *os << c.label; }

class StagePressWheelOrder : public StageInteraction, public ::testing::WithParamInterface<PressWheelOrderCase> {};

// After every event, begins and ends must alternate, whatever the order of press, wheel, move and
// release. A notch sent while the button is down carries the button flag with the wheel's
// modifiers. After 600 ms every burst has closed, and the parameter's begins and ends are equal.
TEST_P (StagePressWheelOrder, TheHostHearsBeginAndEndAlternate)
{
    const auto& c = GetParam();
    const auto at = c.onNode ? nodeOf (0) : lastRepeatOf (0);
    // A 20-pixel move passes the arming distance, so 'm' always makes the drag live.
    const auto movedTo = at + juce::Point<float> (0.0f, -20.0f);
    auto pressed = false;
    auto timeMs = 1000.0;

    for (const auto* event = c.order; *event != 0; ++event)
    {
        timeMs += 10.0;
        const auto held = pressed ? fake::leftButton : juce::ModifierKeys();

        switch (*event)
        {
            case 'p': stage->mouseDown (fake::mouseEvent (*stage, at, fake::leftButton, timeMs, at)); pressed = true; break;
            case 'w': wheelAt (at, 0.5f, c.wheelKeys.withFlags (held.getRawFlags()), timeMs); break;
            case 'm': stage->mouseDrag (fake::mouseEvent (*stage, movedTo, fake::leftButton, timeMs, at, 1, true)); break;
            case 'r': stage->mouseUp (fake::mouseEvent (*stage, movedTo, {}, timeMs, at, 1, true)); pressed = false; break;
            default: FAIL() << "no such event " << *event;
        }

        EXPECT_TRUE (tessaline::test::editor::beginsAndEndsAlternate (recorder, false)) << "after " << *event;
    }

    advanceMs (600);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
    EXPECT_GE (recorder.begins (c.id), 1);
    EXPECT_EQ (recorder.begins (c.id), recorder.ends (c.id));
}

INSTANTIATE_TEST_SUITE_P (Orders, StagePressWheelOrder, ::testing::Values (
    PressWheelOrderCase { "feedbackWheelPressMoveRelease", false, {}, "a_feedback", "wpmr" },
    PressWheelOrderCase { "feedbackPressWheelMoveRelease", false, {}, "a_feedback", "pwmr" },
    PressWheelOrderCase { "feedbackPressWheelMoveWheelMoveRelease", false, {}, "a_feedback", "pwmwmr" },
    PressWheelOrderCase { "feedbackPressMoveWheelRelease", false, {}, "a_feedback", "pmwr" },
    PressWheelOrderCase { "feedbackPressWheelRelease", false, {}, "a_feedback", "pwr" },
    PressWheelOrderCase { "feedbackPressMoveReleaseWheel", false, {}, "a_feedback", "pmrw" },
    PressWheelOrderCase { "depthWheelPressMoveRelease", true, alt, "a_depth", "wpmr" },
    PressWheelOrderCase { "depthPressWheelMoveRelease", true, alt, "a_depth", "pwmr" },
    PressWheelOrderCase { "depthPressWheelMoveWheelMoveRelease", true, alt, "a_depth", "pwmwmr" },
    PressWheelOrderCase { "depthPressMoveWheelRelease", true, alt, "a_depth", "pmwr" },
    PressWheelOrderCase { "depthPressWheelRelease", true, alt, "a_depth", "pwr" },
    PressWheelOrderCase { "depthPressMoveReleaseWheel", true, alt, "a_depth", "pmrw" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==============================================================================
struct DoubleClickCase
{
    const char* label;
    Part part;
    const char* resetId;
    const char* stepName;
};

class StageDoubleClick : public StageInteraction, public ::testing::WithParamInterface<DoubleClickCase> {};

// A double-click resets what is under the pointer to its default: depth on a node, feedback on a
// rail or last repeat. It does so as one gesture and one named step, and undo brings back depth
// −60 and feedback 70.
TEST_P (StageDoubleClick, ResetsWhatIsUnderThePointer)
{
    const auto& c = GetParam();
    setPlain ({ { "a_depth", -60.0f }, { "a_feedback", 70.0f } });
    settle();
    const auto at = c.part == Part::node ? nodeOf (0) : c.part == Part::rail ? railOf (0) : lastRepeatOf (0);
    ASSERT_EQ (stage->findPartAt (at), (Hit { 0, c.part }));

    doubleClickAt (at);
    EXPECT_FLOAT_EQ (plain (c.resetId), defaultPlain (c.resetId));
    expectOneGestureEachOn ({ c.resetId });
    EXPECT_EQ (processor.undoManager.getUndoDescription(), c.stepName);

    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain ("a_depth"), -60.0f);
    EXPECT_NEAR (plain ("a_feedback"), 70.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Parts, StageDoubleClick, ::testing::Values (
    DoubleClickCase { "node", Part::node, "a_depth", "Reset depth" },
    DoubleClickCase { "rail", Part::rail, "a_feedback", "Reset feedback" },
    DoubleClickCase { "lastRepeat", Part::lastRepeat, "a_feedback", "Reset feedback" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==============================================================================
struct UndoCase
{
    const char* label;
    const char* stepName;
    std::vector<const char*> changed;
};

class StageUndoSteps : public StageInteraction, public ::testing::WithParamInterface<UndoCase>
{
protected:
    // Performs one action on lane A, chosen by the labels in the table below; any other label does
    // nothing.
    void act (const juce::String& label)
    {
        if (label == "nodeDrag")
            dragFrom (nodeOf (0), { 40.0f, -30.0f });
        else if (label == "railDrag")
            dragFrom (railOf (0), { -80.0f, 0.0f });
        else if (label == "lastRepeatDrag")
            dragFrom (lastRepeatOf (0), { 30.0f, 0.0f });
        else if (label == "altDrag")
            dragFrom (railOf (0), { 0.0f, -40.0f }, alt);
        else if (label == "doubleClickNode")
            doubleClickAt (nodeOf (0));
        else if (label == "wheel")
            wheelAt (nodeOf (0), -0.5f);
    }
};

// Lane B's last-repeat drag comes first, with no timer in between, so A's action must still start
// its own step. One undo restores A's values from before the action and keeps B's feedback; a
// second undo restores B.
TEST_P (StageUndoSteps, OneUndoRevertsExactlyTheLastOfTwoQuickActions)
{
    const auto& c = GetParam();
    setPlain ({ { "a_depth", 10.0f } });
    settle();

    // An action on engine B first, then this one without a timer in between.
    dragFrom (lastRepeatOf (1), { 60.0f, 0.0f });
    const auto feedbackB = plain ("b_feedback");
    ASSERT_NE (feedbackB, defaultPlain ("b_feedback"));

    recorder.clear();
    act (c.label);
    advanceMs (500);   // a wheel burst ends

    for (const auto* id : c.changed)
        EXPECT_EQ (recorder.begins (id), 1) << id;

    EXPECT_TRUE (recorder.gesturesAreWellFormed());
    EXPECT_EQ (processor.undoManager.getUndoDescription(), c.stepName);

    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain ("a_depth"), 10.0f);
    EXPECT_NEAR (plain ("a_time"), 500.0f, 0.01f);
    EXPECT_FLOAT_EQ (plain ("a_division"), 13.0f);
    EXPECT_NEAR (plain ("a_feedback"), 38.0f, 0.01f);
    EXPECT_NEAR (plain ("b_feedback"), feedbackB, 0.01f);

    ASSERT_TRUE (steps.undo());
    EXPECT_NEAR (plain ("b_feedback"), defaultPlain ("b_feedback"), 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Actions, StageUndoSteps, ::testing::Values (
    UndoCase { "nodeDrag", "Delay time and depth", { "a_time", "a_division", "a_depth" } },
    UndoCase { "railDrag", "Delay time", { "a_time", "a_division" } },
    UndoCase { "lastRepeatDrag", "Feedback", { "a_feedback" } },
    UndoCase { "altDrag", "Feedback", { "a_feedback" } },
    UndoCase { "doubleClickNode", "Reset depth", { "a_depth" } },
    UndoCase { "wheel", "Stage wheel", { "a_feedback" } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// A click that never moves past the arming distance opens no gesture and adds no undo step.
TEST_F (StageInteraction, APressWithoutMovementIsNoUndoStep)
{
    fake::click (*stage, nodeOf (0));
    fake::click (*stage, railOf (1));
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FALSE (processor.undoManager.canUndo());
}

//==============================================================================
enum class CutShort { hide, disable, disableParent, destroy, rightPress };

class StageDragCutShort : public StageInteraction, public ::testing::WithParamInterface<CutShort> {};

// Each way of cutting a live node drag short must end the time, note value and depth gestures,
// once each, and keep the depth the drag had set. Later drag and release events from the same drag
// send nothing. The stage sits in a parent so that disabling the parent reaches it.
TEST_P (StageDragCutShort, EndsEveryGestureTheDragOpened)
{
    juce::Component parent;
    parent.setSize (1300, 800);
    parent.addAndMakeVisible (*stage);

    const auto at = nodeOf (0);
    stage->mouseDown (fake::mouseEvent (*stage, at, fake::leftButton, 1000.0, at));
    stage->mouseDrag (fake::mouseEvent (*stage, at + juce::Point<float> (50.0f, -20.0f), fake::leftButton, 1010.0, at, 1, true));
    ASSERT_EQ (recorder.begins ("a_depth"), 1);
    const auto depth = plain ("a_depth");

    switch (GetParam())
    {
        case CutShort::hide: stage->setVisible (false); break;
        case CutShort::disable: stage->setEnabled (false); break;
        case CutShort::disableParent: parent.setEnabled (false); break;
        case CutShort::destroy: stage.reset(); break;
        case CutShort::rightPress:
            stage->mouseDown (fake::mouseEvent (*stage, { 600.0f, 20.0f }, fake::rightButton, 1020.0, { 600.0f, 20.0f }));
            break;
    }

    expectOneGestureEachOn ({ "a_time", "a_division", "a_depth" });
    EXPECT_EQ (recorder.ends ("a_depth"), 1);
    EXPECT_FLOAT_EQ (plain ("a_depth"), depth);

    // Later drag events of the cut-short drag change nothing.
    if (stage != nullptr)
    {
        recorder.clear();
        stage->mouseDrag (fake::mouseEvent (*stage, at + juce::Point<float> (90.0f, -40.0f), fake::leftButton, 1030.0, at, 1, true));
        stage->mouseUp (fake::mouseEvent (*stage, at, {}, 1040.0, at, 1, true));
        EXPECT_TRUE (recorder.events.empty());
    }
}

INSTANTIATE_TEST_SUITE_P (Ways, StageDragCutShort, ::testing::Values (CutShort::hide, CutShort::disable, CutShort::disableParent,
                                                                    CutShort::destroy, CutShort::rightPress));

// A callback that deletes the stage during the press, whether onBeforeLaneInteraction or
// onLaneFocused, stops the press before any gesture begins.
TEST_F (StageInteraction, ACallbackDeletingTheStageEndsThePressQuietly)
{
    stage->onBeforeLaneInteraction = [this] (int) { stage.reset(); };
    fake::drag (*stage, nodeOf (0), { nodeOf (0) + juce::Point<float> (40.0f, 0.0f) });
    EXPECT_EQ (stage, nullptr);
    EXPECT_TRUE (recorder.events.empty());

    makeStage (defaultWindowStage);
    settle();
    stage->onLaneFocused = [this] (int) { stage.reset(); };
    fake::drag (*stage, nodeOf (0), { nodeOf (0) + juce::Point<float> (40.0f, 0.0f) });
    EXPECT_EQ (stage, nullptr);
    EXPECT_TRUE (recorder.events.empty());
}

struct DeleteOnCase
{
    const char* label;
    const char* id;
    Kind kind;
};

class StageDeletedByTheHost : public StageInteraction, public ::testing::WithParamInterface<DeleteOnCase> {};

// The recorder deletes the stage when the chosen event reaches it: a begin, or a depth value.
// Every gesture already begun must still be ended.
TEST_P (StageDeletedByTheHost, LeavesNoGestureOpen)
{
    const auto& c = GetParam();
    recorder.onEvent = [this, c] (const GestureRecorder::Event& e)
    {
        if (e.id == c.id && e.kind == c.kind)
            stage.reset();
    };

    const auto at = nodeOf (0);
    stage->mouseDown (fake::mouseEvent (*stage, at, fake::leftButton, 1000.0, at));
    stage->mouseDrag (fake::mouseEvent (*stage, at + juce::Point<float> (50.0f, -20.0f), fake::leftButton, 1010.0, at, 1, true));

    EXPECT_EQ (stage, nullptr);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

INSTANTIATE_TEST_SUITE_P (Moments, StageDeletedByTheHost, ::testing::Values (
    DeleteOnCase { "beginTime", "a_time", Kind::begin },
    DeleteOnCase { "beginDivision", "a_division", Kind::begin },
    DeleteOnCase { "beginDepth", "a_depth", Kind::begin },
    DeleteOnCase { "depthValue", "a_depth", Kind::value }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// Deleting the stage on the first begin of a wheel notch or a double-click still ends that gesture
// exactly once.
TEST_F (StageInteraction, AHostDeletingTheStageDuringAWheelOrDoubleClickLeavesNoGestureOpen)
{
    recorder.onEvent = [this] (const GestureRecorder::Event& e)
    {
        if (e.kind == Kind::begin)
            stage.reset();
    };

    wheelAt (nodeOf (0), 0.5f);
    EXPECT_EQ (stage, nullptr);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
    EXPECT_EQ (recorder.ends ("a_feedback"), 1);

    makeStage (defaultWindowStage);
    settle();
    recorder.clear();
    doubleClickAt (nodeOf (0));
    EXPECT_EQ (stage, nullptr);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
    EXPECT_EQ (recorder.ends ("a_depth"), 1);
}
} // namespace
