// The exact value entry: number parsing, commit and refusal, cancel, reset click and coalesced steps.
#include "toolkit/ui/controls/ParameterValueEntry.h"

#include "toolkit/ui/ModifierConvention.h"

#include "tests/support/CommaLocale.h"
#include "tests/support/MessagePump.h"
#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
using halvorn::ui::parseNumberWithSuffix;
using halvorn::ui::ParameterValueEntry;
using tessaline::test::CommaLocale;
using tessaline::test::dispatchPendingMessages;
using tessaline::test::GestureRecorder;
using tessaline::test::UiTestProcessor;
namespace fake = tessaline::test::ui;

//==============================================================================
struct ParseCase
{
    // Raw UTF-8 bytes; expectParses turns them into a juce::String before handing them to the
    // parser.
    const char* text;
    const char* suffix;
    // An empty optional means the parser must refuse the text; otherwise the double is narrowed to
    // float and must match the result exactly.
    std::optional<double> expected;
};

// Lets gtest name a failing case by its quoted text and suffix instead of printing raw bytes.
std::ostream& operator<< (std::ostream& os, const ParseCase& c)
{
    return os << '"' << c.text << "\" suffix \"" << c.suffix << '"';
}

class NumberParsing : public ::testing::TestWithParam<ParseCase> {};

// Shared by the parameterised test and the comma-locale test, so both check the one table below
// against the same rules.
void expectParses (const ParseCase& c)
{
    const auto result = parseNumberWithSuffix (juce::String::fromUTF8 (c.text), c.suffix);

    if (! c.expected.has_value())
    {
        // gtest evaluates the streamed message only when the check fails, and that only happens
        // when a value came back, so dereferencing result here is valid.
        EXPECT_FALSE (result.has_value()) << "got " << *result;
        return;
    }

    ASSERT_TRUE (result.has_value());
    // Exact equality is intended: for 0.025 the parser must land on the very float that the double
    // 0.025 narrows to.
    EXPECT_EQ (*result, static_cast<float> (*c.expected));
}

TEST_P (NumberParsing, AcceptsExactlyTheNumbersStrtodReadsWhole)
{
    expectParses (GetParam());
}

// The suffix matches without regard to case and may be left out, whitespace may surround the
// number, and hex and exponent forms are read; 3.4028234663852886e38 is the largest finite float,
// so 3.41e38 just above it is refused.
const ParseCase parseCases[] = {
    { "12.5", "", 12.5 },
    { "  12.5 ms  ", "ms", 12.5 },
    { "12.5ms", "ms", 12.5 },
    { "12.5 MS", "ms", 12.5 },
    { "12.5", "ms", 12.5 },
    { "\t-3\n", "", -3.0 },
    { "+3", "", 3.0 },
    { ".5", "", 0.5 },
    { "5.", "", 5.0 },
    { "1e3", "", 1000.0 },
    { "2.5E-2 Hz", "hz", 0.025 },
    { "0x10", "", 16.0 },
    { "0x1p-2", "", 0.25 },
    { "1e-50", "", 0.0 },                   // underflow reads as zero
    { "3.4028234663852886e38", "", 3.4028234663852886e38 },
    { "-3.4028234663852886e38", "", -3.4028234663852886e38 },
    { "3.41e38", "", std::nullopt },        // beyond the float range
    { "-1e39", "", std::nullopt },
    { "1e400", "", std::nullopt },          // overflows a double
    { "12,5", "ms", std::nullopt },
    { "12.5x", "ms", std::nullopt },
    { "12.5 ms ms", "ms", std::nullopt },
    { "ms12", "ms", std::nullopt },
    { "- 5", "", std::nullopt },
    { "1 2", "", std::nullopt },
    { "12.5\xc2\xb5", "", std::nullopt },   // a non-ASCII leftover
    { "", "", std::nullopt },
    { "   ", "ms", std::nullopt },
    { "ms", "ms", std::nullopt },
    { "inf", "", std::nullopt },
    { "-Infinity", "", std::nullopt },
    { "nan", "", std::nullopt },
    { "0x", "", std::nullopt },             // strtod reads the 0 and leaves the x
};

