// One editor's preferences holder: its tooltip window and the OPTIONS menu items it adds.
#include "toolkit/ui/controls/UiPreferences.h"

#include "LockHeldByAnotherProcess.h"

#include "tests/support/ChildProgram.h"
#include "tests/support/FileSystemShims.h"
#include "tests/support/Patience.h"
#include "tests/support/SettingsSandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace
{
using halvorn::ui::UiPreferences;
using halvorn::ui::detail::SharedSettingsFile;
using tessaline::test::ChildProgram;
using toolkittest::LockHeldByAnotherProcess;
using tessaline::test::getSandboxSettingsFile;
using tessaline::test::Patience;

// A flat copy of one popup item, kept so its action can be called after the menu itself is gone.
struct MenuEntry
{
    juce::String text;
    bool header = false;
    bool ticked = false;
    bool enabled = false;
    std::function<void()> action;
};

// MenuItemIterator without its recursive flag visits only top-level items, in order. Each action
// is copied into the returned entry.
std::vector<MenuEntry> readMenu (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.isSectionHeader, item.isTicked, item.isEnabled, item.action });
    }

    return entries;
}

// Opens a new PropertiesFile with the same options on every call. The result shows what is stored
// on disk, not what any holder keeps in memory.
bool readFileValue (const juce::String& key, bool defaultValue)
{
    juce::PropertiesFile onDisk (getSandboxSettingsFile(), SharedSettingsFile::makeOptions());
    return onDisk.getBoolValue (key, defaultValue);
}

class UiPreferencesTest : public ::testing::Test
{
protected:
    // The file is deleted both before and after each test, so no saved value carries over between
    // tests.
    void SetUp() override { getSandboxSettingsFile().deleteFile(); }
    void TearDown() override { getSandboxSettingsFile().deleteFile(); }

    // The menu order is fixed: the OPTIONS header, Show tooltips, Check for updates, Reduce visual
    // effects, then Keyboard shortcuts. The tests address items by these indices 0..4.
    juce::PopupMenu buildMenu (UiPreferences& prefs, std::function<void (bool)> onChange = {}, std::function<void()> onOpen = {})
    {
        juce::PopupMenu menu;
        prefs.addOptionsToMenu (menu);
        prefs.addReduceVisualEffectsItem (menu, std::move (onChange));
        prefs.addKeyboardShortcutsItem (menu, std::move (onOpen));
        return menu;
    }

    juce::Component editor;
};

TEST_F (UiPreferencesTest, WithoutAFileTooltipsShowAndTheMenuHasItsDefaults)
{
    // With no saved file, tooltips are on, and the holder's tooltip window is the editor's only
    // child.
    UiPreferences prefs (editor);
    EXPECT_TRUE (prefs.areTooltipsEnabled());
    ASSERT_EQ (editor.getNumChildComponents(), 1);
    EXPECT_NE (dynamic_cast<halvorn::ui::GlassTooltipWindow*> (editor.getChildComponent (0)), nullptr);

    const auto entries = readMenu (buildMenu (prefs));
    ASSERT_EQ (entries.size(), 5u);

    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "OPTIONS");

    const struct { const char* text; bool ticked; } expected[] = {
        { "Show tooltips", true },
        { "Check for updates", true },
        { "Reduce visual effects", false },
        { "Keyboard shortcuts\xe2\x80\xa6", false },
    };

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].text);
        const auto& entry = entries[i + 1];
        EXPECT_EQ (entry.text, juce::String::fromUTF8 (expected[i].text));
        EXPECT_FALSE (entry.header);
        EXPECT_TRUE (entry.enabled);
        EXPECT_EQ (entry.ticked, expected[i].ticked);
    }

    EXPECT_FALSE (getSandboxSettingsFile().existsAsFile());   // reading writes nothing
}

