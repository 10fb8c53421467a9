// The undo history holds the window's edits only: what the host sets never becomes a step, and
// what the window changes comes back through the parameters as gestures the host hears.
#include "processor/LumarestDelayAudioProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
using processortest::editInTheWindow;
using processortest::HostThread;
using processortest::plainValue;
using processortest::setPlain;

using Processor = LumarestDelayAudioProcessor;

float normalised (Processor& p, const juce::String& id)
{
    return p.valueTreeState.getParameter (id)->getValue();
}

float defaultPlain (Processor& p, const juce::String& id)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

/** Lets the tree take in every value that has changed, as its timer does now and then. */
void settleTree (Processor& p)
{
    p.valueTreeState.copyState();
    tessaline::test::dispatchPendingMessages();
}

/** What the host hears of a parameter: gestures and values, in order. */
struct HostEars final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { heard.push_back ("value " + juce::String (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { heard.push_back ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { heard.push_back ("end " + juce::String (index)); }

    std::vector<juce::String> heard;
};

//==============================================================================
struct HostChange
{
    const char* label;
    std::function<void (Processor&)> change;
};

void PrintTo (const HostChange& c, std::ostream* os) { *os << c.label; }

class HostChanges : public ::testing::TestWithParam<HostChange> {};

// Automation, the host's own editor and its programme list set the parameters without the
// window; UNDO must never take any of it back (and send it to the host as the user's edit).
TEST_P (HostChanges, NeverBecomeAStep)
{
    Processor p;
    GetParam().change (p);
    settleTree (p);

    EXPECT_FALSE (p.undoManager.canUndo());
}

INSTANTIATE_TEST_SUITE_P (
    Host, HostChanges,
    ::testing::Values (HostChange { "AutomationOnTheAudioThread", [] (Processor& p)
                                    {
                                        std::thread audio ([&p]
                                        {
                                            for (int block = 0; block < 50; ++block)
                                                setPlain (p, "mix", 10.0f + 1.6f * (float) block);
                                        });
                                        audio.join();
                                    } },
                       HostChange { "EditOnTheMessageThread", [] (Processor& p) { setPlain (p, "a_feedback", 90.0f); } },
                       HostChange { "Programme", [] (Processor& p) { p.setCurrentProgram (7); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST (EditRecorder, AHostChangeDuringTheWindowsGestureStaysOutOfItsStep)
{
    Processor p;
    const auto mixBefore = normalised (p, "mix");
    auto* feedback = p.valueTreeState.getParameter ("a_feedback");

    p.editRecorder.beginStep ("Feedback");
    feedback->beginChangeGesture();
    feedback->setValueNotifyingHost (feedback->convertTo0to1 (70.0f));
    setPlain (p, "mix", 90.0f);   // the host's automation, on the message thread too
    settleTree (p);
    feedback->endChangeGesture();
    p.editRecorder.handOver();

    EXPECT_EQ (p.undoManager.getUndoDescription(), "Feedback");
    ASSERT_TRUE (p.editRecorder.undo());
    EXPECT_NEAR (plainValue (p, "a_feedback"), defaultPlain (p, "a_feedback"), 1.0e-4f);
    EXPECT_NEAR (plainValue (p, "mix"), 90.0f, 1.0e-4f);
    EXPECT_NE (normalised (p, "mix"), mixBefore);
    EXPECT_FALSE (p.editRecorder.canUndo());

    ASSERT_TRUE (p.editRecorder.redo());
    EXPECT_NEAR (plainValue (p, "a_feedback"), 70.0f, 1.0e-4f);
    EXPECT_NEAR (plainValue (p, "mix"), 90.0f, 1.0e-4f);
}

TEST (EditRecorder, UndoAndRedoPutTheValuesBackAsGesturesTheHostHears)
{
    Processor p;
    editInTheWindow (p, "a_time", 800.0f);
    const auto index = p.valueTreeState.getParameter ("a_time")->getParameterIndex();
    const auto i = juce::String (index);

    HostEars ears;
    p.addListener (&ears);
    ASSERT_TRUE (p.editRecorder.undo());
    ASSERT_TRUE (p.editRecorder.redo());
    p.removeListener (&ears);

    EXPECT_EQ (ears.heard, (std::vector<juce::String> { "begin " + i, "value " + i, "end " + i, "begin " + i, "value " + i, "end " + i }));
    EXPECT_NEAR (plainValue (p, "a_time"), 800.0f, 1.0e-3f);

    // What came back is no new step: one step, still redone.
    EXPECT_TRUE (p.editRecorder.canUndo());
    EXPECT_FALSE (p.editRecorder.canRedo());
    ASSERT_TRUE (p.editRecorder.undo());
    EXPECT_FALSE (p.editRecorder.canUndo());
}

TEST (EditRecorder, ALoadTakesEveryChangeUntilHandedOverAndNoneAfter)
{
    Processor p;
    const auto mixBefore = plainValue (p, "mix");

    p.editRecorder.beginLoad ("Load preset");
    setPlain (p, "a_time", 700.0f);
    setPlain (p, "b_time", 300.0f);
    p.editRecorder.handOver();
    setPlain (p, "mix", 80.0f);
    settleTree (p);

    EXPECT_EQ (p.undoManager.getUndoDescription(), "Load preset");
    ASSERT_TRUE (p.editRecorder.undo());
    EXPECT_NEAR (plainValue (p, "a_time"), defaultPlain (p, "a_time"), 1.0e-3f);
    EXPECT_NEAR (plainValue (p, "b_time"), defaultPlain (p, "b_time"), 1.0e-3f);
    EXPECT_NEAR (plainValue (p, "mix"), 80.0f, 1.0e-4f);
    EXPECT_NE (mixBefore, 80.0f);
    EXPECT_FALSE (p.editRecorder.canUndo());
}

TEST (EditRecorder, ALoadLeftOpenEndsWithTheNextMessage)
{
    Processor p;
    p.editRecorder.beginLoad ("Load preset");
    setPlain (p, "a_time", 700.0f);
    tessaline::test::dispatchPendingMessages();
    setPlain (p, "mix", 80.0f);
    p.editRecorder.handOver();

    ASSERT_TRUE (p.editRecorder.undo());
    EXPECT_NEAR (plainValue (p, "mix"), 80.0f, 1.0e-4f);
    EXPECT_FALSE (p.editRecorder.canUndo());
}

// A drag that goes on while another action makes its step: steps go by when they began, so
// the drag's step comes first and holds the whole drag, and the action's holds only the action.
TEST (EditRecorder, AGestureStillOpenWhenAnotherStepBeginsKeepsItsOwnStep)
{
    Processor p;
    auto* mix = p.valueTreeState.getParameter ("mix");
    const auto mixAtStart = mix->getValue();

    p.editRecorder.beginStep ("Mix");
    mix->beginChangeGesture();
    mix->setValueNotifyingHost (mix->convertTo0to1 (40.0f));

    editInTheWindow (p, "bypass", 1.0f, "Bypass");

    mix->setValueNotifyingHost (mix->convertTo0to1 (60.0f));
    mix->endChangeGesture();
    p.editRecorder.handOver();

    EXPECT_EQ (p.undoManager.getUndoDescriptions(), juce::StringArray ("Bypass", "Mix"));
    ASSERT_TRUE (p.editRecorder.undo());
    EXPECT_EQ (plainValue (p, "bypass"), 0.0f);
    EXPECT_NEAR (plainValue (p, "mix"), 60.0f, 1.0e-4f);
    ASSERT_TRUE (p.editRecorder.undo());
    EXPECT_EQ (mix->getValue(), mixAtStart);
    EXPECT_FALSE (p.editRecorder.canUndo());

    ASSERT_TRUE (p.editRecorder.redo());
    EXPECT_NEAR (plainValue (p, "mix"), 60.0f, 1.0e-4f);
    EXPECT_EQ (plainValue (p, "bypass"), 0.0f);
}

// A state the host loads on its own thread replaces the values the steps would undo into.
TEST (EditRecorder, AStateLoadedOnAnotherThreadEndsTheHistoryBeforeItIsUsedAgain)
{
    Processor p;
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    editInTheWindow (p, "a_time", 800.0f);
    ASSERT_TRUE (p.undoManager.canUndo());

    std::thread host ([&p, &saved] { p.setStateInformation (saved.getData(), (int) saved.getSize()); });
    host.join();

    EXPECT_FALSE (p.editRecorder.canUndo());
    EXPECT_FALSE (p.editRecorder.undo());
    EXPECT_NEAR (plainValue (p, "a_time"), defaultPlain (p, "a_time"), 1.0e-3f);
}

//==============================================================================
// JUCE 7's Linux VST3 wrapper runs JUCE's messages on a thread of its own while no editor is
// attached, and on the host's UI thread while one is; the window's calls and the host's come
// from that UI thread. The records belong to the window's thread alone.
TEST (EditRecorderThreads, AStateLoadedOnTheWindowsThreadIsForgottenThereAtOnce)
{
    Processor p;   // on JUCE's message thread
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    HostThread ui;
    auto undoableBefore = false, undoableAfter = true;

    ui.run ([&]
    {
        editInTheWindow (p, "a_time", 800.0f);
        undoableBefore = p.undoManager.canUndo();
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        undoableAfter = p.undoManager.canUndo();
    });

    EXPECT_TRUE (undoableBefore);
    EXPECT_FALSE (undoableAfter);

    // What JUCE's own thread runs meanwhile leaves the window's next edit alone.
    tessaline::test::dispatchPendingMessages();
    ui.run ([&] { editInTheWindow (p, "mix", 70.0f, "Mix"); });
    EXPECT_EQ (p.undoManager.getUndoDescriptions().joinIntoString (" | "), "Mix");
    EXPECT_FALSE (p.undoManager.canRedo());
}

TEST (EditRecorderThreads, WorkDeferredToJucesMessagesNeverMovesTheRecordsToItsThread)
{
    Processor p;
    HostThread ui;
    auto* mix = p.valueTreeState.getParameter ("mix");

    // A load leaves its end to the next message; a drag begins before that message runs.
    ui.run ([&]
    {
        p.editRecorder.beginLoad ("Load preset");
        p.editRecorder.handOver();
        p.editRecorder.beginStep ("Mix");
        mix->beginChangeGesture();
    });

    tessaline::test::dispatchPendingMessages();

    ui.run ([&]
    {
        mix->setValueNotifyingHost (mix->convertTo0to1 (70.0f));
        mix->endChangeGesture();
        p.editRecorder.handOver();
    });

    EXPECT_EQ (p.undoManager.getUndoDescriptions().joinIntoString (" | "), "Mix");
    ui.run ([&] { EXPECT_TRUE (p.editRecorder.undo()); });
    EXPECT_NE (plainValue (p, "mix"), 70.0f);
}

// Under ThreadSanitizer: the host loads and edits on its UI thread while JUCE's own thread runs
// the messages that the loads leave behind.
TEST (EditRecorderThreads, LoadsAndEditsOnTheWindowsThreadWhileJucesMessagesRunElsewhere)
{
    Processor p;
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    HostThread ui;

    ui.post ([&]
    {
        for (int round = 0; round < 200; ++round)
        {
            editInTheWindow (p, "a_time", 300.0f + (float) round);
            p.setStateInformation (saved.getData(), (int) saved.getSize());
            setPlain (p, "mix", 10.0f + 0.1f * (float) round);   // the host's own edit
        }
    });

    while (! ui.isDone())
        tessaline::test::dispatchPendingMessages();

    tessaline::test::dispatchPendingMessages();
    ui.run ([&] { editInTheWindow (p, "a_feedback", 90.0f, "Feedback"); });
    EXPECT_EQ (p.undoManager.getUndoDescriptions().joinIntoString (" | "), "Feedback");
}
} // namespace
