// The stage's model and frame update: glides towards the engines' state, the span, node
// following during a drag, lanes switching off, damaged values, the readout and the repaint
// throttle, and the setters the window drives it with.
#include "tests/editor/stage/EchoStageRig.h"

#include "editor/controls/EngineCharacter.h"

#include <limits>

namespace
{
using namespace stagetest;

using StageModel = StageRig;

// Both lanes start out showing 500 ms. One 12.5 ms frame moves each display a fixed fraction of
// the gap to its target: time 0.35, feedback 0.25, depth 0.2, a rising level 0.55 and a falling
// level 0.06. The span glides 0.1 of the way towards 3.2 times the longer lane's displayed time.
// Lane B checks the time factor going down: 500 + 0.35 × (375 − 500) = 456.25.
TEST_F (StageModel, OneFrameGlidesEveryDisplayWithItsOwnFactor)
{
    setEcho (1000.0f, 375.0f);
    processor.core.meters.engineLevel[0] = 0.5f;
    stage->advanceAnimation (12.5f);

    const auto& a = lane (0);
    EXPECT_FLOAT_EQ (a.displayTimeMs, 675.0f);     // 500 + 0.35 x (1000 - 500)
    EXPECT_FLOAT_EQ (a.displayFeedback, 0.395f);   // 0.4 + 0.25 x (0.38 - 0.4)
    EXPECT_FLOAT_EQ (a.displayDepth, 0.05f);       // 0 + 0.2 x 0.25
    EXPECT_FLOAT_EQ (a.onLevel, 1.0f);
    EXPECT_FLOAT_EQ (a.displayLevel, 0.275f);      // rising: 0.55 of the way
    EXPECT_FLOAT_EQ (a.pulse, 0.9f);               // a jump flares, then decays by 0.9 a frame
    EXPECT_FLOAT_EQ (lane (1).displayTimeMs, 456.25f);
    EXPECT_FLOAT_EQ (stage->getTimeSpanMs(), 2016.0f);   // 2000 + 0.1 x (675 x 3.2 - 2000)

    // The level now falls from 0.275 towards 0.1 and covers only 0.06 of the gap: 0.275 − 0.0105 =
    // 0.2645. With no new jump, the pulse decays again: 0.9 × 0.9 = 0.81.
    processor.core.meters.engineLevel[0] = 0.1f;
    stage->advanceAnimation (12.5f);
    EXPECT_FLOAT_EQ (lane (0).displayLevel, 0.2645f);    // falling: 0.06 of the way
    EXPECT_FLOAT_EQ (lane (0).pulse, 0.81f);
}

// One span scenario: the engines' echo times in ms, feedback in plain percent, A's on switch as 0
// or 1, and the span in ms the stage should settle on.
struct SpanCase
{
    const char* label;
    float echoA, echoB, feedbackA, feedbackB, onA, span;
};

class StageSpan : public StageRig, public ::testing::WithParamInterface<SpanCase> {};

// 300 frames let every glide converge, so the span is compared with its final target within 0.2 %.
TEST_P (StageSpan, ShowsAboutThreeEchoesOfTheLongerLane)
{
    const auto c = GetParam();
    setPlain ({ { "a_feedback", c.feedbackA }, { "b_feedback", c.feedbackB }, { "a_on", c.onA } });
    setEcho (c.echoA, c.echoB);
    settle (300);
    EXPECT_NEAR (stage->getTimeSpanMs(), c.span, c.span * 0.002f);
}

// Most targets are 3.2 times the longer lane's time (500 → 1600, 1500 → 4800, 3000 → 9600). The
// factor becomes 4.5 when that lane's feedback is above 65 % (1000 → 4500). The result is then
// clamped to 400 ms (60 × 3.2 = 192) and to 16 s (4000 × 4.5 = 18000). A's time still counts with
// A switched off.
INSTANTIATE_TEST_SUITE_P (Echoes, StageSpan, ::testing::Values (
    SpanCase { "threeEchoes", 500, 375, 38, 25, 1, 1600 },
    SpanCase { "fourAndAHalfAboveSixtyFivePercent", 1000, 375, 70, 25, 1, 4500 },
    SpanCase { "theOtherLaneCanBeLonger", 200, 1500, 0, 0, 1, 4800 },
    SpanCase { "atLeast400ms", 60, 50, 0, 0, 1, 400 },
    SpanCase { "atMost16s", 4000, 4000, 90, 90, 1, 16000 },
    SpanCase { "aLaneSwitchedOffStillCounts", 3000, 100, 0, 0, 0, 9600 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// While a node is held, the displayed time targets the parameters and not the engine's meter. It
// glides 0.6 of the gap per frame instead of 0.35, so the node keeps up with the pointer. After
// release it returns to the meter's 1000 ms.
TEST_F (StageModel, ADraggedNodeFollowsTheParametersNotTheEngine)
{
    setEcho (1000.0f, 375.0f);
    settle();
    ASSERT_NEAR (lane (0).displayTimeMs, 1000.0f, 1.0f);

    // Moving 5 pixels passes the 3-pixel arming distance, so the drag is live even though the
    // synced note value stays the same.
    const auto at = nodeOf (0);
    stage->mouseDown (fake::mouseEvent (*stage, at, fake::leftButton, 1000.0, at));
    stage->mouseDrag (fake::mouseEvent (*stage, at + juce::Point<float> (5.0f, 0.0f), fake::leftButton, 1010.0, at, 1, true));

    // Synced at 120 bpm on a quarter note: 500 ms, whatever the meter says.
    stage->advanceAnimation (12.5f);
    EXPECT_FLOAT_EQ (lane (0).displayTimeMs, 1000.0f + 0.6f * (500.0f - 1000.0f));
    settle (40);
    EXPECT_NEAR (lane (0).displayTimeMs, 500.0f, 0.5f);

    // At 20 bpm a dotted whole note would be 18 s; the node stops at 8 s.
    processor.core.meters.bpm = 20.0f;
    // The raw atomic is written directly with no host notification, yet the next frames pick it
    // up: at 20 bpm the resulting time is longer than the node's 8 s limit.
    processor.valueTreeState.getRawParameterValue ("a_division")->store (20.0f);
    settle (60);
    EXPECT_NEAR (lane (0).displayTimeMs, 8000.0f, 1.0f);

    stage->mouseUp (fake::mouseEvent (*stage, at, {}, 1020.0, at, 1, true));
    settle (60);
    EXPECT_NEAR (lane (0).displayTimeMs, 1000.0f, 1.0f);
}

// A switched-off lane's onLevel is multiplied by 0.8 each frame. It is 0.8 after one frame and
// 0.8⁴ = 0.4096 after four; at that point the lane is still laid out but can no longer be hit.
// After 21 frames, 0.8²¹ ≈ 0.009 is below 0.01 and the lane stops being laid out. Hit testing
// therefore ends well before drawing does.
TEST_F (StageModel, ALaneSwitchedOffFadesStopsBeingHitThenStopsBeingDrawn)
{
    settle();
    const auto at = nodeOf (0);
    ASSERT_EQ (stage->findPartAt (at), (Hit { 0, Part::node }));

    setPlain ({ { "a_on", 0.0f } });
    stage->advanceAnimation (12.5f);
    EXPECT_FLOAT_EQ (lane (0).onLevel, 0.8f);

    for (int i = 0; i < 3; ++i)
        stage->advanceAnimation (12.5f);

    EXPECT_NEAR (lane (0).onLevel, 0.4096f, 1.0e-4f);
    EXPECT_TRUE (lane (0).laidOut);
    EXPECT_NE (stage->findPartAt (at).lane, 0);

    for (int i = 0; i < 17; ++i)
        stage->advanceAnimation (12.5f);

    EXPECT_LT (lane (0).onLevel, 0.01f);
    EXPECT_FALSE (lane (0).laidOut);
}

// Lane sprites are rendered once per look. Settling frames add no renders, and one character
// change adds exactly one. The lane's colour follows its character.
TEST_F (StageModel, ACharacterChangeRendersTheLaneInItsNewColour)
{
    stage->advanceAnimation (12.5f);
    EXPECT_TRUE (stage->hasLaneSprites (0));
    EXPECT_EQ (lane (0).colour, 0xffffa94du);
    EXPECT_EQ (lane (1).colour, 0xffc46bffu);
    const auto rendersBefore = stage->getCacheRenders().laneSprites;

    settle (10);
    EXPECT_EQ (stage->getCacheRenders().laneSprites, rendersBefore);

    setPlain ({ { "a_character", 3.0f } });
    stage->advanceAnimation (12.5f);
    EXPECT_EQ (lane (0).character, 3);
    EXPECT_EQ (lane (0).colour, 0xff86efc1u);
    EXPECT_EQ (stage->getCacheRenders().laneSprites, rendersBefore + 1);

    // A raw value beyond the choices (a damaged state) shows the nearest character.
    processor.valueTreeState.getRawParameterValue ("b_character")->store (7.0f);
    stage->advanceAnimation (12.5f);
    // These two damaged raw values land on the ends of the range, 7 on 3 and −2 on 0.
    EXPECT_EQ (lane (1).character, 3);
    processor.valueTreeState.getRawParameterValue ("b_character")->store (-2.0f);
    stage->advanceAnimation (12.5f);
    EXPECT_EQ (lane (1).character, 0);
}

// The meters and two raw parameters are set to NaN or infinity. After 20 frames, every displayed
// value, node position and the span must stay finite. A damaged feedback shows its default, and
// the stage still paints visible pixels.
TEST_F (StageModel, DamagedMetersAndRawValuesNeverReachTheDisplay)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    auto& meters = processor.core.meters;
    meters.echoMs[0] = nan;
    meters.engineLevel[1] = inf;
    meters.inputPeak = nan;
    meters.bpm = nan;
    meters.duckGain = -inf;
    processor.valueTreeState.getRawParameterValue ("a_feedback")->store (nan);
    processor.valueTreeState.getRawParameterValue ("b_depth")->store (inf);
    settle (20);

    for (int i = 0; i < 2; ++i)
    {
        const auto& l = lane (i);
        for (auto v : { l.displayTimeMs, l.displayFeedback, l.displayDepth, l.displayLevel, l.pulse, l.nodeX, l.nodeY, l.nodeRadius })
            EXPECT_TRUE (std::isfinite (v)) << "lane " << i;
    }

    EXPECT_TRUE (std::isfinite (stage->getTimeSpanMs()));
    EXPECT_NEAR (lane (0).displayFeedback, 0.38f, 0.01f);   // the parameter's default
    const auto image = fake::paint (*stage);
    EXPECT_GT (fake::maxAlpha (image, image.getBounds()), 0);
}

// advanceAnimation returns whether the frame asked for a repaint. Once movement stops, the stage
// repaints six more frames and then one frame in 120. The last three gaps, oldest first, must be
// 1, 120 and 120. 400 frames leave room for two 120-frame gaps after a settle of a few dozen
// frames.
TEST_F (StageModel, AQuietStageRepaintsForSixFramesThenEveryHundredAndTwentieth)
{
    settle();
    processor.core.meters.engineLevel[0] = 0.6f;   // something moves again

    std::vector<int> repaintedFrames;

    for (int frame = 1; frame <= 400; ++frame)
        if (stage->advanceAnimation (12.5f))
            repaintedFrames.push_back (frame);

    // The level settles within a few dozen frames; after that, six more repaints and then
    // one every 120 frames.
    ASSERT_GE (repaintedFrames.size(), 8u);
    const auto n = repaintedFrames.size();
    EXPECT_EQ (repaintedFrames[n - 1] - repaintedFrames[n - 2], 120);
    EXPECT_EQ (repaintedFrames[n - 2] - repaintedFrames[n - 3], 120);
    EXPECT_EQ (repaintedFrames[n - 3] - repaintedFrames[n - 4], 1);

    // The loop stops three short of the end, so only the gaps before the quiet tail must be single
    // frames.
    for (size_t i = 1; i + 3 < n; ++i)
        EXPECT_EQ (repaintedFrames[i] - repaintedFrames[i - 1], 1) << "a gap while moving at frame " << repaintedFrames[i];
}

// A hovered part keeps every frame repainting for all 300 frames. After the pointer leaves and 200
// frames settle, the next 100 frames can hold at most one 120-frame repaint.
TEST_F (StageModel, HoveringALaneKeepsRepaintingEveryFrame)
{
    settle();
    stage->mouseMove (fake::mouseEvent (*stage, nodeOf (0), {}, 1000.0, nodeOf (0)));
    ASSERT_EQ (stage->getHover(), (Hit { 0, Part::node }));

    for (int frame = 0; frame < 300; ++frame)
        ASSERT_TRUE (stage->advanceAnimation (12.5f)) << frame;

    stage->mouseExit (fake::mouseEvent (*stage, { 5.0f, 5.0f }, {}, 1000.0, { 5.0f, 5.0f }));
    EXPECT_EQ (stage->getHover(), Hit {});
    settle (200);
    int repaints = 0;

    for (int frame = 0; frame < 100; ++frame)
        repaints += stage->advanceAnimation (12.5f) ? 1 : 0;

    EXPECT_LE (repaints, 1);
}

// With reduced effects, the level is held at 0.3 and the pulse at 0 whatever the meters say.
// Alternating meters therefore move nothing, and 240 frames of 30 ms repaint at most twice. With
// full effects back on, the alternating level moves every frame, so each of the 240 frames
// repaints.
TEST_F (StageModel, ReducedEffectsHoldTheLevelsSoAQuietStageStops)
{
    stage->setReducedVisualEffects (true);
    EXPECT_TRUE (stage->isReducedVisualEffects());
    settle();

    auto& meters = processor.core.meters;
    int repaints = 0;

    for (int frame = 0; frame < 240; ++frame)
    {
        // Music playing: levels and the input peak move every frame.
        meters.engineLevel[0] = (frame % 2) != 0 ? 0.8f : 0.1f;
        meters.engineLevel[1] = (frame % 3) != 0 ? 0.5f : 0.0f;
        meters.inputPeak = (frame % 2) != 0 ? 0.9f : 0.2f;
        repaints += stage->advanceAnimation (30.0f) ? 1 : 0;
        EXPECT_FLOAT_EQ (lane (0).displayLevel, 0.3f);
        EXPECT_FLOAT_EQ (lane (0).pulse, 0.0f);
    }

    EXPECT_LE (repaints, 2);

    // The same music with full effects keeps the stage moving.
    stage->setReducedVisualEffects (false);
    repaints = 0;

    for (int frame = 0; frame < 240; ++frame)
    {
        meters.engineLevel[0] = (frame % 2) != 0 ? 0.8f : 0.1f;
        repaints += stage->advanceAnimation (12.5f) ? 1 : 0;
    }

    EXPECT_EQ (repaints, 240);
}

// setFocusedLane clamps to the two lanes, 5 to 1 and −3 to 0, and does not call onLaneFocused.
// setReveal clamps to 0..1 and ignores NaN by keeping the previous 1.0. A change of 0.5 resets the
// still-frame count to 0; a change of 0.001 does not.
TEST_F (StageModel, SettersClampAndRestartTheFrames)
{
    std::vector<int> focused;
    stage->onLaneFocused = [&] (int l) { focused.push_back (l); };

    stage->setFocusedLane (5);
    EXPECT_EQ (stage->getFocusedLane(), 1);
    stage->setFocusedLane (-3);
    EXPECT_EQ (stage->getFocusedLane(), 0);
    EXPECT_TRUE (focused.empty());

    settle();
    // More than six still frames means the stage has reached its throttled tail, so a reset to 0
    // can be seen.
    ASSERT_GT (stage->getStillFrames(), 6);
    stage->setReveal (0.5f);
    EXPECT_FLOAT_EQ (stage->getReveal(), 0.5f);
    EXPECT_EQ (stage->getStillFrames(), 0);

    settle();
    stage->setReveal (0.501f);   // too small a change to restart
    EXPECT_GT (stage->getStillFrames(), 6);
    stage->setReveal (7.0f);
    EXPECT_FLOAT_EQ (stage->getReveal(), 1.0f);
    stage->setReveal (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (stage->getReveal(), 1.0f);
    stage->setReveal (-1.0f);
    EXPECT_FLOAT_EQ (stage->getReveal(), 0.0f);
}

// An animated accent change keeps frames repainting through its fade. 280 ms / 12.5 ms = 22.4, so
// the fade takes 22 or 23 frames before the quiet tail. The loop also gives up after 100 frames,
// so an endless animation fails the test instead of hanging it. Setting the same colour again
// leaves the accent layer's render count unchanged.
TEST_F (StageModel, AnAnimatedAccentKeepsTheStageRepaintingForItsFade)
{
    settle();
    stage->setAccentColour (0xff86efc1, true);
    EXPECT_EQ (stage->getAccentColour(), 0xff86efc1u);

    int frames = 0;

    while (stage->advanceAnimation (12.5f) && frames < 100)
        ++frames;

    // 280 ms at 12.5 ms a frame, then the six frames of the tail.
    EXPECT_GE (frames, 22 + 5);
    EXPECT_LE (frames, 23 + 6);

    // The same colour again changes nothing.
    const auto renders = stage->getCacheRenders().accentLayer;
    stage->setAccentColour (0xff86efc1, true);
    EXPECT_EQ (stage->getCacheRenders().accentLayer, renders);
}

// With the rig's inset of 247, the 1240 × 696 window's stage is 18, 10, 1204 × 429, so setting 247
// again renders no new background. An inset of 310 takes 63 more pixels, leaving a height of 366.
// It clears the lanes' layout, which the next frame rebuilds. The background is then rendered
// again exactly once within 20 frames.
TEST_F (StageModel, TheBottomInsetLaysTheStageOutAgain)
{
    EXPECT_EQ (stage->getStageArea(), juce::Rectangle<float> (18.0f, 10.0f, 1204.0f, 429.0f));
    const auto backgrounds = stage->getCacheRenders().background;

    stage->setBottomInset (247);
    EXPECT_EQ (stage->getCacheRenders().background, backgrounds);

    stage->setBottomInset (310);
    EXPECT_EQ (stage->getStageArea().getHeight(), 366.0f);
    EXPECT_FALSE (lane (0).laidOut);
    stage->advanceAnimation (12.5f);
    EXPECT_TRUE (lane (0).laidOut);

    // Its pictures follow.
    settle (20);
    EXPECT_EQ (stage->getCacheRenders().background, backgrounds + 1);
}

// One readout scenario: whether A is synced, its time in ms (also fed to the meter), and the label
// and value text of each row expected after the edit named by label.
struct ReadoutCase
{
    const char* label;
    bool synced;
    float timeMs;
    std::vector<const char*> labels;
    std::vector<const char*> values;
};

class StageReadout : public StageRig, public ::testing::WithParamInterface<ReadoutCase> {};

// Depth −35 and feedback 45 give each row a known starting value. The alt wheel moves depth to
// −30, shown as "30 FRONT", and the plain wheel moves feedback to the next 5 % step, 50 %.
TEST_P (StageReadout, ShowsTheRowsOfWhatWasEdited)
{
    const auto& c = GetParam();
    setPlain ({ { "a_sync", c.synced ? 1.0f : 0.0f }, { "a_time", c.timeMs }, { "a_depth", -35.0f }, { "a_feedback", 45.0f } });
    setEcho (c.timeMs, 375.0f);
    settle();

    const juce::String label (c.label);

    if (label == "nodeDrag")
    {
        // Still held: the readout follows the drag, not the hover.
        const auto at = nodeOf (0);
        stage->mouseDown (fake::mouseEvent (*stage, at, fake::leftButton, 1000.0, at));
        stage->mouseDrag (fake::mouseEvent (*stage, at + juce::Point<float> (4.0f, 0.0f), fake::leftButton, 1010.0, at, 1, true));
    }
    else if (label.startsWith ("railDrag"))
    {
        // A 5-pixel vertical move on a rail passes the arming distance and opens a time drag, so
        // only the TIME row shows. 1250 ms reads as "1.25 s" and 350 ms as "350.0 ms".
        dragFrom (railOf (0), { 0.0f, 5.0f });
    }
    else if (label == "wheel")
    {
        wheelAt (nodeOf (0), 0.5f);
    }
    else if (label == "altWheel")
    {
        wheelAt (nodeOf (0), 0.5f, alt);
    }
    else if (label == "commandWheel")
    {
        // A backward command notch moves the synced note value one place down, from the "1/4" seen
        // in the nodeDrag case to "1/4T".
        wheelAt (nodeOf (0), -0.5f, command);
    }

    stage->advanceAnimation (12.5f);
    const auto& r = stage->getReadout();
    ASSERT_EQ (r.rowCount, (int) c.labels.size());

    for (size_t i = 0; i < c.labels.size(); ++i)
    {
        EXPECT_EQ (r.labels[i], juce::String (c.labels[i]));
        EXPECT_EQ (r.values[i], juce::String (c.values[i]));
    }

    EXPECT_GT (r.alpha, 0.0f);
    EXPECT_GT (r.labelWidth, 0.0f);
    EXPECT_GT (r.valueWidth, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Edits, StageReadout, ::testing::Values (
    ReadoutCase { "nodeDrag", true, 500.0f, { "TIME", "DEPTH" }, { "1/4", "35 FRONT" } },
    ReadoutCase { "railDragSeconds", false, 1250.0f, { "TIME" }, { "1.25 s" } },
    ReadoutCase { "railDragMilliseconds", false, 350.0f, { "TIME" }, { "350.0 ms" } },
    ReadoutCase { "wheel", true, 500.0f, { "FEEDBACK" }, { "50 %" } },
    ReadoutCase { "altWheel", true, 500.0f, { "DEPTH" }, { "30 FRONT" } },
    ReadoutCase { "commandWheel", true, 500.0f, { "TIME" }, { "1/4T" } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// The readout holds near full alpha for 850 ms. After 61 frames (762.5 ms) alpha is still above
// 0.9. After 141 frames (1762.5 ms) it has faded below 0.01.
TEST_F (StageModel, TheReadoutHoldsThenFadesAfterAWheelStep)
{
    settle();
    wheelAt (nodeOf (0), 0.5f);
    stage->advanceAnimation (12.5f);
    ASSERT_EQ (stage->getReadout().rowCount, 1);

    // Anchored on the last repeat for feedback alone.
    EXPECT_FLOAT_EQ (stage->getReadout().anchorX, lane (0).lastX);

    for (int i = 0; i < 60; ++i)
        stage->advanceAnimation (12.5f);

    EXPECT_GT (stage->getReadout().alpha, 0.9f);   // 850 ms not yet over

    for (int i = 0; i < 80; ++i)
        stage->advanceAnimation (12.5f);

    EXPECT_LT (stage->getReadout().alpha, 0.01f);
}
} // namespace
