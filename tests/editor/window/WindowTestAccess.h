// The window's test interface: the parts it owns, which only tests look at.
#pragma once

#include "editor/window/LumarestDelayAudioProcessorEditor.h"

/** The window's friend in the tests: each of its parts, and the two things of its own a test
    drives directly (the vertical blank and the options menu without a screen). */
class WindowTestAccess
{
public:
    using Window = LumarestDelayAudioProcessorEditor;

    static lmr::HeaderBar& header (Window& w) noexcept { return w.header; }
    static lmr::Footer& footer (Window& w) noexcept { return w.footer; }
    static EchoStageDisplay& stage (Window& w) noexcept { return w.stage; }
    static Window::FloatingBar& floatingBar (Window& w) noexcept { return w.floatingBar; }
    static EngineColumn* column (Window& w, int engine) noexcept { return w.getColumn (engine); }
    static lmr::FrameClock& frameClock (Window& w) noexcept { return w.frameClock; }
    static const IntroAnimation& intro (const Window& w) noexcept { return w.intro; }
    static const halvorn::ui::ColourTransition& accentTransition (const Window& w) noexcept { return w.accentTransition; }
    static sarvel::presets::PresetManager& presetManager (Window& w) noexcept { return w.presetManager; }
    static UpdateNotice& updateNotice (Window& w) noexcept { return w.updateNotice; }
    static const Window::UpdateWatcher& updateWatcher (const Window& w) noexcept { return w.updateWatcher; }
    static const halvorn::ui::ShortcutRegistry& shortcuts (const Window& w) noexcept { return w.shortcuts; }
    static halvorn::ui::ShortcutSheet* shortcutSheet (Window& w) noexcept { return w.shortcutSheet.get(); }
    static halvorn::ui::UiPreferences& uiPreferences (Window& w) noexcept { return w.uiPreferences; }
    static juce::PopupMenu makeOptionsMenu (Window& w) { return w.makeOptionsMenu(); }

    // Where the header, footer and frame clock stand.
    static juce::Rectangle<int> getArea (const lmr::HeaderBar& h) noexcept { return h.area; }
    static bool isWide (const lmr::HeaderBar& h) noexcept { return h.wide; }
    static juce::Rectangle<float> getTitleArea (const lmr::HeaderBar& h) noexcept { return h.titleArea; }
    static lmr::TitleFit getTitleFit (const lmr::HeaderBar& h) noexcept { return h.titleFit; }

    static juce::TextButton& getToggle (lmr::Footer& f, lmr::Footer::Toggle which) noexcept
    {
        switch (which)
        {
            case lmr::Footer::Toggle::freeze:  return f.freezeButton;
            case lmr::Footer::Toggle::killDry: return f.killDryButton;
            case lmr::Footer::Toggle::lock:    break;
        }

        return f.lockButton;
    }

    static juce::Rectangle<int> getGroupArea (const lmr::Footer& f, int group) noexcept
    {
        return juce::isPositiveAndBelow (group, lmr::Footer::numGroups) ? f.groupAreas[(size_t) group] : juce::Rectangle<int>();
    }

    static int getGroupSeparatorX (const lmr::Footer& f, int index) noexcept
    {
        return juce::isPositiveAndBelow (index, lmr::Footer::numGroups - 1) ? f.groupSeparatorX[(size_t) index] : 0;
    }

    static halvorn::ui::FrameWatchdog& getWatchdog (lmr::FrameClock& c) noexcept { return c.watchdog; }
    static double getMinFrameInterval (const lmr::FrameClock& c) noexcept { return c.minFrameInterval; }

    /** Whether the watcher has found a newer version to show. */
    static bool isNoticeVisible (const Window::UpdateWatcher& watcher) noexcept { return watcher.noticeVisible; }

    /** The newer version the notice names. */
    static const juce::String& getVersion (const UpdateNotice& notice) noexcept { return notice.version; }
};
