// Binds a toggling button to a switch parameter; every click is one named undo step.
#pragma once

#include "editor/controls/UndoSteps.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lmrui
{
/** The button shows the parameter (on from 0.5) and follows it silently, so a change from the
    host, a preset or an undo never counts as a click. A click that leaves the button disagreeing
    with the parameter sends the new state as one complete gesture inside an undo step named
    after the parameter. The host may delete the button during that gesture: the gesture still
    ends, and nothing of the button or this attachment is touched afterwards. The button keeps
    its own setting of whether a click toggles it. Message thread only; the parameter must
    outlive the attachment, and the button must outlive it too. */
class ToggleAttachment : private juce::Button::Listener
{
public:
    ToggleAttachment (juce::RangedAudioParameter& parameter, juce::Button& button, lmr::UndoSteps steps);
    ~ToggleAttachment() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::RangedAudioParameter& parameter;
    juce::Button& button;
    lmr::UndoSteps steps;
    juce::String stepName;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (ToggleAttachment)
};
} // namespace lmrui
