// What every control of the window does to change a parameter: a named undo step around one
// complete host gesture, finite values to start from, and how an action starts and ends.
#include "editor/controls/ParameterSteps.h"

#include <cmath>

namespace lmr
{
void useUndoSteps (halvorn::ui::ParameterValueEntry& entry, const UndoSteps& steps)
{
    entry.setUndoStepHooks ([steps] (const juce::String& name) { steps.begin (name); },
                            [steps] { steps.flush(); });
}

void useUndoSteps (halvorn::ui::GestureCoalescer& gesture, const UndoSteps& steps, const juce::String& stepName)
{
    gesture.setUndoHistory (steps.getUndoManager());
    gesture.setBeforeGestureCallback ([steps, stepName] { steps.begin (stepName); });
    gesture.setAfterGestureCallback ([steps] { steps.flush(); });
}

bool setParameterInOneGesture (const UndoSteps& steps, juce::RangedAudioParameter& parameter, float normalisedValue,
                               juce::Component& callerToWatch)
{
    const juce::Component::SafePointer<juce::Component> caller (&callerToWatch);
    // a copy: the handle may belong to the caller, which the host can delete during the gesture
    const auto localSteps = steps;
    const auto value = std::isfinite (normalisedValue) ? normalisedValue : parameter.getDefaultValue();
    parameter.beginChangeGesture();

    if (caller != nullptr)
        parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));

    parameter.endChangeGesture();
    localSteps.flush();
    return caller != nullptr;
}

bool setParameterAsStep (const UndoSteps& steps, const juce::String& stepName, juce::RangedAudioParameter& parameter,
                         float normalisedValue, juce::Component& callerToWatch)
{
    // taken first: opening the step ends the open bursts, and the host may delete the caller
    // as it hears one end
    const juce::Component::SafePointer<juce::Component> caller (&callerToWatch);
    const auto localSteps = steps;
    localSteps.begin (stepName);

    if (caller == nullptr)
        return false;

    return setParameterInOneGesture (localSteps, parameter, normalisedValue, *caller);
}

void endGestures (const UndoSteps& steps, std::initializer_list<juce::RangedAudioParameter*> parameters)
{
    const auto localSteps = steps;
    auto ended = false;

    for (auto* parameter : parameters)
    {
        if (parameter != nullptr)
        {
            parameter->endChangeGesture();
            ended = true;
        }
    }

    if (ended)
        localSteps.flush();
}

int stepByWheel (halvorn::ui::WheelAccumulator& wheel, halvorn::ui::GestureCoalescer& gesture,
                 const juce::MouseEvent& e, const juce::MouseWheelDetails& details, const halvorn::ui::StepGrid& grid)
{
    const auto notches = wheel.consume (details, e.eventTime.toMilliseconds());

    if (notches == 0)
        gesture.touch();
    else
        gesture.step (notches, grid, e.mods.isShiftDown());

    return notches;
}

float defaultPlainValue (const juce::RangedAudioParameter& parameter) noexcept
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

float finitePlainValue (const juce::RangedAudioParameter& parameter, float plainValue) noexcept
{
    return std::isfinite (plainValue) ? plainValue : defaultPlainValue (parameter);
}
} // namespace lmr
