// The window's header actions and keys on the real processor: what each one changes and leaves
// alone, its undo step, the user preset name it forgets, and the poll that follows the host.
#include "tests/editor/window/EditorWindowRig.h"

#include "presets/PresetStore.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace
{
using namespace windowtest;
using Kind = GestureRecorder::Kind;

// Used for CTRL Z and CTRL Y.
constexpr auto command = juce::ModifierKeys::commandModifier;
// Combined with command for CTRL SHIFT Z.
constexpr auto shift = juce::ModifierKeys::shiftModifier;

// The button must be visible, because a fake click would reach a hidden one too ('<' and '>' give
// way in a narrower window).
void clickButton (TestWindow& w, HeaderButton which)
{
    auto& button = w.getHeaderButton (which);
    EXPECT_TRUE (button.isVisible());
    fake::click (button, button.getLocalBounds().getCentre().toFloat());
}

std::function<void (TestWindow&)> clickOn (HeaderButton which)
{
    return [which] (TestWindow& w) { clickButton (w, which); };
}

// Sends the key to the whole window; fake::key must report true for it.
std::function<void (TestWindow&)> press (int keyCode, juce::ModifierKeys mods = {})
{
    return [keyCode, mods] (TestWindow& w) { EXPECT_TRUE (fake::key (w, keyCode, mods)); };
}

// A snapshot of every ranged parameter's normalised value by ID; other parameter kinds are
// skipped.
std::map<juce::String, float> parameterValues (LumarestDelayAudioProcessor& p)
{
    std::map<juce::String, float> values;

    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->paramID] = ranged->getValue();

    return values;
}

// Returns the IDs whose value moved by more than 1e-6. Only a's keys are walked, and b.at throws
// if b lacks one of them.
std::set<juce::String> differences (const std::map<juce::String, float>& a, const std::map<juce::String, float>& b)
{
    std::set<juce::String> changed;

    for (const auto& [id, value] : a)
        if (std::abs (b.at (id) - value) > 1.0e-6f)
            changed.insert (id);

    return changed;
}

// The whole waiting slot as an XML string, so any change anywhere in it shows up as a difference.
juce::String waitingSlotXml (LumarestDelayAudioProcessor& p)
{
    return p.getWaitingSlot().toXmlString();
}

/** Every gesture begun has ended (a programme's values arrive outside gestures, so this asks
    only for pairs). */
bool gesturesBalanced (const GestureRecorder& recorder)
{
    // Net depth per ID: begin counts +1, end −1, and a value 0. For example, begin, end, begin
    // leaves 1, so the result is false.
    std::map<juce::String, int> open;

    for (const auto& e : recorder.events)
        open[e.id] += e.kind == Kind::begin ? 1 : (e.kind == Kind::end ? -1 : 0);

    for (const auto& [id, depth] : open)
        if (depth != 0)
            return false;

    return true;
}

/** An edit of A's FEEDBACK as a control makes it: its own step and one complete gesture. */
void editFeedback (LumarestDelayAudioProcessor& p, const lmr::UndoSteps& steps, float percent)
{
    // The step is opened and named before the gesture, so the top undo description reads
    // "Feedback".
    steps.begin ("Feedback");
    auto* feedback = p.valueTreeState.getParameter ("a_feedback");
    feedback->beginChangeGesture();
    // The percent is converted to the normalised range the parameter is set with.
    feedback->setValueNotifyingHost (feedback->convertTo0to1 (percent));
    feedback->endChangeGesture();
    // Closes the step, so the next change starts a step of its own.
    steps.flush();
}

/** Frames until the window has looked at the processor once more. */
void pollOnce (TestWindow& w)
{
    for (int i = 0; i < Editor::framesPerPoll; ++i)
        w.advanceFrame (12.5f);
}

/** The window at its largest size, where the header has room for every button ("<" and ">"
    give way to the preset box in a narrower one). */
class HeaderRig : public WindowRig
{
protected:
    // Sized before any case uses the header.
    HeaderRig() { resize (largestSize); }

    // A new window opens at its default size, so it is resized again.
    void reopenWindow()
    {
        makeWindow();
        resize (largestSize);
    }
};

//==============================================================================
/** One header action or key from a known state, with an earlier edit in the undo history. */
struct StateActionCase
{
    const char* label;
    // The programme the processor is set to before the window opens.
    int startProgramme;
    // Starts in slot B.
    bool startB;
    std::function<void (TestWindow&)> act;
    int programme;              // afterwards
    bool slotB;                 // afterwards
    const char* step;           // the undo step on top afterwards; null: nothing to undo
    std::set<juce::String> changed;   // the parameters it changes; {"*"}: the whole state
    // Whether the waiting slot's XML differs after the action.
    bool waitingSlotChanges;
    bool undoRevertsIt;         // UNDO then REDO bring back the state before and after it
};

void PrintTo (const StateActionCase& c, std::ostream* os) { *os << c.label; }

// A marker value in changed, not a parameter ID.
const std::set<juce::String> wholeState { "*" };

class WindowStateActions : public HeaderRig, public ::testing::WithParamInterface<StateActionCase>
{
protected:
    void SetUp() override
    {
        const auto& c = GetParam();
        // Programme and slot are set before the window is reopened, so the window opens on them.
        processor.setCurrentProgram (c.startProgramme);

        if (c.startB)
            processor.switchToSlot (true);

        reopenWindow();
        finishIntro();
        // Emptied so that only the Feedback edit and the action's step are in the history.
        processor.undoManager.clearUndoHistory();

        // An earlier edit, as a control makes it: a separate step below the action's.
        editFeedback (processor, steps, 77.0f);
        // The window sees the edit and the programme before the action runs.
        pollOnce (*window);
    }

    // Constructed with the fixture, so it is ready when SetUp runs.
    lmr::UndoSteps steps { processor.valueTreeState };
};

