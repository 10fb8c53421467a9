// The undo history of the user's edits in the window, recorded as the window makes them.
#include "processor/EditRecorder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lmr
{
namespace
{
// A knob dragged back to where it began lands within a few rounding steps of its start, far
// below anything a control sets on purpose.
constexpr float unchanged = 1.0e-6f;

template <typename Changes>
bool changesAnything (const Changes& changes) noexcept
{
    return std::any_of (changes.begin(), changes.end(), [] (const auto& c) { return std::abs (c.before - c.after) > unchanged; });
}
} // namespace

/** Changes of one step, filed together. The window made them already, so the first perform only
    files them; a change still under way goes on updating its entry. Putting them back fails once
    a loaded state has replaced them, and JUCE then clears the history, after its walk. */
class EditRecorder::Changes final : public juce::UndoableAction
{
public:
    Changes (EditRecorder& owner, ChangeList changesToKeep)
        : recorder (owner), changes (std::move (changesToKeep)),
          units ((int) (sizeof (*this) + changes->size() * sizeof (Change))) {}

    bool perform() override
    {
        if (! std::exchange (filed, true))
            return true;

        return recorder.putBack (*changes, true);
    }

    bool undo() override { return recorder.putBack (*changes, false); }

    // Counted as filed: the history subtracts the same size when it lets the step go, also
    // after a change under way has joined the list.
    int getSizeInUnits() override { return units; }

private:
    EditRecorder& recorder;
    const ChangeList changes;
    const int units;
    bool filed = false;
};

//==============================================================================
EditRecorder::EditRecorder (juce::AudioProcessor& processorToWatch, juce::UndoManager& historyToUse,
                            StateWrites& writes)
    : processor (processorToWatch), history (historyToUse), stateWrites (writes)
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
    if (! isWindowThread() || walking || ! juce::isPositiveAndBelow (index, (int) parameterRecords.size()))
        return nullptr;

    return &parameterRecords[(size_t) index];
}

void EditRecorder::parameterValueChanged (int index, float newValue)
{
    auto* record = recordOf (index);

    // On the window's thread too, a value set outside the window's gestures and loads is the
    // host's (its own editor, its programme list, a state it loads).
    if (record == nullptr || (record->gestures == 0 && ! loadOpen))
        return;

    if (record->stepId == 0)
        beginChange (*record, valuesAtLoad[(size_t) index]);

    auto& changes = *record->changes;

    // A parameter changed twice in one step keeps one entry, from where it first started.
    if (record->at < 0)
    {
        const auto entry = std::find_if (changes.begin(), changes.end(), [index] (const Change& c) { return c.index == index; });
        record->at = (int) (entry - changes.begin());

        if (entry == changes.end())
            changes.push_back ({ index, record->before, newValue });
    }

    changes[(size_t) record->at].after = newValue;
}

void EditRecorder::parameterGestureChanged (int index, bool starting)
{
    auto* record = recordOf (index);

    if (record == nullptr)
        return;

    if (starting)
    {
        // A change of this parameter still under way in its step goes on from where it started.
        if (record->gestures++ == 0 && record->stepId == 0)
            beginChange (*record, processor.getParameters()[index]->getValue());

        return;
    }

    if (record->gestures == 0 || --record->gestures > 0)
        return;

    // The change is complete, and so may be its step and the steps that wait for it.
    endChange (*record);
    fileSteps (Filing::settled);
}

//==============================================================================
EditRecorder::PendingStep& EditRecorder::pendingStep (const Step& step)
{
    const auto fresh = [&step] { return PendingStep { step, std::make_shared<std::vector<Change>>(), false }; };

    for (auto& pending : pendingSteps)
    {
        if (pending.step.id != step.id)
            continue;

        // A filed step takes a new change into its list while its transaction is still the
        // history's open one; once another has begun (a control opened one itself), the change
        // makes a transaction of its own.
        if (pending.filed && ! (transactionStep == step.id && history.getNumActionsInCurrentTransaction() > 0))
            pending = fresh();

        return pending;
    }

    // Only the step open now is ever asked for: the newest, so the list stays in order.
    return pendingSteps.emplace_back (fresh());
}

void EditRecorder::beginChange (Record& record, float before)
{
    record.stepId = currentStep.id;
    record.changes = pendingStep (currentStep).changes;
    record.at = -1;
    record.before = before;
}

void EditRecorder::endChange (Record& record)
{
    record.stepId = 0;
    record.changes = nullptr;
    record.at = -1;
}

bool EditRecorder::isUnderWay (juce::int64 stepId) const noexcept
{
    if (loadOpen && stepId == currentStep.id)
        return true;

    return std::any_of (parameterRecords.begin(), parameterRecords.end(),
                        [stepId] (const Record& r) { return r.gestures > 0 && r.stepId == stepId; });
}

bool EditRecorder::hasUnfiledChange() const noexcept
{
    return std::any_of (pendingSteps.begin(), pendingSteps.end(),
                        [] (const PendingStep& p) { return ! p.filed && changesAnything (*p.changes); });
}

