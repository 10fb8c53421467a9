// The header's preset box: the owner's items plus a "User" section with saved presets and preset actions.
#pragma once

#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sarvel::presets
{
/** A combo box whose menu lists, below the owner's items, the user presets of its manager and the
    save, rename, delete and folder actions. Without a manager it is a plain combo box. The owner's
    item ids must lie outside firstUserItemId .. firstUserItemId + 1299. */
class PresetComboBox : public juce::ComboBox
{
public:
    /** Ids of the user-preset part, as offsets from firstUserItemId. */
    enum ItemOffset
    {
        noPresetsItem = 0,
        saveItem = 1,
        showFolderItem = 2,
        firstPresetItem = 100,
        firstRenameItem = 500,
        firstDeleteItem = 900,
        endOfUserItems = 1300
    };

    /** Presets beyond this many are left out of the menu, so the id blocks never overlap. */
    static constexpr int maxMenuPresets = 400;

    PresetComboBox();
    ~PresetComboBox() override;

    void showPopup() override;

    /** Lists the user presets into the manager and builds the menu that showPopup shows. */
    juce::PopupMenu createMenu();

    /** What the menu's result does; runs when the menu closes. */
    void handleMenuResult (int result);

    /** One item per preset of the manager's last listing, with ids firstUserItemId + offset + index. */
    juce::PopupMenu addPresetItems (int offset, bool enabled) const;

    /** Runs before any user-preset action; false cancels it. */
    std::function<bool()> beforeMenuAction;

    PresetManager* manager = nullptr;  // not owned
    int firstUserItemId = 10000;

    /** Set when an owner's item is chosen while a user preset was current, so that the owner
        applies it even though the selected id may not have changed. */
    bool reselectFactoryItem = false;

private:
    bool isUserItem (int itemId) const noexcept;
    void runUserAction (int result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComboBox)
};
} // namespace sarvel::presets
