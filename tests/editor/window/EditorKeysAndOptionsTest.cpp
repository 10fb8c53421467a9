// The window's keys that change no state, its guide sheet and its options menu, with the reduced
// visual effects it switches, driven from the frame seam.
#include "tests/editor/window/EditorWindowRig.h"

#include "toolkit/ui/SharedSettingsFile.h"

#include <functional>
#include <vector>

namespace
{
using namespace windowtest;

// Tests the editor window's keys, its shortcut guide sheet and its options menu, all through the
// WindowRig fixture. Untouched takes a snapshot of the processor's parameter tree, programme, A/B
// slot and undo state. Each key test can then check that a key changed none of them.
// ReducedEffectsOffAfterwards writes the shared reduced-effects setting back to off when its scope
// ends, so tests that flip it leave the saved settings as they found them. entriesOf flattens a
// PopupMenu into MenuEntry copies, and actionOf picks out one item's action by its text, so menu
// items run without a menu being shown. The frame-rate test feeds timed vertical blanks to
// handleVerticalBlank and reads back the frame lengths the window records.
constexpr auto command = juce::ModifierKeys::commandModifier;
constexpr auto shift = juce::ModifierKeys::shiftModifier;

// The slash key with shift held, whose text is '?'.
const juce::KeyPress questionMark ('/', shift, '?');

/** What a key may not touch: every parameter, the programme, the slot and the undo history. */
struct Untouched
{
    // The parameter tree is kept as its XML string, so a change to any parameter or tree property
    // makes the later comparison differ.
    explicit Untouched (LumarestDelayAudioProcessor& p)
        : processor (p), state (p.valueTreeState.copyState().toXmlString()), programme (p.getCurrentProgram()),
          slotB (p.slotIsB.load()), canUndo (p.undoManager.canUndo())
    {
    }

    // The label goes into every failure message, so a loop over several keys reports which key
    // moved something.
    void expectStill (const juce::String& label) const
    {
        EXPECT_EQ (processor.valueTreeState.copyState().toXmlString(), state) << label;
        EXPECT_EQ (processor.getCurrentProgram(), programme) << label;
        EXPECT_EQ (processor.slotIsB.load(), slotB) << label;
        EXPECT_EQ (processor.undoManager.canUndo(), canUndo) << label;
    }

    LumarestDelayAudioProcessor& processor;
    juce::String state;
    int programme;
    bool slotB, canUndo;
};

/** The shared "reduceVisualEffects" setting, put back to off afterwards. */
struct ReducedEffectsOffAfterwards
{
    // This runs at scope exit even when an ASSERT has returned from the test early. That is why
    // each test declares the object before anything else.
    ~ReducedEffectsOffAfterwards()
    {
        halvorn::ui::setSharedSettingAndSave (halvorn::ui::detail::SharedSettingsFile::getInstance(),
                                              halvorn::ui::settingKeys::reduceVisualEffects, false);
    }
};

// These are copies of the item's fields, so entries stay usable after the menu they came from is
// destroyed.
struct MenuEntry
{
    juce::String text;
    bool header, ticked;
    std::function<void()> action;
};

// The iterator walks only the top-level items, in menu order, so submenu contents are not listed.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.isSectionHeader, item.isTicked, item.action });
    }

    return entries;
}

// The first item whose text matches wins. With no match it records a non-fatal failure and returns
// a no-op, so the caller can still call the result and the test runs on.
std::function<void()> actionOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (const auto& entry : entriesOf (menu))
        if (entry.text == text)
            return entry.action;

    ADD_FAILURE() << "no item " << text;
    return [] {};
}

// It is built with fromUTF8 so the escaped bytes are read as UTF-8 and compare equal to the menu's
// own text.
const juce::String shortcutsItem = juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6");

