// What every control of the window does to change a parameter: a named undo step around one
// complete host gesture, finite values to start from, and how an action starts and ends.
#pragma once

#include "editor/controls/UndoSteps.h"
#include "toolkit/ui/GestureCoalescer.h"
#include "toolkit/ui/controls/ParameterValueEntry.h"
#include "toolkit/ui/WheelAccumulator.h"

#include <initializer_list>

namespace lmr
{
/** Lets the exact value entry open its changes as named steps of the window's undo steps and
    hand each one over when its gesture ends. */
void useUndoSteps (halvorn::ui::ParameterValueEntry& entry, const UndoSteps& steps);

/** Makes each burst of the coalescer one step of that name: the step opens as the burst's
    gesture begins, any other action of the history ends the burst before it begins its own, and
    the burst's changes are handed over as its gesture ends. */
void useUndoSteps (halvorn::ui::GestureCoalescer& gesture, const UndoSteps& steps, const juce::String& stepName);

/** Sets the normalised value (made finite and kept within 0..1) as one complete gesture and
    hands it to the undo step that is open. The gesture is ended even when the host deletes the
    caller meanwhile; the value is sent only while the caller exists. Returns whether the caller
    still exists. */
bool setParameterInOneGesture (const UndoSteps& steps, juce::RangedAudioParameter& parameter, float normalisedValue,
                               juce::Component& caller);

/** The same inside a new undo step of that name. */
bool setParameterAsStep (const UndoSteps& steps, const juce::String& stepName, juce::RangedAudioParameter& parameter,
                         float normalisedValue, juce::Component& caller);

/** Ends the host gestures of the given parameters (null ones are skipped) and hands what they
    changed to the undo step. The control clears its own gesture flags first: the host may delete
    it as it hears an end, so nothing here touches the control. */
void endGestures (const UndoSteps& steps, std::initializer_list<juce::RangedAudioParameter*> parameters);

/** A wheel event's whole notches step the coalesced gesture (finely with SHIFT); an event too
    small for a notch keeps an open burst alive. Returns the notches stepped. */
int stepByWheel (halvorn::ui::WheelAccumulator& wheel, halvorn::ui::GestureCoalescer& gesture,
                 const juce::MouseEvent& e, const juce::MouseWheelDetails& details, const halvorn::ui::StepGrid& grid);

/** The parameter's default as a plain value: what a knob's double-click restores. */
float defaultPlainValue (const juce::RangedAudioParameter& parameter) noexcept;

/** A plain value read to start an edit, or the parameter's default when it is not finite, so
    that a NaN from automation or a damaged state is never written back. */
float finitePlainValue (const juce::RangedAudioParameter& parameter, float plainValue) noexcept;

/** The start of a user action on a control: whatever the control has open ends, then its owner
    hears of the action through a copy of its onInteraction hook. False when the control was
    deleted on the way; the action then stops. */
template <typename Control>
bool startAction (Control& control)
{
    const juce::Component::SafePointer<juce::Component> safe (&control);
    control.cancelInteraction();

    if (safe == nullptr)
        return false;

    if (auto hook = control.onInteraction)
        hook();

    return safe != nullptr;
}

/** A control that can no longer be used, hidden or disabled (itself or through a parent), ends
    whatever it has open: no gesture or entry stays open where nobody can finish it. Every
    control that holds interactions calls it from both visibilityChanged and enablementChanged. */
template <typename Control>
void endInteractionWhenUnusable (Control& control)
{
    if (! control.isVisible() || ! control.isEnabled())
        control.cancelInteraction();
}
} // namespace lmr
