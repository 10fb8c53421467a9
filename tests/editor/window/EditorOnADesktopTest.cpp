// The window in a real window on a desktop: the display's vertical blanks drive its frames and
// its intro, a hidden window gets none, and it paints as it does into an image.
#include "tests/editor/window/EditorWindowRig.h"

#include "tests/support/Desktop.h"

#include <optional>

namespace
{
using tessaline::test::hasDisplay;
using tessaline::test::pumpFor;
using tessaline::test::pumpUntil;
using namespace windowtest;

/** The real window with its real showing rule, counting its frames. */
class CountingWindow : public WithParts<LumarestDelayAudioProcessorEditor>
{
public:
    using WithParts::WithParts;

    void advanceFrame (float dtMs) override
    {
        ++frames;
        LumarestDelayAudioProcessorEditor::advanceFrame (dtMs);
    }

    int frames = 0;
};

/** Popup menus on the desktop (JUCE names their windows "menu"). */
int countOpenMenus()
{
    auto& desktop = juce::Desktop::getInstance();
    int n = 0;

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            ++n;

    return n;
}

/** A window in a borderless desktop window at the top left, shown; the desktop window owns it. */
struct ShownWindow
{
    explicit ShownWindow (WithParts<LumarestDelayAudioProcessorEditor>* editor) : window (editor)
    {
        host.setUsingNativeTitleBar (false);
        host.setTitleBarHeight (0);
        host.setContentOwned (editor, true);
        host.addToDesktop();
        host.setTopLeftPosition (0, 0);
        host.setVisible (true);
    }

    juce::DocumentWindow host { "Tessaline", juce::Colours::black, 0, false };
    juce::Component::SafePointer<WithParts<LumarestDelayAudioProcessorEditor>> window;
};

class EditorOnADesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";
    }

    /** The real window, shown; true once the display shows it. */
    bool showWindow()
    {
        shown.emplace (new WithParts<LumarestDelayAudioProcessorEditor> (processor));
        return pumpUntil ([this] { return shown->window->isShowing(); });
    }

    LumarestDelayAudioProcessor processor;
    std::optional<ShownWindow> shown;
};

TEST_F (EditorOnADesktop, RunsOnTheDisplaysFramesOnlyWhileShown)
{
    auto* window = new CountingWindow (processor);
    shown.emplace (window);

    // The intro plays on the display's own frames and ends after about half a second.
    ASSERT_TRUE (pumpUntil ([window] { return window->getIntro().mode == IntroAnimation::done; }));
    // A loaded machine shows fewer of the intro's frames; the frames still keep coming.
    EXPECT_TRUE (pumpUntil ([window] { return window->frames > 10; }));
    EXPECT_FLOAT_EQ (StageTestAccess::getReveal (window->getStage()), 1.0f);
    EXPECT_EQ (window->getRoutingSelector()->accent, 0xffffa94du);   // engine A's TAPE
    pumpFor (200.0);
    tessaline::test::ui::saveRender (shown->host.createComponentSnapshot (shown->host.getLocalBounds()), "window-on-desktop");

    // Hidden, it gets no frames, neither from the display nor from the watchdog.
    window->setVisible (false);
    pumpFor (100.0);
    const auto hiddenFrames = window->frames;
    pumpFor (600.0);
    EXPECT_EQ (window->frames, hiddenFrames);

    window->setVisible (true);
    EXPECT_TRUE (pumpUntil ([window, hiddenFrames] { return window->frames > hiddenFrames + 5; }));
}
TEST_F (EditorOnADesktop, KeysTypedIntoAValueEntryAreTextAndTriggerNothing)
{
    ASSERT_TRUE (showWindow());

    auto& readout = shown->window->getFooterKnob (0)->getReadout();
    readout.beginEditing();
    auto& entry = readout.getEditor();
    entry.setText ({}, false);

    // On a loaded machine the window manager can make the window active only after a first
    // request for focus has come and gone; ask again until the field has it.
    ASSERT_TRUE (pumpUntil ([&]
    {
        if (! entry.hasKeyboardFocus (true))
        {
            shown->host.toFront (true);
            entry.grabKeyboardFocus();
        }

        return entry.hasKeyboardFocus (true);
    }));

    const auto stateBefore = processor.valueTreeState.copyState().toXmlString();
    const auto slotBefore = processor.slotIsB.load();

    // The window's own handler turns every key down while a text field has the focus...
    for (const auto& key : { juce::KeyPress ('a', 0, 'a'), juce::KeyPress ('b', 0, 'b'), juce::KeyPress ('[', 0, '['),
                             juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0), juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, '?') })
        EXPECT_FALSE (shown->window->keyPressed (key)) << key.getTextDescription();

    // ... and through the display's own path the keys are typed into the field.
    auto* peer = shown->host.getPeer();
    ASSERT_NE (peer, nullptr);

    for (const auto& key : { juce::KeyPress ('a', 0, 'a'), juce::KeyPress ('b', 0, 'b'), juce::KeyPress ('[', 0, '[') })
        peer->handleKeyPress (key);

    tessaline::test::dispatchPendingMessages();
    EXPECT_EQ (entry.getText(), "ab[");
    EXPECT_EQ (processor.valueTreeState.copyState().toXmlString(), stateBefore);
    EXPECT_EQ (processor.slotIsB.load(), slotBefore);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (shown->window->getShortcutSheet(), nullptr);
    readout.cancelEditing();
}

TEST_F (EditorOnADesktop, TheOptionsMenuClosesWithItsWindow)
{
    ASSERT_TRUE (showWindow());

    shown->window->showOptionsMenu();
    ASSERT_TRUE (pumpUntil ([] { return countOpenMenus() > 0; }));

    // A host that closes the window while its menu is open.
    shown->host.clearContentComponent();
    EXPECT_EQ (shown->window, nullptr);
    EXPECT_TRUE (pumpUntil ([] { return countOpenMenus() == 0; }));
}
} // namespace
