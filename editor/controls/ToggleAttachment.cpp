// Binds a toggling button to a switch parameter; every click is one named undo step.
#include "editor/controls/ToggleAttachment.h"

#include "editor/controls/ParameterSteps.h"

namespace lmrui
{
ToggleAttachment::ToggleAttachment (juce::RangedAudioParameter& parameterToUse, juce::Button& buttonToUse, lmr::UndoSteps undoSteps)
    : parameter (parameterToUse),
      button (buttonToUse),
      steps (undoSteps),
      stepName (parameterToUse.getName (32)),
      attachment (parameterToUse, [this] (float value) { button.setToggleState (value >= 0.5f, juce::dontSendNotification); }, nullptr)
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

ToggleAttachment::~ToggleAttachment()
{
    button.removeListener (this);
}

void ToggleAttachment::buttonClicked (juce::Button*)
{
    const auto on = button.getToggleState();

    if ((parameter.getValue() >= 0.5f) == on)
        return;

    // may delete the button and this attachment; nothing of either is touched afterwards
    lmr::setParameterAsStep (steps, stepName, parameter, on ? 1.0f : 0.0f, button);
}
} // namespace lmrui
