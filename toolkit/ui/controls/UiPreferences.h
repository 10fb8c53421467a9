// One editor's view of the shared preferences: its tooltip window and its OPTIONS menu items.
#pragma once

#include "toolkit/ui/controls/GlassTooltipWindow.h"
#include "toolkit/ui/SharedSettingsFile.h"

#include <functional>
#include <memory>

namespace halvorn::ui
{
/** Kept by each editor window. Reads "showTooltips" once, on construction; menu changes are
    saved at once but reach other open editors only when they are created again. */
class UiPreferences
{
public:
    explicit UiPreferences (juce::Component& ownerComponent);
    ~UiPreferences();

    void setTooltipsEnabled (bool on);
    bool areTooltipsEnabled() const noexcept { return tooltipWindow != nullptr; }

    /** The "OPTIONS" header with "Show tooltips" and "Check for updates". */
    void addOptionsToMenu (juce::PopupMenu& menu);
    void addReduceVisualEffectsItem (juce::PopupMenu& menu, std::function<void (bool)> onChange);
    void addKeyboardShortcutsItem (juce::PopupMenu& menu, std::function<void()> onOpen);

    const std::shared_ptr<detail::SharedSettingsFile>& getSettings() const noexcept { return settings; }

private:
    juce::Component* owner;
    int tooltipDelayMs = 700;
    std::shared_ptr<detail::SharedSettingsFile> settings;
    std::unique_ptr<GlassTooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE (UiPreferences)
};
} // namespace halvorn::ui
