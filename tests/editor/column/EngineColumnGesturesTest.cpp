// Every control of an engine column moves its own parameter and follows the host; each action is
// one balanced gesture and one named undo step; and a host that deletes the column in the middle
// of a gesture still gets its end, while the column stops quietly.
#include "processor/NoteDivisions.h"

#include "tests/editor/column/EngineColumnRig.h"

namespace
{
using namespace columntest;
using Action = std::function<void (ColumnRig&, EngineColumn&)>;
using Shows = std::function<juce::String (EngineColumn&)>;

const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

// Renders the toggle state as "1" or "0", so a button's state compares as text with the table's
// shown strings.
juce::String toggle (const juce::Button& b) { return b.getToggleState() ? "1" : "0"; }
// Two decimals, so a knob at 60 reads "60.00" and one at -12.5 reads "-12.50", the form the
// binding table expects.
juce::String number (double v) { return juce::String (v, 2); }

// Takes a function pointer rather than a button, so the action looks up the button on whichever
// column the test passes each time it runs, instead of binding one column's button when the table
// is built.
Action clickOn (juce::Button& (*button) (EngineColumn&))
{
    return [button] (ColumnRig& rig, EngineColumn& col) { rig.click (button (col)); };
}

/** An arrow step on a knob; the burst closes after the coalescer's idle time. */
Action stepKnob (int knob)
{
    // A knob of -1 stands for the feedback knob; any other value indexes pageKnobs. The 600 ms on
    // the manual timeline lets the burst's end reach the recorder before the test counts ends.
    return [knob] (ColumnRig& rig, EngineColumn& col)
    {
        auto& k = knob < 0 ? *col.feedbackKnob : *col.pageKnobs[(size_t) knob];
        ui::key (k.slider, juce::KeyPress::upKey);
        rig.timeline.advanceMs (600);
    };
}

// Uses the same -1 convention as stepKnob and formats the slider value through number, e.g. 1000
// becomes "1000.00".
Shows knobValue (int knob)
{
    return [knob] (EngineColumn& col)
    {
        return number ((knob < 0 ? *col.feedbackKnob : *col.pageKnobs[(size_t) knob]).slider.getValue());
    };
}

/** A press on the selector's segment away from the one selected. */
Action pressOtherSegment (halvorn::glass::SegmentSelector& (*selector) (EngineColumn&), int count)
{
    // Presses the last segment unless it is already selected, and then the first. With count 4, a
    // selection of 3 presses 0 and a selection of 1 presses 3, so with two or more segments the
    // press lands on a segment other than the selected one.
    return [selector, count] (ColumnRig&, EngineColumn& col)
    {
        auto& s = selector (col);
        ColumnRig::pressSegment (s, s.getSelectedIndex() == count - 1 ? 0 : count - 1, count);
    };
}

// The selected index as text, e.g. "3", to match the table's shown strings.
Shows selected (halvorn::glass::SegmentSelector& (*selector) (EngineColumn&))
{
    return [selector] (EngineColumn& col) { return juce::String (selector (col).getSelectedIndex()); };
}

// Plain functions rather than lambdas, so they convert to the function pointers that clickOn,
// pressOtherSegment and selected take. The sync and mode buttons sit inside the time block and are
// reached through ControlsTestAccess.
juce::Button& engineButton (EngineColumn& c) { return c.engineButton; }
juce::Button& noiseButton (EngineColumn& c) { return c.noiseButton; }
juce::Button& reverseButton (EngineColumn& c) { return c.reverseButton; }
juce::Button& syncButton (EngineColumn& c) { return ControlsTestAccess::getSyncButton (c.timeBlock); }
juce::Button& modeButton (EngineColumn& c) { return ControlsTestAccess::getTimeModeButton (c.timeBlock); }
halvorn::glass::SegmentSelector& characterSelector (EngineColumn& c) { return *c.characterSelector; }
halvorn::glass::SegmentSelector& filterTypeSelector (EngineColumn& c) { return *c.filterTypeSelector; }
halvorn::glass::SegmentSelector& pitchModeSelector (EngineColumn& c) { return *c.pitchModeSelector; }

// Turns the column's sync off and runs one 16 ms frame, so the time block has taken up the change
// before a test touches its readout. The time binding and the time scrub and wheel gestures start
// with this.
void goFree (ColumnRig& rig, EngineColumn& col)
{
    rig.setPlain (rig.id (ColumnTestAccess::getEngineIndex (col), "sync"), 0.0f);
    col.advanceFrame (16.0f);
}

// The opposite of goFree. The division binding needs sync on before it chooses a division.
void goSynced (ColumnRig& rig, EngineColumn& col)
{
    rig.setPlain (rig.id (ColumnTestAccess::getEngineIndex (col), "sync"), 1.0f);
    col.advanceFrame (16.0f);
}

// Sets filterType to 1 and refreshes the hints before the FREQ and RES actions run. The
// deleting-host cases set it back to 0 to end an open FREQ gesture.
void filterOn (ColumnRig& rig, EngineColumn& col)
{
    rig.setPlain (rig.id (ColumnTestAccess::getEngineIndex (col), "filterType"), 1.0f);
    col.updateHints();
}

// Switches the column to the page that holds the control. The table uses page 1 for the filter
// type and page 2 for the pitch mode.
Action onPage (int page)
{
    return [page] (ColumnRig&, EngineColumn& col) { col.setPage (page); };
}

// One wheel notch of 0.42 at the centre of the readout, stamped with the timeline's current time.
// The 600 ms that follow let the burst close.
void wheelTime (ColumnRig& rig, EngineColumn& col)
{
    auto& block = col.timeBlock;
    const auto at = ControlsTestAccess::getReadoutArea (block).getCentre().toFloat();
    block.mouseWheelMove (ui::mouseEvent (block, at, {}, rig.timeline.nowMs(), at, 0), ui::wheelDetails (0.42f));
    rig.timeline.advanceMs (600);
}

//==============================================================================
struct Binding
{
    // The engine parameter's suffix. id (e, suffix) builds the full id from it, and the test name
    // uses it too.
    const char* suffix;
    // Run before the recorder is cleared, so the host calls it causes do not count against the
    // action.
    Action prepare;   // may be empty
    // Must move the parameter through exactly one begin and one end.
    Action act;
    // Reads back as text what the column currently displays for the parameter.
    Shows shows;
    // The plain value the host sets in the follow test.
    float hostValue;
    // The text shows must then return. For time, a host value of 250 must read "250 ms".
    juce::String shown;
};

// Lets gtest print a binding by its suffix in failure messages.
std::ostream& operator<< (std::ostream& os, const Binding& b) { return os << b.suffix; }

std::vector<Binding> bindings()
{
    // The order must match engineParamSuffixes entry for entry, as CoversEveryEngineParameter
    // checks. In the division entry, the act chooses division 3 while the host sets 5, and the
    // expected text is the name at index 5 of getNoteDivisions().
    return {
        { "on", {}, clickOn (engineButton), [] (EngineColumn& c) { return toggle (c.engineButton); }, 0.0f, "0" },
        { "sync", {}, clickOn (syncButton), [] (EngineColumn& c) { return toggle (ControlsTestAccess::getSyncButton (c.timeBlock)); }, 0.0f, "0" },
        { "time", goFree, wheelTime, [] (EngineColumn& c) { return ControlsTestAccess::getPrimaryText (c.timeBlock); }, 250.0f, "250 ms" },
        { "division", goSynced, [] (ColumnRig&, EngineColumn& c) { c.timeBlock.chooseDivision (3); },
          [] (EngineColumn& c) { return ControlsTestAccess::getPrimaryText (c.timeBlock); }, 5.0f, getNoteDivisions()[5].name },
        { "timeMode", {}, clickOn (modeButton), [] (EngineColumn& c) { return ControlsTestAccess::getTimeModeButton (c.timeBlock).getButtonText(); }, 1.0f, "FADE" },
        { "feedback", {}, stepKnob (-1), knobValue (-1), 60.0f, "60.00" },
        { "character", {}, pressOtherSegment (characterSelector, 4), selected (characterSelector), 3.0f, "3" },
        { "age", {}, stepKnob (age), knobValue (age), 55.0f, "55.00" },
        { "noise", {}, clickOn (noiseButton), [] (EngineColumn& c) { return toggle (c.noiseButton); }, 0.0f, "0" },
        { "filterType", onPage (1), pressOtherSegment (filterTypeSelector, 4), selected (filterTypeSelector), 3.0f, "3" },
        { "filterFreq", filterOn, stepKnob (freq), knobValue (freq), 1000.0f, "1000.00" },
        { "filterRes", filterOn, stepKnob (res), knobValue (res), 40.0f, "40.00" },
        { "drive", {}, stepKnob (drive), knobValue (drive), 50.0f, "50.00" },
        { "diffuse", {}, stepKnob (diffuse), knobValue (diffuse), 20.0f, "20.00" },
        { "pitch", {}, stepKnob (pitch), knobValue (pitch), -12.0f, "-12.00" },
        { "pitchMode", onPage (2), pressOtherSegment (pitchModeSelector, 2), selected (pitchModeSelector), 1.0f, "1" },
        { "depth", {}, [] (ColumnRig& rig, EngineColumn& c)
          {
              // One right arrow on the depth rail. The shown value is the rail's target depth
              // times 100, so a host value of -40 reads "-40.00".
              ui::key (*c.depthRail, juce::KeyPress::rightKey);
              rig.timeline.advanceMs (600);
          }, [] (EngineColumn& c) { return number (ControlsTestAccess::getTargetDepth (*c.depthRail) * 100.0f); }, -40.0f, "-40.00" },
        { "pan", {}, stepKnob (pan), knobValue (pan), -30.0f, "-30.00" },
        { "width", {}, stepKnob (width), knobValue (width), 150.0f, "150.00" },
        { "level", {}, stepKnob (level), knobValue (level), -12.5f, "-12.50" },
        { "reverse", {}, clickOn (reverseButton), [] (EngineColumn& c) { return toggle (c.reverseButton); }, 1.0f, "1" },
    };
}

// Each case is one binding crossed with engine index 0 or 1.
class ColumnBindings : public ColumnRig, public ::testing::WithParamInterface<std::tuple<Binding, int>> {};

TEST_P (ColumnBindings, TheControlMovesItsOwnParameter)
{
    // Both elements come from the same param tuple.
    const auto& [b, e] = GetParam();
    auto& col = column (e);

    // Prepare runs before recorder.clear, so its own parameter changes stay out of the counts.
    if (b.prepare)
        b.prepare (*this, col);

    recorder.clear();
    const auto parameterId = id (e, b.suffix);
    // 1 - e is the other engine, so each binding is also checked for leaking into the other
    // column's parameter.
    const auto otherId = id (1 - e, b.suffix);
    const auto before = plain (parameterId);
    const auto otherBefore = plain (otherId);

    b.act (*this, col);

    EXPECT_NE (plain (parameterId), before);
    // Exactly one begin and one end: the action is a single gesture, not one per value change.
    EXPECT_EQ (recorder.begins (parameterId), 1);
    EXPECT_EQ (recorder.ends (parameterId), 1);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
    EXPECT_EQ (plain (otherId), otherBefore);
    EXPECT_EQ (recorder.begins (otherId), 0);
}

// The host sets the value and the next frame must show it. The other column must not show it.
TEST_P (ColumnBindings, TheControlFollowsTheHost)
{
    const auto& [b, e] = GetParam();
    auto& col = column (e);

    if (b.prepare)
        b.prepare (*this, col);

    setPlain (id (e, b.suffix), b.hostValue);
    // A 16 ms frame is the only step between the host's change and the read of the display.
    ASSERT_TRUE (col.advanceFrame (16.0f));
    EXPECT_EQ (b.shows (col), b.shown);

    // and the other engine's column does not
    goSynced (*this, column (1 - e));
    // goSynced also runs a frame on the other column, so it has had the chance to pick up a wrong
    // value. For the sync binding it turns that column's sync on, whose toggle then reads "1"
    // rather than the expected "0".
    EXPECT_NE (b.shows (column (1 - e)), b.shown);
}

INSTANTIATE_TEST_SUITE_P (EngineIds, ColumnBindings, ::testing::Combine (::testing::ValuesIn (bindings()), ::testing::Values (0, 1)),
                          [] (const auto& testInfo)
                          {
                              // Builds the test name from the engine and the suffix, e.g. engine 1
                              // and "pitch" give "b_pitch", so each combination gets a distinct
                              // name.
                              return juce::String (std::get<1> (testInfo.param) == 0 ? "a_" : "b_").toStdString()
                                   + std::get<0> (testInfo.param).suffix;
                          });

// Guards the table against a parameter added, dropped or reordered without a matching binding.
TEST (ColumnBindingTable, CoversEveryEngineParameter)
{
    const auto table = bindings();
    ASSERT_EQ (table.size(), engineParamSuffixes.size());

    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_STREQ (table[i].suffix, engineParamSuffixes[i]);
}

//==============================================================================
struct UndoAction
{
    // The name gtest prints for the case.
    const char* label;
    // Index of the column the action runs on.
    int engine;
    const char* suffix;
    Action run;
    // The undo description the step must carry. Depth and sync steps carry no engine letter.
    const char* stepName;
};

std::ostream& operator<< (std::ostream& os, const UndoAction& a) { return os << a.label; }

// These actions are shared by the single-action suite and the pair suite. The two marked "burst
// still open" leave their burst unclosed, and the test's own time or flush closes it.
const UndoAction engineClick { "engine button", 0, "on", clickOn (engineButton), "A Engine" };
const UndoAction noiseClick { "NOISE", 0, "noise", clickOn (noiseButton), "A Noise" };
const UndoAction reverseClick { "REVERSE", 1, "reverse", clickOn (reverseButton), "B Reverse" };
const UndoAction characterPress { "CHARACTER press", 0, "character", pressOtherSegment (characterSelector, 4), "A Character" };
const UndoAction characterKey { "B CHARACTER key", 1, "character", [] (ColumnRig&, EngineColumn& c)
                                {
                                    ui::key (*c.characterSelector, juce::KeyPress::leftKey);
                                }, "B Character" };
const UndoAction filterKey { "FILTER key", 0, "filterType", [] (ColumnRig&, EngineColumn& c)
                             {
                                 ui::key (*c.filterTypeSelector, juce::KeyPress::rightKey);
                             }, "A Filter" };
const UndoAction pitchModeWheel { "PITCH MODE wheel", 1, "pitchMode", [] (ColumnRig& rig, EngineColumn& c)
                                  {
                                      ui::wheel (*c.pitchModeSelector, -0.5f, rig.timeline.nowMs());
                                  }, "B Pitch Mode" };
const UndoAction ageDrag { "AGE drag", 0, "age", [] (ColumnRig&, EngineColumn& c) { ColumnRig::dragKnob (*c.pageKnobs[age], 60.0f); },
                           "A Age" };
const UndoAction feedbackWheelOpen { "FEEDBACK wheel, burst still open", 1, "feedback", [] (ColumnRig& rig, EngineColumn& c)
                                     {
                                         ui::wheel (c.feedbackKnob->slider, 0.42f, rig.timeline.nowMs());
                                     }, "B Feedback" };
const UndoAction depthKeyOpen { "depth key, burst still open", 0, "depth", [] (ColumnRig&, EngineColumn& c)
                                {
                                    ui::key (*c.depthRail, juce::KeyPress::leftKey);
                                }, "Depth" };
const UndoAction syncClick { "SYNC", 1, "sync", clickOn (syncButton), "Delay sync" };

class ColumnActions : public ColumnRig, public ::testing::WithParamInterface<UndoAction> {};

// One action must produce one balanced gesture and one named undo step, and that step must undo to
// the old value and redo to the new.
TEST_P (ColumnActions, AreOneBalancedGestureAndOneNamedStep)
{
    const auto& a = GetParam();
    const auto parameterId = id (a.engine, a.suffix);
    const auto before = plain (parameterId);

    a.run (*this, column (a.engine));
    // Closes the bursts the open-burst actions leave behind before the counts and the undo stack
    // are read.
    timeline.advanceMs (600);
    const auto after = plain (parameterId);
    ASSERT_NE (after, before);
    EXPECT_EQ (recorder.begins (parameterId), 1);
    EXPECT_EQ (recorder.ends (parameterId), 1);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());

