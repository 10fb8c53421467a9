// A toggle button bound to a switch parameter, each click one named undo step.
#pragma once

#include "editor/UndoSteps.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lmr
{
/** Binds a button that toggles on click to a parameter: a click sets 1 when the button turned on
    and 0 when it turned off, as one complete gesture in an undo step of its own, and every change
    of the parameter, also from the host, sets the button's state without a notification.

    JUCE's own button attachment does the same but opens an unnamed undo transaction, and it
    keeps using its members after the host has heard the gesture begin, which a host may answer
    by deleting the window. Message thread only; the button and the parameter must outlive it. */
class ToggleAttachment : private juce::Button::Listener
{
public:
    ToggleAttachment (juce::Button& button, juce::RangedAudioParameter& parameter, UndoSteps steps, juce::String stepName);
    ~ToggleAttachment() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    juce::RangedAudioParameter& parameter;
    UndoSteps steps;
    juce::String stepName;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (ToggleAttachment)
};
} // namespace lmr