TEST_F (UiPreferencesTest, HidingTooltipsIsSavedAtOnceAndANewEditorStartsWithout)
{
    {
        UiPreferences prefs (editor);
        const auto entries = readMenu (buildMenu (prefs));
        // Item 1 is "Show tooltips". Turning it off removes the tooltip window from the editor and
        // writes the file straight away.
        entries[1].action();

        EXPECT_FALSE (prefs.areTooltipsEnabled());
        EXPECT_EQ (editor.getNumChildComponents(), 0);

        // Before the editor closes, so not the release's save.
        EXPECT_FALSE (readFileValue ("showTooltips", true));
    }

    juce::Component secondEditor;
    // A holder created later reads the saved false, so it starts without a tooltip window. Ticking
    // the item again writes true.
    UiPreferences second (secondEditor);
    EXPECT_FALSE (second.areTooltipsEnabled());
    EXPECT_EQ (secondEditor.getNumChildComponents(), 0);

    const auto entries = readMenu (buildMenu (second));
    EXPECT_FALSE (entries[1].ticked);
    entries[1].action();
    EXPECT_TRUE (second.areTooltipsEnabled());
    EXPECT_TRUE (readFileValue ("showTooltips", false));
}

TEST_F (UiPreferencesTest, TwoEditorsShareOneObjectAndSeeEachOthersWritesThroughIt)
{
    juce::Component secondEditor;
    UiPreferences first (editor);
    UiPreferences second (secondEditor);
    // Both holders return the same settings object while both are alive. A change made through one
    // is seen by the other's next menu and reaches the file.
    EXPECT_EQ (first.getSettings(), second.getSettings());

    readMenu (buildMenu (first))[2].action();   // "Check for updates" off

    EXPECT_FALSE (readMenu (buildMenu (second))[2].ticked);
    EXPECT_FALSE (readFileValue ("checkForUpdates", true));
}

// The action writes the opposite of the tick that was read when the menu was built. Calling it
// twice from the same stale menu therefore writes false both times.
TEST_F (UiPreferencesTest, CheckForUpdatesFlipsTheValueReadWhenTheMenuWasBuilt)
{
    UiPreferences prefs (editor);
    const auto staleMenu = readMenu (buildMenu (prefs));

    staleMenu[2].action();
    EXPECT_FALSE (readFileValue ("checkForUpdates", true));

    // A menu built before the change still writes the opposite of what it showed.
    staleMenu[2].action();
    EXPECT_FALSE (readFileValue ("checkForUpdates", true));
}

TEST_F (UiPreferencesTest, ReduceVisualEffectsSavesThenTellsTheEditor)
{
    UiPreferences prefs (editor);
    std::vector<bool> told;

    const auto entries = readMenu (buildMenu (prefs, [&told] (bool on)
    {
        told.push_back (on);
        // The callback runs after the value is already on disk. The flag is also readable through
        // getReduceVisualEffects and shows as ticked in a newly built menu.
        EXPECT_TRUE (readFileValue ("reduceVisualEffects", false));   // saved before the call
    }));
    entries[3].action();

    EXPECT_EQ (told, std::vector<bool> { true });
    EXPECT_TRUE (halvorn::ui::getReduceVisualEffects (prefs.getSettings()));
    EXPECT_TRUE (readMenu (buildMenu (prefs))[3].ticked);
}

TEST_F (UiPreferencesTest, KeyboardShortcutsItemCallsItsCallbackAndToleratesAnEmptyOne)
{
    UiPreferences prefs (editor);
    auto opened = 0;

    // Items built with empty callbacks still run safely and simply call nothing.
    readMenu (buildMenu (prefs, {}, [&opened] { ++opened; }))[4].action();
    EXPECT_EQ (opened, 1);

    const auto withoutCallbacks = readMenu (buildMenu (prefs));
    withoutCallbacks[3].action();
    withoutCallbacks[4].action();
    EXPECT_EQ (opened, 1);
}

TEST_F (UiPreferencesTest, ItemsDoNothingOnceTheEditorIsGone)
{
    auto owner = std::make_unique<juce::Component>();
    UiPreferences prefs (*owner);
    auto calls = 0;

    const auto entries = readMenu (buildMenu (prefs, [&calls] (bool) { ++calls; }, [&calls] { ++calls; }));

    // The tooltip window is the owner's child; the holder lets go of it first, as an editor does.
    prefs.setTooltipsEnabled (false);
    owner.reset();

    for (size_t i = 1; i < entries.size(); ++i)
        entries[i].action();

    EXPECT_EQ (calls, 0);
    EXPECT_FALSE (getSandboxSettingsFile().existsAsFile());
}

