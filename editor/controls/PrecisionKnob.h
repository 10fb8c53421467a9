// The product's knob: a precision dial with caption and value readout, bound to one parameter.
#pragma once

#include "editor/controls/UndoSteps.h"
#include "toolkit/ui/FeelSlider.h"
#include "toolkit/ui/controls/ParameterValueEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ControlsTestAccess;

namespace lmrui
{
/** A rotary slider drawn as a precision dial, a caption and a readout that shows the tidied
    value and takes an exactly typed one. A drag, a burst of wheel or arrow steps, a reset and
    a typed value each reach the host as one gesture on the parameter and make one undo step.
    Only one of the slider's drag, its step burst and the readout's edit is open at a time:
    starting one ends the others, and cancelInteraction() ends them all.

    Size 0 puts the caption and readout to the right of the knob; sizes 1 and 2 stack caption,
    knob (at most 64 or 38 px) and readout. */
class PrecisionKnob : public juce::Component
{
public:
    /** The knob's slider: a feel slider whose drag counts only when its own left press started
        it, and which an owner can finish as though the button had been released. The host hears
        what a press, drag, release or double-click does only after JUCE's handler has returned,
        so a host may delete the knob from inside any of those calls. */
    class Slider : public halvorn::ui::FeelSlider
    {
    public:
        Slider() = default;
        ~Slider() override;

        /** Asked before every mouse, wheel and key interaction; empty means allowed. */
        std::function<bool()> canInteract;

        /** True when the slider and its parents are enabled and canInteract allows, and the
            slider survived asking. */
        bool prepareInteraction();

        /** Ends an unfinished drag as though the button were released at its last position. */
        void finishDrag();

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void startedDragging() override;
        void stoppedDragging() override;
        void valueChanged() override;

    private:
        friend class PrecisionKnob;
        friend class ::ControlsTestAccess;

        /** What JUCE's slider told its attachment while one of its mouse handlers ran. */
        struct HeldCall
        {
            enum class Kind { begin, value, end };
            Kind kind;
            double value;
        };

        void makeValueFinite();

        /** Asks the gate, then ends the step burst (when asked) and any unfinished drag. True
            when the slider is still there and enabled. */
        bool clearForInteraction (bool endStepBurst);

        /** Runs one of JUCE's mouse handlers with the attachment off the slider, then lets the
            host hear the drag's begin, value and end. False when the slider went away. */
        template <typename Handler>
        bool runWithHostHeldBack (Handler&&);

        bool sendHeldCalls();

        bool dragActive = false;
        std::optional<juce::MouseEvent> lastDragEvent;
        lmr::UndoSteps steps;
        juce::String stepName;
        juce::RangedAudioParameter* parameter = nullptr;
        juce::Slider::Listener* attachmentListener = nullptr;
        std::vector<HeldCall> heldCalls;
        int holdDepth = 0;
        int hostGestureDepth = 0;   // drag notifications whose begin the host has heard and not their end

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slider)
    };

    /** The value readout: compact text with a hairline at rest, the entry's box on hover,
        focus, editing or error. */
    class Readout : public halvorn::ui::ParameterValueEntry
    {
    public:
        Readout (juce::RangedAudioParameter& parameter, const juce::String& entryName, juce::UndoManager* undoManagerToUse);
        ~Readout() override;

        /** Plain value to the text shown at rest. */
        std::function<juce::String (float)> displayText;

        void paint (juce::Graphics&) override;

    private:
        bool showsEntryBox() const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Readout)
    };

    /** The parameter id must name a parameter of the tree. resetValue is the feel's reset
        value; once bound, a double-click restores the parameter's default. */
    PrecisionKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& label,
                   double resetValue, halvorn::ui::FeelSettings feel, int size);
    ~PrecisionKnob() override;

    /** Ends every drag, step burst and edit of the knob without committing an edit. */
    void cancelInteraction();

    /** Changes the enablement after ending the knob's interactions. False when the knob was
        deleted meanwhile; true, changing nothing, when its effective enablement matches. */
    bool setEnabledSafely (bool enabled);

    /** Colours the readout's editor: dark background, bright text and this accent. */
    void setAccent (juce::uint32 accent);

    Readout& getReadout() noexcept { return readout; }

    void visibilityChanged() override;
    void enablementChanged() override;
    void resized() override;

    /** Runs (on a copy) just before the slider or the readout starts an interaction. */
    std::function<void()> onBeforeInteraction;

private:
    // Tests look inside through it (tests/editor/controls/ControlsTestAccess.h).
    friend class ::ControlsTestAccess;

    juce::RangedAudioParameter* parameter;
    lmr::UndoSteps steps;

public:
    /** Owners set its tooltip and text-from-value function directly. */
    Slider slider;

private:
    bool busy = false;
    juce::Label label;
    Readout readout;
    int size;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    bool sliderGate();
    void readoutHook();

    // each false when the knob was deleted on the way
    bool endReadoutInteraction();
    bool endSliderInteraction();
    bool runOwnerHook();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrecisionKnob)
};

/** A precision knob of size 2, as the footer of the window uses them. */
class UtilityKnob : public PrecisionKnob
{
public:
    UtilityKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& label,
                 double resetValue, halvorn::ui::FeelSettings feel);
};

std::unique_ptr<UtilityKnob> makeUtilityKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                              const char* label, double resetValue, halvorn::ui::FeelSettings feel);
} // namespace lmrui