TEST_P (WindowStateActions, ChangeWhatTheyShouldAndLeaveOneUndoStep)
{
    const auto& c = GetParam();
    const auto valuesBefore = parameterValues (processor);
    const auto waitingBefore = waitingSlotXml (processor);
    // Compared afterwards when the programme stays the same.
    const auto boxBefore = window->getPresetBox().getSelectedId();

    c.act (*window);
    steps.flush();   // whatever the tree still held back lands now, as the next action would make it

    EXPECT_EQ (processor.getCurrentProgram(), c.programme);
    // Box IDs are programme + 1; for example, 5 → 6 must show 7. An unchanged programme leaves the
    // box as it was.
    EXPECT_EQ (window->getPresetBox().getSelectedId(), c.programme == c.startProgramme ? boxBefore : c.programme + 1);
    EXPECT_EQ (processor.slotIsB.load(), c.slotB);
    EXPECT_EQ (window->getHeaderButton (HeaderButton::slotA).getToggleState(), ! c.slotB);
    EXPECT_EQ (window->getHeaderButton (HeaderButton::slotB).getToggleState(), c.slotB);
    EXPECT_EQ (waitingSlotXml (processor) != waitingBefore, c.waitingSlotChanges);

    const auto valuesAfter = parameterValues (processor);
    const auto changed = differences (valuesBefore, valuesAfter);

    // A whole-state action changes at least four parameters, and none of bypass, mixLock and
    // killDry.
    if (c.changed == wholeState)
    {
        EXPECT_GT (changed.size(), 3u);
        EXPECT_EQ (changed.count ("bypass") + changed.count ("mixLock") + changed.count ("killDry"), 0u);
    }
    else
    {
        EXPECT_EQ (changed, c.changed);
    }

    // For example, a slot switch empties the history, and the Feedback edit goes with it.
    if (c.step == nullptr)
    {
        EXPECT_FALSE (steps.canUndo());
        return;
    }

    EXPECT_EQ (processor.undoManager.getUndoDescription(), juce::String (c.step));

    if (! c.undoRevertsIt)
        return;

    // UNDO must take back only the action's step and leave the Feedback step on top.
    clickButton (*window, HeaderButton::undo);
    EXPECT_TRUE (differences (valuesBefore, parameterValues (processor)).empty());
    EXPECT_EQ (processor.getCurrentProgram(), c.startProgramme);
    EXPECT_EQ (waitingSlotXml (processor), waitingBefore);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Feedback");   // only that one step went

    // The box follows the programme only after a poll.
    pollOnce (*window);
    EXPECT_EQ (window->getPresetBox().getSelectedId(), c.startProgramme + 1);
    ASSERT_TRUE (window->getHeaderButton (HeaderButton::redo).isEnabled());

    // REDO must land exactly on the values after the action.
    clickButton (*window, HeaderButton::redo);
    EXPECT_TRUE (differences (valuesAfter, parameterValues (processor)).empty());
    EXPECT_EQ (processor.getCurrentProgram(), c.programme);
    EXPECT_EQ (waitingSlotXml (processor) != waitingBefore, c.waitingSlotChanges);
}

// Worked cases: '<' from 0 gives 44 and '>' from 44 gives 0, so there are 45 programmes. "A from
// B" changes only a_feedback, because the 77 edit was made in B and A still holds programme 0. "A
// while A is active" leaves the Feedback step on top.
INSTANTIATE_TEST_SUITE_P (Actions, WindowStateActions, ::testing::Values (
    StateActionCase { "previous from Default wraps to the last programme", 0, false, clickOn (HeaderButton::previous),
                      44, false, "Previous preset", wholeState, false, true },
    StateActionCase { "next from the last programme wraps to Default", 44, false, clickOn (HeaderButton::next),
                      0, false, "Next preset", wholeState, false, true },
    StateActionCase { "next from programme 5", 5, false, clickOn (HeaderButton::next), 6, false, "Next preset", wholeState, false, true },
    StateActionCase { "[ from Default wraps", 0, false, press ('['), 44, false, "Previous preset", wholeState, false, true },
    StateActionCase { "] from the last programme wraps", 44, false, press (']'), 0, false, "Next preset", wholeState, false, true },
    StateActionCase { "B from A: the other slot's state, a fresh history", 5, false, clickOn (HeaderButton::slotB),
                      0, true, nullptr, wholeState, true, false },
    StateActionCase { "A from B", 0, true, clickOn (HeaderButton::slotA), 0, false, nullptr, { "a_feedback" }, true, false },
    StateActionCase { "A while A is active changes nothing", 5, false, clickOn (HeaderButton::slotA),
                      5, false, "Feedback", {}, false, false },
    StateActionCase { "a from A", 5, false, press ('a'), 0, true, nullptr, wholeState, true, false },
    StateActionCase { "a from B", 0, true, press ('a'), 0, false, nullptr, { "a_feedback" }, true, false },
    StateActionCase { "COPY fills the waiting slot only", 5, false, clickOn (HeaderButton::copy),
                      5, false, "Copy slot", {}, true, true },
    StateActionCase { "BYPASS", 5, false, clickOn (HeaderButton::bypass), 5, false, "Bypass", { "bypass" }, false, true },
    StateActionCase { "b", 5, false, press ('b'), 5, false, "Bypass", { "bypass" }, false, true },
    StateActionCase { "b in slot B", 0, true, press ('b'), 0, true, "Bypass", { "bypass" }, false, true }));

//==============================================================================
/** UNDO and REDO from the buttons and the keys. */
struct UndoCase
{
    const char* label;
    std::function<void (TestWindow&)> act;
    // The redo cases undo once first, so that there is something to redo.
    bool undoFirst;     // the case redoes: undo once before acting
};

void PrintTo (const UndoCase& c, std::ostream* os) { *os << c.label; }

class WindowUndoActions : public HeaderRig, public ::testing::WithParamInterface<UndoCase>
{
protected:
    lmr::UndoSteps steps { processor.valueTreeState };
};

TEST_P (WindowUndoActions, StepThroughTheHistory)
{
    const auto& c = GetParam();
    // Feedback's plain value before the case's edit.
    const auto before = plain ("a_feedback");
    editFeedback (processor, steps, 77.0f);

    if (c.undoFirst)
    {
        ASSERT_TRUE (steps.undo());
    }

    // The window must see the history before acting, so that UNDO and REDO are enabled.
    pollOnce (*window);
    c.act (*window);
    // An undo brings back the value before the edit; a redo brings back 77.
    EXPECT_FLOAT_EQ (plain ("a_feedback"), c.undoFirst ? 77.0f : before) << c.label;
    EXPECT_EQ (steps.canUndo(), c.undoFirst) << c.label;
    EXPECT_EQ (steps.canRedo(), ! c.undoFirst) << c.label;
}

