// The controls in a real window, driven through its peer: hover rings and glows, the value text
// held in the accent, focus outlines and the note menu. These need a display and skip themselves
// without one; CTest runs them again on a virtual desktop.
#include "editor/controls/DepthRail.h"
#include "editor/controls/LumarestLookAndFeel.h"
#include "editor/controls/PrecisionKnob.h"
#include "editor/controls/TimeBlock.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/Desktop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tessaline::test::hasDisplay;
namespace palette = halvorn::glass::palette;
namespace ui = tessaline::test::ui;
using tessaline::test::dispatchPendingMessages;
using tessaline::test::editor::render;
using tessaline::test::editor::setPlain;

// Opens a real desktop window holding a precision knob, two plain JUCE sliders, a depth rail and a
// time block. The controls are driven by mouse events fed to the window's peer, so hover, press
// and focus go through JUCE's own input handling. SetUp skips the test without a display and waits
// until the window itself holds the keyboard focus. TearDown closes any popup menu and pumps
// messages before the window leaves the desktop. Each test renders a control before and after an
// input, then compares accent-hued pixels or pixels that differ within a ring, at scale 2.
constexpr float scale = 2.0f;
constexpr juce::uint32 tapeOrange = 0xffffa94d;

class Window : public juce::Component
{
public:
    Window()
    {
        // The plain sliders have no look-and-feel of their own, so they draw with the window's.
        setLookAndFeel (&lookAndFeel);
        lookAndFeel.setAccentColours (tapeOrange, 0xffffbf7b);
        setOpaque (true);
    }

    // The look-and-feel is cleared in the body because the `lookAndFeel` member is destroyed
    // before the base Component destructor runs.
    ~Window() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (palette::bgRaised)); }

    lmr::LumarestLookAndFeel lookAndFeel;
};

class ControlsOnADesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // When this skips, the body is not run but TearDown still is, which is why TearDown checks
        // `window` for null.
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";

        window = std::make_unique<Window>();
        // The fixture owns the controls through `unique_ptr`s. The window only holds them as
        // children, so the fixture members are destroyed in reverse order, controls before the
        // window.
        knob = std::make_unique<lmrui::PrecisionKnob> (processor.valueTreeState, "a_feedback", "FEEDBACK", 38.0,
                                                       halvorn::ui::FeelSettings(), 1);
        knob->setBounds (10, 10, 100, 120);
        window->addAndMakeVisible (*knob);

        // A plain rotary slider with no text box, so that only the look-and-feel's ordinary knob
        // drawing is tested.
        ordinary.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        ordinary.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        ordinary.setRange (0.0, 1.0);
        ordinary.setValue (0.3);
        ordinary.setBounds (120, 10, 80, 80);
        window->addAndMakeVisible (ordinary);

        // The text box below makes the slider's first child a Label, which the value-text test
        // reads.
        linear.setSliderStyle (juce::Slider::LinearHorizontal);
        linear.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 24);
        linear.setRange (0.0, 100.0);
        linear.setValue (42.0);
        linear.setBounds (210, 10, 160, 70);
        window->addAndMakeVisible (linear);

        rail = std::make_unique<DepthRail> (processor.valueTreeState.getParameter ("a_depth"), "DEPTH",
                                            lmr::UndoSteps (processor.valueTreeState));
        rail->setAccent (tapeOrange);
        rail->setBounds (120, 140, 260, 60);
        window->addAndMakeVisible (*rail);

        block = std::make_unique<TimeBlock> (processor, 0);
        block->setBounds (10, 210, 260, 120);
        window->addAndMakeVisible (*block);

        window->setBounds (40, 40, 400, 340);
        // Adding the window to the desktop creates its peer, through which every `pointer` event
        // is sent.
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        // the window itself takes the keyboard focus, so that no control starts out focused
        window->setWantsKeyboardFocus (true);
        window->setVisible (true);
        window->toFront (true);
        // If no peer exists, the fixture stops here, before any event is sent to a null peer.
        ASSERT_NE (window->getPeer(), nullptr);

        ASSERT_TRUE (focus (*window));
    }

    void TearDown() override
    {
        if (window != nullptr)
        {
            // A menu left open would outlive the test. Pumping messages lets it close before the
            // window goes.
            juce::PopupMenu::dismissAllActiveMenus();
            dispatchPendingMessages();
            window->removeFromDesktop();
        }
    }

    /** Sends the pointer to a point of a control, with the buttons given. */
    void pointer (juce::Component& c, juce::Point<float> at, juce::ModifierKeys buttons = {})
    {
        // The peer takes positions relative to the window, so the point is converted from the
        // control's coordinates.
        const auto inWindow = window->getLocalPoint (&c, at);
        // Each event is stamped 50 ms after the previous one, starting from the clock reading
        // taken when the fixture was built.
        window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, buttons,
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             (juce::int64) (eventTime += 50.0));
    }

    // (395, 335) lies inside the 400 x 340 window but outside every control's bounds, so hover
    // leaves them all.
    void pointerAway() { pointer (*window, { 395.0f, 335.0f }); }

    /** The window manager hands the focus to the window asynchronously; asks again until the
        component has it, for at most two seconds. */
    static bool focus (juce::Component& c)
    {
        // 200 tries with a 10 ms sleep between them bound the wait at about two seconds.
        for (int i = 0; i < 200; ++i)
        {
            c.grabKeyboardFocus();
            dispatchPendingMessages();

            // `false` asks whether this component itself holds the focus, not one of its children.
            if (c.hasKeyboardFocus (false))
                return true;

            juce::Thread::sleep (10);
        }

        return false;
    }

    int accentPixels (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour = tapeOrange) const
    {
        // The hue tolerance here is 0.04, slightly wider than the 0.03 used by the render tests.
        return ui::countHuePixels (image, area, juce::Colour (colour).getHue(), 0.04f);
    }

    /** Pixels that differ between two renders, between two radii (image pixels) round the centre. */
    static int differingPixels (const juce::Image& a, const juce::Image& b, float innerRadius, float outerRadius)
    {
        // Takes the centre and size from `a`, so both renders must be the same size. Each pixel is
        // measured at its centre (+0.5), and both radii are inclusive.
        const auto centre = a.getBounds().toFloat().getCentre();
        int n = 0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto r = centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f });

                if (r >= innerRadius && r <= outerRadius)
                    n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
            }
        }

        return n;
    }

    LumarestDelayAudioProcessor processor;
    std::unique_ptr<Window> window;
    std::unique_ptr<lmrui::PrecisionKnob> knob;
    juce::Slider ordinary, linear;
    std::unique_ptr<DepthRail> rail;
    std::unique_ptr<TimeBlock> block;
    double eventTime = (double) juce::Time::currentTimeMillis();
};

