// Preset box: the user section of its menu, item ids and limits, and what each choice does.
#include "tests/presets/PresetManagerTestSupport.h"

#include "presets/gui/PresetComboBox.h"
#include "presets/PresetFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using sarvel::presets::PresetComboBox;

namespace
{
// First user item id. Ids follow from it: placeholder 10000, "Save preset..." 10001 and "Show
// preset folder" 10002. The n-th listed preset is 10100+n, its rename entry 10500+n and its delete
// entry 10900+n. For example, the third preset is 10102 and deleting the 400th is 11299.
constexpr int base = 10000;

/** One line per item of a menu: "id text" with [off] and [x] for disabled and ticked items,
    "--" for a separator, "## text" for a section header and "> text" for a submenu. */
std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;

    // The iterator is not recursive, so a submenu shows as one "> text" line. Its entries are
    // described separately through `findSubMenu`.
    for (juce::PopupMenu::MenuItemIterator iterator (menu); iterator.next();)
    {
        const auto& item = iterator.getItem();
        std::string line;

        if (item.isSeparator)
            line = "--";
        else if (item.isSectionHeader)
            line = "## " + item.text.toStdString();
        else if (item.subMenu != nullptr)
            line = "> " + item.text.toStdString();
        else
            line = std::to_string (item.itemID) + " " + item.text.toStdString();

        // Only real items and submenu entries get the disabled and ticked marks. Separators and
        // headers never carry them.
        if (! item.isSeparator && ! item.isSectionHeader)
        {
            if (! item.isEnabled)
                line += " [off]";

            if (item.isTicked)
                line += " [x]";
        }

        lines.push_back (line);
    }

    return lines;
}

// Returns the submenu of the first top-level item with this exact text, or null if there is none.
// The pointer belongs to `menu`, so that menu must outlive it.
const juce::PopupMenu* findSubMenu (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator iterator (menu); iterator.next();)
        if (iterator.getItem().text == text)
            return iterator.getItem().subMenu.get();

    return nullptr;
}

class PresetComboBoxTest : public ::testing::Test
{
protected:
    // The fixture builds the owner's items as the plug-in window would. It selects id 1 without
    // notification, so `changes` starts at 0. `manager` and `firstUserItemId` are set last, after
    // the owner's items are already in place.
    PresetComboBoxTest()
    {
        // The owner's items, as the plug-in window adds its programmes.
        box.addItem ("Default", 1);
        box.addSectionHeading ("Echoes");
        box.addItem ("Tape Room", 2);
        box.addItem ("Wide", 3);
        box.addSectionHeading ("Spaces");
        box.addItem ("Hall", 4);
        box.setSelectedId (1, juce::dontSendNotification);
        // Counts `onChange` calls. `ComboBox` delivers its change asynchronously, so read this
        // through `changesAfterMessages`.
        box.onChange = [this] { ++changes; };
        box.manager = manager.get();
        box.firstUserItemId = base;
    }

    void writePreset (const std::string& name, float feedback = 0.5f)
    {
        std::string text;
        // `ASSERT_TRUE` in a void helper only returns from the helper. The calling test carries on
        // after a failed write.
        ASSERT_TRUE (sarvel::presets::writePresetText ({ "Tsd1", name, { { "a_feedback", feedback } }, {} }, text).wasOk());
        presettest::writeBytes (sandbox.pathOf (sarvel::presets::presetFileStem (name) + ".svpreset"), text);
    }

    /** The menu's lines from the "User" header on. */
    std::vector<std::string> userSection()
    {
        const auto lines = describe (box.createMenu());
        // If there is no "## User" header, `find` yields `end` and the section comes back empty.
        const auto header = std::find (lines.begin(), lines.end(), "## User");
        return { header, lines.end() };
    }

    int changesAfterMessages()
    {
        presettest::dispatchPendingMessages();
        return changes;
    }

    presettest::ManagerSandbox sandbox;
    std::unique_ptr<sarvel::presets::PresetManager> manager = sandbox.makeManager();
    presettest::DialogLog& log = *sandbox.log;
    PresetComboBox box;
    int changes = 0;
};

//==============================================================================
TEST_F (PresetComboBoxTest, WithoutPresetsTheUserSectionOffersOnlySaveAndTheFolder)
{
    const auto lines = describe (box.createMenu());

    const std::vector<std::string> expected {
        "1 Default [x]", "## Echoes", "2 Tape Room", "3 Wide", "## Spaces", "4 Hall",
        "--", "## User", "10000 No saved presets yet [off]", "--", "10001 Save preset...",
        "> Rename preset [off]", "> Delete preset [off]", "10002 Show preset folder"
    };
    EXPECT_EQ (lines, expected);
}

