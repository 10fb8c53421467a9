// A value box that shows one parameter and takes an exactly typed value, with wheel, keys and reset.
#pragma once

#include "toolkit/ui/FeelSettings.h"
#include "toolkit/ui/GestureCoalescer.h"
#include "toolkit/ui/WheelAccumulator.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace halvorn::ui
{
/** Reads a typed number, optionally followed by the unit suffix (any case, blanks allowed).
    A full stop is the decimal point whatever the process locale; leftovers, non-finite values
    and magnitudes beyond the float range are refused. */
std::optional<float> parseNumberWithSuffix (const juce::String& text, const juce::String& suffix);

/** Sets the parameter to the plain value as one complete host gesture (an unnamed undo step
    when an undo manager is given). Nothing is sent when the value would not change; the rest
    stops quietly once the calling component is gone. */
void setParameterValueAsGesture (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager, float plainValue,
                                 const juce::Component::SafePointer<juce::Component>& caller);

/** A click types an exact value (Return commits, Escape cancels, leaving commits or drops a
    refused text); the wheel and arrows step through one coalesced gesture; a click with the
    host's reset modifier restores the default. Owners call cancelEditing() before replacing
    parameter values. */
class ParameterValueEntry : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    ParameterValueEntry (juce::RangedAudioParameter& parameter, const juce::String& name,
                         const juce::String& tooltip, juce::UndoManager* undoManager);
    ~ParameterValueEntry() override;

    void setTextFunctions (std::function<juce::String (float)> newValueToText,
                           std::function<std::optional<float> (const juce::String&)> newTextToValue);
    void setFeel (const FeelSettings& newFeel);

    /** For owners that keep their own undo steps: beginStep (name) runs in place of the undo
        manager's new transaction before each change ("Adjust value" for a burst of wheel or
        key steps, "Enter value" for a typed value, "Reset value" for a reset click), and
        endStep() once that change's gesture has ended. Copies of both run, so they may outlive
        the entry; they must not reach into it. */
    void setUndoStepHooks (std::function<void (const juce::String&)> beginStep, std::function<void()> endStep);
    void hideName();

    void beginEditing();
    bool commitEditing();
    void cancelEditing();
    void endInteraction();
    void applyEditorColours();

    bool isEditing() const noexcept { return editing; }
    bool isShowingError() const noexcept { return invalid; }
    float getValue() const noexcept { return value; }
    juce::TextEditor& getEditor() noexcept { return editor; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheelDetails) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<bool()> canInteract;          // empty: allowed
    std::function<void()> onBeforeInteraction;  // e.g. ends the editor's other gestures

    juce::uint32 backgroundColour = 0xff14161a;
    juce::uint32 textColour = 0xffe0e3e8;
    juce::uint32 accentColour = 0xffff684e;

protected:
    /** Runs onBeforeInteraction; false when that deleted the entry or canInteract refuses. */
    bool prepareInteraction();
    void clearInvalidState();

private:
    bool interactionAllowed() const;
    void setValueAsStep (float plainValue, const juce::String& stepName);
    void updateCoalescerSteps();
    void editorFocusLost();
    void editorTextChanged();

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager;
    juce::String name;
    juce::String startText;
    juce::String invalidText;
    float value = 0.0f;
    float scale = 1.0f;
    bool editing = false;
    bool invalid = false;
    bool showName = true;
    std::function<juce::String (float)> valueToText;
    std::function<std::optional<float> (const juce::String&)> textToValue;
    std::function<void (const juce::String&)> beginUndoStep;
    std::function<void()> endUndoStep;
    FeelSettings feel;
    juce::TextEditor editor;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    GestureCoalescer coalescer;
    WheelAccumulator wheel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterValueEntry)
};
} // namespace halvorn::ui
