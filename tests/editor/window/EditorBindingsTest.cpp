// Every control of the window and the parameter it is bound to: a user edit moves the parameter
// as one gesture and one undo step, and a change from the host moves the control.
#include "tests/editor/window/EditorWindowRig.h"

#include "processor/NoteDivisions.h"

#include <functional>
#include <set>

namespace
{
using namespace windowtest;
using Kind = GestureRecorder::Kind;

/** How a control is edited by a user and how it shows its parameter. */
enum class Control
{
    knob,        // a precision knob's slider: one arrow step
    toggle,      // a button a click toggles
    selector,    // a segment selector: a click on another segment
    rail,        // a depth rail: one arrow step
    timeWheel,   // a time block's readout: one wheel notch (time when free, note value when synced)
    modeButton   // the time block's REPITCH / FADE button
};

// One row of the binding table. find resolves the control in whichever window it is given, so a
// row stays usable after the window is deleted and rebuilt.
struct Binding
{
    juce::String parameterId;
    Control control;
    std::function<juce::Component& (TestWindow&)> find;
    bool checkedForDeletion = false;   // among the cases a host deletes the window in
    // -1 leaves the column's page alone; a page index makes prepare show that page before the
    // control is edited.
    int page = -1;                     // the column page the control is on, if any
};

// Lets gtest print a row as its parameter id in failure messages instead of the struct's raw
// bytes.
void PrintTo (const Binding& b, std::ostream* os) { *os << b.parameterId; }

// A footer knob by its index among the footer knobs, always one of the deletion cases.
Binding knob (const char* id, int index)
{
    return { id, Control::knob, [index] (TestWindow& w) -> juce::Component& { return w.getFooterKnob (index)->slider; }, true };
}

// Takes a function rather than a button because each window has its own buttons; the row calls it
// on the window it is given at lookup time.
Binding toggle (const char* id, std::function<juce::TextButton& (TestWindow&)> button)
{
    return { id, Control::toggle, [button] (TestWindow& w) -> juce::Component& { return button (w); }, true };
}

/** The page of each of the nine page knobs: MACHINE, FILTER, SPACE, OUT. */
constexpr std::array<int, 9> knobPages { 0, 0, 1, 1, 2, 2, 3, 3, 3 };

/** The 21 controls of one engine's column; one of each kind is among the deletion cases. */
std::vector<Binding> columnBindings (int e)
{
    // Resolves engine e's column in the window passed at lookup time, never in a window captured
    // earlier.
    const auto column = [e] (TestWindow& w) -> EngineColumn& { return *w.getColumn (e); };
    // Lifts a lookup inside a column into a lookup from the window by composing it with column.
    const auto of = [column] (std::function<juce::Component& (EngineColumn&)> part)
    {
        return [column, part] (TestWindow& w) -> juce::Component& { return part (column (w)); };
    };
    const auto id = [e] (const char* suffix) { return engineParamId (e, suffix); };
    // Page knobs are read from the column's pageKnobs by index and get their page from knobPages;
    // for example, index 2, filterFreq, is on page 1. None of them is a deletion case.
    const auto pageKnob = [&] (const char* suffix, int index)
    {
        return Binding { id (suffix), Control::knob, of ([index] (EngineColumn& c) -> juce::Component& { return c.pageKnobs[(size_t) index]->slider; }),
                         false, knobPages[(size_t) index] };
    };

    // Deletion cases split between the engines: time, feedback and reverse on engine 0, and
    // timeMode, character and depth on engine 1.
    return {
        { id ("on"), Control::toggle, of ([] (EngineColumn& c) -> juce::Component& { return c.engineButton; }) },
        { id ("sync"), Control::toggle, of ([] (EngineColumn& c) -> juce::Component& { return ControlsTestAccess::getSyncButton (c.timeBlock); }) },
        { id ("time"), Control::timeWheel, of ([] (EngineColumn& c) -> juce::Component& { return c.timeBlock; }), e == 0 },
        { id ("division"), Control::timeWheel, of ([] (EngineColumn& c) -> juce::Component& { return c.timeBlock; }) },
        { id ("timeMode"), Control::modeButton, of ([] (EngineColumn& c) -> juce::Component& { return ControlsTestAccess::getTimeModeButton (c.timeBlock); }), e == 1 },
        { id ("feedback"), Control::knob, of ([] (EngineColumn& c) -> juce::Component& { return c.feedbackKnob->slider; }), e == 0 },
        { id ("character"), Control::selector, of ([] (EngineColumn& c) -> juce::Component& { return *c.characterSelector; }), e == 1 },
        pageKnob ("age", 0),
        { id ("noise"), Control::toggle, of ([] (EngineColumn& c) -> juce::Component& { return c.noiseButton; }), false, 0 },
        { id ("filterType"), Control::selector, of ([] (EngineColumn& c) -> juce::Component& { return *c.filterTypeSelector; }), false, 1 },
        pageKnob ("filterFreq", 2),
        pageKnob ("filterRes", 3),
        pageKnob ("drive", 1),
        pageKnob ("diffuse", 4),
        pageKnob ("pitch", 5),
        { id ("pitchMode"), Control::selector, of ([] (EngineColumn& c) -> juce::Component& { return *c.pitchModeSelector; }), false, 2 },
        { id ("depth"), Control::rail, of ([] (EngineColumn& c) -> juce::Component& { return *c.depthRail; }), e == 1 },
        pageKnob ("pan", 6),
        pageKnob ("width", 7),
        pageKnob ("level", 8),
        { id ("reverse"), Control::toggle, of ([] (EngineColumn& c) -> juce::Component& { return c.reverseButton; }), e == 0 },
    };
}

/** Every control of the window, once per parameter. */
const std::vector<Binding>& windowBindings()
{
    // Built once on first use and shared by the parameterised suite and the coverage test.
    static const std::vector<Binding> bindings = []
    {
        // Thirteen global controls: routing, the eight footer knobs by index, three footer toggles
        // and the header bypass, all of them deletion cases.
        std::vector<Binding> all {
            { "routing", Control::selector, [] (TestWindow& w) -> juce::Component& { return *w.getRoutingSelector(); }, true },
            knob ("swing", 0), knob ("nudge", 1), knob ("duckAmount", 2), knob ("duckAttack", 3), knob ("duckRelease", 4),
            knob ("mix", 5), knob ("globalWidth", 6), knob ("outTrim", 7),
            toggle ("freeze", [] (TestWindow& w) -> juce::TextButton& { return w.getFooterToggle (FooterToggle::freeze); }),
            toggle ("killDry", [] (TestWindow& w) -> juce::TextButton& { return w.getFooterToggle (FooterToggle::killDry); }),
            toggle ("mixLock", [] (TestWindow& w) -> juce::TextButton& { return w.getFooterToggle (FooterToggle::lock); }),
            toggle ("bypass", [] (TestWindow& w) -> juce::TextButton& { return w.getHeaderButton (HeaderButton::bypass); }),
        };

        // Adds both engines' 21 rows, so 13 + 2 x 21 = 55 rows, the parameter count
        // CoversEveryParameterOnce expects.
        for (int e = 0; e < 2; ++e)
            for (auto& b : columnBindings (e))
                all.push_back (b);

        return all;
    }();

    return bindings;
}

/** A point over the segment of that index. */
juce::Point<float> segmentPoint (halvorn::glass::SegmentSelector& selector, int index)
{
    // Scans the middle row for the first x where both x and x + 4 hit the segment, then returns x
    // + 2 so the click lands inside the segment, not on its edge; a segment starting at x = 40
    // gives 42.
    const auto y = selector.getHeight() / 2;

    for (int x = 0; x < selector.getWidth(); ++x)
        if (selector.getSegmentAt ({ x, y }) == index && selector.getSegmentAt ({ x + 4, y }) == index)
            return { (float) x + 2.0f, (float) y };

    // No segment with that index is wide enough; the failure is recorded and the origin is
    // returned so the test can carry on.
    ADD_FAILURE() << "no segment " << index;
    return {};
}

/** Puts the processor where an edit of the control counts (the filter on for FREQ and RES, a
    free time for the time readout) and shows the control's page, then lets the window's columns
    catch up with a frame. */
void prepare (LumarestDelayAudioProcessor& processor, TestWindow& window, const Binding& b)
{
    const auto& id = b.parameterId;

    // A paged control can only be reached once its page is shown; ids starting with "a_" pick
    // column 0, and every other id picks column 1.
    if (b.page >= 0)
        window.getColumn (id.startsWith ("a_") ? 0 : 1)->setPage (b.page);

    // The first two characters of the id are the engine prefix, so "b_filterRes" sets
    // "b_filterType".
    if (id.endsWith ("filterFreq") || id.endsWith ("filterRes"))
        tessaline::test::editor::setPlain (processor, id.substring (0, 2) + "filterType", 1.0f);

    // Turns sync off so a wheel notch on the readout changes the time, not the note division.
    if (id.endsWith ("_time"))
        tessaline::test::editor::setPlain (processor, id.substring (0, 2) + "sync", 0.0f);

    // One 16 ms frame lets the columns take in these changes before the edit starts.
    window.advanceFrame (16.0f);
}

/** A user edit of the control, finished. Stops when the host deleted the window on the way. */
void editControl (std::unique_ptr<TestWindow>& window, const Binding& b)
{
    // Resolved before the edit. The host may delete the window during the edit, so afterwards only
    // finish touches the window, and only behind its null check.
    auto& control = b.find (*window);
    const auto finish = [&window]
    {
        // The recorder's callback may have reset the window during the edit.
        if (window != nullptr)
            window->cancelAllInteractions();   // ends a step burst now instead of after its pause
    };

    // Knob, rail and wheel edits are step bursts that need finish to end their gesture; toggles,
    // mode buttons and selectors finish within their click.
    switch (b.control)
    {
        case Control::knob:
            fake::key (control, juce::KeyPress::upKey);
            finish();
            break;
        case Control::rail:
            fake::key (control, juce::KeyPress::rightKey);
            finish();
            break;
        case Control::timeWheel:
        {
            auto& block = dynamic_cast<TimeBlock&> (control);
            const auto at = ControlsTestAccess::getReadoutArea (block).getCentre().toFloat();
            // One wheel move of 0.42 at the centre of the readout area.
            block.mouseWheelMove (fake::mouseEvent (block, at, {}, 1000.0, at, 0), fake::wheelDetails (0.42f));
            finish();
            break;
        }
        case Control::toggle:
        case Control::modeButton:
            fake::click (control, control.getLocalBounds().getCentre().toFloat());
            break;
        case Control::selector:
        {
            auto& selector = dynamic_cast<halvorn::glass::SegmentSelector&> (control);
            // Clicks segment 0 when segment 1 is selected and segment 1 otherwise, so the
            // selection always changes.
            fake::click (control, segmentPoint (selector, selector.getSelectedIndex() == 1 ? 0 : 1));
            break;
        }
    }
}

/** Whether the control shows that plain value of its parameter. */
bool showsValue (TestWindow& window, const Binding& b, float plainValue)
{
    auto& control = b.find (window);

    switch (b.control)
    {
        case Control::knob:
            // Knob sliders hold the plain value; they match within 1e-3.
            return std::abs (dynamic_cast<juce::Slider&> (control).getValue() - plainValue) < 1.0e-3;
        case Control::toggle:
            // Toggles treat any plain value above 0.5 as on.
            return dynamic_cast<juce::Button&> (control).getToggleState() == (plainValue > 0.5f);
        case Control::selector:
            return dynamic_cast<halvorn::glass::SegmentSelector&> (control).getSelectedIndex() == juce::roundToInt (plainValue);
        case Control::rail:
            // The rail's target depth is scaled by 100 to compare with the plain value; a target
            // of 0.35 matches 35.
            return std::abs (ControlsTestAccess::getTargetDepth (dynamic_cast<DepthRail&> (control)) * 100.0f - plainValue) < 1.0e-3f;
        case Control::modeButton:
            // Ticks the parent time block so it refreshes the button's text before the text is
            // read.
            dynamic_cast<TimeBlock&> (*control.getParentComponent()).tick();
            return dynamic_cast<juce::Button&> (control).getButtonText() == (plainValue > 0.5f ? "FADE" : "REPITCH");
        case Control::timeWheel:
        {
            auto& block = dynamic_cast<TimeBlock&> (control);
            block.tick();

            // Divisions show the note name at the rounded index into the division table.
            if (b.parameterId.endsWith ("division"))
                return ControlsTestAccess::getPrimaryText (block) == getNoteDivisions()[(size_t) juce::roundToInt (plainValue)].name;

            // Free times of 1000 ms and above read as seconds with two decimals, for example 1250
            // as "1.25 s"; shorter times read as whole milliseconds, for example 349.6 as "350
            // ms".
            const auto expected = plainValue >= 1000.0f ? juce::String (plainValue / 1000.0f, 2) + " s"
                                                        : juce::String (juce::roundToInt (plainValue)) + " ms";
            return ControlsTestAccess::getPrimaryText (block) == expected;
        }
    }

    // Reached only for a Control value outside the listed kinds.
    return false;
}

class WindowBindings : public WindowRig, public ::testing::WithParamInterface<Binding> {};

TEST_P (WindowBindings, AUserEditMovesTheParameterAsOneGestureAndOneUndoStep)
{
    const auto& b = GetParam();
    // The control found must lie inside this window, so a stale or wrong lookup fails before any
    // edit.
    EXPECT_TRUE (window->isParentOf (&b.find (*window))) << b.parameterId;
    prepare (processor, *window, b);

    // Cleared after prepare, so a single undo that leaves nothing more to undo shows the edit made
    // exactly one step.
    processor.undoManager.clearUndoHistory();
    // Created after prepare, so the counts cover the edit and not the setup.
    GestureRecorder recorder (processor);
    auto* parameter = processor.valueTreeState.getParameter (b.parameterId);
    const auto before = parameter->getValue();

    editControl (window, b);

    EXPECT_NE (parameter->getValue(), before) << b.parameterId;
    EXPECT_EQ (recorder.begins (b.parameterId), 1) << b.parameterId;
    EXPECT_EQ (recorder.ends (b.parameterId), 1) << b.parameterId;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << b.parameterId;

    // Only this parameter moved.
    for (const auto& e : recorder.events)
        EXPECT_EQ (e.id, b.parameterId);

    // Undoing once must restore the value exactly and leave no further step.
    lmr::UndoSteps steps (processor.valueTreeState);
    ASSERT_TRUE (steps.undo()) << b.parameterId;
    EXPECT_FLOAT_EQ (parameter->getValue(), before) << b.parameterId;
    EXPECT_FALSE (steps.canUndo()) << b.parameterId;
}

TEST_P (WindowBindings, TheControlFollowsTheHost)
{
    const auto& b = GetParam();
    prepare (processor, *window, b);
    auto* parameter = processor.valueTreeState.getParameter (b.parameterId);

    // Both ends and one inner value. The plain value is read back from what the parameter holds,
    // so a stepped parameter is compared at the step 0.7 actually lands on.
    for (const auto normalised : { 1.0f, 0.0f, 0.7f })
    {
        parameter->setValueNotifyingHost (normalised);
        const auto plainValue = parameter->convertFrom0to1 (parameter->getValue());
        EXPECT_TRUE (showsValue (*window, b, plainValue)) << b.parameterId << " at " << plainValue;
    }
}

TEST_P (WindowBindings, AHostThatDeletesTheWindowDuringAnEditHearsTheWholeGesture)
{
    const auto& b = GetParam();

    // Rows without the flag pass without checking anything.
    if (! b.checkedForDeletion)
        return;   // one control of each kind in the columns is enough here

    // Deletes the window at each of three moments: when the gesture begins, on a value change and
    // when the gesture ends.
    for (const auto moment : { Kind::begin, Kind::value, Kind::end })
    {
        // The host listens before the window opens.
        window.reset();
        auto* parameter = processor.valueTreeState.getParameter (b.parameterId);
        // Starts each pass from the default, so every pass edits from the same value.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        GestureRecorder recorder (processor);
        makeWindow();
        prepare (processor, *window, b);
        // Drops the events from setup and prepare, so the counts cover only the edit.
        recorder.clear();
        // Deletes the window on this parameter's event of the chosen kind; the gesture must still
        // report exactly one begin and one end afterwards.
        recorder.onEvent = [this, &b, moment] (const GestureRecorder::Event& e)
        {
            if (e.id == b.parameterId && e.kind == moment)
                window.reset();
        };

        editControl (window, b);
        // Unhooked so the callback cannot delete the window built for the next pass.
        recorder.onEvent = nullptr;

        // The window must be gone, so each chosen moment really happened during the edit.
        EXPECT_EQ (window, nullptr) << b.parameterId << " " << (int) moment;
        EXPECT_EQ (recorder.begins (b.parameterId), 1) << b.parameterId << " " << (int) moment;
        EXPECT_EQ (recorder.ends (b.parameterId), 1) << b.parameterId << " " << (int) moment;
        EXPECT_TRUE (recorder.gesturesAreWellFormed()) << b.parameterId << " " << (int) moment;
    }

    // Leaves the fixture with a window again.
    makeWindow();
}

// Names each instance after its parameter id instead of a running index.
INSTANTIATE_TEST_SUITE_P (Controls, WindowBindings, ::testing::ValuesIn (windowBindings()),
                          [] (const auto& testInfo) { return testInfo.param.parameterId.toStdString(); });

TEST (WindowBindingTable, CoversEveryParameterOnce)
{
    std::set<juce::String> bound;

    for (const auto& b : windowBindings())
        EXPECT_TRUE (bound.insert (b.parameterId).second) << b.parameterId;

    LumarestDelayAudioProcessor processor;
    std::set<juce::String> all;

    for (auto* parameter : processor.getParameters())
        all.insert (dynamic_cast<juce::RangedAudioParameter&> (*parameter).paramID);

    // With 55 parameters, comparing the sets shows every parameter has a row and no row names an
    // unknown parameter.
    EXPECT_EQ (all.size(), 55u);
    EXPECT_EQ (bound, all);
}

//==============================================================================
struct StepCase
{
    int knob;
    // from is the starting plain value, up the value after one up-arrow and fineUp the value after
    // one SHIFT + up-arrow.
    float from, up, fineUp;
};

void PrintTo (const StepCase& c, std::ostream* os) { *os << "knob " << c.knob << " from " << c.from; }

class WindowKnobFeel : public WindowRig, public ::testing::WithParamInterface<StepCase> {};

TEST_P (WindowKnobFeel, StepsOnItsGrid)
{
    const auto& c = GetParam();
    auto* knob = window->getFooterKnob (c.knob);
    // The readout's component ID doubles as the knob's parameter ID.
    const auto id = knob->getReadout().getComponentID();

    setPlain (id, c.from);
    fake::key (knob->slider, juce::KeyPress::upKey);
    EXPECT_NEAR (plain (id), c.up, 2.0e-3f) << id;

    // Ends the first burst, so the SHIFT press starts a new interaction from the same starting
    // value.
    window->cancelAllInteractions();
    setPlain (id, c.from);
    fake::key (knob->slider, juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (plain (id), c.fineUp, 2.0e-3f) << id;
    window->cancelAllInteractions();
}

// Absolute grids step to the next multiple; ratio grids (ATK, REL) to the next power of 1.1,
// or of 1.02 with SHIFT, counted from 1.
INSTANTIATE_TEST_SUITE_P (Grids, WindowKnobFeel, ::testing::Values (
    StepCase { 0, 50.0f, 55.0f, 51.0f },
    StepCase { 1, 0.0f, 1.0f, 0.1f },
    StepCase { 2, 12.0f, 15.0f, 13.0f },
    StepCase { 3, 5.0f, 5.05447f, 5.07241f },
    StepCase { 4, 250.0f, 251.63772f, 250.86953f },
    StepCase { 5, 22.0f, 25.0f, 23.0f },
    StepCase { 6, 100.0f, 105.0f, 101.0f },
    StepCase { 7, 0.0f, 0.5f, 0.1f }));

//==============================================================================
TEST_F (WindowRig, TwoQuickTogglesAreTwoUndoStepsNamedAfterTheirParameters)
{
    processor.undoManager.clearUndoHistory();
    lmr::UndoSteps steps (processor.valueTreeState);
    auto& freeze = window->getFooterToggle (FooterToggle::freeze);
    auto& killDry = window->getFooterToggle (FooterToggle::killDry);

    // Two clicks in quick succession still become two undo steps, undone newest first.
    fake::click (freeze, freeze.getLocalBounds().getCentre().toFloat());
    fake::click (killDry, killDry.getLocalBounds().getCentre().toFloat());
    ASSERT_EQ (plain ("freeze"), 1.0f);
    ASSERT_EQ (plain ("killDry"), 1.0f);

    // The newest step is named after its parameter's display name.
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Kill Dry");
    ASSERT_TRUE (steps.undo());
    EXPECT_EQ (plain ("killDry"), 0.0f);
    EXPECT_EQ (plain ("freeze"), 1.0f);

    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Freeze");
    ASSERT_TRUE (steps.undo());
    EXPECT_EQ (plain ("freeze"), 0.0f);
    EXPECT_FALSE (steps.canUndo());
}

TEST_F (WindowRig, AToggleThenARoutingChoiceAreTwoUndoSteps)
{
    processor.undoManager.clearUndoHistory();
    lmr::UndoSteps steps (processor.valueTreeState);
    auto& lock = window->getFooterToggle (FooterToggle::lock);

    fake::click (lock, lock.getLocalBounds().getCentre().toFloat());
    fake::click (*window->getRoutingSelector(), segmentPoint (*window->getRoutingSelector(), 3));
    // Clicking segment 3 sets routing's plain value to 3, its index.
    ASSERT_EQ (plain ("routing"), 3.0f);

    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Routing");
    ASSERT_TRUE (steps.undo());
    EXPECT_EQ (plain ("routing"), 0.0f);
    // Undoing the routing leaves mixLock on, so the two clicks were not merged into one step.
    EXPECT_EQ (plain ("mixLock"), 1.0f);

    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Mix Lock");
    ASSERT_TRUE (steps.undo());
    EXPECT_EQ (plain ("mixLock"), 0.0f);
}

TEST_F (WindowRig, AKnobEditThenAToggleAreTwoUndoSteps)
{
    processor.undoManager.clearUndoHistory();
    lmr::UndoSteps steps (processor.valueTreeState);
    auto* mix = window->getFooterKnob (5);
    auto& bypass = window->getHeaderButton (HeaderButton::bypass);

    fake::key (mix->slider, juce::KeyPress::upKey);
    fake::click (bypass, bypass.getLocalBounds().getCentre().toFloat());
    // One up-arrow on mix steps from 22 to 25, the grid step in the Grids cases.
    ASSERT_EQ (plain ("mix"), 25.0f);

    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Bypass");
    ASSERT_TRUE (steps.undo());
    EXPECT_EQ (plain ("bypass"), 0.0f);
    // Undoing bypass leaves mix at 25; the second undo brings mix back to 22.
    EXPECT_EQ (plain ("mix"), 25.0f);
    ASSERT_TRUE (steps.undo());
    EXPECT_EQ (plain ("mix"), 22.0f);
}

/** Every knob of the window, footer and both columns, resets to its parameter's default: the value
    its feel names and the one a double-click restores. */
TEST_F (WindowRig, EveryKnobResetsToItsParametersDefault)
{
    std::vector<lmrui::PrecisionKnob*> knobs;

    for (int i = 0; i < numFooterKnobs; ++i)
        knobs.push_back (window->getFooterKnob (i));

    for (int engine = 0; engine < 2; ++engine)
    {
        auto* column = window->getColumn (engine);
        knobs.push_back (column->feedbackKnob.get());

        for (auto& knob : column->pageKnobs)
            knobs.push_back (knob.get());
    }

    // 28 = 8 footer knobs + 2 columns x (1 feedback knob + 9 page knobs).
    ASSERT_EQ (knobs.size(), 28u);

    for (auto* knob : knobs)
    {
        const auto id = knob->getReadout().getComponentID();
        auto* parameter = processor.valueTreeState.getParameter (id);
        // A readout ID that names no parameter stops the test before the null is dereferenced.
        ASSERT_NE (parameter, nullptr) << id;
        // The default is stored normalised, so it is converted to plain values, the scale the
        // slider works in.
        const auto defaultValue = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_EQ (knob->slider.feel.resetValue, defaultValue) << id;
        EXPECT_EQ (knob->slider.getDoubleClickReturnValue(), defaultValue) << id;
    }
}
} // namespace