    EXPECT_EQ (processor.undoManager.getUndoDescription(), a.stepName);
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (parameterId), before);
    // Nothing older than this action is on the undo stack.
    EXPECT_FALSE (steps.canUndo());
    // Redo must bring back exactly the value the action produced.
    ASSERT_TRUE (steps.redo());
    EXPECT_FLOAT_EQ (plain (parameterId), after);
}

INSTANTIATE_TEST_SUITE_P (Actions, ColumnActions, ::testing::Values (
    engineClick, noiseClick, reverseClick, characterPress, characterKey, filterKey, pitchModeWheel, ageDrag,
    feedbackWheelOpen, depthKeyOpen, syncClick));

// Two actions run back to back with no time between them.
struct PairCase
{
    UndoAction first, second;
};

// Prints a pair as "first, then second".
std::ostream& operator<< (std::ostream& os, const PairCase& c) { return os << c.first.label << ", then " << c.second.label; }

class TwoQuickColumnActions : public ColumnRig, public ::testing::WithParamInterface<PairCase> {};

// No time passes between the two actions, so a burst the first leaves open, as in
// feedbackWheelOpen, must still end up as a step of its own. flush closes whatever the second
// leaves open before the stack is read.
TEST_P (TwoQuickColumnActions, OneUndoRevertsExactlyTheLast)
{
    const auto& c = GetParam();
    const auto firstId = id (c.first.engine, c.first.suffix);
    const auto secondId = id (c.second.engine, c.second.suffix);

    const auto firstBefore = plain (firstId);
    c.first.run (*this, column (c.first.engine));
    const auto firstAfter = plain (firstId);
    ASSERT_NE (firstAfter, firstBefore) << "the first action changed nothing";

    // a page switch in between is no step of its own
    column (c.second.engine).setPage (2);

    const auto secondBefore = plain (secondId);
    c.second.run (*this, column (c.second.engine));
    const auto secondAfter = plain (secondId);
    ASSERT_NE (secondAfter, secondBefore) << "the second action changed nothing";

    // Closes any burst still open so the last step is on the stack.
    steps.flush();
    EXPECT_EQ (processor.undoManager.getUndoDescription(), c.second.stepName);
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (secondId), secondBefore);
    // Undoing the second step must leave the first action's value in place, even when both run on
    // the same column.
    EXPECT_FLOAT_EQ (plain (firstId), firstAfter);

    // The first action's step must now be on top, under its own name.
    EXPECT_EQ (processor.undoManager.getUndoDescription(), c.first.stepName);
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain (firstId), firstBefore);
}