// Each entry of parseCases becomes a separately named run of
// AcceptsExactlyTheNumbersStrtodReadsWhole.
INSTANTIATE_TEST_SUITE_P (Texts, NumberParsing, ::testing::ValuesIn (parseCases));

// A host may switch the process to a locale that writes 12,5; typed values still use a full stop.
TEST_F (CommaLocale, FullStopStillReadsAsTheDecimalPoint)
{
    // The whole table runs again under the comma locale: "12.5" must still read as 12.5 and "12,5"
    // must still be refused.
    for (const auto& c : parseCases)
        expectParses (c);
}

//==============================================================================
class ParameterValueEntryTest : public ::testing::Test
{
public:
    ParameterValueEntryTest()
    {
        // The entry is bound to mix and to the processor's undo manager, so commits, wheel bursts
        // and resets can each be checked as undo steps.
        entry = std::make_unique<ParameterValueEntry> (processor.parameter ("mix"), "Mix", "MIX — dry and wet balance", &processor.undoManager);
        entry->setBounds (0, 0, 80, 40);
        // The formatter writes one decimal and " %", so mix at 50 shows as "50.0 %"; the parser
        // takes an optional "%" suffix, so both "75" and "75 %" are accepted.
        entry->setTextFunctions ([] (float v) { return juce::String (v, 1) + " %"; },
                                 [] (const juce::String& text) { return parseNumberWithSuffix (text, "%"); });
        // Any steps left over from building the processor and entry are cleared, so each test's
        // canUndo and undo checks see only its own steps.
        processor.undoManager.clearUndoHistory();
    }

    void type (const juce::String& text)
    {
        // Passing true asks the editor to send its text-changed message, which is how the entry
        // learns of the new text and clears a shown error.
        entry->getEditor().setText (text, true);
        dispatchPendingMessages();   // the editor tells about changes asynchronously
    }

    UiTestProcessor processor;
    GestureRecorder recorder { processor };
    std::unique_ptr<ParameterValueEntry> entry;
};

TEST_F (ParameterValueEntryTest, OpensWithTheCurrentValueAndTheEntryName)
{
    // 50 is mix's default in its 0 to 100 range; the reset tests restore this same value.
    EXPECT_EQ (entry->getValue(), 50.0f);
    EXPECT_EQ (entry->getTitle(), "Mix");
    EXPECT_EQ (entry->getEditor().getName(), "Mix exact value");
    EXPECT_TRUE (entry->getWantsKeyboardFocus());

    entry->beginEditing();
    EXPECT_TRUE (entry->isEditing());
    EXPECT_TRUE (entry->getEditor().isVisible());
    EXPECT_EQ (entry->getEditor().getText(), "50.0 %");
    // 6 is the length of "50.0 %", so the whole text is selected and the first key typed replaces
    // it.
    EXPECT_EQ (entry->getEditor().getHighlightedRegion().getLength(), 6);
}

struct CommitCase
{
    const char* text;
    bool accepted;
    // Refused cases expect 50 because a refusal leaves the default untouched.
    float expected;   // the mix value afterwards
};

class ParameterValueEntryCommit : public ParameterValueEntryTest, public ::testing::WithParamInterface<CommitCase> {};

TEST_P (ParameterValueEntryCommit, AcceptsValuesInRangeAsOneGestureAndRefusesTheRest)
{
    const auto& c = GetParam();
    entry->beginEditing();
    type (c.text);

    EXPECT_EQ (entry->commitEditing(), c.accepted);
    // An accepted commit closes the editor; a refused one keeps it open with the error showing, so
    // the user can correct the text.
    EXPECT_EQ (entry->isEditing(), ! c.accepted);
    EXPECT_EQ (entry->isShowingError(), ! c.accepted);
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), c.expected);
    // An accepted value is sent as exactly one begin/end gesture; a refusal sends nothing at all.
    EXPECT_EQ (recorder.begins ("mix"), c.accepted ? 1 : 0);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());

    if (! c.accepted)
    {
        // The message quotes the range ends as the formatter writes them, 0 and 100 giving "0.0 %"
        // and "100.0 %".
        const juce::String message ("Invalid value. Enter 0.0 % to 100.0 %");
        EXPECT_EQ (entry->getEditor().getTooltip(), message);
        EXPECT_EQ (entry->getDescription(), message);
        // A refused text stays in the editor unchanged rather than being reset to the current
        // value.
        EXPECT_EQ (entry->getEditor().getText(), c.text);
    }
}

