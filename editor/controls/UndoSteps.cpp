// Undo steps that each hold exactly one user action of the window.
#include "editor/controls/UndoSteps.h"

#include "processor/LumarestDelayAudioProcessor.h"
#include "toolkit/ui/OpenBurst.h"

namespace lmr
{
namespace
{
// Lets perform take a pair of functions as a juce::UndoableAction. Either function may be empty,
// in which case that direction does nothing.
class FunctionAction : public juce::UndoableAction
{
public:
    FunctionAction (std::function<void()> doFunction, std::function<void()> undoFunction, int units)
        : doIt (std::move (doFunction)), undoIt (std::move (undoFunction)), sizeInUnits (units) {}

    bool perform() override
    {
        if (doIt != nullptr)
            doIt();

        // Reports success even when doIt is empty, so perform returns true for an action made with
        // no do function.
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

UndoSteps::UndoSteps (juce::AudioProcessorValueTreeState& state) noexcept
{
    // The dynamic_cast leaves recorder null when the tree belongs to another processor. Every
    // method then does nothing and reports false or null.
    if (auto* processor = dynamic_cast<LumarestDelayAudioProcessor*> (&state.processor))
        recorder = &processor->editRecorder;
}

juce::UndoManager* UndoSteps::getUndoManager() const noexcept
{
    return recorder != nullptr ? &recorder->getHistory() : nullptr;
}

EditRecorder* UndoSteps::endBursts() const
{
    // Read into a local before the bursts end, because ending them may delete the control that
    // holds this handle. Only the local is used afterwards.
    auto* const r = recorder;

    if (r != nullptr)
        halvorn::ui::OpenBurst::endAll (&r->getHistory());

    return r;
}

void UndoSteps::flush() const
{
    if (recorder != nullptr)
        recorder->handOver();
}

void UndoSteps::begin (const juce::String& name) const
{
    const auto stepName = name;   // the name may belong to a control that goes while bursts end

    if (auto* r = endBursts())
        r->beginStep (stepName);
}

void UndoSteps::beginLoad (const juce::String& name) const
{
    const auto stepName = name;

    if (auto* r = endBursts())
        r->beginLoad (stepName);
}

void UndoSteps::clearHistory() const
{
    if (auto* r = endBursts())
        r->forgetAll();
}

bool UndoSteps::perform (juce::UndoableAction* action) const
{
    // Owning the action at once means it is never leaked. With a recorder, release hands it over.
    // Without one, it runs once and is deleted here, leaving nothing to undo.
    std::unique_ptr<juce::UndoableAction> owned (action);

    if (recorder != nullptr)
        return recorder->perform (owned.release());

    // With no recorder, a null action gives false.
    return owned != nullptr && owned->perform();
}

bool UndoSteps::perform (std::function<void()> doIt, std::function<void()> undoIt, int sizeInUnits) const
{
    return perform (new FunctionAction (std::move (doIt), std::move (undoIt), sizeInUnits));
}

bool UndoSteps::undo() const
{
    auto* r = endBursts();
    // Uses the pointer copied before the bursts ended, not the member, since this handle may be
    // gone by now.
    return r != nullptr && r->undo();
}

bool UndoSteps::redo() const
{
    auto* r = endBursts();
    return r != nullptr && r->redo();
}

bool UndoSteps::canUndo() const
{
    return recorder != nullptr && recorder->canUndo();
}

bool UndoSteps::canRedo() const
{
    return recorder != nullptr && recorder->canRedo();
}
} // namespace lmr
