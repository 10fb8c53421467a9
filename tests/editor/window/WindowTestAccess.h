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

    /** The newer version the notice names. */
    static const juce::String& getVersion (const UpdateNotice& notice) noexcept { return notice.version; }
};