// The pairs mix both engines and mix clicks, keys, wheels, drags and open bursts, in both orders
// for several of them.
INSTANTIATE_TEST_SUITE_P (Pairs, TwoQuickColumnActions, ::testing::Values (
    PairCase { engineClick, noiseClick },
    PairCase { noiseClick, characterPress },
    PairCase { characterPress, engineClick },
    PairCase { filterKey, reverseClick },
    PairCase { reverseClick, pitchModeWheel },
    PairCase { pitchModeWheel, characterKey },
    PairCase { characterKey, ageDrag },
    PairCase { ageDrag, filterKey },
    PairCase { feedbackWheelOpen, reverseClick },
    PairCase { reverseClick, depthKeyOpen },
    PairCase { depthKeyOpen, characterPress },
    PairCase { syncClick, noiseClick },
    PairCase { characterPress, feedbackWheelOpen }));

//==============================================================================
struct OpenGesture
{
    // Named in gtest output.
    const char* label;
    const char* suffix;
    // Leaves a gesture on the parameter begun but not ended.
    Action open;
};

std::ostream& operator<< (std::ostream& os, const OpenGesture& g) { return os << g.label; }

// A press, then two drags, the second 10 px above the target, and no release, so a drag gesture
// stays open. The event times are fixed at 1000 to 1020 ms.
void pressAndHold (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    c.mouseDown (ui::mouseEvent (c, from, ui::leftButton, 1000, from));
    c.mouseDrag (ui::mouseEvent (c, to, ui::leftButton, 1010, from, 1, true));
    c.mouseDrag (ui::mouseEvent (c, to.translated (0, -10), ui::leftButton, 1020, from, 1, true));
}

