// The lane menu, built and answered without showing it: its items, resets, toggles and the copy
// between engines, each one undo step of complete gestures.
#include "tests/editor/stage/EchoStageRig.h"

namespace
{
using namespace stagetest;
using Kind = GestureRecorder::Kind;

// Fixture for lane-menu tests. It builds on StageRig, which supplies the stage, the processor, the
// gesture recorder and the undo steps that these tests read.
class StageLaneMenu : public StageRig
{
protected:
    StageLaneMenu()
    {
        settle (4);
    }

    /** Every item as "id text" (ticked items end in " *"), headers as "[text]", separators as "-". */
    static std::vector<juce::String> describe (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> rows;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            // Headers are checked first, then separators, and anything else is an item. For
            // example, the enabled, ticked item 7 "Engine on" becomes "7 Engine on *".
            if (item.isSectionHeader)
                rows.push_back ("[" + item.text + "]");
            else if (item.isSeparator)
                rows.push_back ("-");
            else
                rows.push_back (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " *" : "")
                                + (item.isEnabled ? "" : " (disabled)"));
        }

        return rows;
    }

    /** Every engine parameter moved off both engines' defaults, in suffix order. */
    void moveEngineOffDefaults (int engine)
    {
        const float values[] { 0, 0, 1234, 5, 1, 77, 3, 61, 0, 2, 850, 40, 55, 66, 7, 1, -45, 30, 150, -12, 1 };

        // values[i] is a plain value for engineParamSuffixes[i]. convertTo0to1 maps it into the
        // normalised range that setValueNotifyingHost expects.
        for (size_t i = 0; i < engineParamSuffixes.size(); ++i)
        {
            auto& p = parameter (engineParamId (engine, engineParamSuffixes[i]));
            p.setValueNotifyingHost (p.convertTo0to1 (values[i]));
        }

        // Called after the moves, so the gestures and undo steps a test checks next come only from
        // the menu action it triggers.
        startClean();
    }
};

TEST_F (StageLaneMenu, ListsEveryItemWithTheEngineState)
{
    // a_reverse at 1 ticks "Reverse repeats" and a_sync at 0 leaves "Sync to host" unticked.
    // "Engine on" is ticked because a_on keeps its default.
    setPlain ({ { "a_reverse", 1.0f }, { "a_sync", 0.0f } });
    EXPECT_EQ (describe (stage->createLaneMenu (0)), (std::vector<juce::String> {
        "[Engine A  TAPE]", "7 Engine on *", "5 Sync to host", "6 Reverse repeats *", "-",
        "1 Reset time", "2 Reset feedback", "3 Reset depth", "4 Reset this engine", "-", "8 Copy A to B" }));

    // Only b_on changes here. "Sync to host" stays ticked because b_sync keeps its default.
    setPlain ({ { "b_on", 0.0f } });
    EXPECT_EQ (describe (stage->createLaneMenu (1)), (std::vector<juce::String> {
        "[Engine B  BUCKET]", "7 Engine on", "5 Sync to host *", "6 Reverse repeats", "-",
        "1 Reset time", "2 Reset feedback", "3 Reset depth", "4 Reset this engine", "-", "8 Copy B to A" }));

    // A damaged character value names the nearest character.
    processor.valueTreeState.getRawParameterValue ("b_character")->store (9.0f);
    // The value is stored straight into the raw parameter value, past the parameter's range and
    // notifications. This lets the menu header read a value no host could set.
    EXPECT_EQ (describe (stage->createLaneMenu (1)).front(), "[Engine B  GHOST]");
}

TEST_F (StageLaneMenu, CopyGivesTheOtherEngineExactlyThisEnginesParameters)
{
    moveEngineOffDefaults (0);
    std::vector<float> a, bBefore;

    for (const auto* suffix : engineParamSuffixes)
    {
        a.push_back (parameter (engineParamId (0, suffix)).getValue());
        bBefore.push_back (parameter (engineParamId (1, suffix)).getValue());
    }

    // Result 8 is the "Copy A to B" item listed for lane 0.
    stage->handleLaneMenuResult (0, 8);

    for (size_t i = 0; i < engineParamSuffixes.size(); ++i)
    {
        const auto idA = engineParamId (0, engineParamSuffixes[i]);
        const auto idB = engineParamId (1, engineParamSuffixes[i]);
        // B must take A's normalised values exactly. A keeps its own values and gets no gesture,
        // while each B parameter gets exactly one.
        EXPECT_FLOAT_EQ (parameter (idB).getValue(), a[i]) << idB;
        EXPECT_FLOAT_EQ (parameter (idA).getValue(), a[i]) << idA;
        EXPECT_EQ (recorder.begins (idB), 1) << idB;
        EXPECT_EQ (recorder.begins (idA), 0) << idA;
    }

    EXPECT_TRUE (recorder.gesturesAreWellFormed());
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Copy A to B");

    // A single undo restores every B parameter, which shows the whole copy was recorded as one
    // step.
    ASSERT_TRUE (steps.undo());

    for (size_t i = 0; i < engineParamSuffixes.size(); ++i)
        EXPECT_FLOAT_EQ (parameter (engineParamId (1, engineParamSuffixes[i])).getValue(), bBefore[i]) << engineParamSuffixes[i];

    // And the other way round.
    startClean();
    // After the undo, B holds its earlier values again. Copying from lane 1 must then make every A
    // parameter equal to B.
    stage->handleLaneMenuResult (1, 8);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Copy B to A");

    for (const auto* suffix : engineParamSuffixes)
        EXPECT_FLOAT_EQ (parameter (engineParamId (0, suffix)).getValue(), parameter (engineParamId (1, suffix)).getValue()) << suffix;
}

