// The feel slider: fine drag, reset clicks by host, snapping, wheel and arrow bursts as one
// gesture, and hooks that end gestures or delete the slider.
#include "toolkit/ui/FeelSlider.h"
#include "toolkit/ui/ModifierConvention.h"

#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

namespace
{
using halvorn::ui::FeelSlider;
using halvorn::ui::ModifierConvention;
using halvorn::ui::ScopedModifierConvention;
using halvorn::ui::StepGrid;
using juce::ModifierKeys;
using tessaline::test::GestureRecorder;
using tessaline::test::ManualTimeline;
using tessaline::test::UiTestProcessor;
namespace ui = tessaline::test::ui;

// Shorthands for the modifier flags used in the case tables below.
constexpr auto shift = ModifierKeys::shiftModifier;
constexpr auto command = ModifierKeys::commandModifier;
constexpr auto alt = ModifierKeys::altModifier;

/** Binds a slider to a parameter through its own callbacks, the way a parameter attachment
    does, but owned by the slider so that a slider deleted mid-gesture still ends it. */
void bind (FeelSlider& slider, juce::RangedAudioParameter& parameter)
{
    // The slider copies the parameter's range, interval and skew, so that its proportion matches
    // the parameter's normalised value; it then starts at the parameter's current plain value
    // without notifying.
    const auto& r = parameter.getNormalisableRange();
    slider.setNormalisableRange ({ r.start, r.end, r.interval, r.skew });
    slider.setValue (r.convertFrom0to1 (parameter.getValue()), juce::dontSendNotification);
    // Drag start and end become the host's gesture begin and end, and each value change is sent
    // on; GestureRecorder counts these three kinds of event.
    slider.onDragStart = [&parameter] { parameter.beginChangeGesture(); };
    slider.onDragEnd = [&parameter] { parameter.endChangeGesture(); };
    slider.onValueChange = [&parameter, &slider]
    {
        // The slider's plain value is converted back to 0..1 before it goes to the host.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (slider.getValue())));
    };
}

/** A rotary knob on "mix" (0..100, starts at 50) that drags 250 px for the full range. */
class FeelSliderTest : public ::testing::Test
{
public:
    FeelSliderTest()
    {
        slider = std::make_unique<FeelSlider>();
        slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setBounds (0, 0, 120, 120);
        // 250 px of vertical drag covers the full 0..100, so each pixel is worth 0.4 when not
        // fine.
        slider->setMouseDragSensitivity (250);
        slider->setVelocityModeParameters (1.0, 1, 0.0, false);   // no key swaps to velocity drag
        // The reset value for the modifier-click cases is 20.
        slider->setDoubleClickReturnValue (true, 20.0);
        bind (*slider, processor.parameter ("mix"));
        // The slider's timeouts run on this timeline, so tests move time with advanceMs instead of
        // waiting.
        timeline.watch (*slider);
        // Counts the hook that each gesture calls before it begins; most tests expect one call per
        // gesture.
        slider->beforeGesture = [this] { ++hookCalls; };
    }

    // Sends one wheel event stamped with the timeline's current time; smooth marks trackpad-style
    // deltas.
    void wheelAt (float deltaY, ModifierKeys keys = {}, bool smooth = false)
    {
        ui::wheel (*slider, deltaY, timeline.nowMs(), keys, smooth);
    }

    UiTestProcessor processor;
    GestureRecorder recorder { processor };
    ManualTimeline timeline;
    std::unique_ptr<FeelSlider> slider;
    int hookCalls = 0;
};

//==============================================================================
struct DragCase
{
    const char* label;
    bool proTools;
    int modifiers;
    double expected;   // after dragging 100 px up from 50
};

class FeelSliderDrag : public FeelSliderTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P (FeelSliderDrag, FineModifierFollowsTheHost)
{
    const auto& c = GetParam();
    const ScopedModifierConvention convention (ModifierConvention::forHost (c.proTools));
    // 100 px upward in two moves: a plain drag adds 100 × 0.4 = 40 and ends at 90, while a fine
    // drag adds 4 and ends at 54, a tenth of the speed.
    ui::drag (*slider, { 60, 60 }, { { 60, 10 }, { 60, -40 } }, ModifierKeys (c.modifiers));

