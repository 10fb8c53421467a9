// The undo history of the user's edits in the window, recorded as the window makes them.
#include "processor/EditRecorder.h"

#include <algorithm>
#include <utility>

namespace lmr
{
/** Changes of one step, handed over together. The window made them already, so the first
    perform only files them; a change whose gesture is still open goes on updating its entry.
    Putting them back fails once a loaded state has replaced them, and JUCE then clears the
    history, after its walk. */
class EditRecorder::Changes final : public juce::UndoableAction
{
public:
    Changes (EditRecorder& owner, ChangeList changesToKeep)
        : recorder (owner), changes (std::move (changesToKeep)) {}

    bool perform() override
    {
        if (! std::exchange (filed, true))
            return true;

        return recorder.putBack (*changes, true);
    }

    bool undo() override { return recorder.putBack (*changes, false); }

    int getSizeInUnits() override { return (int) (sizeof (*this) + changes->size() * sizeof (Change)); }

private:
    EditRecorder& recorder;
    const ChangeList changes;
    bool filed = false;
};

//==============================================================================
EditRecorder::EditRecorder (juce::AudioProcessor& processorToWatch, juce::UndoManager& historyToUse)
    : processor (processorToWatch), history (historyToUse)
{
    const auto& parameters = processor.getParameters();
    parameterRecords.resize ((size_t) parameters.size());
    valuesAtLoad.resize ((size_t) parameters.size());

    for (auto* parameter : parameters)
        parameter->addListener (this);

    if (juce::MessageManager::existsAndIsCurrentThread())
        noteWindowThread();
}

EditRecorder::~EditRecorder()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);

    // The steps refer to this recorder; the history may outlive it.
    history.clearUndoHistory();
}

