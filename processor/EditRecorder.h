// The undo history of the user's edits in the window, recorded as the window makes them.
#pragma once

#include "processor/StateWrites.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace lmr
{
/** Keeps the processor's undo history to what the user does in the window. The host's
    automation, its own edits of a parameter and its programme changes move the parameters too,
    on any thread, and none of them is the user's to take back; so the parameter tree keeps no
    history, and the window's changes are recorded here as it makes them, on the window's thread:
    a parameter's change from the begin of a gesture on it to its end, and every change made while
    a load of the window is open (a programme or a preset sets its values without gestures).

    A change belongs to the step that was open when it began, and steps go into the history in
    the order they began, each once every change begun in it has ended: one drag is one step,
    even when another action (the bypass key) makes a step of its own while it is held; a step
    that has not changed anything in the end is left out. Undoing and redoing put the values back
    as gestures, so that the host hears them; a state loaded meanwhile stands.

    The window's thread is the one its calls come from; everything but forgetAll() must be called
    there. */
class EditRecorder : private juce::AudioProcessorParameter::Listener,
                     private juce::AsyncUpdater
{
public:
    /** Records the changes of the processor's parameters into that history; an undo or redo,
        which puts values and the programme back one by one, is one write of the state. All
        three must outlive the recorder. */
    EditRecorder (juce::AudioProcessor& processor, juce::UndoManager& history, StateWrites& writes);
    ~EditRecorder() override;

    /** Hands over what the changes so far have done, then opens a step of that name for the
        changes that begin from here on. */
    void beginStep (const juce::String& name);

    /** The same for a load: until the next handOver(), every change made on the window's thread
        belongs to the step, in a gesture or not. */
    void beginLoad (const juce::String& name);

    /** Ends an open load and files every step whose changes have all ended, in the order the
        steps began. A step with a change still under way files what it has changed so far
        when it is the last one begun, and its later changes join it there; otherwise it keeps
        its place, and the steps begun after it wait for it. */
    void handOver();

    /** Runs the action inside the open step, which keeps it to undo. A state loaded since the
        step began replaced what the action belongs to: the action is dropped then, unrun. */
    bool perform (juce::UndoableAction* action);

    bool undo();
    bool redo();

    /** What UNDO and REDO would do now, steps not yet filed counted. */
    bool canUndo();
    bool canRedo();

    /** Forgets every step, and where a change is under way, what it has changed so far: the live
        state was replaced as a whole. Called from another thread, or while an undo or redo puts
        values back, the history is cleared on the window's thread once that is safe, before
        anything uses it next. */
    void forgetAll();

    juce::UndoManager& getHistory() noexcept { return history; }

    /** While an action of the history runs (filed, undone or redone) on the window's thread:
        whether a whole state (a load, a switch) has been put in place since the step began or
        the undo or redo was asked for, which the action must leave standing. Any thread. */
    bool isOvertaken() const noexcept;

private:
    class Changes;

    struct Step
    {
        juce::int64 id = 0;
        juce::String name;
        juce::int64 statesBefore = 0;   // the whole states put in place before it began (StateWrites::replaced)
    };

    struct Change
    {
        int index;
        float before, after;
    };

    using ChangeList = std::shared_ptr<std::vector<Change>>;

    /** A step whose changes are not all in the history: not filed yet, or filed while it still
        takes changes (the open step, or one with a change under way). */
    struct PendingStep
    {
        Step step;
        ChangeList changes;
        bool filed = false;   // its list is an action in the history, which takes later changes too
    };

    /** The window's change of one parameter under way: from the begin of its first gesture, or
        its first value in a load, until that gesture ends (the load's hand-over). */
    struct Record
    {
        int gestures = 0;         // the window's gestures open on it
        juce::int64 stepId = 0;   // the change's step; 0 while no change is under way
        ChangeList changes;       // that step's list
        int at = -1;              // its entry there, once it has set a value
        float before = 0.0f;      // the value when the change began
    };

    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool starting) override;
    void handleAsyncUpdate() override;

    bool isWindowThread() const noexcept;

    /** The parameter's record when a change of it now may be the window's: on the window's
        thread, outside an undo or redo; else null. */
    Record* recordOf (int index) noexcept;

    /** Remembers the calling thread as the window's: its calls all come from it, and the
        listener, which the audio thread calls too, must not ask JUCE, which locks. */
    void noteWindowThread() noexcept;

    PendingStep& pendingStep (const Step& step);
    void beginChange (Record& record, float before);
    void endChange (Record& record);
    bool isUnderWay (juce::int64 stepId) const noexcept;
    bool hasUnfiledChange() const noexcept;

    /** Which steps with a change under way go into the history now. */
    enum class Filing
    {
        settled,            // none: they and the steps after them wait
        settledAndNewest,   // the last one begun, with nothing waiting behind it
        everything          // all, for an undo or redo
    };

    /** Files the pending steps that may go, in the order they began. */
    void fileSteps (Filing filing);
    void fileStep (PendingStep& pending);
    void dropSettledSteps();
    void endLoad();
    void handOverSteps (Filing filing);
    bool performInto (const Step& step, juce::UndoableAction* action);
    bool walk (bool forward);

    /** Where the window's calls come in: notes its thread, and forgets a history that a load
        has replaced, unless an undo or redo is walking it. */
    void catchUp();
    void forgetNow();

    /** Sets the values after (or before) each change as gestures, unrecorded: what a redo (or an
        undo) puts back. Stops, and says so, once a load, a switch or a programme has begun
        meanwhile: its state stands. */
    bool putBack (const std::vector<Change>& changes, bool after);

    juce::AudioProcessor& processor;
    juce::UndoManager& history;
    StateWrites& stateWrites;
    std::vector<Record> parameterRecords;   // by parameter index
    std::vector<float> valuesAtLoad;
    std::vector<PendingStep> pendingSteps;  // in the order they began
    Step currentStep;
    juce::int64 stepsBegun = 0;
    juce::int64 transactionStep = -1;   // the step whose transaction the history has open
    bool loadOpen = false;
    bool walking = false;
    juce::int64 walkWrite = 0;        // StateWrites::latest when the walk began
    juce::int64 actionStates = -1;    // while an action runs: StateWrites::replaced when its step or walk began
    std::atomic<bool> forgetRequested { false };
    std::atomic<juce::Thread::ThreadID> windowThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (EditRecorder)
};
} // namespace lmr
