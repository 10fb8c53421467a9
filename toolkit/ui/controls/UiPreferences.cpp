// One editor's view of the shared preferences: its tooltip window and its OPTIONS menu items.
#include "toolkit/ui/controls/UiPreferences.h"

namespace halvorn::ui
{
// Reads the shared showTooltips value once, with true as the fallback, and creates the tooltip
// window only if that value is on.
UiPreferences::UiPreferences (juce::Component& ownerComponent)
    : owner (&ownerComponent),
      settings (detail::SharedSettingsFile::getInstance())
{
    setTooltipsEnabled (getSharedSetting (settings, settingKeys::showTooltips, true));
}

UiPreferences::~UiPreferences()
{
    // Destroys the tooltip window before this editor gives up its share of the settings file.
    tooltipWindow.reset();
    settings.reset();
}

void UiPreferences::setTooltipsEnabled (bool on)
{
    // Turning tooltips off destroys the window. Turning them on when a window already exists does
    // nothing, so repeated calls never make a second one.
    if (! on)
    {
        tooltipWindow.reset();
        return;
    }

    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<GlassTooltipWindow> (owner, tooltipDelayMs);
}

void UiPreferences::addOptionsToMenu (juce::PopupMenu& menu)
{
    menu.addSectionHeader ("OPTIONS");

    // Menu callbacks may run after the owner component is deleted; each callback checks this
    // pointer and does nothing once it is null.
    juce::Component::SafePointer<juce::Component> safeOwner (owner);

    menu.addItem ("Show tooltips", true, tooltipWindow != nullptr, [this, safeOwner]
    {
        if (safeOwner == nullptr)
            return;

        // Toggles from whether a window exists now, not from the tick drawn when the menu was
        // built, and saves the new value before applying it.
        const auto show = tooltipWindow == nullptr;
        setSharedSettingAndSave (settings, settingKeys::showTooltips, show);
        setTooltipsEnabled (show);
    });

    // Read when the menu is built. The callback saves the opposite of this value; if it was true,
    // choosing the item saves false.
    const auto checkForUpdates = getSharedSetting (settings, settingKeys::checkForUpdates, true);

    menu.addItem ("Check for updates", true, checkForUpdates, [this, safeOwner, checkForUpdates]
    {
        if (safeOwner != nullptr)
            setSharedSettingAndSave (settings, settingKeys::checkForUpdates, ! checkForUpdates);
    });
}

void UiPreferences::addReduceVisualEffectsItem (juce::PopupMenu& menu, std::function<void (bool)> onChange)
{
    juce::Component::SafePointer<juce::Component> safeOwner (owner);
    // Taken when the menu is built, like checkForUpdates. onChange receives the value that was
    // just saved.
    const auto reduced = getReduceVisualEffects (settings);

    menu.addItem ("Reduce visual effects", true, reduced, [this, safeOwner, reduced, onChange = std::move (onChange)]
    {
        if (safeOwner == nullptr)
            return;

        setSharedSettingAndSave (settings, settingKeys::reduceVisualEffects, ! reduced);

        if (onChange != nullptr)
            onChange (! reduced);
    });
}

void UiPreferences::addKeyboardShortcutsItem (juce::PopupMenu& menu, std::function<void()> onOpen)
{
    juce::Component::SafePointer<juce::Component> safeOwner (owner);

    // Never drawn with a tick. The callback does not capture this, only the owner's safe pointer
    // and onOpen.
    menu.addItem (juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"), true, false, [safeOwner, onOpen = std::move (onOpen)]
    {
        if (safeOwner != nullptr && onOpen != nullptr)
            onOpen();
    });
}
} // namespace halvorn::ui