// 0 and 100 are accepted, so the bounds are inclusive, while -0.001 and 100.001 just outside them
// are refused; "12,5", "abc", "inf" and the empty text are refused by the parser before any range
// check.
INSTANTIATE_TEST_SUITE_P (Texts, ParameterValueEntryCommit, ::testing::Values (
    CommitCase { "12.5", true, 12.5f },
    CommitCase { "  75 %", true, 75.0f },
    CommitCase { "0", true, 0.0f },
    CommitCase { "100", true, 100.0f },
    CommitCase { "-0.001", false, 50.0f },
    CommitCase { "100.001", false, 50.0f },
    CommitCase { "12,5", false, 50.0f },
    CommitCase { "abc", false, 50.0f },
    CommitCase { "inf", false, 50.0f },
    CommitCase { "", false, 50.0f }));

TEST_F (ParameterValueEntryTest, UnchangedTextOrEqualValueClosesWithoutAGesture)
{
    entry->beginEditing();
    // Committing the text exactly as it opened closes the editor and reports success without
    // sending anything.
    EXPECT_TRUE (entry->commitEditing());   // text as opened
    EXPECT_FALSE (entry->isEditing());

    entry->beginEditing();
    type ("50");
    // "50" differs from "50.0 %" as text but parses to the current value, so again no gesture is
    // sent.
    EXPECT_TRUE (entry->commitEditing());   // same value, other text
    EXPECT_FALSE (entry->isEditing());

    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (ParameterValueEntryTest, ACommitIsOneUndoStep)
{
    entry->beginEditing();
    type ("20");
    ASSERT_TRUE (entry->commitEditing());
    processor.valueTreeState.copyState();   // brings the value into the tree, and its undo step

    ASSERT_TRUE (processor.undoManager.canUndo());
    processor.undoManager.undo();
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 50.0f);
    // Nothing is left to undo after one undo, so the commit made exactly one step.
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (ParameterValueEntryTest, TypingAfterARefusalClearsTheErrorAndFocusLossDropsTheText)
{
    entry->beginEditing();
    type ("500");
    ASSERT_FALSE (entry->commitEditing());
    ASSERT_TRUE (entry->isShowingError());

    // Any new text clears a shown error, even one that would itself be refused, as 5000 would be.
    type ("5000");
    EXPECT_FALSE (entry->isShowingError());
    EXPECT_TRUE (entry->isEditing());
    EXPECT_EQ (entry->getDescription(), "");

    // Losing focus with a refused text cancels the edit rather than committing it: mix stays at 50
    // and no gesture is sent.
    entry->getEditor().focusLost (juce::Component::focusChangedDirectly);
    dispatchPendingMessages();
    EXPECT_FALSE (entry->isEditing());
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 50.0f);
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (ParameterValueEntryTest, FocusLossCommitsAnAcceptedText)
{
    entry->beginEditing();
    type ("30");
    // Losing focus with a text that parses in range commits it, the same as pressing Return.
    entry->getEditor().focusLost (juce::Component::focusChangedDirectly);
    dispatchPendingMessages();

    EXPECT_FALSE (entry->isEditing());
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 30.0f);
}

TEST_F (ParameterValueEntryTest, ReturnCommitsAndEscapeCancelsInTheEditor)
{
    entry->beginEditing();
    type ("40");
    entry->getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    dispatchPendingMessages();
    EXPECT_FALSE (entry->isEditing());
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 40.0f);

    entry->beginEditing();
    type ("500");
    // Return with an out-of-range text keeps the edit open with the error showing instead of
    // closing it.
    entry->getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    dispatchPendingMessages();
    EXPECT_TRUE (entry->isShowingError());

    // Escape cancels even while an error shows and hides the editor, so mix keeps the 40 committed
    // earlier.
    entry->getEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    dispatchPendingMessages();
    EXPECT_FALSE (entry->isEditing());
    EXPECT_FALSE (entry->isShowingError());
    EXPECT_FALSE (entry->getEditor().isVisible());
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 40.0f);
}