// Each burst here comes from a single event and gets no timeline time, so it is still open when
// the test ends it some other way.
const std::vector<OpenGesture> openGestures {
    { "page knob drag", "drive", [] (ColumnRig&, EngineColumn& c)
      {
          auto& s = c.pageKnobs[drive]->slider;
          pressAndHold (s, ColumnRig::centreOf (s), ColumnRig::centreOf (s).translated (0, -30));
      } },
    { "FEEDBACK drag", "feedback", [] (ColumnRig&, EngineColumn& c)
      {
          auto& s = c.feedbackKnob->slider;
          pressAndHold (s, ColumnRig::centreOf (s), ColumnRig::centreOf (s).translated (0, -30));
      } },
    { "page knob arrow burst", "age", [] (ColumnRig&, EngineColumn& c) { ui::key (c.pageKnobs[age]->slider, juce::KeyPress::upKey); } },
    { "readout wheel burst", "drive", [] (ColumnRig& rig, EngineColumn& c)
      {
          ui::wheel (c.pageKnobs[drive]->getReadout(), 0.42f, rig.timeline.nowMs());
      } },
    { "depth drag", "depth", [] (ColumnRig&, EngineColumn& c)
      {
          auto& rail = *c.depthRail;
          // The drag runs 10 px above the rail's bottom, from the x of the current target depth to
          // 20 px to its right.
          const auto y = (float) rail.getHeight() - 10.0f;
          pressAndHold (rail, { rail.depthToX (ControlsTestAccess::getTargetDepth (rail)), y }, { rail.depthToX (ControlsTestAccess::getTargetDepth (rail)) + 20.0f, y });
      } },
    { "depth wheel burst", "depth", [] (ColumnRig& rig, EngineColumn& c) { ui::wheel (*c.depthRail, 0.42f, rig.timeline.nowMs()); } },
    { "time scrub", "time", [] (ColumnRig& rig, EngineColumn& c)
      {
          // The scrub works on free time, so sync is turned off first.
          goFree (rig, c);
          const auto at = ControlsTestAccess::getReadoutArea (c.timeBlock).getCentre().toFloat();
          pressAndHold (c.timeBlock, at, at.translated (40, 0));
      } },
    { "time wheel burst", "time", [] (ColumnRig& rig, EngineColumn& c)
      {
          goFree (rig, c);
          const auto at = ControlsTestAccess::getReadoutArea (c.timeBlock).getCentre().toFloat();
          c.timeBlock.mouseWheelMove (ui::mouseEvent (c.timeBlock, at, {}, rig.timeline.nowMs(), at, 0), ui::wheelDetails (0.42f));
      } },
};

