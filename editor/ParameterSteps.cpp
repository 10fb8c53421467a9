// What every control of the window does to change a parameter: a named undo step around one
// complete host gesture, and finite values to start from.
#include "editor/ParameterSteps.h"

#include <cmath>

namespace lmr
{
void useUndoSteps (halvorn::ui::ParameterValueEntry& entry, const UndoSteps& steps)
{
    entry.setUndoStepHooks ([steps] (const juce::String& name) { steps.begin (name); },
                            [steps] { steps.flush(); });
}

bool setParameterAsStep (const UndoSteps& steps, const juce::String& stepName, juce::RangedAudioParameter& parameter,
                         float normalisedValue, juce::Component& callerToWatch)
{
    const juce::Component::SafePointer<juce::Component> caller (&callerToWatch);
    // a copy: the handle may belong to the caller, which the host can delete during the gesture
    const auto localSteps = steps;
    localSteps.begin (stepName);
    parameter.beginChangeGesture();

    if (caller != nullptr)
        parameter.setValueNotifyingHost (normalisedValue);

    parameter.endChangeGesture();
    localSteps.flush();
    return caller != nullptr;
}

float finitePlainValue (const juce::RangedAudioParameter& parameter, float plainValue) noexcept
{
    if (std::isfinite (plainValue))
        return plainValue;

    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}
} // namespace lmr
