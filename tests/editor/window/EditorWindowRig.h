// A plug-in window on the real processor without a display: it says it is showing when the
// test says so, records its frames, and is reached through its children.
#pragma once

#include "editor/window/LumarestDelayAudioProcessorEditor.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/ParamIDs.h"
#include "tests/editor/EditorTestSupport.h"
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
using HeaderButton = Editor::HeaderButton;
using FooterToggle = Editor::FooterToggle;

/** The window as a test drives it: showing or not as the test says, with every frame's time
    kept. */
class TestWindow : public LumarestDelayAudioProcessorEditor
{
public:
    using LumarestDelayAudioProcessorEditor::LumarestDelayAudioProcessorEditor;

    void advanceFrame (float dtMs) override
    {
        frames.push_back (dtMs);
        LumarestDelayAudioProcessorEditor::advanceFrame (dtMs);
    }

    bool showing = true;
    std::function<bool()> showingRule;   // when set, asked instead of showing
    std::vector<float> frames;

protected:
    bool isShowingForFrames() const override { return showingRule != nullptr ? showingRule() : showing; }
};

/** The three sizes the window is checked at: as it opens, the smallest the constrainer allows
    and the largest. */
struct WindowSize
{
    int width, height;
};

inline constexpr WindowSize openingSize { 1240, 840 };
inline constexpr WindowSize smallestSize { 1004, 680 };
inline constexpr WindowSize largestSize { 1860, 1260 };

class WindowRig : public ::testing::Test
{
protected:
    WindowRig() { makeWindow(); }

    void makeWindow()
    {
        window.reset();
        window = std::make_unique<TestWindow> (processor);
    }

    void resize (WindowSize size) { window->setSize (size.width, size.height); }

    /** Frames of 12.5 ms until the intro is over. */
    void finishIntro()
    {
        for (int i = 0; i < 60 && window->getIntro().mode != IntroAnimation::done; ++i)
            window->advanceFrame (12.5f);
    }

    float plain (const juce::String& id) { return tessaline::test::editor::plain (processor, id); }
    void setPlain (const juce::String& id, float value) { tessaline::test::editor::setPlain (processor, id, value); }

    LumarestDelayAudioProcessor processor;
    std::unique_ptr<TestWindow> window;
};
} // namespace windowtest
