// Undo steps that each hold exactly one user action of the window.
#include "editor/UndoSteps.h"

namespace lmr
{
UndoSteps::UndoSteps (juce::AudioProcessorValueTreeState& stateToUse) noexcept
    : state (&stateToUse)
{
}

// A null tree, or a tree without an undo manager, yields null; each method below then skips
// flushing, and undo and redo return false.
juce::UndoManager* UndoSteps::getUndoManager() const noexcept
{
    return state != nullptr ? state->undoManager : nullptr;
}

// Copying the state makes the tree write pending parameter values into itself now, so their
// changes reach the undo manager at once instead of joining a later transaction.
void UndoSteps::flush() const
{
    // copyState is the tree's only public way in JUCE 7 to push pending values through now.
    if (getUndoManager() != nullptr)
        state->copyState();
}

// Flushing before the named transaction opens keeps changes still pending in the step before it.
void UndoSteps::begin (const juce::String& name) const
{
    if (auto* manager = getUndoManager())
    {
        flush();
        manager->beginNewTransaction (name);
    }
}

void UndoSteps::clearHistory() const
{
    if (auto* manager = getUndoManager())
    {
        flush();
        manager->clearUndoHistory();
    }
}

bool UndoSteps::perform (juce::UndoableAction* action) const
{
    // Ownership is taken at once: the manager receives the action, or without a manager it
    // performs once and is deleted on return.
    std::unique_ptr<juce::UndoableAction> owned (action);

    if (auto* manager = getUndoManager())
        return manager->perform (owned.release());

    return owned != nullptr && owned->perform();
}

bool UndoSteps::undo() const
{
    if (auto* manager = getUndoManager())
    {
        flush();
        return manager->undo();
    }

    return false;
}

bool UndoSteps::redo() const
{
    if (auto* manager = getUndoManager())
    {
        flush();
        return manager->redo();
    }

    return false;
}

bool UndoSteps::canUndo() const
{
    auto* manager = getUndoManager();
    return manager != nullptr && manager->canUndo();
}

bool UndoSteps::canRedo() const
{
    auto* manager = getUndoManager();
    return manager != nullptr && manager->canRedo();
}
} // namespace lmr