//==============================================================================
TEST_F (WindowRig, KeysThatNoRowBindsAreLeftToTheHost)
{
    // A false from keyPressed means the window passes the key on; the snapshot checks that nothing
    // changed either.
    const Untouched untouched (processor);

    // Bound letters with shift, command or alt combinations, and unbound keys must all fall
    // through. This shows that modifiers have to match exactly. Escape is only taken while the
    // sheet is open.
    const std::pair<const char*, juce::KeyPress> keys[] {
        { "SHIFT A", juce::KeyPress ('A', shift, 'A') },
        { "SHIFT B", juce::KeyPress ('B', shift, 'B') },
        { "CTRL A", juce::KeyPress ('a', command, 0) },
        { "ALT Z", juce::KeyPress ('z', juce::ModifierKeys::altModifier, 0) },
        { "x", juce::KeyPress ('x', 0, 'x') },
        { "5", juce::KeyPress ('5', 0, '5') },
        { "ESC without the sheet", juce::KeyPress (juce::KeyPress::escapeKey) },
        { "SHIFT [", juce::KeyPress ('[', shift, '{') },
    };

    for (const auto& [label, key] : keys)
    {
        EXPECT_FALSE (window->keyPressed (key)) << label;
        untouched.expectStill (label);
    }
}

TEST_F (WindowRig, AnUpperCaseKeyCodeWithoutShiftStillMatches)
{
    // Some systems report the letter keys' codes in upper case.
    EXPECT_TRUE (window->keyPressed (juce::KeyPress ('B', 0, 'b')));
    // One press of B toggles bypass, so the plain value reads 1 afterwards.
    EXPECT_EQ (plain ("bypass"), 1.0f);
}

TEST_F (WindowRig, PageKeysTurnOnlyTheFocusedEnginesPage)
{
    // The cases run in order on one window, so pages carry over. After '4' sets engine 0 to page
    // 3, the focus moves to engine 1. Pressing '3' then sets column 1 to 2 while column 0 stays at
    // 3.
    const struct
    {
        int focus, keyCode, page0, page1;
    } cases[] {
        { 0, '2', 1, 0 },
        { 0, '4', 3, 0 },
        { 1, '3', 3, 2 },
        { 1, '1', 3, 0 },
    };

    for (const auto& c : cases)
    {
        window->focusEngine (c.focus);
        EXPECT_TRUE (fake::key (*window, c.keyCode));
        EXPECT_EQ (ColumnTestAccess::getCurrentPage (*window->getColumn (0)), c.page0) << (char) c.keyCode;
        EXPECT_EQ (ColumnTestAccess::getCurrentPage (*window->getColumn (1)), c.page1) << (char) c.keyCode;
    }
}

TEST_F (WindowRig, TheGuideListsItsSectionsAndTheWindowsKeysInOrder)
{
    // A section is recorded only when it differs from the previous entry's. A section that came
    // back after another would therefore appear twice and fail the comparison.
    std::vector<juce::String> sections;

    for (const auto& entry : window->getShortcuts().entries)
        if (sections.empty() || sections.back() != entry.section)
            sections.push_back (entry.section);

    EXPECT_EQ (sections, (std::vector<juce::String> { "CONTROLS", "ECHO STAGE", "ENGINE COLUMN", "TESSALINE DELAY" }));

    std::vector<std::pair<juce::String, juce::String>> ownRows, expected {
        { "CTRL Z", "Undo" }, { "CTRL SHIFT Z", "Redo" }, { "[", "Previous preset" }, { "]", "Next preset" },
        { "1", "Focused engine's page: MACHINE" }, { "2", "Focused engine's page: FILTER" },
        { "3", "Focused engine's page: SPACE" }, { "4", "Focused engine's page: OUT" },
        { "A", "Toggle the A / B slot" }, { "B", "Toggle bypass" },
        { "?", "Open this shortcut sheet" }, { "ESC", "Close this sheet" },
    };

    // Only the window's own section is compared, row by row and in order.
    for (const auto& entry : window->getShortcuts().entries)
        if (entry.section == "TESSALINE DELAY")
            ownRows.emplace_back (entry.keysText, entry.description);

    EXPECT_EQ (ownRows, expected);
}