    EXPECT_NEAR (slider->getValue(), c.expected, 0.01) << c.label;
    EXPECT_EQ (recorder.begins ("mix"), 1) << c.label;
    EXPECT_EQ (recorder.ends ("mix"), 1) << c.label;
    // One drag is one gesture with one hook call, whatever the modifiers.
    EXPECT_EQ (hookCalls, 1) << c.label;
}

// Outside Pro Tools shift drags fine; under the Pro Tools convention command drags fine and shift
// is a plain drag.
INSTANTIATE_TEST_SUITE_P (Hosts, FeelSliderDrag, ::testing::Values (
    DragCase { "plain drag", false, 0, 90.0 },
    DragCase { "shift drags fine", false, shift, 54.0 },
    DragCase { "Pro Tools: shift is not fine", true, shift, 90.0 },
    DragCase { "Pro Tools: command drags fine", true, command, 54.0 }));

TEST_F (FeelSliderTest, FineCanBeEnteredAndLeftDuringADrag)
{
    const auto mods = ModifierKeys (ModifierKeys::leftButtonModifier);
    // The same press with shift added, used only for the middle move.
    const auto fineMods = mods.withFlags (shift);
    const juce::Point<float> down { 60, 60 };
    // Fine is judged on each move and not fixed at the press.
    slider->mouseDown (ui::mouseEvent (*slider, down, mods, 1000, down));
    slider->mouseDrag (ui::mouseEvent (*slider, { 60, 10 }, mods, 1010, down, 1, true));        // +20
    slider->mouseDrag (ui::mouseEvent (*slider, { 60, -40 }, fineMods, 1020, down, 1, true));   // +2
    slider->mouseDrag (ui::mouseEvent (*slider, { 60, -65 }, mods, 1030, down, 1, true));       // +10
    slider->mouseUp (ui::mouseEvent (*slider, { 60, -65 }, {}, 1040, down, 1, true));

    // 50 + 20 + 2 + 10 = 82: the first 50 px at 0.4, the next 50 px fine at 0.04, and the last 25
    // px at 0.4 again, with no jump when fine is entered or left.
    EXPECT_NEAR (slider->getValue(), 82.0, 0.01);
}

//==============================================================================
struct ResetCase
{
    const char* label;
    bool proTools;
    int modifiers;
    bool resets;
};

class FeelSliderReset : public FeelSliderTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P (FeelSliderReset, ModifierClickResetsAsOneGesture)
{
    const auto& c = GetParam();
    const ScopedModifierConvention convention (ModifierConvention::forHost (c.proTools));

    // a press that does not reset grabs the value where it is; moving afterwards must not
    // drag a value that was reset
    ui::drag (*slider, { 60, 60 }, { { 60, 10 } }, ModifierKeys (c.modifiers));

    // A reset click lands exactly on the return value 20 and sends one value; the 50 px move after
    // the press changes nothing.
    if (c.resets)
    {
        EXPECT_NEAR (slider->getValue(), 20.0, 1.0e-4) << c.label;
        EXPECT_EQ (recorder.values ("mix").size(), 1u) << c.label;
    }
    else
    {
        // Without a reset the press is an ordinary drag, and the upward move raises the value.
        EXPECT_GT (slider->getValue(), 50.0) << c.label;
    }

