// Undo steps: one user action is one step, even when actions follow each other before the last
// one's changes have been handed over.
#include "editor/controls/UndoSteps.h"
#include "processor/LumarestDelayAudioProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
float plain (LumarestDelayAudioProcessor& p, const juce::String& id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

float defaultPlain (LumarestDelayAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

/** One action of a control: its named step, one complete gesture, and the flush at its end
    when the control has ended its gesture. No timer runs in between, as in a quick edit. */
void act (const lmr::UndoSteps& steps, LumarestDelayAudioProcessor& p, const juce::String& id, float plainValue,
          const juce::String& name, bool flushAtEnd = true)
{
    steps.begin (name);
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();

    if (flushAtEnd)
        steps.flush();
}
} // namespace

TEST (UndoSteps, OneUndoRevertsExactlyTheLastOfTwoQuickActions)
{
    LumarestDelayAudioProcessor p;
    const lmr::UndoSteps steps (p.valueTreeState);

    act (steps, p, "a_time", 800.0f, "Delay time");
    act (steps, p, "b_depth", 40.0f, "Depth");
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Depth");

    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (p, "b_depth"), defaultPlain (p, "b_depth"));
    EXPECT_NEAR (plain (p, "a_time"), 800.0f, 0.01f);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Delay time");

    ASSERT_TRUE (steps.undo());
    EXPECT_NEAR (plain (p, "a_time"), defaultPlain (p, "a_time"), 0.01f);

    ASSERT_TRUE (steps.redo());
    EXPECT_NEAR (plain (p, "a_time"), 800.0f, 0.01f);
    EXPECT_FLOAT_EQ (plain (p, "b_depth"), defaultPlain (p, "b_depth"));
}

TEST (UndoSteps, TheNextActionDoesNotTakeOverChangesStillPending)
{
    LumarestDelayAudioProcessor p;
    const lmr::UndoSteps steps (p.valueTreeState);

    // A change not handed over yet belongs to the action before, not to the named step that
    // begins next.
    act (steps, p, "mix", 60.0f, "Mix", false);
    act (steps, p, "a_feedback", 80.0f, "Feedback");

    ASSERT_TRUE (steps.undo());
    EXPECT_NEAR (plain (p, "mix"), 60.0f, 0.01f);
    ASSERT_TRUE (steps.undo());
    EXPECT_NEAR (plain (p, "mix"), defaultPlain (p, "mix"), 0.01f);
}

TEST (UndoSteps, UndoTakesTheLastActionEvenBeforeItWasHandedOver)
{
    LumarestDelayAudioProcessor p;
    const lmr::UndoSteps steps (p.valueTreeState);

    act (steps, p, "swing", 60.0f, "Swing");
    act (steps, p, "swing", 70.0f, "Swing again", false);
    EXPECT_TRUE (steps.canUndo());

    ASSERT_TRUE (steps.undo());
    EXPECT_NEAR (plain (p, "swing"), 60.0f, 0.01f);
    EXPECT_TRUE (steps.canRedo());
}

TEST (UndoSteps, AnActionOfTwoFunctionsJoinsTheOpenStepAndRunsAgainOnRedo)
{
    LumarestDelayAudioProcessor p;
    const lmr::UndoSteps steps (p.valueTreeState);
    std::vector<juce::String> calls;

    // What a load does beside its values: the values and the action are one step.
    steps.beginLoad ("Load preset");
    ASSERT_TRUE (steps.perform ([&calls] { calls.push_back ("do"); }, [&calls] { calls.push_back ("undo"); }, 1));
    auto* mix = p.valueTreeState.getParameter ("mix");
    mix->setValueNotifyingHost (mix->convertTo0to1 (70.0f));
    steps.flush();

    ASSERT_TRUE (steps.undo());
    EXPECT_NEAR (plain (p, "mix"), defaultPlain (p, "mix"), 0.01f);
    EXPECT_FALSE (steps.canUndo());
    ASSERT_TRUE (steps.redo());
    EXPECT_NEAR (plain (p, "mix"), 70.0f, 0.01f);
    EXPECT_EQ (calls, (std::vector<juce::String> { "do", "undo", "do" }));
}

TEST (UndoSteps, AHandleWithoutATreeDoesNothing)
{
    const lmr::UndoSteps none;
    none.flush();
    none.begin ("Nothing");
    EXPECT_FALSE (none.undo());
    EXPECT_FALSE (none.redo());
    EXPECT_FALSE (none.canUndo());
    EXPECT_EQ (none.getUndoManager(), nullptr);
}
