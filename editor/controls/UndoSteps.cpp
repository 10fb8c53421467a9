// Undo steps that each hold exactly one user action of the window.
#include "editor/controls/UndoSteps.h"

#include "toolkit/ui/OpenBurst.h"

namespace lmr
{
namespace
{
/** Ends the history's open bursts, then hands every pending change to the transaction open now.
    Takes the tree by value and nothing of the handle: ending a burst lets the host hear a
    gesture end, and the host may delete the control that holds the handle meanwhile. */
juce::UndoManager* settle (juce::AudioProcessorValueTreeState* tree)
{
    auto* manager = tree != nullptr ? tree->undoManager : nullptr;

    if (manager == nullptr)
        return nullptr;

    halvorn::ui::OpenBurst::endAll (manager);
    tree->copyState();
    return manager;
}

class FunctionAction : public juce::UndoableAction
{
public:
    FunctionAction (std::function<void()> doFunction, std::function<void()> undoFunction, int units)
        : doIt (std::move (doFunction)), undoIt (std::move (undoFunction)), sizeInUnits (units) {}

    bool perform() override
    {
        if (doIt != nullptr)
            doIt();

        return true;
    }

    bool undo() override
    {
        if (undoIt != nullptr)
            undoIt();

        return true;
    }

    int getSizeInUnits() override { return sizeInUnits; }

private:
    const std::function<void()> doIt, undoIt;
    const int sizeInUnits;
};
} // namespace

UndoSteps::UndoSteps (juce::AudioProcessorValueTreeState& stateToUse) noexcept
    : state (&stateToUse)
{
}

juce::UndoManager* UndoSteps::getUndoManager() const noexcept
{
    return state != nullptr ? state->undoManager : nullptr;
}

void UndoSteps::flush() const
{
    // copyState is the tree's only public way in JUCE 7 to push pending values through now.
    if (getUndoManager() != nullptr)
        state->copyState();
}

void UndoSteps::begin (const juce::String& name) const
{
    const auto stepName = name;   // the name may belong to a control that goes while bursts end

    if (auto* manager = settle (state))
        manager->beginNewTransaction (stepName);
}

void UndoSteps::clearHistory() const
{
    if (auto* manager = settle (state))
        manager->clearUndoHistory();
}

bool UndoSteps::perform (juce::UndoableAction* action) const
{
    std::unique_ptr<juce::UndoableAction> owned (action);

    if (auto* manager = getUndoManager())
        return manager->perform (owned.release());

    return owned != nullptr && owned->perform();
}

bool UndoSteps::perform (std::function<void()> doIt, std::function<void()> undoIt, int sizeInUnits) const
{
    return perform (new FunctionAction (std::move (doIt), std::move (undoIt), sizeInUnits));
}

bool UndoSteps::undo() const
{
    auto* manager = settle (state);
    return manager != nullptr && manager->undo();
}

bool UndoSteps::redo() const
{
    auto* manager = settle (state);
    return manager != nullptr && manager->redo();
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
