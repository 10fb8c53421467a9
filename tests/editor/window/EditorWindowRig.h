// A plug-in window on the real processor without a display: it says it is showing when the
// test says so, records its frames, and is reached through its children.
#pragma once

#include "editor/window/LumarestDelayAudioProcessorEditor.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/ParamIDs.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/column/ColumnTestAccess.h"
#include "tests/editor/stage/StageTestAccess.h"
#include "tests/editor/window/WindowTestAccess.h"
#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace windowtest
{
namespace fake = tessaline::test::ui;
using tessaline::test::GestureRecorder;
using tessaline::test::ManualTimeline;
using Editor = LumarestDelayAudioProcessorEditor;
using HeaderButton = lmr::HeaderBar::Button;
using FooterToggle = lmr::Footer::Toggle;
// getFooterKnob checks every index against this count, so a test that asks past the footer's knobs
// gets null instead of a read beyond the array.
constexpr int numFooterKnobs = lmr::Footer::numKnobs;

/** A window with what the tests look at in it, reached through its test interface. */
template <typename Window>
class WithParts : public Window
{
public:
    using Window::Window;
    using Access = WindowTestAccess;

    // Each getter reaches its part through WindowTestAccess on this very window and returns a
    // reference or pointer into it, so what a test reads or changes is the live child the editor
    // built.
    juce::TextButton& getHeaderButton (HeaderButton which) { return Access::header (*this).getButton (which); }
    // The pointer is taken from a reference, so it is never null, though callers still assert on
    // it.
    halvorn::glass::SegmentSelector* getRoutingSelector() { return &Access::header (*this).getRoutingSelector(); }
    sarvel::presets::PresetComboBox& getPresetBox() { return Access::header (*this).getPresetBox(); }
    juce::Rectangle<int> getHeaderArea() { return Access::getArea (Access::header (*this)); }
    bool isHeaderWide() { return Access::isWide (Access::header (*this)); }
    juce::Rectangle<int> getUpdateNoticeSlot() { return Access::header (*this).getNoticeSlot(); }
    juce::Rectangle<float> getTitleArea() { return Access::getTitleArea (Access::header (*this)); }
    float getTitleFontHeight() { return Access::getTitleFit (Access::header (*this)).fontHeight; }
    float getTitleKerning() { return Access::getTitleFit (Access::header (*this)).kerning; }

    /** SWING, NUDGE, AMT, ATK, REL, MIX, WIDTH, OUTPUT. */
    lmrui::UtilityKnob* getFooterKnob (int index)
    {
        // isPositiveAndBelow turns away negatives as well as numFooterKnobs and above, e.g. -1
        // gives nullptr; the size_t cast only runs after that check, so a negative index never
        // wraps into a huge subscript.
        return juce::isPositiveAndBelow (index, numFooterKnobs) ? Access::footer (*this).getKnobs()[(size_t) index] : nullptr;
    }

    juce::TextButton& getFooterToggle (FooterToggle which) { return Access::getToggle (Access::footer (*this), which); }
    juce::Rectangle<int> getFooterArea() { return Access::footer (*this).getArea(); }
    juce::Rectangle<int> getGroupArea (int group) { return Access::getGroupArea (Access::footer (*this), group); }
    int getGroupSeparatorX (int index) { return Access::getGroupSeparatorX (Access::footer (*this), index); }

    EchoStageDisplay& getStage() { return Access::stage (*this); }
    Editor::FloatingBar& getFloatingBar() { return Access::floatingBar (*this); }
    juce::Rectangle<int> getBarArea() { return Access::floatingBar (*this).getBounds(); }
    EngineColumn* getColumn (int engine) { return Access::column (*this, engine); }

    // handleVerticalBlank passes a time in seconds to the window's frame clock, so the test, not a
    // display, decides when a blank arrives; the getters beside it read that same clock.
    halvorn::ui::FrameWatchdog& getFrameWatchdog() { return Access::getWatchdog (Access::frameClock (*this)); }
    double getMinFrameInterval() { return Access::getMinFrameInterval (Access::frameClock (*this)); }
    void handleVerticalBlank (double seconds) { Access::frameClock (*this).handleVerticalBlank (seconds); }
    const IntroAnimation& getIntro() const { return Access::intro (*this); }
    const halvorn::ui::ColourTransition& getAccentTransition() const { return Access::accentTransition (*this); }

    sarvel::presets::PresetManager& getPresetManager() { return Access::presetManager (*this); }
    UpdateNotice& getUpdateNotice() { return Access::updateNotice (*this); }
    const Editor::UpdateWatcher& getUpdateWatcher() const { return Access::updateWatcher (*this); }
    const halvorn::ui::ShortcutRegistry& getShortcuts() const { return Access::shortcuts (*this); }
    halvorn::ui::ShortcutSheet* getShortcutSheet() { return Access::shortcutSheet (*this); }
    halvorn::ui::UiPreferences& getUiPreferences() { return Access::uiPreferences (*this); }
    juce::PopupMenu makeOptionsMenu() { return Access::makeOptionsMenu (*this); }
};

/** The window as a test drives it: showing or not as the test says, with every frame's time
    kept. */
class TestWindow : public WithParts<LumarestDelayAudioProcessorEditor>
{
public:
    using WithParts::WithParts;

    // The length is stored before the editor's own step runs, so frames lists every call in order,
    // e.g. finishIntro leaves a run of 12.5 entries.
    void advanceFrame (float dtMs) override
    {
        frames.push_back (dtMs);
        LumarestDelayAudioProcessorEditor::advanceFrame (dtMs);
    }

    // Starts true, so a window made by the fixture runs its frames as if on screen until a test
    // says otherwise.
    bool showing = true;
    std::function<bool()> showingRule;   // when set, asked instead of showing
    std::vector<float> frames;

protected:
    // The editor asks this before it runs frames; a set showingRule wins over showing, e.g. a rule
    // that turns false after a count lets a test hide the window partway through a run.
    bool isShowingForFrames() const override { return showingRule != nullptr ? showingRule() : showing; }
};

/** The three sizes the window is checked at: as it opens, the smallest the constrainer allows
    and the largest. */
struct WindowSize
{
    int width, height;
};

// 1240 x 840 reduces to 31:21 (both divided by 40), the ratio every size request is held to.
inline constexpr WindowSize openingSize { 1240, 840 };
// The height limit decides this width: 680 x 31 / 21 is 1003.8, which gives 1004.
inline constexpr WindowSize smallestSize { 1004, 680 };
// Exactly 31:21 (both divided by 60), at the constrainer's maximum width and height.
inline constexpr WindowSize largestSize { 1860, 1260 };

// processor is declared before window, so it is built first and destroyed last, and the window
// never outlives the processor it edits.
class WindowRig : public ::testing::Test
{
protected:
    WindowRig() { makeWindow(); }

    void makeWindow()
    {
        // The old window goes first, so two editors are never alive on the one processor at once.
        window.reset();
        window = std::make_unique<TestWindow> (processor);
    }

    // Sets the size with setSize rather than setBoundsConstrained, the call the size-request tests
    // use to apply the constrainer.
    void resize (WindowSize size) { window->setSize (size.width, size.height); }

    /** Frames of 12.5 ms until the intro is over. */
    void finishIntro()
    {
        // At most 60 frames, 750 ms in all: the loop stops early once the mode reads done, and
        // gives up after 60 even if it never does, leaving the mode for the test to check.
        for (int i = 0; i < 60 && window->getIntro().mode != IntroAnimation::done; ++i)
            window->advanceFrame (12.5f);
    }

    // Both go through the shared editor test helpers on this fixture's processor, reading and
    // writing a parameter in its plain units.
    float plain (const juce::String& id) { return tessaline::test::editor::plain (processor, id); }
    void setPlain (const juce::String& id, float value) { tessaline::test::editor::setPlain (processor, id, value); }

    LumarestDelayAudioProcessor processor;
    std::unique_ptr<TestWindow> window;
};
} // namespace windowtest