TEST_F (ControlsOnADesktop, APrecisionKnobRingsItsBodyWhileHoveredHeldOrFocused)
{
    // With feedback at 0 there is no value arc near the ring's spot to be counted as accent.
    setPlain (processor, "a_feedback", 0.0f);   // no value arc to mistake for the ring
    pointerAway();
    const auto rest = render (*knob, "desktop-knob-rest", scale);

    // The slider's bounds are in knob coordinates, matching the knob-only render once scaled.
    const auto centre = knob->slider.getBounds().toFloat().getCentre();
    pointer (knob->slider, knob->slider.getLocalBounds().toFloat().getCentre());
    ASSERT_TRUE (knob->slider.isMouseOverOrDragging());
    const auto hovered = render (*knob, "desktop-knob-hovered", scale);

    const auto R = lmr::LumarestLookAndFeel::getDialRadius (knob->slider.getWidth(), knob->slider.getHeight());
    const auto b = lmr::LumarestLookAndFeel::getDialBodyRadius (R);
    // The probe is the top of the body ring, `b` above the dial's centre, covered by a 7 x 5 image
    // box.
    const auto ringTop = ((centre - juce::Point<float> (0.0f, b)) * scale).roundToInt();
    const juce::Rectangle<int> spot (ringTop.x - 3, ringTop.y - 2, 7, 5);
    EXPECT_EQ (accentPixels (rest, spot), 0);
    EXPECT_GT (accentPixels (hovered, spot), 0);

    // held, not moved: a velocity drag would warp the real pointer into the window
    pointer (knob->slider, knob->slider.getLocalBounds().toFloat().getCentre(), ui::leftButton);
    ASSERT_TRUE (ControlsTestAccess::isDragActive (knob->slider));
    const auto held = render (*knob, "desktop-knob-held", scale);
    EXPECT_GT (accentPixels (held, spot), 0);
    // A press at the same point with no buttons releases the drag without moving the pointer.
    pointer (knob->slider, knob->slider.getLocalBounds().toFloat().getCentre());

    // the press gave the knob the keyboard focus, which keeps the ring after the pointer left
    pointerAway();
    EXPECT_TRUE (knob->slider.hasKeyboardFocus (false));
    EXPECT_GT (accentPixels (render (*knob, "desktop-knob-focused-after-drag", scale), spot), 0);

    // Returning the focus to the window must remove the ring now that neither hover nor focus
    // holds it.
    ASSERT_TRUE (focus (*window));
    const auto after = render (*knob, "desktop-knob-after", scale);
    EXPECT_EQ (accentPixels (after, spot), 0);
}