//==============================================================================
void EditRecorder::noteWindowThread() noexcept
{
    windowThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

bool EditRecorder::isWindowThread() const noexcept
{
    return juce::Thread::getCurrentThreadId() == windowThread.load (std::memory_order_relaxed);
}

EditRecorder::Record* EditRecorder::recordOf (int index) noexcept
{
    // The host's automation arrives on the audio thread or on any thread of its own, and a
    // value the window itself puts back is no new change; neither touches the records.
    if (! isWindowThread() || walking
        || ! juce::isPositiveAndBelow (index, (int) parameterRecords.size()))
        return nullptr;

    return &parameterRecords[(size_t) index];
}

void EditRecorder::parameterValueChanged (int index, float newValue)
{
    auto* record = recordOf (index);

    // On the message thread too, a value set outside the window's gestures and loads is the
    // host's (its own editor, its programme list, a state it loads).
    if (record == nullptr || (record->gestures == 0 && ! loadOpen))
        return;

    if (! record->written && record->gestures == 0)
    {
        record->before = valuesAtLoad[(size_t) index];
        record->step = currentStep;
    }

    record->after = newValue;
    record->written = true;
}

void EditRecorder::parameterGestureChanged (int index, bool starting)
{
    auto* record = recordOf (index);

    if (record == nullptr)
        return;

    if (! starting)
    {
        record->gestures = juce::jmax (0, record->gestures - 1);
        return;
    }

    // A change of this parameter not yet handed over goes on from where it started.
    if (record->gestures++ == 0 && ! record->written)
    {
        record->before = processor.getParameters()[index]->getValue();
        record->step = currentStep;
    }
}

//==============================================================================
void EditRecorder::beginStep (const juce::String& name)
{
    handOver();
    currentStep = { ++stepsBegun, name };
}

void EditRecorder::beginLoad (const juce::String& name)
{
    beginStep (name);
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        valuesAtLoad[(size_t) i] = parameters[i]->getValue();

    loadOpen = true;

    // A load runs within one call; should its owner go before ending it, the next message does.
    triggerAsyncUpdate();
}

void EditRecorder::endLoad()
{
    // What the load wrote ends with it, at the hand-over that follows.
    loadOpen = false;
}

void EditRecorder::handOver()
{
    // An undo or redo is putting values back, which are no changes: the next hand-over files.
    if (walking)
        return;

    catchUp();
    endLoad();

    // New changes, step by step in the order the steps began: one action each.
    std::vector<Record*> unfiled;

    for (auto& record : parameterRecords)
    {
        if (! record.written)
            continue;

        if (record.filedIn != nullptr)
            (*record.filedIn)[record.filedAt].after = record.after;
        else if (record.before != record.after)
            unfiled.push_back (&record);
    }

    std::stable_sort (unfiled.begin(), unfiled.end(), [] (const Record* a, const Record* b) { return a->step.id < b->step.id; });

    for (auto first = unfiled.begin(); first != unfiled.end();)
    {
        const auto step = (*first)->step;
        const auto changes = std::make_shared<std::vector<Change>>();
        auto last = first;

        for (; last != unfiled.end() && (*last)->step.id == step.id; ++last)
        {
            auto& record = **last;
            record.filedIn = changes;
            record.filedAt = changes->size();
            changes->push_back ({ (int) (&record - parameterRecords.data()), record.before, record.after });
        }

        performInto (step, new Changes (*this, changes));
        first = last;
    }

    // A change whose gesture has ended is complete; one still open keeps its entry.
    for (auto& record : parameterRecords)
    {
        if (record.gestures == 0 && (record.written || record.filedIn != nullptr))
        {
            record.written = false;
            record.filedIn = nullptr;
        }
    }
}

bool EditRecorder::perform (juce::UndoableAction* action)
{
    std::unique_ptr<juce::UndoableAction> owned (action);

    if (walking)
        return false;

    catchUp();
    return performInto (currentStep, owned.release());
}

bool EditRecorder::performInto (const Step& step, juce::UndoableAction* action)
{
    // A step's transaction stays open for its later actions until another step's opens, or an
    // undo, a redo or a cleared history ends it.
    if (transactionStep != step.id || history.getNumActionsInCurrentTransaction() == 0)
        history.beginNewTransaction (step.name);

    transactionStep = step.id;
    return history.perform (action);
}

bool EditRecorder::undo()
{
    return walk (false);
}

bool EditRecorder::redo()
{
    return walk (true);
}

bool EditRecorder::walk (bool forward)
{
    if (walking)
        return false;

    handOver();
    transactionStep = -1;
    auto walked = false;

    {
        const juce::ScopedValueSetter<bool> puttingBack (walking, true);
        walked = forward ? history.redo() : history.undo();
    }

    // A load that came meanwhile clears the history now that nothing walks it.
    catchUp();
    return walked;
}

bool EditRecorder::canUndo()
{
    catchUp();
    return history.canUndo();
}

bool EditRecorder::canRedo()
{
    catchUp();
    return history.canRedo();
}

bool EditRecorder::putBack (const std::vector<Change>& changes, bool after)
{
    const auto& parameters = processor.getParameters();

    for (size_t k = 0; k < changes.size(); ++k)
    {
        // A state loaded meanwhile (the host may load as it hears a value) replaced these
        // values: it stands.
        if (forgetRequested.load())
            return false;

        // An undo goes back in the reverse order.
        const auto& change = changes[after ? k : changes.size() - 1 - k];
        auto* parameter = parameters[change.index];
        const auto value = after ? change.after : change.before;

        if (parameter == nullptr || parameter->getValue() == value)
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }

    return ! forgetRequested.load();
}

//==============================================================================
void EditRecorder::forgetAll()
{
    // The records are the window's thread's alone; an undo or redo walking the history must
    // finish before its steps go.
    if (isWindowThread() && ! walking)
    {
        forgetNow();
        return;
    }

    forgetRequested = true;

    if (! isWindowThread())
        triggerAsyncUpdate();
}

void EditRecorder::catchUp()
{
    noteWindowThread();

    if (! walking && forgetRequested.load())
        forgetNow();
}

void EditRecorder::forgetNow()
{
    forgetRequested = false;
    loadOpen = false;
    const auto& parameters = processor.getParameters();

    for (size_t i = 0; i < parameterRecords.size(); ++i)
    {
        auto& record = parameterRecords[i];
        record.written = false;
        record.filedIn = nullptr;

        // A gesture still open goes on from the value that replaced what it had changed.
        if (record.gestures > 0)
        {
            record.before = parameters[(int) i]->getValue();
            record.step = currentStep;
        }
    }

    history.clearUndoHistory();
    transactionStep = -1;
}

void EditRecorder::handleAsyncUpdate()
{
    // JUCE may run its messages on a thread of its own while the window's calls come from the
    // host's: then the records are not this thread's to touch, and the window's next call does
    // what was left.
    if (! isWindowThread() || walking)
        return;

    if (forgetRequested.load())
        forgetNow();

    endLoad();
}
} // namespace lmr
