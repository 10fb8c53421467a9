// The header's preset box: the owner's items plus a "User" section with saved presets and preset actions.
#include "presets/gui/PresetComboBox.h"

#include <optional>

namespace sarvel::presets
{
PresetComboBox::PresetComboBox()
    : juce::ComboBox (juce::String())
{
}

PresetComboBox::~PresetComboBox() = default;

// Ids are firstUserItemId + offset + index. For example, with firstUserItemId 10000, offset
// firstRenameItem 500 and index 2, the id is 10502. The items come from lastListing, so createMenu
// must fill it first.
juce::PopupMenu PresetComboBox::addPresetItems (int offset, bool enabled) const
{
    juce::PopupMenu menu;

    if (manager == nullptr)
        return menu;

    for (size_t i = 0; i < manager->lastListing.size(); ++i)
        menu.addItem (firstUserItemId + offset + static_cast<int> (i), juce::String::fromUTF8 (manager->lastListing[i].name.c_str()),
                      enabled, false);

    return menu;
}

juce::PopupMenu PresetComboBox::createMenu()
{
    // The menu is copied and its ticks are reset to the selected id, because this menu bypasses
    // the base class's own ticking; id 0 marks headers and separators.
    auto menu = *getRootMenu();
    const auto selectedId = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
    {
        auto& item = iterator.getItem();

        if (item.itemID != 0)
            item.isTicked = (item.itemID == selectedId);
    }

    if (manager == nullptr)
        return menu;

    // The folders are listed again on every open. Truncating to 400 keeps preset ids within
    // 100..499, below firstRenameItem.
    auto listing = listPresets (manager->getStoreConfig());

    if (listing.size() > static_cast<size_t> (maxMenuPresets))
        listing.resize (static_cast<size_t> (maxMenuPresets));

    // The listing is stored in the manager so that a later result maps to the same entries the
    // menu showed.
    manager->lastListing = std::move (listing);
    const auto& presets = manager->lastListing;

    menu.addSeparator();
    menu.addSectionHeader ("User");

    if (presets.empty())
        menu.addItem (firstUserItemId + noPresetsItem, "No saved presets yet", false, false);

    // When the current name is empty, nothing is ticked, even if a preset name is empty too.
    const auto currentName = manager->currentPresetName.toStdString();

    for (size_t i = 0; i < presets.size(); ++i)
        menu.addItem (firstUserItemId + firstPresetItem + static_cast<int> (i), juce::String::fromUTF8 (presets[i].name.c_str()),
                      true, manager->currentPresetName.isNotEmpty() && presets[i].name == currentName);

    menu.addSeparator();
    menu.addItem (firstUserItemId + saveItem, "Save preset...");
    menu.addSubMenu ("Rename preset", addPresetItems (firstRenameItem, true), ! presets.empty());
    menu.addSubMenu ("Delete preset", addPresetItems (firstDeleteItem, true), ! presets.empty());
    menu.addItem (firstUserItemId + showFolderItem, "Show preset folder");
    return menu;
}

void PresetComboBox::showPopup()
{
    // Without a manager the box falls back to the ordinary combo box popup.
    if (manager == nullptr)
    {
        juce::ComboBox::showPopup();
        return;
    }

    if (! isEnabled())
        return;

    auto menu = createMenu();
    auto& boxLookAndFeel = getLookAndFeel();
    menu.setLookAndFeel (&boxLookAndFeel);

    juce::Label* textLabel = nullptr;

    for (auto* child : getChildren())
        if ((textLabel = dynamic_cast<juce::Label*> (child)) != nullptr)
            break;

    // The options only read the label's size; a stand-in of the box's size serves when there is none.
    juce::Label standIn;
    standIn.setBounds (0, 0, getWidth(), getHeight());

    // The menu is asynchronous, so the callback holds a SafePointer in case the box is deleted
    // before the menu closes.
    menu.showMenuAsync (boxLookAndFeel.getOptionsForComboBoxPopupMenu (*this, textLabel != nullptr ? *textLabel : standIn),
                        [safeThis = juce::Component::SafePointer<PresetComboBox> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->handleMenuResult (result);
                        });
}

bool PresetComboBox::isUserItem (int itemId) const noexcept
{
    // The user range is half-open: with the default firstUserItemId 10000 it covers 10000..11299.
    // It always fails while there is no manager.
    return manager != nullptr && itemId >= firstUserItemId && itemId < firstUserItemId + endOfUserItems;
}

void PresetComboBox::handleMenuResult (int result)
{
    juce::Component::SafePointer<PresetComboBox> safeThis (this);
    hidePopup();

    // A result of 0 means the menu was dismissed; only focus is restored.
    if (result != 0)
    {
        if (isUserItem (result))
        {
            runUserAction (result);
        }
        else
        {
            // An owner's item clears the current preset name and flags reselection, so the owner
            // applies the item even when its id is already selected.
            reselectFactoryItem = manager != nullptr && manager->currentPresetName.isNotEmpty();

            if (manager != nullptr)
                manager->currentPresetName.clear();

            setSelectedId (result, juce::sendNotificationAsync);
        }
    }

    // Both the action and the asynchronous selection may delete the box, so the box is checked
    // before it is touched again.
    if (safeThis == nullptr)
        return;

    if (auto* handler = getAccessibilityHandler())
        handler->grabFocus();
}

void PresetComboBox::runUserAction (int result)
{
    juce::Component::SafePointer<PresetComboBox> safeThis (this);

    // The hook is copied before the call so that it stays alive even if it reassigns
    // beforeMenuAction.
    if (auto hook = beforeMenuAction; hook && ! hook())
        return;

    // The hook may have deleted the box or changed its base or manager.
    if (safeThis == nullptr || ! isUserItem (result))
        return;

    // isUserItem has just confirmed the manager is non-null.
    auto& presetManager = *manager;
    const auto offset = result - firstUserItemId;
    // The index is bounds-checked and the entry copied, because an action may replace lastListing.
    const auto entryAt = [&presetManager] (int index) -> std::optional<PresetListEntry>
    {
        if (index < 0 || static_cast<size_t> (index) >= presetManager.lastListing.size())
            return std::nullopt;

        return presetManager.lastListing[static_cast<size_t> (index)];
    };

    // For example, result 10903 gives offset 903, which is at or above firstDeleteItem, so it
    // becomes a delete of listing index 3.
    if (offset == saveItem)
        presetManager.showSaveDialog();
    else if (offset == showFolderItem)
        presetManager.showPresetFolder();
    else if (offset >= firstPresetItem && offset < firstRenameItem)
    {
        if (auto entry = entryAt (offset - firstPresetItem))
            presetManager.loadPreset (*entry);
    }
    else if (offset >= firstRenameItem && offset < firstDeleteItem)
    {
        if (auto entry = entryAt (offset - firstRenameItem))
            presetManager.showRenameDialog (std::move (*entry));
    }
    else if (offset >= firstDeleteItem)
    {
        if (auto entry = entryAt (offset - firstDeleteItem))
            presetManager.showDeleteDialog (std::move (*entry));
    }

    // The action may have deleted the box, for example through a dialog callback or a reload.
    if (safeThis == nullptr)
        return;

    // A name equal to one of the owner's items selects that item, as setText does.
    if (manager != nullptr && manager->currentPresetName.isNotEmpty())
        setText (manager->currentPresetName, juce::dontSendNotification);
}
} // namespace sarvel::presets