TEST_F (ParameterValueEntryTest, EntryKeysOpenAndCancel)
{
    // fake::key reports whether the entry consumed the key; Return on the entry itself opens the
    // editor.
    EXPECT_TRUE (fake::key (*entry, juce::KeyPress::returnKey));
    EXPECT_TRUE (entry->isEditing());
    type ("10");
    EXPECT_TRUE (fake::key (*entry, juce::KeyPress::escapeKey));
    EXPECT_FALSE (entry->isEditing());
    // With no edit open, Escape is not consumed, so it stays free for whoever handles it next.
    EXPECT_FALSE (fake::key (*entry, juce::KeyPress::escapeKey));   // nothing to cancel
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (ParameterValueEntryTest, ThreeWheelStepsAreOneUndoStepNamedAdjustValue)
{
    for (int i = 0; i < 3; ++i)
    {
        // Notches of 0.5 spaced 100 ms apart form one burst; each moves mix by 5, so three take it
        // from 50 to 65.
        fake::wheel (*entry, 0.5f, 1000.0 + 100.0 * i);
        processor.valueTreeState.copyState();   // each value reaches the tree while the gesture is open
    }

    // The burst's gesture stays open until endInteraction; without this call no end would be
    // recorded and nothing would reach the undo history.
    entry->endInteraction();

    EXPECT_EQ (recorder.begins ("mix"), 1);
    EXPECT_EQ (recorder.ends ("mix"), 1);
    EXPECT_EQ (recorder.values ("mix").size(), 3u);
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 65.0f);

    ASSERT_TRUE (processor.undoManager.canUndo());
    // The whole wheel burst is named "Adjust value", and a single undo takes mix back to 50.
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Adjust value");
    processor.undoManager.undo();
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 50.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

struct ArrowCase
{
    int keyCode;
    juce::ModifierKeys mods;
    bool consumed;
    float expected;
};

class ParameterValueEntryArrows : public ParameterValueEntryTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P (ParameterValueEntryArrows, StepOnTheGridUnlessAModifierOtherThanShiftIsHeld)
{
    const auto& c = GetParam();
    EXPECT_EQ (entry->keyPressed (juce::KeyPress (c.keyCode, c.mods, 0)), c.consumed);
    // endInteraction closes the burst opened by a consumed arrow, so the gesture check sees a
    // matching end.
    entry->endInteraction();
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), c.expected);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

// Plain up or right adds one grid step of 5 and down or left subtracts it; shift takes a fine step
// of 1; command or alt is not consumed and changes nothing, and neither is a non-arrow key.
INSTANTIATE_TEST_SUITE_P (Keys, ParameterValueEntryArrows, ::testing::Values (
    ArrowCase { juce::KeyPress::upKey, {}, true, 55.0f },
    ArrowCase { juce::KeyPress::rightKey, {}, true, 55.0f },
    ArrowCase { juce::KeyPress::downKey, {}, true, 45.0f },
    ArrowCase { juce::KeyPress::leftKey, {}, true, 45.0f },
    ArrowCase { juce::KeyPress::upKey, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), true, 51.0f },
    ArrowCase { juce::KeyPress::upKey, juce::ModifierKeys (juce::ModifierKeys::commandModifier), false, 50.0f },
    ArrowCase { juce::KeyPress::upKey, juce::ModifierKeys (juce::ModifierKeys::altModifier), false, 50.0f },
    ArrowCase { 'x', {}, false, 50.0f }));

TEST_F (ParameterValueEntryTest, ArrowIsConsumedButSendsNothingWhenInteractionIsRefused)
{
    // With canInteract refusing, the arrow is still consumed so it goes no further, yet no value
    // is sent, and a click does not open the editor.
    entry->canInteract = [] { return false; };
    EXPECT_TRUE (fake::key (*entry, juce::KeyPress::upKey));
    fake::click (*entry, { 10.0f, 10.0f });
    EXPECT_FALSE (entry->isEditing());
    EXPECT_TRUE (recorder.events.empty());
}

