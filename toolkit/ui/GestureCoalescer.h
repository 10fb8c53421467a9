// Turns a burst of wheel or arrow steps on one parameter into a single host gesture.
#pragma once

#include "toolkit/ui/StepGrid.h"

#include <juce_data_structures/juce_data_structures.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace halvorn::ui
{
/** The first step begins a gesture, every step sets the new value, and the gesture ends 400 ms
    after the last step, when another parameter is bound, on endGesture() or on destruction.
    Every begin gets exactly one end, on the parameter that was begun. Safe against hooks and
    hosts that end the gesture or delete the owner while a step is in progress. */
class GestureCoalescer
{
public:
    GestureCoalescer();
    ~GestureCoalescer();

    /** Binds the parameter that steps move; binding a different one ends any open gesture. */
    void setParameter (juce::RangedAudioParameter* parameter);

    /** Runs just before a gesture begins, e.g. to name an undo transaction. */
    void setBeforeGestureCallback (std::function<void()> callback);

    /** Runs just after a gesture has ended, e.g. to hand its changes to the undo step. It may
        run while the owner is being destroyed, so it must not reach into the owner. */
    void setAfterGestureCallback (std::function<void()> callback);

    /** The undo history the bursts' changes go to. While a burst's gesture is open it is
        listed there (OpenBurst), so that any change that begins a step of its own in that
        history ends the burst first. */
    void setUndoHistory (const juce::UndoManager* history);

    /** Moves the bound parameter by that many single steps of the grid. */
    void step (int steps, const StepGrid& grid, bool fine);

    /** Keeps an open gesture alive without changing the value. */
    void touch();

    /** Ends the open gesture now, or as soon as a call into the host returns. */
    void endGesture();

    /** The idle timer, so that a test running on a manual clock can fire it. */
    juce::Timer& getIdleTimer() noexcept;

    class State;

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (GestureCoalescer)
};
} // namespace halvorn::ui