TEST_F (StageLaneMenu, ResetThisEngineResetsAllItsParametersAndNoOthers)
{
    moveEngineOffDefaults (0);
    moveEngineOffDefaults (1);
    std::vector<float> moved;

    for (const auto* suffix : engineParamSuffixes)
        moved.push_back (plain (engineParamId (0, suffix)));

    // Result 4 is "Reset this engine".
    stage->handleLaneMenuResult (0, 4);

    for (const auto* suffix : engineParamSuffixes)
    {
        const auto idA = engineParamId (0, suffix);
        const auto idB = engineParamId (1, suffix);
        EXPECT_FLOAT_EQ (plain (idA), defaultPlain (idA)) << idA;
        // moveEngineOffDefaults (1) moved B off its defaults. B staying there shows the reset
        // touched only engine A.
        EXPECT_NE (plain (idB), defaultPlain (idB)) << idB;
        EXPECT_EQ (recorder.begins (idA), 1) << idA;
    }

    EXPECT_TRUE (recorder.gesturesAreWellFormed());
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Reset engine A");

    ASSERT_TRUE (steps.undo());

    for (size_t i = 0; i < engineParamSuffixes.size(); ++i)
        EXPECT_NEAR (plain (engineParamId (0, engineParamSuffixes[i])), moved[i], 0.01f) << engineParamSuffixes[i];
}

// One menu item case for engine B. label names the test instance, id is the menu result, before is
// applied first, after lists the expected plain values, and stepName is the expected undo
// description.
struct ItemCase
{
    const char* label;
    int id;
    std::vector<std::pair<const char*, float>> before, after;
    const char* stepName;
};

class StageLaneMenuItems : public StageLaneMenu, public ::testing::WithParamInterface<ItemCase> {};

TEST_P (StageLaneMenuItems, ChangeOnlyTheirParametersInOneStep)
{
    const auto& c = GetParam();

    for (const auto& [id, value] : c.before)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    startClean();
    // Every case answers the menu of lane 1, engine B.
    stage->handleLaneMenuResult (1, c.id);

    for (const auto& [id, value] : c.after)
    {
        EXPECT_NEAR (plain (id), value, 0.01f) << id;
        EXPECT_EQ (recorder.begins (id), 1) << id;
    }

    // Begins are counted across all parameters, not only those listed in after. An item that also
    // touched some other parameter would therefore fail here.
    int begins = 0;
    for (const auto& e : recorder.events)
        begins += e.kind == Kind::begin ? 1 : 0;

    EXPECT_EQ (begins, (int) c.after.size());
    EXPECT_TRUE (recorder.gesturesAreWellFormed());

    // The dismissed case passes result 0. It must change nothing, begin no gesture and leave
    // nothing to undo.
    if (c.after.empty())
    {
        EXPECT_FALSE (processor.undoManager.canUndo());
        return;
    }

    EXPECT_EQ (processor.undoManager.getUndoDescription(), c.stepName);

    ASSERT_TRUE (steps.undo());

    for (const auto& [id, value] : c.before)
        EXPECT_NEAR (plain (id), value, 0.01f) << id;
}

// Engine B's defaults: 375 ms, 1/8D (11), feedback 25 %, depth -15 %, on, synced, forward.
INSTANTIATE_TEST_SUITE_P (Items, StageLaneMenuItems, ::testing::Values (
    ItemCase { "resetTime", 1, { { "b_time", 900 }, { "b_division", 3 } }, { { "b_time", 375 }, { "b_division", 11 } }, "Reset time" },
    ItemCase { "resetFeedback", 2, { { "b_feedback", 90 } }, { { "b_feedback", 25 } }, "Reset feedback" },
    ItemCase { "resetDepth", 3, { { "b_depth", 80 } }, { { "b_depth", -15 } }, "Reset depth" },
    ItemCase { "syncOff", 5, { { "b_sync", 1 } }, { { "b_sync", 0 } }, "Sync to host" },
    ItemCase { "reverseOn", 6, { { "b_reverse", 0 } }, { { "b_reverse", 1 } }, "Reverse repeats" },
    ItemCase { "engineOn", 7, { { "b_on", 0 } }, { { "b_on", 1 } }, "Engine on" },
    ItemCase { "dismissed", 0, { { "b_on", 0 } }, {}, "" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (StageLaneMenu, AHostDeletingTheStageMidCopyEndsItWithNoGestureOpen)
{
    moveEngineOffDefaults (0);
    // The stage is deleted from inside the recorder's callback as soon as the copy begins its
    // gesture on b_time. This mimics a host closing the editor partway through the copy.
    recorder.onEvent = [this] (const GestureRecorder::Event& e)
    {
        if (e.id == "b_time" && e.kind == Kind::begin)
            stage.reset();
    };

    stage->handleLaneMenuResult (0, 8);
    EXPECT_EQ (stage, nullptr);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
    // The gesture already open on b_time is still ended once. No gesture is begun on b_division,
    // so the copy stops once the stage is gone.
    EXPECT_EQ (recorder.ends ("b_time"), 1);
    EXPECT_EQ (recorder.begins ("b_division"), 0);
}
} // namespace