// Every open gesture is tried on both columns.
class ColumnOpenGestures : public ColumnRig, public ::testing::WithParamInterface<std::tuple<OpenGesture, int>> {};

TEST_P (ColumnOpenGestures, EndWhenTheHostDeletesTheColumn)
{
    const auto& [g, e] = GetParam();
    const auto parameterId = id (e, g.suffix);
    g.open (*this, column (e));
    // The gesture must be open before the column goes, or the check that follows proves nothing.
    ASSERT_EQ (recorder.begins (parameterId), 1);
    ASSERT_EQ (recorder.ends (parameterId), 0);

    // The only end the host can then receive comes from the column's destruction.
    destroyColumn (e);
    EXPECT_EQ (recorder.ends (parameterId), 1);
    EXPECT_TRUE (wellFormed (parameterId));
    steps.flush();
    // The change made before the deletion still becomes an undo step.
    EXPECT_TRUE (steps.canUndo());
}

TEST_P (ColumnOpenGestures, EndWhenTheWindowCancelsOrHidesTheColumn)
{
    const auto& [g, e] = GetParam();
    const auto parameterId = id (e, g.suffix);
    // A cancel from the window, hiding the column and disabling it must each end an open gesture.
    const std::function<void (EngineColumn&)> ways[] {
        [] (EngineColumn& c) { c.cancelInteraction(); },
        [] (EngineColumn& c) { c.setVisible (false); },
        [] (EngineColumn& c) { c.setEnabled (false); },
    };

    for (const auto& end : ways)
    {
        recorder.clear();
        // The previous round left the column hidden or disabled, so each round restores both
        // before reopening the gesture. The recorder is cleared so the counts belong to one round.
        column (e).setVisible (true);
        column (e).setEnabled (true);
        g.open (*this, column (e));
        ASSERT_EQ (recorder.begins (parameterId), 1);

        end (column (e));
        EXPECT_EQ (recorder.ends (parameterId), 1);
        EXPECT_TRUE (wellFormed (parameterId));
    }
}