// CTRL Z undoes; CTRL SHIFT Z and CTRL Y both redo.
INSTANTIATE_TEST_SUITE_P (Ways, WindowUndoActions, ::testing::Values (
    UndoCase { "the UNDO button", clickOn (HeaderButton::undo), false },
    UndoCase { "CTRL Z", press ('z', command), false },
    UndoCase { "the REDO button", clickOn (HeaderButton::redo), true },
    UndoCase { "CTRL SHIFT Z", press ('z', command | shift), true },
    UndoCase { "CTRL Y", press ('y', command), true }));

//==============================================================================
TEST_F (HeaderRig, QuickSuccessiveActionsAreUndoneOneAtATime)
{
    // The undo history is cleared before the actions start.
    lmr::UndoSteps steps (processor.valueTreeState);
    processor.undoManager.clearUndoHistory();
    const auto start = parameterValues (processor);
    const auto waitingAtStart = waitingSlotXml (processor);

    // No frame and no timer in between.
    clickButton (*window, HeaderButton::next);
    const auto afterStep = parameterValues (processor);
    // Sequence: next 0 → 1, bypass, COPY, then ']' 1 → 2. The four UNDOs below take these back in
    // reverse.
    fake::key (*window, 'b');
    const auto afterBypass = parameterValues (processor);
    clickButton (*window, HeaderButton::copy);
    fake::key (*window, ']');
    ASSERT_EQ (processor.getCurrentProgram(), 2);

    // Undoes ']': programme 1 again with the bypassed values. COPY's waiting slot is still there,
    // since COPY changes no parameter.
    fake::key (*window, 'z', command);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_TRUE (differences (afterBypass, parameterValues (processor)).empty());
    EXPECT_NE (waitingSlotXml (processor), waitingAtStart);

    // Undoes COPY: the waiting slot is back and the parameters are untouched.
    fake::key (*window, 'z', command);
    EXPECT_EQ (waitingSlotXml (processor), waitingAtStart);
    EXPECT_TRUE (differences (afterBypass, parameterValues (processor)).empty());

    // Undoes the bypass.
    fake::key (*window, 'z', command);
    EXPECT_TRUE (differences (afterStep, parameterValues (processor)).empty());

    // Undoes the programme step, which leaves nothing else to undo.
    fake::key (*window, 'z', command);
    EXPECT_TRUE (differences (start, parameterValues (processor)).empty());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (steps.canUndo());
}

TEST_F (HeaderRig, ASlotSwitchUnderLockKeepsMixWithoutAStepToUndo)
{
    lmr::UndoSteps steps (processor.valueTreeState);
    // LOCK on, then MIX at 40 copied into slot B, then A's MIX moved to 60.
    setPlain ("mixLock", 1.0f);
    setPlain ("mix", 40.0f);
    processor.copyActiveSlotToOther();
    setPlain ("mix", 60.0f);

    // B would bring MIX 40, but LOCK holds 60. The switch leaves a fresh history with no step at
    // all.
    clickButton (*window, HeaderButton::slotB);
    steps.flush();
    EXPECT_FLOAT_EQ (plain ("mix"), 60.0f);
    EXPECT_FALSE (steps.canUndo());

    // The next action is one step of its own, and undoing it leaves MIX where LOCK held it.
    fake::key (*window, 'b');
    // Undoing the bypass must not move MIX back to B's stored 40.
    fake::key (*window, 'z', command);
    EXPECT_EQ (plain ("bypass"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("mix"), 60.0f);
    EXPECT_FALSE (steps.canUndo());
}

TEST_F (HeaderRig, ActionsThatReplaceTheStateEndOpenInteractionsFirst)
{
    // Seven actions, each of which puts back or replaces values.
    const std::pair<const char*, std::function<void (TestWindow&)>> actions[] {
        { "<", clickOn (HeaderButton::previous) }, { "]", press (']') }, { "B", clickOn (HeaderButton::slotB) },
        { "a", press ('a') }, { "COPY", clickOn (HeaderButton::copy) }, { "CTRL Z", press ('z', command) },
        { "CTRL Y", press ('y', command) },
    };

    for (const auto& [label, act] : actions)
    {
        // A fresh recorder each round, so each round's checks see only its own events.
        GestureRecorder recorder { processor };
        auto& readout = window->getFooterKnob (0)->getReadout();
        // A readout edit and a drag on MIX are both open when the action runs.
        readout.beginEditing();
        auto& slider = window->getFooterKnob (5)->slider;
        const auto from = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (fake::mouseEvent (slider, from, fake::leftButton, 1000, from));
        slider.mouseDrag (fake::mouseEvent (slider, from.translated (0, -30), fake::leftButton, 1010, from, 1, true));

        // The index of the first event the action causes.
        const auto heardBefore = recorder.events.size();
        act (*window);

        // The drag's gesture ends before the host hears anything else of mix (an UNDO that
        // puts it back makes a gesture of its own).
        const auto firstMix = std::find_if (recorder.events.begin() + (std::ptrdiff_t) heardBefore, recorder.events.end(),
                                            [] (const GestureRecorder::Event& e) { return e.id == "mix"; });
        ASSERT_NE (firstMix, recorder.events.end()) << label;
        EXPECT_EQ (firstMix->kind, Kind::end) << label;
        EXPECT_TRUE (gesturesBalanced (recorder)) << label;
        // The readout's edit is ended too.
        EXPECT_FALSE (readout.isEditing()) << label;
        // Releases the slider so that the next round's mouseDown starts a new drag.
        slider.mouseUp (fake::mouseEvent (slider, from, {}, 1020, from));
    }
}

TEST_F (HeaderRig, AHostThatClosesTheWindowDuringAnActionGetsEveryGestureEnded)
{
    // Six actions, each of which makes the host hear something.
    const std::pair<const char*, std::function<void (TestWindow&)>> actions[] {
        { ">", clickOn (HeaderButton::next) }, { "[", press ('[') }, { "B", clickOn (HeaderButton::slotB) },
        { "b", press ('b') }, { "REDO", clickOn (HeaderButton::redo) }, { "CTRL Z", press ('z', command) },
    };

    for (const auto& [label, act] : actions)
    {
        // The host listens before the window opens, as a real one does.
        window.reset();
        GestureRecorder recorder { processor };
        reopenWindow();
        fake::key (*window, 'b');
        fake::key (*window, 'b');
        fake::key (*window, 'z', command);   // something to undo and something to redo
        // Only what the action causes is checked.
        recorder.clear();

        // Closed at the first thing the host hears from the action.
        recorder.onEvent = [this] (const GestureRecorder::Event&) { window.reset(); };
        act (*window);
        recorder.onEvent = nullptr;

        // Something was heard, so the window was closed during the action.
        EXPECT_EQ (window, nullptr) << label;
        EXPECT_TRUE (gesturesBalanced (recorder)) << label;
    }
}

//==============================================================================
class WindowUserPresetName : public HeaderRig
{
protected:
    void SetUp() override
    {
        auto& manager = window->getPresetManager();
        // A random name, so that no existing user preset with the same name is overwritten or
        // deleted.
        name = "Forgotten " + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30));
        setPlain ("a_feedback", 61.0f);
        ASSERT_TRUE (manager.save (name, true).wasOk());
        // After the save the box shows the new name.
        ASSERT_EQ (window->getPresetBox().getText(), name);
    }

    // Deletes the saved preset by name from the store's listing.
    void TearDown() override
    {
        for (const auto& entry : sarvel::presets::listPresets (window->getPresetManager().getStoreConfig()))
            if (entry.name == name.toStdString())
                window->getPresetManager().deletePreset (entry);
    }

    juce::String name;
};

