// Undo steps that each hold exactly one user action of the window.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace lmr
{
/** The parameter tree hands value changes to its undo manager late, from a timer, into
    whichever transaction is open by then. So an action flushes what is pending before it opens
    its own named step, a gesture flushes when it ends, and undo and redo flush first; one UNDO
    then reverts exactly one action. A wheel or arrow-key burst keeps its gesture and its step
    open between notches: an action, undo and redo end every open burst of the history first
    (OpenBurst), so that later notches begin a step of their own. Ending a burst lets the host
    hear its gesture end, and a host may close the window then: whoever calls begin, undo, redo
    or clearHistory checks that it still exists afterwards.

    A small handle, copied freely; a default-made one (or one for a tree without an undo manager)
    does nothing. Message thread only. */
class UndoSteps
{
public:
    UndoSteps() = default;
    explicit UndoSteps (juce::AudioProcessorValueTreeState& state) noexcept;

    /** Hands every pending parameter change to the transaction that is open now. */
    void flush() const;

    /** Ends every open burst and flushes, then opens a new transaction with that name for the
        action about to run. */
    void begin (const juce::String& name) const;

    /** Ends every open burst and flushes, then forgets every step: for actions that replace the
        whole state, whose pending changes (a value put back after the load) must not become
        steps of their own. */
    void clearHistory() const;

    /** Runs the action inside the open transaction, which keeps it to undo. */
    bool perform (juce::UndoableAction* action) const;

    /** The same for an action made of two functions: what it does (also on redo) and what
        undoes it. The size counts against the history's limit as juce::UndoableAction's does. */
    bool perform (std::function<void()> doIt, std::function<void()> undoIt, int sizeInUnits) const;

    /** End every open burst and flush first, so that the changes of the last action are part
        of what is undone. */
    bool undo() const;
    bool redo() const;
    bool canUndo() const;
    bool canRedo() const;

    juce::UndoManager* getUndoManager() const noexcept;

private:
    juce::AudioProcessorValueTreeState* state = nullptr;
};
} // namespace lmr