// No name generator, so gtest numbers these cases.
INSTANTIATE_TEST_SUITE_P (Gestures, ColumnOpenGestures, ::testing::Combine (::testing::ValuesIn (openGestures), ::testing::Values (0, 1)));

//==============================================================================
struct DeletingHost
{
    const char* label;
    const char* suffix;
    Action act;
    // The kind of host call at which the host deletes the column.
    GestureRecorder::Kind deleteOn;
};

std::ostream& operator<< (std::ostream& os, const DeletingHost& h) { return os << h.label; }

class ColumnDeletedByTheHost : public ColumnRig, public ::testing::WithParamInterface<DeletingHost> {};

TEST_P (ColumnDeletedByTheHost, StillEndsTheGestureOnce)
{
    const auto& h = GetParam();
    // Every case runs on engine 1 and column 1.
    const auto parameterId = id (1, h.suffix);
    // Captures h and parameterId by reference. The callback is cleared before either goes out of
    // scope.
    recorder.onEvent = [this, &h, &parameterId] (const GestureRecorder::Event& event)
    {
        if (event.id == parameterId && event.kind == h.deleteOn)
            destroyColumn (1);
    };

    h.act (*this, column (1));
    recorder.onEvent = nullptr;

    // The host's deletion must actually have happened during the action.
    EXPECT_EQ (columns[1], nullptr);
    EXPECT_EQ (recorder.begins (parameterId), 1);
    // Even a deletion at the begin or the value still yields exactly one end.
    EXPECT_EQ (recorder.ends (parameterId), 1);
    EXPECT_TRUE (wellFormed (parameterId));
}