TEST_F (WindowUserPresetName, IsForgottenByEveryActionThatLoadsSomethingElse)
{
    // Seven actions, each of which loads or reselects something.
    const std::pair<const char*, std::function<void (TestWindow&)>> actions[] {
        { "A while A is active", clickOn (HeaderButton::slotA) },
        { ">", clickOn (HeaderButton::next) }, { "<", clickOn (HeaderButton::previous) },
        { "[", press ('[') }, { "]", press (']') },
        { "B", clickOn (HeaderButton::slotB) }, { "a", press ('a') },
    };

    for (const auto& [label, act] : actions)
    {
        // Set again each round, because the previous action forgot the name.
        window->getPresetManager().currentPresetName = name;
        window->getPresetBox().setText (name, juce::dontSendNotification);

        act (*window);
        EXPECT_TRUE (window->getPresetManager().currentPresetName.isEmpty()) << label;
        // The box falls back to the programme's item, ID programme + 1.
        EXPECT_EQ (window->getPresetBox().getSelectedId(), processor.getCurrentProgram() + 1) << label;
    }
}

TEST_F (WindowUserPresetName, StaysThroughCopyAndBypass)
{
    const std::pair<const char*, std::function<void (TestWindow&)>> actions[] {
        { "COPY", clickOn (HeaderButton::copy) }, { "b", press ('b') }, { "BYPASS", clickOn (HeaderButton::bypass) },
    };

    for (const auto& [label, act] : actions)
    {
        act (*window);
        // The name must also survive a poll.
        pollOnce (*window);
        EXPECT_EQ (window->getPresetManager().currentPresetName, name) << label;
        EXPECT_EQ (window->getPresetBox().getText(), name) << label;
    }
}

//==============================================================================
TEST_F (HeaderRig, FollowsAProgrammeTheHostChoseWithinTwentyFrames)
{
    // A name that the poll must forget.
    window->getPresetManager().currentPresetName = "Somebody's";
    GestureRecorder recorder { processor };
    auto& slider = window->getFooterKnob (5)->slider;
    const auto from = slider.getLocalBounds().getCentre().toFloat();
    // A drag on MIX is open while the host changes the programme.
    slider.mouseDown (fake::mouseEvent (slider, from, fake::leftButton, 1000, from));
    slider.mouseDrag (fake::mouseEvent (slider, from.translated (0, -30), fake::leftButton, 1010, from, 1, true));

    // The programme is changed outside the window.
    processor.setCurrentProgram (12);

    // One frame short of a poll: the box still shows ID 1 (programme 0) and the drag is untouched.
    for (int frame = 1; frame < Editor::framesPerPoll; ++frame)
        window->advanceFrame (12.5f);

    EXPECT_EQ (window->getPresetBox().getSelectedId(), 1);
    EXPECT_EQ (recorder.ends ("mix"), 0);

    // The poll frame: the box shows 13 (programme 12), the name is forgotten and the drag is ended
    // once.
    window->advanceFrame (12.5f);
    EXPECT_EQ (window->getPresetBox().getSelectedId(), 13);
    EXPECT_TRUE (window->getPresetManager().currentPresetName.isEmpty());
    EXPECT_EQ (recorder.ends ("mix"), 1);
    slider.mouseUp (fake::mouseEvent (slider, from, {}, 1020, from));
}

// The host can rewrite every value while the programme's number stays the same; a drag that went
// on would write its old start over what the host loaded.
TEST_F (HeaderRig, LetsGoOfADragWhenTheHostReplacesTheValuesUnderTheSameProgramme)
{
    // Saving the current state means loading it back keeps the programme number.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // Two host actions that rewrite every value without changing the programme.
    const std::pair<const char*, std::function<void()>> hostActions[] {
        { "state load", [&] { processor.setStateInformation (saved.getData(), (int) saved.getSize()); } },
        { "the same programme again", [&] { processor.setCurrentProgram (processor.getCurrentProgram()); } },
    };

    for (const auto& [label, act] : hostActions)
    {
        GestureRecorder recorder { processor };
        auto& slider = window->getFooterKnob (5)->slider;
        const auto from = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (fake::mouseEvent (slider, from, fake::leftButton, 1000, from));
        slider.mouseDrag (fake::mouseEvent (slider, from.translated (0, -30), fake::leftButton, 1010, from, 1, true));

        act();
        // The window notices on its next poll.
        pollOnce (*window);

        // The drag is ended exactly once and nothing is left open.
        EXPECT_EQ (recorder.ends ("mix"), 1) << label;
        EXPECT_TRUE (gesturesBalanced (recorder)) << label;
        slider.mouseUp (fake::mouseEvent (slider, from, {}, 1020, from));
    }
}

TEST_F (HeaderRig, ADragBegunRightAfterTheWindowsOwnProgrammeStepIsKept)
{
    // The window's own programme step.
    window->stepPreset (1);

    GestureRecorder recorder { processor };
    auto& slider = window->getFooterKnob (5)->slider;
    const auto from = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (fake::mouseEvent (slider, from, fake::leftButton, 1000, from));
    slider.mouseDrag (fake::mouseEvent (slider, from.translated (0, -30), fake::leftButton, 1010, from, 1, true));
    // The poll must not end a drag that started after the window's own step.
    pollOnce (*window);

    EXPECT_EQ (recorder.begins ("mix"), 1);
    EXPECT_EQ (recorder.ends ("mix"), 0);
    // The drag ends on the release, not before it.
    slider.mouseUp (fake::mouseEvent (slider, from, {}, 1020, from));
    EXPECT_EQ (recorder.ends ("mix"), 1);
}