    // Either way the click is one gesture with one hook call.
    EXPECT_EQ (recorder.begins ("mix"), 1) << c.label;
    EXPECT_EQ (recorder.ends ("mix"), 1) << c.label;
    EXPECT_EQ (hookCalls, 1) << c.label;
}

// Outside Pro Tools command-click and alt-click reset, but command with shift does not; under Pro
// Tools alt-click resets and command-click is only a fine press.
INSTANTIATE_TEST_SUITE_P (Hosts, FeelSliderReset, ::testing::Values (
    ResetCase { "command-click resets", false, command, true },
    ResetCase { "alt-click resets through the slider's own handling", false, alt, true },
    ResetCase { "reset needs the exact modifiers", false, command | shift, false },
    ResetCase { "Pro Tools: alt-click resets", true, alt, true },
    ResetCase { "Pro Tools: command-click is a fine press", true, command, false }));

TEST_F (FeelSliderTest, NoResetWhenDoubleClickReturnIsOff)
{
    const ScopedModifierConvention convention (ModifierConvention::forHost (false));
    // Reset clicks follow the double-click return setting; with it off, a command-click leaves the
    // value at 50.
    slider->setDoubleClickReturnValue (false, 20.0);
    ui::click (*slider, { 60, 60 }, ModifierKeys (command));
    EXPECT_NEAR (slider->getValue(), 50.0, 1.0e-4);
}

//==============================================================================
struct SnapCase
{
    const char* label;
    double snapGrid, snapTolerance, snapPoint, snapRadius;
    double value;
    double expected;
};

class FeelSliderSnap : public FeelSliderTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P (FeelSliderSnap, SnapsOnlyWhileDragging)
{
    const auto& c = GetParam();
    slider->feel.snapGrid = c.snapGrid;
    slider->feel.snapTolerance = c.snapTolerance;
    slider->feel.snapPoint = c.snapPoint;
    slider->feel.snapRadius = c.snapRadius;

    // Snapping applies only while dragging; with notDragging the value comes back unchanged.
    EXPECT_DOUBLE_EQ (slider->snapValue (c.value, juce::Slider::absoluteDrag), c.expected) << c.label;
    EXPECT_DOUBLE_EQ (slider->snapValue (c.value, juce::Slider::notDragging), c.value) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Cases, FeelSliderSnap, ::testing::Values (
    SnapCase { "near a grid point", 10.0, 0.5, 0.0, 0.0, 29.6, 30.0 },
    SnapCase { "beyond the tolerance", 10.0, 0.5, 0.0, 0.0, 29.4, 29.4 },
    SnapCase { "halfway rounds away from zero", 10.0, 5.0, 0.0, 0.0, -25.0, -30.0 },
    SnapCase { "the snap point reaches further", 10.0, 0.5, 33.0, 5.0, 37.5, 33.0 },
    SnapCase { "no grid: the snap point is ignored too", 0.0, 0.5, 0.0, 5.0, 3.0, 3.0 }));

TEST_F (FeelSliderTest, FineDragDoesNotSnap)
{
    slider->feel.snapGrid = 10.0;
    slider->feel.snapTolerance = 4.0;

    // 92.5 px at 0.4 per px adds 37.
    ui::drag (*slider, { 60, 60 }, { { 60, -32.5f } });   // to 87: snaps to 90
    EXPECT_NEAR (slider->getValue(), 90.0, 1.0e-4);

    slider->setValue (50.0, juce::dontSendNotification);
    ui::drag (*slider, { 60, 60 }, { { 60, -32.5f } }, ModifierKeys (shift));   // to 53.7: stays
    // 53.7 lies within the tolerance 4 of 50, yet the fine drag leaves it unsnapped.
    EXPECT_NEAR (slider->getValue(), 53.7, 0.01);
}

//==============================================================================
TEST_F (FeelSliderTest, ThreeNotchesInOneEventAreThreeSingleSteps)
{
    // An absolute grid of 5, with 1 for shifted steps as the arrow-key test below shows.
    slider->feel.grid = { StepGrid::absolute, 5.0, 1.0, 0.0 };

    // A delta of 1.26 is three of the 0.42 notches, so three steps of 5 take 50 to 65.
    wheelAt (1.26f);   // three notches
    EXPECT_NEAR (slider->getValue(), 65.0, 1.0e-4);

    slider->setValue (52.0, juce::dontSendNotification);
    timeline.advanceMs (10);
    // From 52 the first step goes to the next grid value, 55, not to 57.
    wheelAt (1.26f);   // lands on 55 first, then two more
    EXPECT_NEAR (slider->getValue(), 65.0, 1.0e-4);
}

TEST_F (FeelSliderTest, NormalisedStepsFollowTheSkewedTravel)
{
    // A skewed range of 1..4000, where normalised steps are measured along the slider's travel and
    // not in plain units.
    slider->setNormalisableRange ({ 1.0, 4000.0, 0.0, 0.3 });
    slider->setValue (250.0, juce::dontSendNotification);
    const auto before = slider->valueToProportionOfLength (250.0);

    wheelAt (0.42f, ModifierKeys (shift));   // fine: 0.01 of the travel

    // A fine step up lands on the next multiple of 0.01 of the travel above the start, hence the
    // ceiling.
    const auto expected = std::ceil (before / 0.01) * 0.01;
    EXPECT_NEAR (slider->valueToProportionOfLength (slider->getValue()), expected, 1.0e-9);
}

struct BurstCase
{
    const char* label;
    bool useKeys;
};

class FeelSliderBurst : public FeelSliderTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P (FeelSliderBurst, IsOneGestureEndingAfterTheIdleTimeout)
{
    const auto& c = GetParam();
    double lastStepMs = 0.0;

