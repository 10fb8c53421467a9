// An engine column in a real window, pressed through its peer: a press anywhere inside it, on the
// column or on a child however deep, activates its engine exactly once. Needs a display and skips
// itself without one; CTest runs it again on a virtual desktop.
#include "editor/column/EngineColumn.h"
#include "processor/LumarestDelayAudioProcessor.h"

#include "tests/editor/column/ColumnTestAccess.h"
#include "tests/editor/controls/ControlsTestAccess.h"
#include "tests/support/Desktop.h"
#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

namespace
{
using tessaline::test::hasDisplay;
using tessaline::test::dispatchPendingMessages;
namespace ui = tessaline::test::ui;

// An opaque black top-level component that hosts the column, so presses arrive through a real peer
// and its hit-testing.
class Window : public juce::Component
{
public:
    Window() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

class EngineColumnOnADesktop : public ::testing::Test
{
protected:
    // When the skip fires, gtest still runs TearDown, with `window` still null.
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";

        window = std::make_unique<Window>();
        // Engine 1, at the default column size, placed 10 px in from the window's corner.
        column = std::make_unique<EngineColumn> (processor, 1);
        column->setBounds (10, 10, 584, 209);
        window->addAndMakeVisible (*column);
        // Counts activations, so each press can be checked to produce exactly one.
        column->onActivate = [this] { ++activations; };

        // The window is the column plus 10 px on every side: 584 + 20 and 209 + 20.
        window->setBounds (40, 40, 604, 229);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        window->toFront (true);
        // `press` dereferences the peer, so nothing can run without one.
        ASSERT_NE (window->getPeer(), nullptr);
        // Handles the messages from showing the window before the first press.
        dispatchPendingMessages();
    }

    void TearDown() override
    {
        if (window != nullptr)
        {
            // A popup menu left open by a press is dismissed, and its messages are handled, before
            // the column is destroyed. The column goes before the window leaves the desktop.
            juce::PopupMenu::dismissAllActiveMenus();
            dispatchPendingMessages();
            column.reset();
            window->removeFromDesktop();
        }
    }

    /** A press and release of the left button at a point of a component. */
    void press (juce::Component& c, juce::Point<float> at)
    {
        // The peer belongs to the window, so the point is converted from the pressed component's
        // coordinates to the window's.
        const auto inWindow = window->getLocalPoint (&c, at);

        // A left-button event followed by one with no buttons: a press and its release. The event
        // time grows by 400 ms on each, so every event is later than the one before it.
        for (auto buttons : { ui::leftButton, juce::ModifierKeys() })
            window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, buttons,
                                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                                 (juce::int64) (eventTime += 400.0));

        dispatchPendingMessages();
    }

    // The centre of the component in its own coordinates, as `press` expects.
    static juce::Point<float> centre (const juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); }

    LumarestDelayAudioProcessor processor;
    std::unique_ptr<Window> window;
    std::unique_ptr<EngineColumn> column;
    int activations = 0;
    // Event times start at the current wall-clock time and only move forward from there.
    double eventTime = (double) juce::Time::currentTimeMillis();
};

TEST_F (EngineColumnOnADesktop, APressAnywhereInsideActivatesTheEngineOnce)
{
    auto& c = *column;
    // The AGE knob, the first of the page knobs.
    auto& knob = *c.pageKnobs[0];
    // Each entry pairs a label, used in the failure message, with a press. They run in this order
    // and share the one column, so a press sees the page left by the presses before it.
    const std::vector<std::pair<const char*, std::function<void()>>> presses {
        { "the column between its controls", [&] { press (c, { 300.0f, (float) ColumnTestAccess::getSeparatorY (c) }); } },
        { "the hint line, which lets presses through", [&] { press (ColumnTestAccess::getHintLabel (c), centre (ColumnTestAccess::getHintLabel (c))); } },
        { "the engine button", [&] { press (c.engineButton, centre (c.engineButton)); } },
        { "the CHARACTER selector", [&] { press (*c.characterSelector, { 5.0f, 13.0f }); } },
        { "the time block's readout", [&] { press (c.timeBlock, ControlsTestAccess::getReadoutArea (c.timeBlock).getCentre().toFloat()); } },
        { "the time block's SYNC button", [&] { press (ControlsTestAccess::getSyncButton (c.timeBlock), centre (ControlsTestAccess::getSyncButton (c.timeBlock))); } },
        { "the FEEDBACK dial", [&] { press (c.feedbackKnob->slider, centre (c.feedbackKnob->slider)); } },
        { "the depth rail", [&] { press (*c.depthRail, { 40.0f, (float) c.depthRail->getHeight() - 8.0f }); } },
        { "a page button", [&] { press (c.pageButtons[3], centre (c.pageButtons[3])); } },
        { "a page knob's dial", [&] { c.setPage (0); press (knob.slider, centre (knob.slider)); } },
        { "a page knob's caption", [&] { press (ControlsTestAccess::getCaption (knob), centre (ControlsTestAccess::getCaption (knob))); } },
        { "NOISE", [&] { press (c.noiseButton, centre (c.noiseButton)); } },
    };

    for (const auto& [label, run] : presses)
    {
        // Reset before each press. An expectation of exactly 1 fails both when nothing activates
        // and when both a child and the column activate.
        activations = 0;
        run();
        EXPECT_EQ (activations, 1) << label;
    }
}

TEST_F (EngineColumnOnADesktop, AWindowThatDeletesTheColumnAsItActivatesIsLeftInPeace)
{
    // The handler destroys the column from inside the press. The test passes if the press and its
    // release finish without failing and the column is gone afterwards.
    column->onActivate = [this] { column.reset(); };
    // The centre of DRIVE's dial in the dial's coordinates, used as a point of the knob. The dial
    // sits at the knob's origin, so the two coincide.
    press (*column->pageKnobs[1], centre (column->pageKnobs[1]->slider));
    EXPECT_EQ (column, nullptr);
}
} // namespace
