// The echo stage's gestures: hover, drags, the wheel, double-clicks and the lane menu, each
// turned into host gestures on the lane's parameters and named undo steps.
#pragma once

#include "editor/controls/UndoSteps.h"
#include "editor/stage/StageModel.h"
#include "toolkit/ui/GestureCoalescer.h"
#include "toolkit/ui/WheelAccumulator.h"

#include <juce_audio_processors/juce_audio_processors.h>

class EchoStageDisplay;

namespace lmr
{
/** What the pointer does on the stage. A drag arms after three pixels and then holds one host
    gesture per parameter it moves; a burst of wheel notches is one gesture that ends after
    400 ms without a notch; every action is one named undo step. Each call out (the stage's
    hooks, a gesture, a value, a menu) may delete the stage and these gestures with it: every
    step after one checks that the stage is still there and otherwise stops at once, touching
    nothing. Message thread only. */
class StageGestures
{
public:
    StageGestures (EchoStageDisplay& stage, StageModel& model, juce::AudioProcessorValueTreeState& state, const UndoSteps& steps);

    /** Where the interaction stands, for the frame update and the painting. */
    StageModel::Pointer getPointer() const noexcept { return { hover, dragLane, dragPart, dragStarted }; }

    void mouseMove (const juce::MouseEvent&);
    void mouseExit();
    void mouseDown (const juce::MouseEvent&);
    void mouseDrag (const juce::MouseEvent&);
    void mouseUp (const juce::MouseEvent&);
    void mouseDoubleClick (const juce::MouseEvent&);
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&);

    /** Ends every open drag gesture and the wheel gesture. */
    void cancel();

    /** The lane menu, built without showing it, and what choosing an item does. */
    juce::PopupMenu createLaneMenu (int lane) const;
    void showLaneMenu (int lane);
    void handleLaneMenuResult (int lane, int itemId);

    /** The wheel gesture's idle timer. */
    juce::Timer& getWheelIdleTimer() noexcept { return wheelCoalescer.getIdleTimer(); }

private:
    static constexpr juce::uint32 gestureTime = 1u << 0;
    static constexpr juce::uint32 gestureDivision = 1u << 1;
    static constexpr juce::uint32 gestureDepth = 1u << 2;
    static constexpr juce::uint32 gestureFeedback = 1u << 3;

    EchoStageDisplay& stage;
    StageModel& model;
    juce::AudioProcessorValueTreeState& state;
    UndoSteps steps;

    StageHit hover;
    int dragLane = -1;
    StagePart dragPart = StagePart::none;
    juce::uint32 gestureFlags = 0;   // a bit per parameter whose gesture the drag holds open
    float accumulatedX = 0.0f, accumulatedY = 0.0f, lastDx = 0.0f, lastDy = 0.0f;
    halvorn::ui::WheelAccumulator wheel;
    halvorn::ui::GestureCoalescer wheelCoalescer;
    bool dragStarted = false;
    float startTimeMs = 0.0f, startFeedback = 0.0f, startDepth = 0.0f;
    int startDivision = 0;
    float dragStartX = 0.0f, dragStartY = 0.0f;
    bool dragsTime = false, dragsFeedback = false, dragsDepth = false;

    void setHover (StageHit hit);

    /** Ends everything open, then tells the stage's owner which lane the action is on. False
        when the stage was deleted on the way. */
    bool startLaneAction (int lane);
    void beginDrag (const juce::MouseEvent&);
    void applyDrag (const juce::MouseEvent&);
    juce::RangedAudioParameter* engineParameter (int lane, const char* suffix) const;

    JUCE_DECLARE_NON_COPYABLE (StageGestures)
};
} // namespace lmr
