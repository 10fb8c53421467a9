// A stage on the real processor, laid out as in a 1240 x 840 window, with helpers to set
// parameters and meters, run frames and send pointer events.
#pragma once

#include "editor/controls/UndoSteps.h"
#include "editor/stage/EchoStageDisplay.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/ParamIDs.h"
#include "tests/editor/stage/StageTestAccess.h"
#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace stagetest
{
namespace fake = tessaline::test::ui;
using tessaline::test::GestureRecorder;
using tessaline::test::ManualTimeline;
using Part = EchoStageDisplay::Part;
using Hit = EchoStageDisplay::Hit;

/** The stage's size and floating-bar inset in the largest-default and the smallest window. */
struct StageSize
{
    int width, height, inset;
};

inline constexpr StageSize defaultWindowStage { 1240, 696, 247 };   // stage area 1204 x 429
inline constexpr StageSize smallestWindowStage { 1004, 536, 232 };  // stage area 968 x 284

inline const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys alt { juce::ModifierKeys::altModifier };
inline const juce::ModifierKeys command { juce::ModifierKeys::commandModifier };

/** A stage with what the tests look at in it, reached through its test interface. */
class TestStage : public EchoStageDisplay
{
public:
    using EchoStageDisplay::EchoStageDisplay;
    using Access = StageTestAccess;

    const LaneView& getLane (int lane) const { return Access::getLane (*this, lane); }
    lmr::EchoStageGeometry getGeometry() const { return Access::getGeometry (*this); }
    juce::Rectangle<float> getStageArea() const { return Access::model (*this).getStageArea(); }
    float getTimeSpanMs() const { return Access::model (*this).getTimeSpanMs(); }
    float getReveal() const { return Access::getReveal (*this); }
    bool isReducedVisualEffects() const { return Access::isReducedVisualEffects (*this); }
    int getStillFrames() const { return Access::model (*this).getStillFrames(); }
    const Readout& getReadout() const { return Access::model (*this).getReadout(); }
    Hit getHover() { return Access::gestures (*this).getPointer().hover; }
    juce::PopupMenu createLaneMenu (int lane) { return Access::gestures (*this).createLaneMenu (lane); }
    juce::Timer& getWheelIdleTimer() { return Access::gestures (*this).getWheelIdleTimer(); }
    juce::uint32 getAccentColour() const { return Access::getAccentColour (*this); }
    const lmr::StageRenderer::CacheRenders& getCacheRenders() { return Access::renderer (*this).getCacheRenders(); }

    /** The lane's sprites are rendered, for the character it shows. */
    bool hasLaneSprites (int lane) { return ! Access::renderer (*this).needsLaneSprites (lane, getLane (lane).character); }
};

class StageRig : public ::testing::Test
{
protected:
    StageRig()
    {
        makeStage (defaultWindowStage);
    }

    /** A new stage, with a new manual clock that watches its wheel timer. */
    void makeStage (StageSize size)
    {
        stage.reset();
        timeline.reset();
        timeline = std::make_unique<ManualTimeline>();
        stage = std::make_unique<TestStage> (processor);
        stage->setBottomInset (size.inset);
        stage->setSize (size.width, size.height);
        timeline->watch (stage->getWheelIdleTimer());
    }

    /** Clock time passes and the wheel's timer fires; only while the stage exists. */
    void advanceMs (double ms)
    {
        ASSERT_NE (stage, nullptr);
        timeline->advanceMs (ms);
    }

    double nowMs() const { return timeline->nowMs(); }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float plain (const juce::String& id)
    {
        return processor.valueTreeState.getRawParameterValue (id)->load();
    }

    float defaultPlain (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getDefaultValue());
    }

    /** Sets plain values as a preset would, then starts from a clean undo history and recording. */
    void setPlain (std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, value] : values)
        {
            auto& p = parameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }

        startClean();
    }

    void startClean()
    {
        steps.flush();
        processor.undoManager.clearUndoHistory();
        recorder.clear();
    }

    /** Meters as the audio thread would leave them after a block. */
    void setEcho (float msA, float msB)
    {
        processor.core.meters.echoMs[0] = msA;
        processor.core.meters.echoMs[1] = msB;
    }

    /** Runs frames until the stage has settled on the current state. */
    void settle (int frames = 160)
    {
        for (int i = 0; i < frames; ++i)
            stage->advanceAnimation (12.5f);
    }

    const EchoStageDisplay::LaneView& lane (int index) const { return stage->getLane (index); }

    juce::Point<float> nodeOf (int index) const { return { lane (index).nodeX, lane (index).nodeY }; }
    juce::Point<float> lastRepeatOf (int index) const { return { lane (index).lastX, lane (index).lastY }; }

    /** A point on the lane's rail between the start of the time axis and its head node. */
    juce::Point<float> railOf (int index) const
    {
        const auto geometry = stage->getGeometry();
        return { geometry.axisStart() + 10.0f, stage->depthToRailY (lane (index).displayDepth) };
    }

    void dragFrom (juce::Point<float> from, juce::Point<float> offset, juce::ModifierKeys keys = {})
    {
        fake::drag (*stage, from, { from + offset * 0.5f, from + offset }, keys);
    }

    void wheelAt (juce::Point<float> at, float deltaY, juce::ModifierKeys keys = {}, double timeMs = 1000.0)
    {
        stage->mouseWheelMove (fake::mouseEvent (*stage, at, keys, timeMs, at, 0), fake::wheelDetails (deltaY));
    }

    void doubleClickAt (juce::Point<float> at)
    {
        fake::click (*stage, at, {}, 1000.0);
        stage->mouseDown (fake::mouseEvent (*stage, at, fake::leftButton, 1100.0, at, 2));
        stage->mouseUp (fake::mouseEvent (*stage, at, {}, 1120.0, at, 2));
        stage->mouseDoubleClick (fake::mouseEvent (*stage, at, {}, 1120.0, at, 2));
    }

    /** Exactly one complete gesture on each of the ids and none on any other parameter. */
    void expectOneGestureEachOn (std::initializer_list<const char*> ids)
    {
        EXPECT_TRUE (recorder.gesturesAreWellFormed());
        int begins = 0;

        for (const auto& e : recorder.events)
            begins += e.kind == GestureRecorder::Kind::begin ? 1 : 0;

        EXPECT_EQ (begins, (int) ids.size());

        for (const auto* id : ids)
            EXPECT_EQ (recorder.begins (id), 1) << id;
    }

    LumarestDelayAudioProcessor processor;
    lmr::UndoSteps steps { processor.valueTreeState };
    GestureRecorder recorder { processor };
    std::unique_ptr<ManualTimeline> timeline;
    std::unique_ptr<TestStage> stage;
};
} // namespace stagetest