TEST (WindowPoll, AWindowOpenedOnProgrammeFiveShowsItOnItsTwentiethFrame)
{
    LumarestDelayAudioProcessor processor;
    // The programme is set before the window exists.
    processor.setCurrentProgram (5);
    TestWindow window (processor);
    EXPECT_EQ (window.getPresetBox().getSelectedId(), 1);

    // 19 frames, one short of the poll.
    for (int frame = 1; frame < Editor::framesPerPoll; ++frame)
        window.advanceFrame (12.5f);

    EXPECT_EQ (window.getPresetBox().getSelectedId(), 1);
    // The twentieth frame polls, and the box shows 6 (programme 5).
    window.advanceFrame (12.5f);
    EXPECT_EQ (window.getPresetBox().getSelectedId(), 6);
}

TEST_F (HeaderRig, UndoAndRedoFollowTheHistoryAndTheSlotButtonsTheProcessor)
{
    lmr::UndoSteps steps (processor.valueTreeState);
    processor.undoManager.clearUndoHistory();
    // Both buttons are disabled on an empty history.
    pollOnce (*window);
    auto& undo = window->getHeaderButton (HeaderButton::undo);
    auto& redo = window->getHeaderButton (HeaderButton::redo);
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());

    fake::key (*window, 'b');
    pollOnce (*window);
    EXPECT_TRUE (undo.isEnabled());
    // Undoing through the window updates both buttons without waiting for a poll.
    fake::key (*window, 'z', command);
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_TRUE (redo.isEnabled());

    // Changes from elsewhere show within twenty frames.
    steps.redo();
    // The redo, the slot switch and the emptied history all happen outside the window.
    processor.switchToSlot (true);
    processor.undoManager.clearUndoHistory();
    pollOnce (*window);
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());
    EXPECT_TRUE (window->getHeaderButton (HeaderButton::slotB).getToggleState());
    EXPECT_FALSE (window->getHeaderButton (HeaderButton::slotA).getToggleState());

    // A disabled UNDO does nothing when clicked.
    setPlain ("a_feedback", 33.0f);
    // The edit adds a step, but no poll has run since the history was emptied, so UNDO is still
    // disabled and the click leaves 44.
    editFeedback (processor, steps, 44.0f);
    clickButton (*window, HeaderButton::undo);
    EXPECT_FLOAT_EQ (plain ("a_feedback"), 44.0f);
}
} // namespace

namespace
{
/** The pointer's travel after the bypass key during a knob drag: none, or more of the drag. */
struct DragAfterTheKey
{
    const char* label;
    // Extra upward travel after the key, on top of the first 20 px.
    float furtherPixels;
};

void PrintTo (const DragAfterTheKey& c, std::ostream* os) { *os << c.label; }

class BypassKeyDuringADrag : public HeaderRig, public ::testing::WithParamInterface<DragAfterTheKey> {};

// The key leaves the drag open and is a step of its own. Steps go by when they began: the drag's
// first, holding all of the drag, also what it changes after the key; so undoing the bypass
// leaves the knob where the drag ended, and the next UNDO takes the whole drag back.
TEST_P (BypassKeyDuringADrag, LeavesTheDragOpenAndItsValuesInTheDragsStep)
{
    lmr::UndoSteps steps (processor.valueTreeState);
    processor.undoManager.clearUndoHistory();
    GestureRecorder recorder { processor };
    const auto mixAtStart = plain ("mix");
    auto& slider = window->getFooterKnob (5)->slider;
    const auto from = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (fake::mouseEvent (slider, from, fake::leftButton, 1000, from));
    // The first 20 px move MIX before the key.
    slider.mouseDrag (fake::mouseEvent (slider, from.translated (0, -20), fake::leftButton, 1010, from, 1, true));
    const auto mixAtTheKey = plain ("mix");
    ASSERT_NE (mixAtTheKey, mixAtStart);

    // The key ends no MIX gesture and makes one complete bypass gesture carrying the single value
    // 1.
    EXPECT_TRUE (fake::key (*window, 'b'));
    EXPECT_EQ (recorder.ends ("mix"), 0);
    EXPECT_EQ (recorder.begins ("bypass"), 1);
    EXPECT_EQ (recorder.ends ("bypass"), 1);
    EXPECT_EQ (recorder.values ("bypass"), std::vector<float> { 1.0f });

    // 0 or 30 px more, measured from the original press point.
    const auto to = from.translated (0, -20 - GetParam().furtherPixels);
    slider.mouseDrag (fake::mouseEvent (slider, to, fake::leftButton, 1020, from, 1, true));
    const auto mixDragged = plain ("mix");
    slider.mouseUp (fake::mouseEvent (slider, to, {}, 1030, from));
    EXPECT_EQ (recorder.ends ("mix"), 1);

    // The drag ended last, yet Bypass is on top, because the drag's step began first.
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Bypass");
    // The first UNDO takes back only the bypass; MIX stays where the drag ended, even with the
    // later travel.
    ASSERT_TRUE (steps.undo());
    EXPECT_EQ (plain ("bypass"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("mix"), mixDragged);
    // The second UNDO takes back the whole drag.
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain ("mix"), mixAtStart);
    EXPECT_FALSE (steps.canUndo());

    // REDO replays in the same order: the drag first, then the bypass.
    ASSERT_TRUE (steps.redo());
    EXPECT_FLOAT_EQ (plain ("mix"), mixDragged);
    EXPECT_EQ (plain ("bypass"), 0.0f);
    ASSERT_TRUE (steps.redo());
    EXPECT_EQ (plain ("bypass"), 1.0f);
}

// Labels become the test names, so they must stay letters only.
INSTANTIATE_TEST_SUITE_P (Drags, BypassKeyDuringADrag, ::testing::Values (DragAfterTheKey { "HeldStill", 0.0f },
                                                                          DragAfterTheKey { "GoingOn", 30.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.label); });
} // namespace