struct ResetCase
{
    const char* label;
    // Selects which host's modifier convention decides the reset click.
    bool proTools;
    int clickMods;
    bool resets;
};

class ParameterValueEntryResetClick : public ParameterValueEntryTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P (ParameterValueEntryResetClick, TheHostsResetModifierRestoresTheDefaultInOneUndoStep)
{
    const auto& c = GetParam();
    // The convention holds only while host is alive, so it cannot leak into later tests.
    const halvorn::ui::ScopedModifierConvention host (halvorn::ui::ModifierConvention::forHost (c.proTools));

    // 0.2 normalised is 20 in the 0 to 100 range, so a reset to the default of 50 shows up as a
    // change.
    processor.parameter ("mix").setValueNotifyingHost (0.2f);
    processor.valueTreeState.copyState();
    // The move to 20 is handed to the tree first and the history then cleared, so the reset is the
    // only step undo can find.
    processor.undoManager.clearUndoHistory();
    recorder.clear();

    fake::click (*entry, { 10.0f, 10.0f }, juce::ModifierKeys (c.clickMods));

    // A click that is not a reset opens the editor instead.
    EXPECT_EQ (entry->isEditing(), ! c.resets);
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), c.resets ? 50.0f : 20.0f);
    EXPECT_EQ (recorder.begins ("mix"), c.resets ? 1 : 0);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());

    if (c.resets)
    {
        processor.valueTreeState.copyState();
        processor.undoManager.undo();
        EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 20.0f);
        EXPECT_FALSE (processor.undoManager.canUndo());
    }
}

