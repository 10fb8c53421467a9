// Every control of the window and the parameter it is bound to: a user edit moves the parameter
// as one gesture and one undo step, and a change from the host moves the control.
#include "tests/editor/EditorWindowRig.h"

#include <functional>
#include <set>

namespace
{
using namespace windowtest;
using Kind = GestureRecorder::Kind;

// Which kind of control a case has decides both how the test edits it and how it reads the
// control's state back.
enum class Control { knob, toggle, selector };

// A parameter with its control; find is called on whichever window is open at the time, since one
// test deletes and remakes the window.
struct Binding
{
    const char* parameterId;
    Control control;
    std::function<juce::Component& (TestWindow&)> find;
};

// Names each parameterised case in the test output by its parameter id.
void PrintTo (const Binding& b, std::ostream* os) { *os << b.parameterId; }

// The component a knob case edits is the knob's slider, which the fake keys and the reading back
// both use.
Binding knob (const char* id, int index)
{
    return { id, Control::knob, [index] (TestWindow& w) -> juce::Component& { return w.getFooterKnob (index)->slider; } };
}

Binding toggle (const char* id, std::function<juce::TextButton& (TestWindow&)> button)
{
    return { id, Control::toggle, [button] (TestWindow& w) -> juce::Component& { return button (w); } };
}

const Binding routingBinding { "routing", Control::selector,
                               [] (TestWindow& w) -> juce::Component& { return *w.getRoutingSelector(); } };

/** The window's own controls; the engine columns carry the engines' 42. */
const std::vector<Binding>& windowBindings()
{
    // Built once, so the instantiation and the coverage test below read the same table.
    static const std::vector<Binding> bindings {
        routingBinding,
        knob ("swing", 0), knob ("nudge", 1), knob ("duckAmount", 2), knob ("duckAttack", 3), knob ("duckRelease", 4),
        knob ("mix", 5), knob ("globalWidth", 6), knob ("outTrim", 7),
        toggle ("freeze", [] (TestWindow& w) -> juce::TextButton& { return w.getFooterToggle (FooterToggle::freeze); }),
        toggle ("killDry", [] (TestWindow& w) -> juce::TextButton& { return w.getFooterToggle (FooterToggle::killDry); }),
        toggle ("mixLock", [] (TestWindow& w) -> juce::TextButton& { return w.getFooterToggle (FooterToggle::lock); }),
        toggle ("bypass", [] (TestWindow& w) -> juce::TextButton& { return w.getHeaderButton (HeaderButton::bypass); }),
    };
    return bindings;
}

/** A point over the segment of that index. */
juce::Point<float> segmentPoint (halvorn::glass::SegmentSelector& selector, int index)
{
    // Scans the row at mid-height from the left for the first x where both x and x + 8 fall in the
    // segment, and returns x + 4, a point well inside it: a segment starting at x = 120 gives
    // (124, y). If none is found the test fails and the origin comes back.
    const auto y = selector.getHeight() / 2;

    for (int x = 0; x < selector.getWidth(); ++x)
        if (selector.getSegmentAt ({ x, y }) == index && selector.getSegmentAt ({ x + 8, y }) == index)
            return { (float) x + 4.0f, (float) y };

    ADD_FAILURE() << "no segment " << index;
    return {};
}

class WindowBindings : public WindowRig, public ::testing::WithParamInterface<Binding> {};

TEST_P (WindowBindings, AUserEditMovesTheParameterAsOneGestureAndOneUndoStep)
{
    const auto& b = GetParam();
    auto& control = b.find (*window);
    EXPECT_TRUE (window->isParentOf (&control)) << b.parameterId;

    // With the history cleared, one undo bringing the value back and then canUndo being false
    // proves the edit made exactly one step.
    processor.undoManager.clearUndoHistory();
    GestureRecorder recorder (processor);
    auto* parameter = processor.valueTreeState.getParameter (b.parameterId);
    const auto before = parameter->getValue();

    switch (b.control)
    {
        case Control::knob:
            fake::key (control, juce::KeyPress::upKey);
            window->cancelAllInteractions();   // ends the step burst now instead of after its pause
            break;
        case Control::toggle:
            fake::click (control, control.getLocalBounds().getCentre().toFloat());
            break;
        case Control::selector:
            fake::click (control, segmentPoint (*window->getRoutingSelector(), 2));
            break;
    }

    // The edit must have changed the value, or the gesture and undo checks below would prove
    // nothing.
    EXPECT_NE (parameter->getValue(), before) << b.parameterId;
    EXPECT_EQ (recorder.begins (b.parameterId), 1) << b.parameterId;
    EXPECT_EQ (recorder.ends (b.parameterId), 1) << b.parameterId;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << b.parameterId;

    // Only this parameter moved.
    for (const auto& e : recorder.events)
        EXPECT_EQ (e.id, b.parameterId);

    // The single undo must restore the exact value from before the edit.
    lmr::UndoSteps steps (processor.valueTreeState);
    ASSERT_TRUE (steps.undo()) << b.parameterId;
    EXPECT_FLOAT_EQ (parameter->getValue(), before) << b.parameterId;
    EXPECT_FALSE (steps.canUndo()) << b.parameterId;
}

TEST_P (WindowBindings, TheControlFollowsTheHost)
{
    const auto& b = GetParam();
    auto& control = b.find (*window);
    auto* parameter = processor.valueTreeState.getParameter (b.parameterId);

    // Both ends and a value between them; the plain value is read back after setting, so any
    // snapping the parameter does is what the control is compared against.
    for (const auto normalised : { 1.0f, 0.0f, 0.7f })
    {
        parameter->setValueNotifyingHost (normalised);
        const auto plainValue = parameter->convertFrom0to1 (parameter->getValue());

        switch (b.control)
        {
            case Control::knob:
                EXPECT_NEAR (dynamic_cast<juce::Slider&> (control).getValue(), plainValue, 1.0e-3) << b.parameterId;
                break;
            case Control::toggle:
                // A toggle's plain value is 0 or 1, so more than 0.5 means on.
                EXPECT_EQ (dynamic_cast<juce::Button&> (control).getToggleState(), plainValue > 0.5f) << b.parameterId;
                break;
            case Control::selector:
                // The selector shows the routing choice as an index equal to the rounded plain
                // value.
                EXPECT_EQ (window->getRoutingSelector()->getSelectedIndex(), juce::roundToInt (plainValue)) << b.parameterId;
                break;
        }
    }
}

/** A user edit of the control, as the binding tests make it; ends a knob's step burst at once. */
void editControl (std::unique_ptr<TestWindow>& window, const Binding& b)
{
    auto& control = b.find (*window);

    switch (b.control)
    {
        case Control::knob:
            fake::key (control, juce::KeyPress::upKey);

            // The recorder's callback in the deletion test can destroy the window during the key
            // press, which is why the window is taken by reference and checked here.
            if (window != nullptr)
                window->cancelAllInteractions();

            break;
        case Control::toggle:
            fake::click (control, control.getLocalBounds().getCentre().toFloat());
            break;
        case Control::selector:
            fake::click (control, segmentPoint (*window->getRoutingSelector(), 2));
            break;
    }
}

TEST_P (WindowBindings, AHostThatDeletesTheWindowDuringAnEditHearsTheWholeGesture)
{
    const auto& b = GetParam();

    // Each round deletes the window at a different point of the gesture: when it begins, when the
    // value moves, or when it ends.
    for (const auto moment : { Kind::begin, Kind::value, Kind::end })
    {
        // The host listens before the window opens.
        window.reset();
        // Each round starts from the default, so the same edit changes the value every time.
        auto* parameter = processor.valueTreeState.getParameter (b.parameterId);
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        GestureRecorder recorder (processor);
        makeWindow();
        // Deletes the window from inside the host's notification for the chosen moment, while the
        // control is still handling the edit.
        recorder.onEvent = [this, &b, moment] (const GestureRecorder::Event& e)
        {
            if (e.id == b.parameterId && e.kind == moment)
                window.reset();
        };

        editControl (window, b);
        // Cleared so that later notifications do not reset a window that is made again.
        recorder.onEvent = nullptr;

        // A null window shows that the chosen moment was reached during the edit.
        EXPECT_EQ (window, nullptr) << b.parameterId << " " << (int) moment;
        // Even with the window gone mid-edit, the host must still hear exactly one begin and one
        // end.
        EXPECT_EQ (recorder.begins (b.parameterId), 1) << b.parameterId << " " << (int) moment;
        EXPECT_EQ (recorder.ends (b.parameterId), 1) << b.parameterId << " " << (int) moment;
        EXPECT_TRUE (recorder.gesturesAreWellFormed()) << b.parameterId << " " << (int) moment;
    }

    // Leaves a window open again, as the rig had one at the start.
    makeWindow();
}

INSTANTIATE_TEST_SUITE_P (Controls, WindowBindings, ::testing::ValuesIn (windowBindings()));

TEST (WindowBindingTable, CoversEveryGlobalParameterOnce)
{
    std::set<juce::String> bound;

    // insert fails on a parameter listed twice; comparing the sets then catches ones missing or
    // extra.
    for (const auto& b : windowBindings())
        EXPECT_TRUE (bound.insert (b.parameterId).second) << b.parameterId;

    std::set<juce::String> globals (getGlobalParamIds().begin(), getGlobalParamIds().end());
    EXPECT_EQ (bound, globals);
}

//==============================================================================
struct StepCase
{
    // The footer knob's index, the plain value it starts from, and the expected values after one
    // up key and after one up key with SHIFT.
    int knob;
    float from, up, fineUp;
};

void PrintTo (const StepCase& c, std::ostream* os) { *os << "knob " << c.knob << " from " << c.from; }

class WindowKnobFeel : public WindowRig, public ::testing::WithParamInterface<StepCase> {};

TEST_P (WindowKnobFeel, StepsOnItsGrid)
{
    const auto& c = GetParam();
    auto* knob = window->getFooterKnob (c.knob);
    // The readout's component id is the parameter id that setPlain and plain use.
    const auto id = knob->getReadout().getComponentID();

    setPlain (id, c.from);
    fake::key (knob->slider, juce::KeyPress::upKey);
    // Knob 0, for one, steps from 50 to 55 on its grid of 5, and from 50 to 51 with SHIFT.
    EXPECT_NEAR (plain (id), c.up, 2.0e-3f) << id;

    // Ends the first press's burst, so the fine step starts again from the same value.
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

    // Two clicks with no pause between them must still be two undo steps.
    fake::click (freeze, freeze.getLocalBounds().getCentre().toFloat());
    fake::click (killDry, killDry.getLocalBounds().getCentre().toFloat());
    ASSERT_EQ (plain ("freeze"), 1.0f);
    ASSERT_EQ (plain ("killDry"), 1.0f);

    // Each undo step is described by its parameter's display name.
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
    // Segment 3 sets routing to 3; undoing it returns routing to 0.
    fake::click (*window->getRoutingSelector(), segmentPoint (*window->getRoutingSelector(), 3));
    ASSERT_EQ (plain ("routing"), 3.0f);

    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Routing");
    ASSERT_TRUE (steps.undo());
    EXPECT_EQ (plain ("routing"), 0.0f);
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
    // No cancelAllInteractions here: clicking bypass must close the knob's step (22 to 25) as a
    // step of its own, which the two undos below show.
    ASSERT_EQ (plain ("mix"), 25.0f);

    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Bypass");
    ASSERT_TRUE (steps.undo());
    EXPECT_EQ (plain ("bypass"), 0.0f);
    EXPECT_EQ (plain ("mix"), 25.0f);
    ASSERT_TRUE (steps.undo());
    EXPECT_EQ (plain ("mix"), 22.0f);
}
} // namespace