//==============================================================================
namespace
{
/** What the preset box can show: a programme, or one of two user presets loaded over it. */
enum class Shown { programme, firstPreset, secondPreset };

/** One way of loading something (the box's factory items, its user presets, the step buttons,
    the step keys) from a known start: the load, UNDO, REDO, UNDO and the same choice again. */
struct PresetLoadCase
{
    const char* label;
    int startProgramme;
    Shown startShown;
    // It is given both preset names, because SetUp makes them new for each case.
    std::function<void (TestWindow&, const juce::String& firstPreset, const juce::String& secondPreset)> choose;
    int programme;   // afterwards
    Shown shown;     // afterwards
    // The expected top undo description after the load.
    const char* step;
};

void PrintTo (const PresetLoadCase& c, std::ostream* os) { *os << c.label; }

void chooseProgrammeInBox (TestWindow& w, int programme)
{
    // Menu item IDs are programme + 1, and the queued messages are dispatched so that the choice
    // is handled before the check.
    w.getPresetBox().handleMenuResult (programme + 1);
    tessaline::test::dispatchPendingMessages();
}

void chooseUserPresetInBox (TestWindow& w, const juce::String& name)
{
    auto& box = w.getPresetBox();
    // Building the menu refreshes lastListing, which the index below relies on.
    box.createMenu();
    const auto& listing = w.getPresetManager().lastListing;

    for (size_t i = 0; i < listing.size(); ++i)
    {
        if (listing[i].name == name.toStdString())
        {
            // For example, the third preset listed is firstUserItemId + firstPresetItem + 2.
            box.handleMenuResult (box.firstUserItemId + sarvel::presets::PresetComboBox::firstPresetItem + (int) i);
            tessaline::test::dispatchPendingMessages();
            return;
        }
    }

    // Fails the case instead of silently loading nothing.
    ADD_FAILURE() << "no user preset named " << name;
}

auto boxProgramme (int programme)
{
    return [programme] (TestWindow& w, const juce::String&, const juce::String&) { chooseProgrammeInBox (w, programme); };
}

auto boxUserPreset (Shown which)
{
    return [which] (TestWindow& w, const juce::String& first, const juce::String& second)
    {
        chooseUserPresetInBox (w, which == Shown::firstPreset ? first : second);
    };
}

auto stepButton (HeaderButton which)
{
    return [which] (TestWindow& w, const juce::String&, const juce::String&) { clickButton (w, which); };
}

auto stepKey (int keyCode)
{
    return [keyCode] (TestWindow& w, const juce::String&, const juce::String&) { EXPECT_TRUE (fake::key (w, keyCode)); };
}

class PresetLoads : public HeaderRig, public ::testing::WithParamInterface<PresetLoadCase>
{
protected:
    // What the window shows, and the values behind it, at one moment.
    struct Showing
    {
        int programme;
        juce::String boxText, userPreset;
        std::map<juce::String, float> values;
    };

    void SetUp() override
    {
        const auto suffix = " " + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30));
        firstPreset = "Loads first" + suffix;
        secondPreset = "Loads second" + suffix;
        auto& manager = window->getPresetManager();
        // The two presets differ in a_feedback (61 against 17) and a_age (90 in the second only),
        // so loading one over the other changes values.
        setPlain ("a_feedback", 61.0f);
        setPlain ("b_drive", 44.0f);
        ASSERT_TRUE (manager.save (firstPreset, true).wasOk());
        setPlain ("a_feedback", 17.0f);
        setPlain ("a_age", 90.0f);
        ASSERT_TRUE (manager.save (secondPreset, true).wasOk());
        // The case starts from a programme and not from the last saved preset.
        window->forgetUserPreset();

        const auto& c = GetParam();
        processor.setCurrentProgram (c.startProgramme);
        pollOnce (*window);

        // Loads the starting user preset over the programme.
        if (c.startShown != Shown::programme)
            chooseUserPresetInBox (*window, nameOf (c.startShown));

        // Emptied after the start is loaded, so the case's load is the only step, and the poll
        // lets UNDO follow.
        processor.undoManager.clearUndoHistory();
        pollOnce (*window);
    }

    void TearDown() override
    {
        // Deletes both presets this case saved, matched by name.
        for (const auto& entry : sarvel::presets::listPresets (window->getPresetManager().getStoreConfig()))
            if (entry.name == firstPreset.toStdString() || entry.name == secondPreset.toStdString())
                window->getPresetManager().deletePreset (entry);
    }

    juce::String nameOf (Shown shown) const
    {
        // Empty for a programme.
        return shown == Shown::firstPreset ? firstPreset : shown == Shown::secondPreset ? secondPreset : juce::String();
    }

    Showing showing()
    {
        return { processor.getCurrentProgram(), window->getPresetBox().getText(),
                 window->getPresetManager().currentPresetName, parameterValues (processor) };
    }

    void expectShowing (const Showing& expected, const char* phase)
    {
        const auto now = showing();
        EXPECT_EQ (now.programme, expected.programme) << phase;
        EXPECT_EQ (now.boxText, expected.boxText) << phase;
        EXPECT_EQ (now.userPreset, expected.userPreset) << phase;
        EXPECT_TRUE (differences (now.values, expected.values).empty()) << phase;
    }

    void choose()
    {
        GetParam().choose (*window, firstPreset, secondPreset);
        // The poll lets the box and the buttons follow the load.
        pollOnce (*window);
    }

    juce::String firstPreset, secondPreset;
};

TEST_P (PresetLoads, UndoGivesBackWhatTheBoxShowedAndTheSameChoiceLoadsAgain)
{
    const auto& c = GetParam();
    const auto before = showing();

    choose();
    const auto after = showing();
    EXPECT_EQ (after.programme, c.programme);
    EXPECT_EQ (after.boxText, c.shown == Shown::programme ? processor.getProgramName (c.programme) : nameOf (c.shown));
    EXPECT_EQ (after.userPreset, nameOf (c.shown));
    // The load must change values; otherwise UNDO and REDO could not be told apart.
    EXPECT_FALSE (differences (before.values, after.values).empty());
    EXPECT_EQ (processor.undoManager.getUndoDescription(), juce::String (c.step));

    // UNDO must bring back the box text and the user preset name as well as the values.
    clickButton (*window, HeaderButton::undo);
    pollOnce (*window);
    expectShowing (before, "after UNDO");

    clickButton (*window, HeaderButton::redo);
    pollOnce (*window);
    expectShowing (after, "after REDO");

    clickButton (*window, HeaderButton::undo);
    pollOnce (*window);
    expectShowing (before, "after the second UNDO");

    // The same choice made after an UNDO must load again, not count as already loaded.
    choose();
    expectShowing (after, "chosen again");
    EXPECT_EQ (processor.undoManager.getUndoDescription(), juce::String (c.step));
}