// The later cases end the gesture without a release, through a page switch, the filter turning
// off, the window's cancel or a routing change, and the host deletes the column at that end.
INSTANTIATE_TEST_SUITE_P (Moments, ColumnDeletedByTheHost, ::testing::Values (
    DeletingHost { "engine button, at the begin", "on", clickOn (engineButton), Kind::begin },
    DeletingHost { "engine button, at the value", "on", clickOn (engineButton), Kind::value },
    DeletingHost { "NOISE, at the begin", "noise", clickOn (noiseButton), Kind::begin },
    DeletingHost { "REVERSE, at the value", "reverse", clickOn (reverseButton), Kind::value },
    DeletingHost { "CHARACTER press, at the begin", "character", pressOtherSegment (characterSelector, 4), Kind::begin },
    DeletingHost { "CHARACTER press, at the value", "character", pressOtherSegment (characterSelector, 4), Kind::value },
    DeletingHost { "FILTER key, at the begin", "filterType", [] (ColumnRig&, EngineColumn& c)
                   {
                       ui::key (*c.filterTypeSelector, juce::KeyPress::rightKey);
                   }, Kind::begin },
    DeletingHost { "PITCH MODE wheel, at the value", "pitchMode", [] (ColumnRig& rig, EngineColumn& c)
                   {
                       ui::wheel (*c.pitchModeSelector, -0.5f, rig.timeline.nowMs());
                   }, Kind::value },
    DeletingHost { "a page switch ends an arrow burst, at its end", "drive", [] (ColumnRig&, EngineColumn& c)
                   {
                       ui::key (c.pageKnobs[drive]->slider, juce::KeyPress::upKey);
                       // The switch to page 3 happens while the arrow burst on drive is still
                       // open.
                       c.setPage (3);
                   }, Kind::end },
    DeletingHost { "a page switch ends a drag, at its end", "drive", [] (ColumnRig&, EngineColumn& c)
                   {
                       auto& s = c.pageKnobs[drive]->slider;
                       pressAndHold (s, ColumnRig::centreOf (s), ColumnRig::centreOf (s).translated (0, -30));
                       c.setPage (3);
                   }, Kind::end },
    DeletingHost { "the filter turning off ends a FREQ drag, at its end", "filterFreq", [] (ColumnRig& rig, EngineColumn& c)
                   {
                       filterOn (rig, c);
                       auto& s = c.pageKnobs[freq]->slider;
                       pressAndHold (s, ColumnRig::centreOf (s), ColumnRig::centreOf (s).translated (0, -30));
                       // A literal id that names the parameter of the column these cases always
                       // run on.
                       rig.setPlain ("b_filterType", 0.0f);
                       EXPECT_FALSE (c.updateHints());
                   }, Kind::end },
    DeletingHost { "the filter turning off ends a FREQ readout burst, at its end", "filterFreq", [] (ColumnRig& rig, EngineColumn& c)
                   {
                       filterOn (rig, c);
                       ui::wheel (c.pageKnobs[freq]->getReadout(), 0.42f, rig.timeline.nowMs());
                       rig.setPlain ("b_filterType", 0.0f);
                       EXPECT_FALSE (c.updateHints());
                   }, Kind::end },
    DeletingHost { "the window's cancel ends a time scrub, at its end", "time", [] (ColumnRig& rig, EngineColumn& c)
                   {
                       goFree (rig, c);
                       const auto at = ControlsTestAccess::getReadoutArea (c.timeBlock).getCentre().toFloat();
                       pressAndHold (c.timeBlock, at, at.translated (40, 0));
                       c.cancelInteraction();
                   }, Kind::end },
    DeletingHost { "the window's cancel ends a depth drag, at its end", "depth", [] (ColumnRig&, EngineColumn& c)
                   {
                       auto& rail = *c.depthRail;
                       const auto y = (float) rail.getHeight() - 10.0f;
                       pressAndHold (rail, { rail.depthToX (ControlsTestAccess::getTargetDepth (rail)), y }, { rail.depthToX (ControlsTestAccess::getTargetDepth (rail)) + 20.0f, y });
                       c.cancelInteraction();
                   }, Kind::end },
    DeletingHost { "a frame's hints end a PAN burst in MID/SIDE, at its end", "pan", [] (ColumnRig& rig, EngineColumn& c)
                   {
                       // The arrow opens a burst and no time passes, so the burst is still open
                       // when routing changes and the frame runs.
                       ui::key (c.pageKnobs[pan]->slider, juce::KeyPress::upKey);
                       rig.setPlain (ParamIDs::routing, 3.0f);
                       EXPECT_FALSE (c.advanceFrame (16.0f));
                   }, Kind::end }));