TEST_F (UiPreferencesTest, ANewEditorAfterAllHoldersLeftGetsAFreshObject)
{
    std::weak_ptr<SharedSettingsFile> old;

    {
        UiPreferences prefs (editor);
        old = prefs.getSettings();
    }

    // The shared settings object lives only as long as some holder does. A later holder gets a
    // new, non-null one.
    EXPECT_TRUE (old.expired());

    juce::Component another;
    UiPreferences fresh (another);
    EXPECT_NE (fresh.getSettings(), nullptr);
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

TEST_F (UiPreferencesTest, AnotherProcessHoldingTheLockDelaysNoOpeningAndAChoiceOnlyByItsLimitAndTheChoiceIsSavedLater)
{
    // The lock file sits next to the sandbox settings file and is held by another process for the
    // first part of the test.
    const auto lockFile = getSandboxSettingsFile().getSiblingFile ("SarvelUI.settings.lock");
    ASSERT_TRUE (lockFile.getParentDirectory().createDirectory());

    LockHeldByAnotherProcess other (lockFile);
    ASSERT_TRUE (other.isHeld());

    // A window that waited for the other process meets the test's patience; the other then lets
    // go, so that the test can end.
    Patience patience (std::chrono::seconds (5), [&other] { other.letGo(); });

    auto start = std::chrono::steady_clock::now();
    // Opening and the "Reduce visual effects" choice are timed separately. The results are printed
    // and recorded as test properties, but no limit is asserted on them.
    auto prefs = std::make_unique<UiPreferences> (editor);
    const auto openedMs = millisecondsSince (start);

    start = std::chrono::steady_clock::now();
    readMenu (buildMenu (*prefs))[3].action();   // "Reduce visual effects"
    const auto choseMs = millisecondsSince (start);

    const auto heldThroughout = patience.end();
    std::cout << "with the lock held elsewhere the window opened after " << openedMs << " ms and its choice returned after "
              << choseMs << " ms\n";
    RecordProperty ("openedMs", std::to_string (openedMs));
    RecordProperty ("choseMs", std::to_string (choseMs));

    EXPECT_TRUE (heldThroughout) << "the window waited until the other process let go";
    EXPECT_TRUE (prefs->areTooltipsEnabled());
    EXPECT_TRUE (halvorn::ui::getReduceVisualEffects (prefs->getSettings())) << "the choice is not in effect";
    // The choice is in effect in memory but absent from the file, because the lock was held
    // elsewhere while it was made.
    EXPECT_FALSE (readFileValue ("reduceVisualEffects", false)) << "saved while another process held the lock";

    // Once the other process is done, the next save takes the kept choice along.
    other.end();
    readMenu (buildMenu (*prefs))[1].action();   // "Show tooltips" off
    EXPECT_FALSE (readFileValue ("showTooltips", true));
    EXPECT_TRUE (readFileValue ("reduceVisualEffects", false)) << "the choice made while the lock was held was lost";
}

TEST_F (UiPreferencesTest, AWindowOpensAndChoosesWhereTheFileSystemRefusesLocks)
{
    // NFS without its lock service refuses every record lock with ENOLCK.
    ChildProgram window ({ SETTINGS_WINDOW_PATH, "open" }, -1, tessaline::test::preloading ({ tessaline::test::shims::noRecordLocks }));
    // readLine waits on the child, so if it hangs, the patience kills it after 10 s. end() then
    // reports whether that happened.
    Patience patience (std::chrono::seconds (10), [&window] { window.kill(); });

    const auto opened = window.readLine();
    const auto chose = window.readLine();
    const auto inTime = patience.end();
    std::cout << "without record locks the window printed: \"" << opened << "\", \"" << chose << "\"\n";

    EXPECT_TRUE (inTime) << "the window never opened";
    // rfind with position 0 returning 0 checks that the line starts with the given prefix.
    EXPECT_EQ (opened.rfind ("opened ", 0), 0u) << opened;
    EXPECT_NE (opened.find (" tooltips 1"), std::string::npos) << opened;
    EXPECT_EQ (chose.rfind ("chose ", 0), 0u) << chose;
    EXPECT_NE (chose.find (" reduced 1"), std::string::npos) << "the choice is not in effect: " << chose;
    EXPECT_EQ (window.wait(), 0);
}
} // namespace