constexpr int telephoneTail = 7;   // "Telephone Tail"

INSTANTIATE_TEST_SUITE_P (Ways, PresetLoads, ::testing::Values (
    PresetLoadCase { "the box: a programme from Default", 0, Shown::programme, boxProgramme (telephoneTail),
                     telephoneTail, Shown::programme, "Load preset" },
    PresetLoadCase { "the box: a programme over a user preset", 5, Shown::firstPreset, boxProgramme (telephoneTail),
                     telephoneTail, Shown::programme, "Load preset" },
    PresetLoadCase { "the box: the current programme again over a user preset", 5, Shown::firstPreset, boxProgramme (5),
                     5, Shown::programme, "Load preset" },
    PresetLoadCase { "the box: a user preset over a programme", 5, Shown::programme, boxUserPreset (Shown::firstPreset),
                     5, Shown::firstPreset, "Load preset" },
    PresetLoadCase { "the box: a user preset over another", 5, Shown::secondPreset, boxUserPreset (Shown::firstPreset),
                     5, Shown::firstPreset, "Load preset" },
    PresetLoadCase { "NEXT", 5, Shown::programme, stepButton (HeaderButton::next), 6, Shown::programme, "Next preset" },
    PresetLoadCase { "PREVIOUS over a user preset", 5, Shown::secondPreset, stepButton (HeaderButton::previous),
                     4, Shown::programme, "Previous preset" },
    PresetLoadCase { "]", 44, Shown::programme, stepKey (']'), 0, Shown::programme, "Next preset" },
    PresetLoadCase { "[ over a user preset", 0, Shown::firstPreset, stepKey ('['), 44, Shown::programme, "Previous preset" }));
} // namespace

//==============================================================================
namespace
{
/** The window with its stage laid out, engine A free (the head node's sideways drag moves the
    time itself), and an empty history; and the drags and the bypass key a case plays. */
class DragsAroundTheBypassKey : public HeaderRig
{
public:
    DragsAroundTheBypassKey()
    {
        // With sync off, the node's sideways drag moves the time itself.
        setPlain ("a_sync", 0.0f);
        window->setVisible (true);
        finishIntro();
        // Emptied after the setup so only the case's steps remain.
        processor.undoManager.clearUndoHistory();
    }

    void pressNode()
    {
        const auto& lane = StageTestAccess::getLane (window->getStage(), 0);
        // The node's position is read again on each press and becomes the origin of the drag.
        nodeAt = { lane.nodeX, lane.nodeY };
        auto& stage = window->getStage();
        stage.mouseDown (fake::mouseEvent (stage, nodeAt, fake::leftButton, nextTime(), nodeAt));
    }

    void moveNode (float dx, float dy)
    {
        auto& stage = window->getStage();
        stage.mouseDrag (fake::mouseEvent (stage, nodeAt.translated (dx, dy), fake::leftButton, nextTime(), nodeAt, 1, true));
    }

    void releaseNode()
    {
        auto& stage = window->getStage();
        stage.mouseUp (fake::mouseEvent (stage, nodeAt, {}, nextTime(), nodeAt));
    }

    void pressMix()
    {
        auto& slider = window->getFooterKnob (5)->slider;
        mixAt = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (fake::mouseEvent (slider, mixAt, fake::leftButton, nextTime(), mixAt));
    }

    void moveMix (float dy)
    {
        auto& slider = window->getFooterKnob (5)->slider;
        slider.mouseDrag (fake::mouseEvent (slider, mixAt.translated (0, dy), fake::leftButton, nextTime(), mixAt, 1, true));
    }

    void releaseMix()
    {
        auto& slider = window->getFooterKnob (5)->slider;
        slider.mouseUp (fake::mouseEvent (slider, mixAt, {}, nextTime(), mixAt));
    }

    void bypassKey() { EXPECT_TRUE (fake::key (*window, 'b')); }

private:
    // Every event is 10 ms after the last; the first comes at 1010.
    double nextTime() { return time += 10.0; }

