// One engine's depth: a front-to-back rail with a perspective handle and an exact entry.
#pragma once

#include "editor/controls/UndoSteps.h"
#include "toolkit/ui/GestureCoalescer.h"
#include "toolkit/ui/controls/ParameterValueEntry.h"
#include "toolkit/ui/WheelAccumulator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** Edits a depth parameter (-100 front .. 100 back). The handle shrinks and dims towards the
    back. It drags with a grab offset (fine with the host's fine-drag modifier), steps 5 % per
    wheel notch or Left/Right key (1 % with SHIFT) as one gesture per burst, takes a typed value
    in its corner entry and returns to the neutral 0 on a double-click. Every action is one
    named undo step. */
class DepthRail : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    /** The parameter must exist and outlive the rail (the processor outlives every view). */
    DepthRail (juce::RangedAudioParameter* parameter, juce::String name, lmr::UndoSteps undoSteps);
    ~DepthRail() override;

    /** Closes the exact entry without change and ends every open gesture. */
    void cancelInteraction();

    /** Once per frame: the handle moves 30 % of the way to the parameter's depth. */
    void advanceAnimation();

    void setAccent (juce::uint32 newAccent);

    /** The handle's centre for a depth, and the rail's usable length (never below 0). */
    float depthToX (float depth) const noexcept;
    float getRailLength() const noexcept;

    halvorn::ui::ParameterValueEntry& getValueEntry() noexcept { return valueEntry; }

    /** Called (on a copy) whenever the rail begins an interaction. */
    std::function<void()> onInteraction;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;
    void resized() override;

    /** The x at which the rail starts and the distance it keeps from the right edge. */
    static constexpr float railInset = 30.0f;

private:
    // Tests look inside through it (tests/editor/controls/ControlsTestAccess.h).
    friend class ControlsTestAccess;

    juce::RangedAudioParameter* parameter;
    juce::String name;
    lmr::UndoSteps steps;
    halvorn::ui::ParameterValueEntry valueEntry;
    juce::uint32 accent = 0xffffa94d;
    float targetDepth = 0.0f;
    float shownDepth = 0.0f;
    float dragX = 0.0f;
    float lastMouseX = 0.0f;
    float grabOffset = 0.0f;
    bool dragging = false;
    halvorn::ui::WheelAccumulator wheel;
    halvorn::ui::GestureCoalescer wheelGesture;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    void endDrag();
    void endDragGesture();
    void dragTo (const juce::MouseEvent&);
    bool prepareStep();
    void callOnInteraction();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DepthRail)
};
