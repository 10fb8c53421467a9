// Undo steps that each hold exactly one user action of the window.
#pragma once

#include "processor/EditRecorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace lmr
{
/** The window's handle on the processor's undo history, which holds the user's actions in the
    window and nothing the host sets: the processor's recorder (EditRecorder) keeps the changes
    the window makes in its gestures and loads, each for the step that was open when it began.
    A wheel or arrow-key burst keeps its gesture and its step open between
    notches: an action, undo and redo end every open burst of the history first (OpenBurst), so
    that later notches begin a step of their own. Ending a burst lets the host hear its gesture
    end, and a host may close the window then: whoever calls begin, undo, redo or clearHistory
    checks that it still exists afterwards.

    A small handle, copied freely; a default-made one (or one for another processor's tree)
    does nothing. Message thread only. */
class UndoSteps
{
public:
    UndoSteps() = default;

    /** The steps of the processor whose tree it is. */
    explicit UndoSteps (juce::AudioProcessorValueTreeState& state) noexcept;

    /** Hands what every change has done so far to its step in the history now. */
    void flush() const;

    /** Ends every open burst, hands over what it changed, then opens a step with that name for
        the action about to run. */
    void begin (const juce::String& name) const;

    /** The same for a load, which sets its values without gestures: until the next flush, every
        change made on the message thread is the step's. */
    void beginLoad (const juce::String& name) const;

    /** Ends every open burst, then forgets every step: for actions that replace the whole state,
        whose pending changes (a value put back after the load) must not become steps of their
        own. */
    void clearHistory() const;

    /** Runs the action inside the open step, which keeps it to undo. */
    bool perform (juce::UndoableAction* action) const;

    /** The same for an action made of two functions: what it does (also on redo) and what
        undoes it. The size counts against the history's limit as juce::UndoableAction's does. */
    bool perform (std::function<void()> doIt, std::function<void()> undoIt, int sizeInUnits) const;

    /** End every open burst and hand over first, so that the changes of the last action are part
        of what is undone. */
    bool undo() const;
    bool redo() const;
    bool canUndo() const;
    bool canRedo() const;

    juce::UndoManager* getUndoManager() const noexcept;

private:
    /** Ends the history's open bursts: the host hears each gesture end and may delete the control
        that holds this handle meanwhile, so the recorder comes back by value. */
    EditRecorder* endBursts() const;

    EditRecorder* recorder = nullptr;
};
} // namespace lmr