TEST_F (ControlsOnADesktop, AnOrdinaryKnobGlowsOnlyWhileHoveredAndEnabled)
{
    pointerAway();
    const auto rest = render (ordinary, "desktop-ordinary-rest", scale);
    pointer (ordinary, { 40.0f, 40.0f });
    ASSERT_TRUE (ordinary.isMouseOverOrDragging());
    const auto hovered = render (ordinary, "desktop-ordinary-hovered", scale);

    // the glow lies round the knob's body (radius 19.5 here), well inside the glass hover ring
    constexpr float inner = 20.0f * scale, outer = 27.0f * scale;
    EXPECT_GT (differingPixels (rest, hovered, inner, outer), 100);

    ordinary.setEnabled (false);
    pointerAway();
    const auto disabledRest = ui::paint (ordinary, scale);
    pointer (ordinary, { 40.0f, 40.0f });
    const auto disabledHovered = render (ordinary, "desktop-ordinary-disabled-hovered", scale);
    // Hovering a disabled knob must change no pixel in the ring. The disabled rest image is
    // painted without being saved.
    EXPECT_EQ (differingPixels (disabledRest, disabledHovered, inner, outer), 0);
}

TEST_F (ControlsOnADesktop, ASlidersValueTextTurnsToTheAccentWhileItsButtonIsHeld)
{
    // With a text box below, child 0 is the value Label created by the slider.
    auto* box = dynamic_cast<juce::Label*> (linear.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    const auto accent2 = window->lookAndFeel.getAccentColour2();

    pointer (linear, { 80.0f, 20.0f });
    const auto hovered = render (*box, "desktop-value-box-hovered", scale);
    EXPECT_EQ (accentPixels (hovered, hovered.getBounds(), accent2), 0);

    // Pressing at the same point, with no movement, is enough to turn the value text to the
    // accent.
    pointer (linear, { 80.0f, 20.0f }, ui::leftButton);
    ASSERT_TRUE (linear.isMouseButtonDown (true));
    const auto held = render (*box, "desktop-value-box-held", scale);
    EXPECT_GT (accentPixels (held, held.getBounds(), accent2), 20);

    // A release at the same point must return the value text to its plain colour.
    pointer (linear, { 80.0f, 20.0f });
    const auto released = render (*box, "desktop-value-box-released", scale);
    EXPECT_EQ (accentPixels (released, released.getBounds(), accent2), 0);
}

TEST_F (ControlsOnADesktop, KeyboardFocusShowsOnTheKnobAndTheRail)
{
    pointerAway();
    setPlain (processor, "a_feedback", 0.0f);
    // Rest images are painted before any control has focus, without being saved.
    const auto knobRest = ui::paint (*knob, scale);
    const auto railRest = ui::paint (*rail, scale);

    ASSERT_TRUE (focus (knob->slider));

    const auto knobFocused = render (*knob, "desktop-knob-focused", scale);
    EXPECT_GT (accentPixels (knobFocused, knobFocused.getBounds()), accentPixels (knobRest, knobRest.getBounds()));

    ASSERT_TRUE (focus (*rail));
    const auto railFocused = render (*rail, "desktop-rail-focused", scale);
    // The left edge is the rail's first 4 columns across rows 30 to 50, scaled to image pixels.
    const juce::Rectangle<int> leftEdge (0, 30 * (int) scale, 4 * (int) scale, 20 * (int) scale);
    EXPECT_EQ (accentPixels (railRest, leftEdge), 0);
    EXPECT_GT (accentPixels (railFocused, leftEdge), 0);
}

TEST_F (ControlsOnADesktop, ReturnOnASyncedBlockShowsTheNoteMenuAndDismissingItChangesNothing)
{
    // Sync is on with division 13, so Return opens the note menu rather than the exact entry.
    setPlain (processor, "a_sync", 1.0f);
    setPlain (processor, "a_division", 13.0f);
    block->tick();
    // The count of desktop windows before the key is pressed, to spot the menu's window and to see
    // it go.
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();

    // the menu's window opens at once; it may close again as soon as the window manager moves
    // the focus, so it is looked at before any message is delivered
    EXPECT_TRUE (ui::key (*block, juce::KeyPress::returnKey));
    ASSERT_GT (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    // The newest desktop component is taken to be the menu's window.
    auto* menu = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
    ASSERT_NE (menu, nullptr);
    render (*menu, "desktop-time-block-note-menu", 1.0f);
    // Each of the 21 note values must have more than 12 pixels of height on average.
    EXPECT_GT (menu->getHeight(), 21 * 12);   // all 21 note values

    juce::PopupMenu::dismissAllActiveMenus();
    dispatchPendingMessages();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    // Dismissing the menu must leave the division at 13 and record no undo step.
    EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue ("a_division")->load(), 13.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (ControlsOnADesktop, ABlockDeletedWhileItsMenuIsOpenIsNotTouchedByTheMenu)
{
    setPlain (processor, "a_sync", 1.0f);
    // With sync on, the time editor is the note menu. Pumping messages lets it open before the
    // block is destroyed.
    block->showTimeEditor();
    dispatchPendingMessages();

    // The block is destroyed while its menu is still open, then the menu is dismissed and its
    // messages delivered.
    block.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    dispatchPendingMessages();
    // Neither the undo history nor the division may change after the block is gone.
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue ("a_division")->load(), 13.0f);
}
} // namespace