TEST_F (PresetComboBoxTest, ListsSavedPresetsInOrderAndTicksTheCurrentOne)
{
    // Written as beta, Alpha, gamma, they are listed Alpha, beta, gamma. The order ignores case
    // and not the write order.
    writePreset ("beta");
    writePreset ("Alpha");
    writePreset ("gamma");
    manager->currentPresetName = "beta";
    box.setText ("beta", juce::dontSendNotification);

    const std::vector<std::string> expected {
        "## User", "10100 Alpha", "10101 beta [x]", "10102 gamma", "--", "10001 Save preset...",
        "> Rename preset", "> Delete preset", "10002 Show preset folder"
    };
    const auto menu = box.createMenu();
    const auto lines = describe (menu);
    EXPECT_EQ (std::vector<std::string> (std::find (lines.begin(), lines.end(), "## User"), lines.end()), expected);

    // No owner's item is ticked while a user preset is shown.
    EXPECT_EQ (lines[0], "1 Default");

    ASSERT_NE (findSubMenu (menu, "Rename preset"), nullptr);
    EXPECT_EQ (describe (*findSubMenu (menu, "Rename preset")), (std::vector<std::string> { "10500 Alpha", "10501 beta", "10502 gamma" }));
    EXPECT_EQ (describe (*findSubMenu (menu, "Delete preset")), (std::vector<std::string> { "10900 Alpha", "10901 beta", "10902 gamma" }));
}

TEST_F (PresetComboBoxTest, ListsAtMostFourHundredPresets)
{
    // This writes names "Preset 1000" to "Preset 1449". The listing keeps the first 400, so it
    // stops at "Preset 1399", id 10499.
    for (int i = 0; i < 450; ++i)
        writePreset ("Preset " + std::to_string (1000 + i));

    const auto menu = box.createMenu();
    const auto lines = describe (menu);

    ASSERT_EQ (manager->lastListing.size(), 400u);
    EXPECT_EQ (manager->lastListing.back().name, "Preset 1399");
    EXPECT_NE (std::find (lines.begin(), lines.end(), "10499 Preset 1399"), lines.end());
    // 400 preset lines plus 10001 and 10002 give 402. There is no placeholder when presets exist,
    // and "1 Default" does not start with "10".
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (const auto& line) { return line.rfind ("10", 0) == 0; }), 402);
    EXPECT_EQ (describe (*findSubMenu (menu, "Delete preset")).back(), "11299 Preset 1399");

    // Id 10499 is the last listed preset. It still loads, so the top of the id range is reachable.
    box.handleMenuResult (base + 499);
    EXPECT_EQ (manager->currentPresetName, "Preset 1399");

    // A save still works for any name.
    manager->saveFromDialog ("Preset 9999");
    EXPECT_EQ (manager->currentPresetName, "Preset 9999");
    EXPECT_TRUE (log.messages().empty());
}

//==============================================================================
TEST_F (PresetComboBoxTest, ChoosingAUserPresetLoadsItAndShowsItsName)
{
    writePreset ("Lead", 0.25f);
    sandbox.setValue ("a_feedback", 0.75f);
    box.createMenu();

    // Id base+100 is the only preset, "Lead". After loading, the box shows its name as text with
    // no selected item (id 0) and sends no change.
    box.handleMenuResult (base + 100);

    EXPECT_EQ (sandbox.value ("a_feedback"), 0.25f);
    EXPECT_EQ (manager->currentPresetName, "Lead");
    EXPECT_EQ (box.getText(), "Lead");
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (changesAfterMessages(), 0);
}

TEST_F (PresetComboBoxTest, ChoosingTheSameFactoryItemAfterAUserPresetAsksTheOwnerToApplyItAgain)
{
    writePreset ("Lead");
    box.createMenu();
    box.handleMenuResult (base + 100);

    // Item 1 was already the selected id beneath the user preset. Choosing it again sets
    // `reselectFactoryItem`, clears the current preset name and fires `onChange` once, so the
    // owner can apply it again.
    box.handleMenuResult (1);

    EXPECT_TRUE (box.reselectFactoryItem);
    EXPECT_TRUE (manager->currentPresetName.isEmpty());
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (changesAfterMessages(), 1);

    // A different owner's item clears the flag again. It still fires `onChange`, raising the count
    // to 2.
    box.handleMenuResult (2);
    EXPECT_FALSE (box.reselectFactoryItem);
    EXPECT_EQ (changesAfterMessages(), 2);
}

TEST_F (PresetComboBoxTest, UserPresetNamedLikeAFactoryItemSelectsThatItemSilently)
{
    // "Wide" matches the owner's item 3. Loading the user preset selects that item without
    // notifying the owner.
    writePreset ("Wide");
    box.createMenu();

    box.handleMenuResult (base + 100);

    EXPECT_EQ (manager->currentPresetName, "Wide");
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (changesAfterMessages(), 0);
}