// On Linux the command modifier is the Ctrl key; a guide that says CMD in some rows names a key
// the keyboard does not have.
TEST_F (WindowRig, TheGuideCallsTheCommandKeyByOneName)
{
    // On this platform the command modifier is named CTRL, and the guide is expected to use that
    // name alone.
    const auto name = halvorn::ui::ShortcutRegistry::getCommandKeyName();
    EXPECT_EQ (name, "CTRL");
    auto rowsNamingIt = 0;

    for (const auto& entry : window->getShortcuts().entries)
    {
        // Splitting on single spaces turns "CTRL SHIFT Z" into three tokens, so the contains
        // checks match whole key names only.
        const auto tokens = juce::StringArray::fromTokens (entry.keysText, " ", "");
        EXPECT_FALSE (tokens.contains ("CMD") || tokens.contains ("COMMAND")) << entry.keysText;
        rowsNamingIt += tokens.contains (name) ? 1 : 0;
    }

    // CTRL + click (reset), CTRL + wheel (the stage's time), CTRL Z, CTRL SHIFT Z.
    EXPECT_EQ (rowsNamingIt, 4);
}

TEST_F (WindowRig, QuestionMarkOpensTheGuideWhichTakesNoOtherKeyAndEscapeCloses)
{
    EXPECT_TRUE (window->keyPressed (questionMark));
    auto* sheet = window->getShortcutSheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_TRUE (sheet->isVisible());
    // The sheet covers the whole window.
    EXPECT_EQ (sheet->getBounds(), window->getLocalBounds());

    // Above everything but the corner resizer, which stays on top to keep the window resizable.
    for (auto* child : window->getChildren())
    {
        // Every child that is not flagged always-on-top must have a lower child index than the
        // sheet, which puts it beneath the sheet.
        if (child != sheet && ! child->isAlwaysOnTop())
        {
            EXPECT_LT (window->getIndexOfChildComponent (child), window->getIndexOfChildComponent (sheet));
        }
    }

    EXPECT_EQ (sheet->getList().entries.size(), window->getShortcuts().entries.size());
    finishIntro();
    tessaline::test::editor::render (*window, "window-guide-sheet", 1.0f);

    // The snapshot is taken after the sheet opens, so only the keys pressed while it is open are
    // checked.
    const Untouched untouched (processor);

    // While the sheet is open, even bound keys and '?' itself return false and change nothing.
    for (const auto& key : { juce::KeyPress ('a', 0, 'a'), juce::KeyPress ('z', command, 0), juce::KeyPress (']', 0, ']'),
                             juce::KeyPress ('b', 0, 'b'), questionMark })
    {
        EXPECT_FALSE (window->keyPressed (key)) << key.getTextDescription();
        untouched.expectStill (key.getTextDescription());
    }

    // Escape is taken by the window and hides the sheet.
    EXPECT_TRUE (window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet->isVisible());

    // Once made, the same sheet opens again, on top of whatever came since, at the new size.
    window->setSize (1860, 1260);
    window->showShortcutSheet();
    // The same sheet object is reused rather than a new one being made.
    EXPECT_EQ (window->getShortcutSheet(), sheet);
    EXPECT_TRUE (sheet->isVisible());
    EXPECT_EQ (sheet->getBounds(), window->getLocalBounds());
}

//==============================================================================
TEST_F (WindowRig, TheOptionsMenuHoldsTheSharedSectionThenEffectsAndTheGuide)
{
    const ReducedEffectsOffAfterwards cleanUp;
    const auto entries = entriesOf (window->makeOptionsMenu());
    // ASSERT stops here so the loop below never indexes past either array.
    ASSERT_EQ (entries.size(), 5u);

    const struct
    {
        juce::String text;
        bool header, ticked;
    } expected[] {
        { "OPTIONS", true, false },
        { "Show tooltips", false, window->getUiPreferences().areTooltipsEnabled() },
        { "Check for updates", false, true },
        { "Reduce visual effects", false, false },
        { shortcutsItem, false, false },
    };

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].text, expected[i].text);
        EXPECT_EQ (entries[i].header, expected[i].header) << expected[i].text;
        EXPECT_EQ (entries[i].ticked, expected[i].ticked) << expected[i].text;
    }
}

