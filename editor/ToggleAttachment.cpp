// A toggle button bound to a switch parameter, each click one named undo step.
#include "editor/ToggleAttachment.h"

#include "editor/ParameterSteps.h"

namespace lmr
{
ToggleAttachment::ToggleAttachment (juce::Button& buttonToUse, juce::RangedAudioParameter& parameterToUse,
                                    UndoSteps stepsToUse, juce::String name)
    : button (buttonToUse),
      parameter (parameterToUse),
      steps (stepsToUse),
      stepName (std::move (name)),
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
    const auto value = button.getToggleState() ? 1.0f : 0.0f;

    if (parameter.getValue() == value)
        return;

    // Everything from here on is local or outlives the window: the host may delete it (and this
    // attachment with it) while it hears the gesture.
    setParameterAsStep (steps, stepName, parameter, value, button);
}
} // namespace lmr
