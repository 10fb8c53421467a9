// The echo stage: both engines as lanes of repeats on a perspective stage, edited by hand.
#pragma once

#include "editor/stage/StageGestures.h"
#include "editor/stage/StageModel.h"
#include "editor/stage/StageRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class LumarestDelayAudioProcessor;

/** The window's large middle view. Time runs to the right, depth runs from the front (bottom)
    to the back (top); each lane is its engine's train of repeats, moved by the engine's real
    echo time and level. Head nodes, rails and last repeats are dragged, wheeled, double-clicked
    and right-clicked to edit time, depth and feedback; every such action is one host gesture
    per parameter and one named undo step.

    The window drives it: advanceAnimation once per frame, and the setters below. It reads the
    audio thread's meters and the parameters' raw values without a lock, for display only.
    Message thread only.

    Its jobs have classes of their own, which it owns: the model of what it shows (StageModel),
    the gestures that edit it (StageGestures) and the painting with its caches (StageRenderer). */
class EchoStageDisplay : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    using Part = lmr::StagePart;
    using Hit = lmr::StageHit;
    using WheelKind = lmr::StageWheelKind;
    using RawValue = lmr::StageRawValue;
    using LaneView = lmr::StageLane;
    using Readout = lmr::StageReadout;

    explicit EchoStageDisplay (LumarestDelayAudioProcessor& processor);
    ~EchoStageDisplay() override;

    //==============================================================================
    /** After a press focused a lane. */
    std::function<void (int lane)> onLaneFocused;

    /** Before any interaction on a lane (press, menu, wheel, double-click), so the window can
        end what that engine's column has open. */
    std::function<void (int lane)> onBeforeLaneInteraction;

    void setFocusedLane (int lane);
    int getFocusedLane() const noexcept { return model.getFocusedLane(); }
    void setReducedVisualEffects (bool shouldBeReduced);
    /** Overall strength of the lit layers, 0..1, for the window's intro. */
    void setReveal (float amount);
    void setAccentColour (juce::uint32 colour, bool animate);
    /** Pixels at the bottom kept for the window's floating bar. */
    void setBottomInset (int pixels);

    /** One frame: glides towards the engines' state, lays out the trains, and repaints while
        anything moves (then once every 120 frames). Returns whether it asked for a repaint. */
    bool advanceAnimation (float elapsedMs);

    /** Whether the background and haze are drawn from pictures of an earlier size or scale,
        until they are rendered again once the size has settled. */
    bool hasStalePictures() const noexcept { return renderer.areLayersStale(); }

    /** Ends every open drag gesture and the wheel gesture. */
    void cancelInteraction();

    //==============================================================================
    float depthToRailY (float depth) const noexcept { return model.getGeometry().depthToRailY (depth); }
    float railYToDepth (float y) const noexcept { return model.getGeometry().railYToDepth (y); }
    float nodeRadiusForDepth (float depth) const noexcept { return model.getGeometry().nodeRadiusForDepth (depth); }

    Hit findPartAt (juce::Point<float> position) const noexcept { return model.findPartAt (position); }

    /** The lane menu, and what choosing an item does. */
    void showLaneMenu (int lane);
    void handleLaneMenuResult (int lane, int itemId);

    /** The names of the undo steps of the stage's actions. */
    struct StepNames
    {
        static constexpr const char* nodeDrag = "Delay time and depth";
        static constexpr const char* railDrag = "Delay time";
        static constexpr const char* feedbackDrag = "Feedback";
        static constexpr const char* wheel = "Stage wheel";
        static constexpr const char* resetDepth = "Reset depth";
        static constexpr const char* resetFeedback = "Reset feedback";
        static constexpr const char* resetTime = "Reset time";
        static constexpr const char* engineOn = "Engine on";
        static constexpr const char* syncToHost = "Sync to host";
        static constexpr const char* reverseRepeats = "Reverse repeats";
    };
    static juce::String resetEngineStepName (int lane);
    static juce::String copyStepName (int fromLane);

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int bottomInset = 0;
    lmr::StageModel model;
    lmr::StageGestures gestures;
    lmr::StageRenderer renderer;

    // Tests and benchmarks look inside through it (tests/editor/stage/StageTestAccess.h).
    friend class StageTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoStageDisplay)
};