//==============================================================================
struct InteractionCase
{
    const char* label;
    Action act;
    // Whether the action must call the column's onInteraction at least once.
    bool tellsTheWindow;
};

std::ostream& operator<< (std::ostream& os, const InteractionCase& c) { return os << c.label; }

// The first eight reach the window and the last three must not.
const std::vector<InteractionCase> interactions {
    { "time wheel", [] (ColumnRig& rig, EngineColumn& c) { goFree (rig, c); wheelTime (rig, c); }, true },
    { "SYNC", clickOn (syncButton), true },
    { "FEEDBACK arrow", stepKnob (-1), true },
    { "FEEDBACK drag", [] (ColumnRig&, EngineColumn& c) { ColumnRig::dragKnob (*c.feedbackKnob, 40.0f); }, true },
    { "page knob arrow", stepKnob (width), true },
    { "page knob readout edit", [] (ColumnRig&, EngineColumn& c) { c.pageKnobs[age]->getReadout().beginEditing(); }, true },
    { "depth key", [] (ColumnRig&, EngineColumn& c) { ui::key (*c.depthRail, juce::KeyPress::rightKey); }, true },
    { "depth entry edit", [] (ColumnRig&, EngineColumn& c) { c.depthRail->getValueEntry().beginEditing(); }, true },
    { "NOISE", clickOn (noiseButton), false },
    { "CHARACTER", pressOtherSegment (characterSelector, 4), false },
    { "page button", [] (ColumnRig& rig, EngineColumn& c) { rig.click (c.pageButtons[2]); }, false },
};

// Only actions that call onInteraction can delete the column through it, so the deleting suite
// uses these alone.
std::vector<InteractionCase> interactionsThatTellTheWindow()
{
    std::vector<InteractionCase> result;

    for (const auto& c : interactions)
        if (c.tellsTheWindow)
            result.push_back (c);

    return result;
}

class ColumnInteractions : public ColumnRig, public ::testing::WithParamInterface<InteractionCase> {};

TEST_P (ColumnInteractions, TellTheWindowWhenTheyMayMeetTheStage)
{
    const auto& c = GetParam();
    int calls = 0;
    // Counts onInteraction calls during the action and the time after it.
    column (0).onInteraction = [&calls] { ++calls; };
    c.act (*this, column (0));
    // Lets bursts end, in case the call comes at the end rather than the start.
    timeline.advanceMs (600);
    // Compares whether there was at least one call with the expected flag, so an action may call
    // more than once.
    EXPECT_EQ (calls > 0, c.tellsTheWindow);
}

INSTANTIATE_TEST_SUITE_P (Controls, ColumnInteractions, ::testing::ValuesIn (interactions));

class ColumnInteractionsDeletingTheColumn : public ColumnRig, public ::testing::WithParamInterface<InteractionCase> {};

TEST_P (ColumnInteractionsDeletingTheColumn, StopQuietly)
{
    const auto& c = GetParam();
    // The window deletes the column from inside its own interaction callback.
    column (0).onInteraction = [this] { destroyColumn (0); };
    c.act (*this, column (0));
    EXPECT_EQ (columns[0], nullptr);
    // The column has gone, yet the gestures the host saw must still balance.
    EXPECT_TRUE (gesturesBalanced());
}

INSTANTIATE_TEST_SUITE_P (Controls, ColumnInteractionsDeletingTheColumn, ::testing::ValuesIn (interactionsThatTellTheWindow()));

TEST_F (ColumnRig, APressOnTheColumnActivatesItsEngine)
{
    int calls = 0;
    column (1).onActivate = [&calls] { ++calls; };
    // A click at x 300 on the separator's y must activate the engine exactly once.
    ui::click (column (1), { 300.0f, (float) ColumnTestAccess::getSeparatorY (column (1)) });
    EXPECT_EQ (calls, 1);

    // a window that deletes the column as it activates
    column (1).onActivate = [this] { destroyColumn (1); };
    // A second click, at y 5, while the window deletes the column as it activates.
    ui::click (column (1), { 300.0f, 5.0f });
    EXPECT_EQ (columns[1], nullptr);
}
} // namespace