    juce::Point<float> nodeAt, mixAt;
    double time = 1000.0;
};

struct KeyDuringADrag
{
    const char* label;
    // The drag is released by the end of play.
    std::function<void (DragsAroundTheBypassKey&)> play;   // ends with the drag released
    const char* history;                                   // the undo steps, newest first
};

void PrintTo (const KeyDuringADrag& c, std::ostream* os) { *os << c.label; }

class BypassKeyDuringDrags : public DragsAroundTheBypassKey, public ::testing::WithParamInterface<KeyDuringADrag> {};

// One drag is one step, steps go by when they began, and no step changes nothing: the first
// UNDO takes back the last bypass key alone, and every UNDO changes something.
TEST_P (BypassKeyDuringDrags, LeaveOneStepPerDragInTheOrderTheyBegan)
{
    // The state before the drags and keys.
    const auto start = parameterValues (processor);
    GetParam().play (*this);
    const auto end = parameterValues (processor);

    // Listed newest first.
    const auto steps = processor.undoManager.getUndoDescriptions();
    EXPECT_EQ (steps.joinIntoString (" | "), GetParam().history);

    // The first UNDO changes only bypass.
    fake::key (*window, 'z', command);
    EXPECT_EQ (differences (end, parameterValues (processor)), std::set<juce::String> { "bypass" });

    // Each of the remaining steps must change something.
    for (int i = 1; i < steps.size(); ++i)
    {
        const auto before = parameterValues (processor);
        fake::key (*window, 'z', command);
        EXPECT_FALSE (differences (before, parameterValues (processor)).empty()) << "UNDO " << i + 1;
    }

    EXPECT_TRUE (differences (start, parameterValues (processor)).empty());
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// Worked cases: the node moves time, the key is pressed, then depth moves, giving one step under
// Bypass. A MIX press unmoved at the key still gives its step below Bypass. MIX moved and brought
// back to where it began leaves no Mix step, only the two bypasses.
INSTANTIATE_TEST_SUITE_P (
    Drags, BypassKeyDuringDrags,
    ::testing::Values (KeyDuringADrag { "NodeDragMovesTimeBeforeTheKeyAndDepthAfter", [] (DragsAroundTheBypassKey& r)
                                        {
                                            r.pressNode();
                                            r.moveNode (40.0f, 0.0f);
                                            r.bypassKey();
                                            r.moveNode (40.0f, -30.0f);
                                            r.releaseNode();
                                        }, "Bypass | Delay time and depth" },
                       KeyDuringADrag { "KnobDragNotMovedYetAtTheKey", [] (DragsAroundTheBypassKey& r)
                                        {
                                            r.pressMix();
                                            r.bypassKey();
                                            r.moveMix (-30.0f);
                                            r.releaseMix();
                                        }, "Bypass | Mix" },
                       KeyDuringADrag { "KnobDragBackWhereItBeganAfterTwoKeys", [] (DragsAroundTheBypassKey& r)
                                        {
                                            r.pressMix();
                                            r.moveMix (-20.0f);
                                            r.bypassKey();
                                            r.bypassKey();
                                            r.moveMix (0.0f);
                                            r.releaseMix();
                                        }, "Bypass | Bypass" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==============================================================================
/** A host that loads a state as it hears a gesture end of UNDO or REDO, which put the values
    back as gestures. JUCE holds a parameter's listener lock while it tells of its gesture, which
    a value set on another thread waits for: the host loads at the end of a parameter that its
    state leaves where the walk put it. */
struct LoadDuringAWalk
{
    const char* label;
    bool redo;
    bool onTheHostsThread;   // the load finishes on the host's thread and the host closes the window
};

void PrintTo (const LoadDuringAWalk& c, std::ostream* os) { *os << c.label; }

class StateLoadedDuringAWalk : public HeaderRig, public ::testing::WithParamInterface<LoadDuringAWalk> {};

// The loaded state replaced everything, the programme with it: the rest of the walk does not put
// older values over it, and the history starts afresh with the next edit.
TEST_P (StateLoadedDuringAWalk, StandsAndTheNextEditIsTheOneStep)
{
    const auto& c = GetParam();
    // The state of programme 3, taken from a separate processor that is destroyed at the end of
    // the block.
    juce::MemoryBlock hostState;
    std::map<juce::String, float> loadedValues;

    {
        LumarestDelayAudioProcessor host;
        host.setCurrentProgram (3);
        host.getStateInformation (hostState);
        loadedValues = parameterValues (host);
    }

    // Emptied so that ']' is the only step.
    processor.undoManager.clearUndoHistory();

    // A programme step, whose values all come back one by one.
    fake::key (*window, ']');

    // The redo cases undo ']' first, so that there is a redo to walk.
    if (c.redo)
        fake::key (*window, 'z', command);

    GestureRecorder host { processor };
    auto loaded = false;
    host.onEvent = [&] (const GestureRecorder::Event& e)
    {
        // The load fires on the first end whose value already equals the loaded state's value for
        // that ID. The loaded flag stops the load's own events from firing it again.
        if (e.kind != Kind::end || loaded || std::abs (loadedValues.at (e.id) - e.value) > 1.0e-6f)
            return;

        loaded = true;
        const auto loadState = [&] { processor.setStateInformation (hostState.getData(), (int) hostState.getSize()); };

        if (c.onTheHostsThread)
        {
            // The load runs on a separate thread that is joined at once. The window is then
            // destroyed in the middle of the walk.
            std::thread hostThread (loadState);
            hostThread.join();
            window.reset();
        }
        else
        {
            loadState();
        }
    };

    // The walk that the host interrupts.
    fake::key (*window, c.redo ? 'y' : 'z', command);
    host.onEvent = nullptr;
    ASSERT_TRUE (loaded);

    // The rest of the walk must not put older values over the loaded ones.
    EXPECT_TRUE (differences (loadedValues, parameterValues (processor)).empty());
    EXPECT_EQ (processor.getCurrentProgram(), 3);

    if (window == nullptr)
        reopenWindow();

    // The next edit is the only step, and nothing is left to redo.
    fake::key (*window, 'b');
    EXPECT_EQ (processor.undoManager.getUndoDescriptions().joinIntoString (" | "), "Bypass");
    EXPECT_FALSE (processor.undoManager.canRedo());
}

INSTANTIATE_TEST_SUITE_P (
    Walks, StateLoadedDuringAWalk,
    ::testing::Values (LoadDuringAWalk { "UndoThenALoadOnTheHostsThreadAndTheWindowClosed", false, true },
                       LoadDuringAWalk { "UndoThenALoadOnTheMessageThread", false, false },
                       LoadDuringAWalk { "RedoThenALoadOnTheHostsThreadAndTheWindowClosed", true, true },
                       LoadDuringAWalk { "RedoThenALoadOnTheMessageThread", true, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==============================================================================
// The window's programme steps, and their UNDO and REDO, between programme 1 (A at 120 ms) and
// programme 2 (A at 90 ms), while the host saves on its own thread: each save names the
// programme whose values it holds.
TEST_F (HeaderRig, SavesDuringTheWindowsProgrammeStepsHoldTheProgrammeTheyName)
{
    processor.setCurrentProgram (1);
    pollOnce (*window);

    // Shared with the host thread, hence atomic.
    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 }, mixedUp { 0 };

    std::thread host ([&]
    {
        while (! done.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            // A save that does not parse gets −1 and counts as mixed up.
            const auto programme = xml != nullptr ? xml->getIntAttribute ("program", -1) : -1;
            auto aTime = -1.0;

            if (xml != nullptr)
                for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                    if (param->getStringAttribute ("id") == "a_time")
                        aTime = param->getDoubleAttribute ("value");

            // Programme 1 must hold a_time 120, and programme 2 must hold 90.
            if (! ((programme == 1 && std::abs (aTime - 120.0) < 1.0e-3) || (programme == 2 && std::abs (aTime - 90.0) < 1.0e-3)))
                ++mixedUp;

            ++saves;
        }
    });

    // One round: ']' 1 → 2, UNDO → 1, REDO → 2, '[' → 1.
    const std::function<void (TestWindow&)> round[] { press (']'), clickOn (HeaderButton::undo), clickOn (HeaderButton::redo),
                                                     press ('[') };

    // At least 400 actions, and more until the host has saved 200 times; i % 4 keeps the round's
    // order.
    for (int i = 0; i < 400 || saves.load() < 200; ++i)
        round[i % 4] (*window);

    // The host thread is stopped and joined before the counts are read.
    done = true;
    host.join();

    EXPECT_GE (saves.load(), 200);
    EXPECT_EQ (mixedUp.load(), 0) << "of " << saves.load() << " saves";
}
} // namespace