TEST_F (PresetComboBoxTest, MenuActionsOpenTheirDialogs)
{
    writePreset ("Lead");
    writePreset ("Pad");
    box.createMenu();

    // Ids by role: base+1 opens the save dialog and base+501 renames the second preset, "Pad".
    // Base+900 deletes the first, "Lead", and base+2 reveals the folder.
    box.handleMenuResult (base + 1);
    ASSERT_EQ (log.dialogs.size(), 1u);
    EXPECT_EQ (log.last().title, "Save preset");

    box.handleMenuResult (base + 501);
    ASSERT_EQ (log.dialogs.size(), 2u);
    EXPECT_EQ (log.last().title, "Rename preset");
    EXPECT_EQ (log.last().initialText, "Pad");

    box.handleMenuResult (base + 900);
    ASSERT_EQ (log.dialogs.size(), 3u);
    EXPECT_EQ (log.last().message, "Delete \"Lead\"? This cannot be undone.");

    box.handleMenuResult (base + 2);
    ASSERT_EQ (log.revealedFolders.size(), 1u);
    EXPECT_EQ (log.revealedFolders[0].getFullPathName(), juce::String (sandbox.presetFolder));

    // The placeholder, unused ids and entries the listing no longer has do nothing.
    for (const auto id : { base, base + 3, base + 99, base + 102, base + 502, base + 902, base + 1299 })
        box.handleMenuResult (id);

    EXPECT_EQ (log.dialogs.size(), 3u);
    EXPECT_TRUE (manager->currentPresetName.isEmpty());
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (changesAfterMessages(), 0);
}

TEST_F (PresetComboBoxTest, SavedPresetIsTickedWhenTheMenuOpensAgain)
{
    box.createMenu();
    box.handleMenuResult (base + 1);
    // Answering the save dialog with "Fresh" makes it the current preset. The next menu lists it
    // first, at 10100, and ticks it.
    log.answer (1, "Fresh");

    const std::vector<std::string> expected { "## User", "10100 Fresh [x]" };
    const auto lines = userSection();
    ASSERT_GE (lines.size(), 2u);
    EXPECT_EQ (std::vector<std::string> (lines.begin(), lines.begin() + 2), expected);
}

TEST_F (PresetComboBoxTest, RefusedBeforeMenuActionCancelsEveryUserAction)
{
    writePreset ("Lead", 0.25f);
    sandbox.setValue ("a_feedback", 0.75f);
    int hookCalls = 0;
    // The hook runs before every user-section action. Returning false cancels it, so the five ids
    // below give five calls and no effect at all.
    box.beforeMenuAction = [&] { ++hookCalls; return false; };
    box.createMenu();

    for (const auto id : { base + 1, base + 2, base + 100, base + 500, base + 900 })
        box.handleMenuResult (id);

    EXPECT_EQ (hookCalls, 5);
    EXPECT_TRUE (log.dialogs.empty());
    EXPECT_TRUE (log.revealedFolders.empty());
    EXPECT_EQ (sandbox.value ("a_feedback"), 0.75f);
    EXPECT_EQ (box.getText(), "Default");

    // The owner's items do not ask the hook.
    box.handleMenuResult (2);
    EXPECT_EQ (hookCalls, 5);
    EXPECT_EQ (box.getSelectedId(), 2);
}

TEST_F (PresetComboBoxTest, HookThatDeletesTheBoxEndsTheActionQuietly)
{
    writePreset ("Lead", 0.25f);
    sandbox.setValue ("a_feedback", 0.75f);
    auto owned = std::make_unique<PresetComboBox>();
    owned->manager = manager.get();
    owned->createMenu();
    // The hook destroys the box from inside `handleMenuResult` and then returns true. The box must
    // stop without loading the preset or opening any dialog.
    owned->beforeMenuAction = [&owned] { owned.reset(); return true; };

    owned->handleMenuResult (base + 100);

    EXPECT_EQ (owned, nullptr);
    EXPECT_EQ (sandbox.value ("a_feedback"), 0.75f);
    EXPECT_TRUE (log.dialogs.empty());
}

TEST_F (PresetComboBoxTest, WithoutAManagerItIsAPlainComboBox)
{
    // With no manager, no user section is added. The menu holds only the owner's items, and
    // choosing one behaves like a plain `ComboBox`, with one change.
    box.manager = nullptr;

    EXPECT_EQ (describe (box.createMenu()),
               (std::vector<std::string> { "1 Default [x]", "## Echoes", "2 Tape Room", "3 Wide", "## Spaces", "4 Hall" }));

    box.handleMenuResult (4);
    EXPECT_EQ (box.getSelectedId(), 4);
    EXPECT_FALSE (box.reselectFactoryItem);
    EXPECT_EQ (changesAfterMessages(), 1);
}
} // namespace