void EditRecorder::fileStep (PendingStep& pending)
{
    // A step that changed nothing in the end is no step to undo.
    if (pending.filed || ! changesAnything (*pending.changes))
        return;

    pending.filed = true;
    performInto (pending.step, new Changes (*this, pending.changes));
}

void EditRecorder::fileSteps (Filing filing)
{
    for (size_t i = 0; i < pendingSteps.size(); ++i)
    {
        auto& pending = pendingSteps[i];

        // Steps go by when they began: one with a change under way holds back those after it.
        if (! pending.filed && isUnderWay (pending.step.id) && filing != Filing::everything
            && ! (filing == Filing::settledAndNewest && i + 1 == pendingSteps.size()))
            break;

        fileStep (pending);
    }

    dropSettledSteps();
}

void EditRecorder::dropSettledSteps()
{
    // A filed step keeps taking its changes under way, and the open step the ones still to come.
    pendingSteps.erase (std::remove_if (pendingSteps.begin(), pendingSteps.end(), [this] (const PendingStep& p)
                                        {
                                            return p.step.id != currentStep.id && ! isUnderWay (p.step.id)
                                                   && (p.filed || ! changesAnything (*p.changes));
                                        }),
                        pendingSteps.end());
}

//==============================================================================
void EditRecorder::beginStep (const juce::String& name)
{
    // A change still under way may yet come back to where it began: its step waits, and the
    // new one after it.
    handOverSteps (Filing::settled);
    currentStep = { ++stepsBegun, name, stateWrites.replaced() };
    dropSettledSteps();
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
    handOverSteps (Filing::settledAndNewest);
}

void EditRecorder::handOverSteps (Filing filing)
{
    // An undo or redo is putting values back, which are no changes: the next hand-over files.
    if (walking)
        return;

    catchUp();
    endLoad();

    for (auto& record : parameterRecords)
        if (record.gestures == 0)
            endChange (record);

    fileSteps (filing);
}

bool EditRecorder::perform (juce::UndoableAction* action)
{
    std::unique_ptr<juce::UndoableAction> owned (action);

    if (walking)
        return false;

    catchUp();

    // A state loaded since the step began (from inside a notice of the step's, or on another
    // thread) stands with its own programme; the action would write over it.
    if (stateWrites.replaced() != currentStep.statesBefore)
        return false;

    // The steps begun before this one go first, so that its transaction comes after theirs.
    for (auto& pending : pendingSteps)
        if (pending.step.id != currentStep.id)
            fileStep (pending);

    dropSettledSteps();
    return performInto (currentStep, owned.release());
}

bool EditRecorder::performInto (const Step& step, juce::UndoableAction* action)
{
    // A step's transaction stays open for its later actions until another step's opens, or an
    // undo, a redo or a cleared history ends it.
    if (transactionStep != step.id || history.getNumActionsInCurrentTransaction() == 0)
        history.beginNewTransaction (step.name);

    transactionStep = step.id;
    const juce::ScopedValueSetter<juce::int64> statesBefore (actionStates, step.statesBefore);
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

    // Everything done so far is a step of its own first, in the order the steps began.
    handOverSteps (Filing::everything);

    // The walk ends the steps' transactions: a later change of the open step makes one of its own.
    pendingSteps.erase (std::remove_if (pendingSteps.begin(), pendingSteps.end(), [] (const PendingStep& p) { return p.filed; }),
                        pendingSteps.end());
    transactionStep = -1;
    auto walked = false;

    {
        // The values and the programme index come back one by one: one write for a save.
        const StateWrites::Scope write (stateWrites);
        const juce::ScopedValueSetter<bool> puttingBack (walking, true);
        const juce::ScopedValueSetter<juce::int64> statesBefore (actionStates, stateWrites.replaced());
        walkWrite = stateWrites.latest();
        walked = forward ? history.redo() : history.undo();
    }

    // A load that came meanwhile clears the history now that nothing walks it.
    catchUp();
    return walked;
}

bool EditRecorder::canUndo()
{
    catchUp();
    return history.canUndo() || hasUnfiledChange();
}

bool EditRecorder::canRedo()
{
    catchUp();
    return history.canRedo() && ! hasUnfiledChange();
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
        const auto set = stateWrites.setValue (*parameter, value, walkWrite);
        parameter->endChangeGesture();

        if (! set)
            return false;
    }

    return ! forgetRequested.load();
}

bool EditRecorder::isOvertaken() const noexcept
{
    return isWindowThread() && actionStates >= 0 && stateWrites.replaced() != actionStates;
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
    pendingSteps.clear();
    const auto& parameters = processor.getParameters();

    for (size_t i = 0; i < parameterRecords.size(); ++i)
    {
        auto& record = parameterRecords[i];
        endChange (record);

        // A gesture still open goes on from the value that replaced what it had changed.
        if (record.gestures > 0)
            beginChange (record, parameters[(int) i]->getValue());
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