    // Five steps 100 ms apart, each gap shorter than the idle timeout, so the burst stays one open
    // gesture.
    for (int i = 0; i < 5; ++i)
    {
        if (c.useKeys)
            EXPECT_TRUE (ui::key (*slider, juce::KeyPress::upKey));
        else
            wheelAt (0.42f);

        lastStepMs = timeline.nowMs();
        timeline.advanceMs (100);
    }

    EXPECT_EQ (recorder.ends ("mix"), 0) << c.label;
    // 400 ms with no input lets the gesture end.
    timeline.advanceMs (400);

    EXPECT_EQ (recorder.begins ("mix"), 1) << c.label;
    EXPECT_EQ (recorder.values ("mix").size(), 5u) << c.label;
    ASSERT_EQ (recorder.ends ("mix"), 1) << c.label;
    // The end must come 400 to 460 ms after the last step: the idle timeout is at least 400 ms,
    // and the test allows the timer up to 60 ms past it.
    const auto endAfterMs = recorder.lastTime ("mix", GestureRecorder::Kind::end) - lastStepMs;
    EXPECT_GE (endAfterMs, 400.0) << c.label;
    EXPECT_LE (endAfterMs, 460.0) << c.label;
    EXPECT_EQ (hookCalls, 1) << c.label;
    // Five unshifted steps from 50 reach 75, so each step is 5 here.
    EXPECT_NEAR (slider->getValue(), 75.0, 1.0e-3) << c.label;
    // No timer is left running once the gesture has ended.
    EXPECT_FALSE (slider->isTimerRunning()) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Inputs, FeelSliderBurst, ::testing::Values (BurstCase { "wheel", false },
                                                                      BurstCase { "arrow keys", true }));

TEST_F (FeelSliderTest, TrackpadDeltasWithoutAStepKeepTheGestureAlive)
{
    // Smooth 0.01 deltas make no step, yet each one restarts the idle timeout: 900 ms pass with no
    // end, and the end comes within 500 ms of the last delta.
    wheelAt (0.42f);
    timeline.advanceMs (300);
    wheelAt (0.01f, {}, true);
    timeline.advanceMs (300);
    wheelAt (0.01f, {}, true);
    timeline.advanceMs (300);
    EXPECT_EQ (recorder.ends ("mix"), 0);

    timeline.advanceMs (200);
    EXPECT_EQ (recorder.ends ("mix"), 1);
}

TEST_F (FeelSliderTest, APressEndsTheOpenStepGestureBeforeItsOwn)
{
    wheelAt (0.42f);
    // The wheel step leaves a gesture open; the press ends it before beginning its own, giving two
    // well-formed gestures and two hook calls.
    ui::drag (*slider, { 60, 60 }, { { 60, 50 } });

    EXPECT_EQ (recorder.begins ("mix"), 2);
    EXPECT_EQ (recorder.ends ("mix"), 2);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
    EXPECT_EQ (hookCalls, 2);
}

TEST_F (FeelSliderTest, ArrowKeysStepOnlyWithoutModifiersOrWithShift)
{
    slider->feel.grid = { StepGrid::absolute, 5.0, 1.0, 0.0 };

    EXPECT_TRUE (ui::key (*slider, juce::KeyPress::rightKey));
    // Right steps up 5 to 55, then shift with down steps 1 down to 54.
    EXPECT_TRUE (ui::key (*slider, juce::KeyPress::downKey, ModifierKeys (shift)));
    EXPECT_NEAR (slider->getValue(), 54.0, 1.0e-4);

    // With command the key is not taken (false) and the value stays; a disabled slider takes no
    // keys at all.
    EXPECT_FALSE (ui::key (*slider, juce::KeyPress::upKey, ModifierKeys (command)));
    EXPECT_NEAR (slider->getValue(), 54.0, 1.0e-4);

    slider->setEnabled (false);
    EXPECT_FALSE (ui::key (*slider, juce::KeyPress::upKey));
}

TEST_F (FeelSliderTest, WheelIsLeftToTheSliderForTwoValueStyles)
{
    // A two-value slider's wheel is left to the base slider: no gesture begins and the hook is not
    // called.
    slider->setSliderStyle (juce::Slider::TwoValueHorizontal);
    slider->setMinAndMaxValues (10.0, 90.0, juce::dontSendNotification);
    wheelAt (0.42f);
    EXPECT_EQ (recorder.begins ("mix"), 0);
    EXPECT_EQ (hookCalls, 0);
}

TEST_F (FeelSliderTest, DuplicateWheelEventsAreDropped)
{
    slider->feel.grid = { StepGrid::absolute, 5.0, 1.0, 0.0 };
    // The second, identical event at the same timestamp is dropped, leaving one step of 5.
    wheelAt (0.42f);
    wheelAt (0.42f);
    EXPECT_NEAR (slider->getValue(), 55.0, 1.0e-4);
}

//==============================================================================
TEST_F (FeelSliderTest, DestroyingTheSliderMidBurstEndsTheGesture)
{
    wheelAt (0.42f);
    // Deleting the slider with a step gesture open ends it, so the host never sees a begin without
    // an end.
    slider.reset();

    EXPECT_EQ (recorder.begins ("mix"), 1);
    EXPECT_EQ (recorder.ends ("mix"), 1);
}

TEST_F (FeelSliderTest, EndStepGestureEndsItAtOnce)
{
    wheelAt (0.42f);
    // endStepGesture closes the gesture at once, and the idle timeout later adds no second end.
    slider->endStepGesture();
    EXPECT_EQ (recorder.ends ("mix"), 1);

    timeline.advanceMs (1000);
    EXPECT_EQ (recorder.ends ("mix"), 1);
}

struct HookCase
{
    const char* label;
    std::function<void (FeelSliderTest&, FeelSlider&)> input;
};

class FeelSliderDeletingHook : public FeelSliderTest, public ::testing::WithParamInterface<HookCase> {};

TEST_P (FeelSliderDeletingHook, StopsQuietly)
{
    const auto& c = GetParam();
    auto* raw = slider.get();
    // The hook deletes the slider before its gesture begins; raw keeps the pointer for the input
    // call, which must return without beginning a gesture.
    slider->beforeGesture = [this] { slider.reset(); };

    c.input (*this, *raw);

    EXPECT_EQ (slider, nullptr) << c.label;
    EXPECT_EQ (recorder.begins ("mix"), 0) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Inputs, FeelSliderDeletingHook, ::testing::Values (
    HookCase { "press", [] (FeelSliderTest&, FeelSlider& s) { ui::click (s, { 60, 60 }); } },
    HookCase { "reset click", [] (FeelSliderTest&, FeelSlider& s) { ui::click (s, { 60, 60 }, ModifierKeys (command)); } },
    HookCase { "double click", [] (FeelSliderTest&, FeelSlider& s)
               {
                   s.mouseDoubleClick (ui::mouseEvent (s, { 60, 60 }, ui::leftButton, 1000, { 60, 60 }, 2));
               } },
    HookCase { "wheel", [] (FeelSliderTest& fixture, FeelSlider&) { fixture.wheelAt (0.42f); } },
    HookCase { "arrow key", [] (FeelSliderTest&, FeelSlider& s) { ui::key (s, juce::KeyPress::upKey); } }));

class FeelSliderDeletedByTheHost : public FeelSliderTest, public ::testing::WithParamInterface<HookCase> {};

TEST_P (FeelSliderDeletedByTheHost, WhenTakingAValueStillEndsTheGestureOnce)
{
    const auto& c = GetParam();
    auto* raw = slider.get();
    // Here the slider is deleted while the host takes the first value, after the gesture has
    // begun; that gesture must still end exactly once.
    recorder.onEvent = [this] (const GestureRecorder::Event& e)
    {
        if (e.kind == GestureRecorder::Kind::value)
            slider.reset();
    };

    c.input (*this, *raw);
    recorder.onEvent = nullptr;

    EXPECT_EQ (slider, nullptr) << c.label;
    EXPECT_EQ (recorder.begins ("mix"), 1) << c.label;
    EXPECT_EQ (recorder.ends ("mix"), 1) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Inputs, FeelSliderDeletedByTheHost, ::testing::Values (
    HookCase { "reset click", [] (FeelSliderTest&, FeelSlider& s) { ui::click (s, { 60, 60 }, ModifierKeys (command)); } },
    HookCase { "wheel", [] (FeelSliderTest& fixture, FeelSlider&) { fixture.wheelAt (0.42f); } },
    HookCase { "arrow key", [] (FeelSliderTest&, FeelSlider& s) { ui::key (s, juce::KeyPress::upKey); } }));

TEST_F (FeelSliderTest, AHookThatDisablesTheSliderRefusesTheStep)
{
    // A hook that disables the slider makes it refuse the step: no gesture begins and the value
    // stays at 50.
    slider->beforeGesture = [this] { slider->setEnabled (false); };
    wheelAt (0.42f);
    EXPECT_EQ (recorder.begins ("mix"), 0);
    EXPECT_NEAR (slider->getValue(), 50.0, 1.0e-4);
}

TEST_F (FeelSliderTest, StepsFromInsideTheHookAreIgnored)
{
    int calls = 0;
    slider->beforeGesture = [this, &calls]
    {
        ++calls;
        // A step asked for from inside the hook is ignored: the hook runs once and only the
        // wheel's own value is sent.
        slider->step (3, false);
    };

    wheelAt (0.42f);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (recorder.begins ("mix"), 1);
    EXPECT_EQ (recorder.values ("mix").size(), 1u);
}

TEST_F (FeelSliderTest, AHookMayReplaceItselfWhileRunning)
{
    int replacementCalls = 0;
    slider->beforeGesture = [this, &replacementCalls]
    {
        // The hook replaces itself while running; the replacement is not called for the current
        // gesture but runs once for the next one.
        slider->beforeGesture = [&replacementCalls] { ++replacementCalls; };
    };

    wheelAt (0.42f);
    // Ending the gesture and moving time on makes the next wheel event a new gesture and not a
    // duplicate.
    slider->endStepGesture();
    timeline.advanceMs (10);
    wheelAt (-0.42f);
    EXPECT_EQ (replacementCalls, 1);
}

TEST_F (FeelSliderTest, WorksThroughAParameterAttachment)
{
    // The binding callbacks are cleared, so that the attachment alone links the slider and the
    // parameter.
    slider->onDragStart = nullptr;
    slider->onDragEnd = nullptr;
    slider->onValueChange = nullptr;
    {
        juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.valueTreeState, "mix", *slider);
        // Drops whatever the attachment's setup recorded, so only the key steps are counted.
        recorder.clear();

        for (int i = 0; i < 3; ++i)
        {
            ui::key (*slider, juce::KeyPress::upKey);
            timeline.advanceMs (100);
        }

        // The idle timeout passes before the attachment is destroyed at the end of this block;
        // three key steps reach 65 as one gesture.
        timeline.advanceMs (400);
    }

    EXPECT_EQ (recorder.begins ("mix"), 1);
    EXPECT_EQ (recorder.values ("mix").size(), 3u);
    EXPECT_EQ (recorder.ends ("mix"), 1);
    EXPECT_NEAR (processor.plainValue ("mix"), 65.0f, 1.0e-3f);
}
} // namespace