TEST_F (WindowRig, ReduceVisualEffectsFromTheMenuSlowsTheFramesAtOnceAndIsSaved)
{
    const ReducedEffectsOffAfterwards cleanUp;
    // One settings handle is taken up front, and later reads through it see what the menu action
    // saved.
    const auto settings = window->getUiPreferences().getSettings();

    // Blanks 8 ms apart: every fourth one makes a frame, 32 ms long.
    const auto framesFromBlanks = [this] (double startSeconds)
    {
        window->frames.clear();

        // Nine blanks span 0 to 64 ms. With a 30 ms minimum, frames come at 0, 32 and 64 ms: three
        // frames, the last two 32 ms long. With 12.5 ms the 8 ms steps are too short, so frames
        // come every 16 ms: 0, 16, 32, 48 and 64 ms, five in all.
        for (int i = 0; i < 9; ++i)
            window->handleVerticalBlank (startSeconds + i * 0.008);

        return window->frames;
    };

    // The menu item toggles the setting. At once the window's frame interval changes and the stage
    // switches to reduced effects.
    actionOf (window->makeOptionsMenu(), "Reduce visual effects")();
    EXPECT_TRUE (halvorn::ui::getReduceVisualEffects (settings));
    EXPECT_DOUBLE_EQ (window->getMinFrameInterval(), 0.03);
    EXPECT_TRUE (StageTestAccess::isReducedVisualEffects (window->getStage()));

    const auto reduced = framesFromBlanks (10.0);
    ASSERT_EQ (reduced.size(), 3u);
    // The first frame's length depends on the time before these blanks, so only the later ones are
    // checked.
    EXPECT_NEAR (reduced[1], 32.0f, 1.0e-3f);
    EXPECT_NEAR (reduced[2], 32.0f, 1.0e-3f);

    // The menu shows it ticked, and turning it off brings the full rate back.
    const auto menu = window->makeOptionsMenu();
    // Index 3 is "Reduce visual effects" in the order the menu test fixes.
    EXPECT_TRUE (entriesOf (menu)[3].ticked);
    actionOf (menu, "Reduce visual effects")();
    EXPECT_FALSE (halvorn::ui::getReduceVisualEffects (settings));
    EXPECT_DOUBLE_EQ (window->getMinFrameInterval(), 0.0125);
    EXPECT_FALSE (StageTestAccess::isReducedVisualEffects (window->getStage()));

    // This starts at 20 s so the blanks come after the earlier run's.
    const auto full = framesFromBlanks (20.0);
    ASSERT_EQ (full.size(), 5u);
    EXPECT_NEAR (full[1], 16.0f, 1.0e-3f);
}

TEST_F (WindowRig, TheMenusGuideItemOpensTheGuide)
{
    // Running the item's action directly opens the sheet, just as '?' does.
    actionOf (window->makeOptionsMenu(), shortcutsItem)();
    ASSERT_NE (window->getShortcutSheet(), nullptr);
    EXPECT_TRUE (window->getShortcutSheet()->isVisible());
}

TEST_F (WindowRig, AMenuThatOutlivesItsWindowDoesNothing)
{
    const ReducedEffectsOffAfterwards cleanUp;
    // The menu is built, then its window is destroyed before any item runs.
    const auto menu = window->makeOptionsMenu();
    window.reset();

    // Items without an action, such as the header, are skipped.
    for (const auto& entry : entriesOf (menu))
        if (entry.action != nullptr)
            entry.action();

    const auto settings = halvorn::ui::detail::SharedSettingsFile::getInstance();
    // None of the actions changed a setting. Tooltips and update checks still read true, which is
    // also the fallback passed in here.
    EXPECT_FALSE (halvorn::ui::getReduceVisualEffects (settings));
    EXPECT_TRUE (halvorn::ui::getSharedSetting (settings, halvorn::ui::settingKeys::showTooltips, true));
    EXPECT_TRUE (halvorn::ui::getSharedSetting (settings, halvorn::ui::settingKeys::checkForUpdates, true));
}
} // namespace
