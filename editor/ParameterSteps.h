// What every control of the window does to change a parameter: a named undo step around one
// complete host gesture, and finite values to start from.
#pragma once

#include "editor/UndoSteps.h"
#include "toolkit/ui/ParameterValueEntry.h"

namespace lmr
{
/** Lets the exact value entry open its changes as named steps of the window's undo steps and
    hand each one over when its gesture ends. */
void useUndoSteps (halvorn::ui::ParameterValueEntry& entry, const UndoSteps& steps);

/** Sets the normalised value as one complete gesture inside a new undo step of that name. The
    gesture is ended even when the host deletes the caller meanwhile; the value is sent only
    while the caller exists. Returns whether the caller still exists. */
bool setParameterAsStep (const UndoSteps& steps, const juce::String& stepName, juce::RangedAudioParameter& parameter,
                         float normalisedValue, juce::Component& caller);

/** A plain value read to start an edit, or the parameter's default when it is not finite, so
    that a NaN from automation or a damaged state is never written back. */
float finitePlainValue (const juce::RangedAudioParameter& parameter, float plainValue) noexcept;
} // namespace lmr