// With proTools false, command alone resets, and adding shift stops it; with proTools true, alt
// resets and command does not.
INSTANTIATE_TEST_SUITE_P (Hosts, ParameterValueEntryResetClick, ::testing::Values (
    ResetCase { "ctrlClickElsewhere", false, juce::ModifierKeys::commandModifier, true },
    ResetCase { "shiftClickElsewhere", false, juce::ModifierKeys::shiftModifier, false },
    ResetCase { "plainClickElsewhere", false, 0, false },
    ResetCase { "ctrlShiftClickElsewhere", false, juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, false },
    ResetCase { "altClickInProTools", true, juce::ModifierKeys::altModifier, true },
    ResetCase { "ctrlClickInProTools", true, juce::ModifierKeys::commandModifier, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (ParameterValueEntryTest, RightClickAndDisabledEntryIgnoreTheMouse)
{
    // A right click never opens the editor.
    fake::click (*entry, { 10.0f, 10.0f }, fake::rightButton);
    EXPECT_FALSE (entry->isEditing());

    // Disabled, the entry ignores click, wheel and arrow alike, and the arrow is reported as not
    // consumed.
    entry->setEnabled (false);
    fake::click (*entry, { 10.0f, 10.0f });
    fake::wheel (*entry, 0.5f, 1000.0);
    EXPECT_FALSE (entry->isEditing());
    EXPECT_FALSE (fake::key (*entry, juce::KeyPress::upKey));
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (ParameterValueEntryTest, DisablingClosesAnOpenEdit)
{
    entry->beginEditing();
    type ("500");
    entry->commitEditing();
    // Disabling closes an edit that is showing an error and clears that error too.
    entry->setEnabled (false);
    EXPECT_FALSE (entry->isEditing());
    EXPECT_FALSE (entry->isShowingError());
}

TEST_F (ParameterValueEntryTest, NewTextFunctionsCloseTheEditWithoutCommitting)
{
    entry->beginEditing();
    type ("20");
    // The new parser would read any text as 1, yet the typed 20 is not committed by it either; the
    // edit simply closes and mix stays 50.
    entry->setTextFunctions ([] (float v) { return juce::String (v); }, [] (const juce::String&) { return std::optional<float> (1.0f); });
    EXPECT_FALSE (entry->isEditing());
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 50.0f);
}

TEST_F (ParameterValueEntryTest, AHookThatDeletesTheEntryIsSurvived)
{
    // The hook destroys the entry just as the click starts, so the click must return without
    // touching it again and send no gesture.
    entry->onBeforeInteraction = [this] { entry.reset(); };
    fake::click (*entry.get(), { 10.0f, 10.0f });
    EXPECT_EQ (entry, nullptr);
    EXPECT_TRUE (recorder.events.empty());
}

//==============================================================================
/** An owner's undo steps: each begins by handing over what is pending and opening its named
    transaction, and each end hands over the gesture's own changes, as the window's steps do. */
struct StepLog
{
    std::vector<juce::String> begun;
    int ended = 0;
    // Begins recorded for mix at the moment the begin hook runs; -1 means the hook never ran.
    int hostBeginsAtStepBegin = -1;
    // Ends recorded for mix at the moment the end hook runs; 1 shows the hook runs after the
    // gesture has closed.
    int hostEndsAtStepEnd = -1;
};

struct StepHookCase
{
    const char* label;
    std::function<void (ParameterValueEntryTest&)> act;
    const char* stepName;
    float expected;
};

class ParameterValueEntryStepHooks : public ParameterValueEntryTest, public ::testing::WithParamInterface<StepHookCase> {};

TEST_P (ParameterValueEntryStepHooks, OpenTheNamedStepBeforeTheGestureAndCloseItAfter)
{
    const auto& c = GetParam();
    const halvorn::ui::ScopedModifierConvention host (halvorn::ui::ModifierConvention::forHost (false));
    StepLog log;
    // The begin hook hands pending changes to the tree before opening its named transaction, so
    // earlier values land in an earlier step.
    entry->setUndoStepHooks ([this, &log] (const juce::String& name)
                             {
                                 log.begun.push_back (name);
                                 log.hostBeginsAtStepBegin = recorder.begins ("mix");
                                 processor.valueTreeState.copyState();
                                 processor.undoManager.beginNewTransaction (name);
                             },
                             [this, &log]
                             {
                                 ++log.ended;
                                 log.hostEndsAtStepEnd = recorder.ends ("mix");
                                 processor.valueTreeState.copyState();
                             });

    // an earlier change the tree has not handed over yet stays out of the entry's step
    processor.parameter ("mix").setValueNotifyingHost (0.3f);
    // Clearing after the 0.3 change means the counts below cover only what act does.
    recorder.clear();

    c.act (*this);

    ASSERT_EQ (log.begun.size(), 1u) << c.label;
    EXPECT_EQ (log.begun.front(), c.stepName) << c.label;
    // 0 begins at step begin shows the named step opens before the host hears the gesture start.
    EXPECT_EQ (log.hostBeginsAtStepBegin, 0) << c.label;
    EXPECT_EQ (log.ended, 1) << c.label;
    EXPECT_EQ (log.hostEndsAtStepEnd, 1) << c.label;
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), c.expected) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;

    EXPECT_EQ (processor.undoManager.getUndoDescription(), c.stepName) << c.label;
    processor.undoManager.undo();
    // Undo lands on 30, the 0.3 set before act, so that earlier change stayed out of the entry's
    // step.
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 30.0f) << c.label;
}

// Starting from 30: two wheel notches give 40, one arrow down gives 25, a typed 12.5 is taken as
// it is, and a command click under the convention chosen with false resets to 50.
INSTANTIATE_TEST_SUITE_P (Actions, ParameterValueEntryStepHooks, ::testing::Values (
    StepHookCase { "wheel burst", [] (ParameterValueEntryTest& fixture)
                   {
                       fake::wheel (*fixture.entry, 0.5f, 1000.0);
                       fake::wheel (*fixture.entry, 0.5f, 1100.0);
                       fixture.entry->endInteraction();
                   }, "Adjust value", 40.0f },
    StepHookCase { "arrow", [] (ParameterValueEntryTest& fixture)
                   {
                       fake::key (*fixture.entry, juce::KeyPress::downKey);
                       fixture.entry->endInteraction();
                   }, "Adjust value", 25.0f },
    StepHookCase { "typed value", [] (ParameterValueEntryTest& fixture)
                   {
                       fixture.entry->beginEditing();
                       fixture.type ("12.5");
                       fixture.entry->commitEditing();
                   }, "Enter value", 12.5f },
    StepHookCase { "reset click", [] (ParameterValueEntryTest& fixture)
                   {
                       fake::click (*fixture.entry, { 10.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::commandModifier));
                   }, "Reset value", 50.0f }));

