// The toolkit slider: fine drag, grid stepping by wheel and arrows as one gesture, snapping, reset.
#pragma once

#include "toolkit/ui/FeelSettings.h"
#include "toolkit/ui/OpenBurst.h"
#include "toolkit/ui/WheelAccumulator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace halvorn::ui
{
/** A juce::Slider with the product's feel. A burst of wheel notches or arrow presses is one
    host gesture that ends 400 ms after the last step. beforeGesture runs before every gesture
    starts and may delete the slider; every handler then stops quietly. */
class FeelSlider : public juce::Slider,
                   public juce::Timer
{
public:
    FeelSlider();
    ~FeelSlider() override;

    std::function<void()> beforeGesture;
    FeelSettings feel;

    /** Ends an open wheel or arrow-key gesture now. */
    void endStepGesture();

    /** The undo history the step gestures' changes go to. While one is open it is listed there
        (OpenBurst), so that any change that begins a step of its own in that history ends it
        first. */
    void setUndoHistory (const juce::UndoManager* history) noexcept { undoHistory = history; }

    /** Moves the value by that many grid steps, opening a step gesture if none is open. */
    void step (int steps, bool fine);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void startedDragging() override;
    double snapValue (double attemptedValue, DragMode) override;
    void timerCallback() override;

protected:
    /** Runs beforeGesture unless it is already running. Returns false when the slider was
        deleted, is disabled or the hook was busy; the caller then drops its event. */
    bool runBeforeGestureCallback (bool endStepGestureFirst);

    /** Marks an event whose hook has already run, so that drag notifications it causes do
        not run the hook again. Restores the previous mark if the slider still exists. */
    class ScopedHookSuppression
    {
    public:
        explicit ScopedHookSuppression (FeelSlider&) noexcept;
        ~ScopedHookSuppression();

        ScopedHookSuppression (const ScopedHookSuppression&) = delete;
        ScopedHookSuppression& operator= (const ScopedHookSuppression&) = delete;

    private:
        juce::Component::SafePointer<FeelSlider> slider;
        bool saved;
    };

    WheelAccumulator wheel;

private:
    class DragNotification;

    juce::Point<float> virtualPosition, lastMousePosition;
    bool fine = false;
    bool pressWasReset = false;   // JUCE's own drag state is stale after a reset click
    std::unique_ptr<DragNotification> stepGesture;
    const juce::UndoManager* undoHistory = nullptr;
    OpenBurst stepBurst;
    std::vector<DragNotification*> openNotifications;
    bool ownStepStart = false;
    bool hookRunning = false;
    bool suppressHook = false;
    juce::uint32 lastActivityMs = 0;
    int idleTimeoutMs = 400;
    juce::int64 lastWheelEventTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeelSlider)
};
} // namespace halvorn::ui