TEST_F (ParameterValueEntryTest, StepHooksStillCloseTheStepWhenTheHostDeletesTheEntry)
{
    int ended = 0;
    entry->setUndoStepHooks ([] (const juce::String&) {}, [&ended] { ++ended; });
    // The entry is destroyed at the first value the host hears, in the middle of commitEditing.
    recorder.onEvent = [this] (const GestureRecorder::Event& e)
    {
        if (e.kind == GestureRecorder::Kind::value)
            entry.reset();
    };

    entry->beginEditing();
    type ("20");
    entry->commitEditing();
    recorder.onEvent = nullptr;

    EXPECT_EQ (entry, nullptr);
    // Even though the entry is gone, the end hook still runs once and the gesture is closed.
    EXPECT_EQ (ended, 1);
    EXPECT_EQ (recorder.ends ("mix"), 1);
}

TEST_F (ParameterValueEntryTest, TheEditorLeavesRoomForTheNameAndTheErrorMark)
{
    auto& editor = entry->getEditor();
    // The entry is 80 by 40; the editor is inset 5 on each side, giving 70 wide, and while the
    // name shows it starts 18 down and is 19 tall.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (5, 18, 70, 19));

    entry->hideName();
    // With the name hidden, the editor starts 3 down and fills 34 of the 40.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (5, 3, 70, 34));

    entry->beginEditing();
    type ("500");
    entry->commitEditing();
    // A shown error narrows the editor from 70 to 54, leaving 16 for the error mark.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (5, 3, 54, 34));

    type ("5");
    // Typing clears the error, and the editor's full width of 70 comes back.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (5, 3, 70, 34));
}

TEST (SetParameterValueAsGesture, SendsOneGestureOnlyForAChangeAndStopsWhenTheCallerIsGone)
{
    UiTestProcessor processor;
    GestureRecorder recorder (processor);
    auto& mix = processor.parameter ("mix");
    juce::Component caller;

    // 50 is already mix's value, so nothing is sent.
    halvorn::ui::setParameterValueAsGesture (mix, nullptr, 50.0f, &caller);
    EXPECT_TRUE (recorder.events.empty());

    // 250 lies beyond the 0 to 100 range and is snapped to 100, sent as one begin/end gesture.
    halvorn::ui::setParameterValueAsGesture (mix, nullptr, 250.0f, &caller);   // snapped into the range
    EXPECT_EQ (recorder.begins ("mix"), 1);
    EXPECT_EQ (recorder.ends ("mix"), 1);
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 100.0f);

    recorder.clear();
    // With a null caller nothing is sent, even with an undo manager given, and mix stays at 100.
    halvorn::ui::setParameterValueAsGesture (mix, &processor.undoManager, 10.0f, nullptr);
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FLOAT_EQ (processor.plainValue ("mix"), 100.0f);
}
} // namespace

namespace
{
TEST_F (ParameterValueEntryTest, PaintsARedOutlineOnlyWhileShowingAnError)
{
    const auto topEdgeIsRed = [this]
    {
        // (40, 0) is the middle of the top edge; red must exceed green by more than 60 to count as
        // the red outline.
        const auto pixel = fake::paint (*entry).getPixelAt (40, 0);
        return pixel.getRed() > pixel.getGreen() + 60;
    };

    EXPECT_FALSE (topEdgeIsRed());

    entry->beginEditing();
    type ("500");
    entry->commitEditing();
    EXPECT_TRUE (topEdgeIsRed());

    entry->hideName();
    // Hiding the name moves the editor but leaves the outline on the entry's top edge.
    EXPECT_TRUE (topEdgeIsRed());

    entry->cancelEditing();
    // Cancelling clears the error, and disabling does not bring the outline back.
    entry->setEnabled (false);
    EXPECT_FALSE (topEdgeIsRed());
}
} // namespace
