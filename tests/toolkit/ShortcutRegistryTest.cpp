// The shortcut registry: key texts, the CONTROLS rows per host, and matching presses to actions.
#include "toolkit/ui/ShortcutRegistry.h"

#include "toolkit/ui/ModifierConvention.h"

#include <gtest/gtest.h>

namespace
{
using halvorn::ui::ShortcutRegistry;

// Short names for the JUCE modifier flags. The key texts below spell commandModifier as CTRL.
constexpr auto ctrl = juce::ModifierKeys::commandModifier;
constexpr auto shift = juce::ModifierKeys::shiftModifier;
constexpr auto alt = juce::ModifierKeys::altModifier;

// A label that becomes the generated test name, the press to describe, and the text getKeyText
// must return for it.
struct KeyTextCase
{
    const char* label;
    juce::KeyPress key;
    const char* expected;
};

class ShortcutKeyText : public ::testing::TestWithParam<KeyTextCase> {};

// The expected texts list modifiers in the order CTRL, ALT, SHIFT, then the key in capitals.
// "SHIFT ?" shows that the press's character '?' is used rather than its '/' key code. Backspace
// and delete both read DELETE.
TEST_P (ShortcutKeyText, NamesModifiersThenTheKey)
{
    EXPECT_EQ (ShortcutRegistry::getKeyText (GetParam().key), GetParam().expected);
}

// The lambda turns each case's label into its test name. GoogleTest needs these names to be unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Keys, ShortcutKeyText, ::testing::Values (
    KeyTextCase { "ctrlShiftZ", juce::KeyPress ('z', juce::ModifierKeys (ctrl | shift), 'Z'), "CTRL SHIFT Z" },
    KeyTextCase { "shiftQuestion", juce::KeyPress ('/', juce::ModifierKeys (shift), '?'), "SHIFT ?" },
    KeyTextCase { "allModifiers", juce::KeyPress ('k', juce::ModifierKeys (ctrl | alt | shift), 0), "CTRL ALT SHIFT K" },
    KeyTextCase { "plainLetter", juce::KeyPress ('a', {}, 'a'), "A" },
    KeyTextCase { "bracket", juce::KeyPress ('[', {}, '['), "[" },
    KeyTextCase { "backspace", juce::KeyPress (juce::KeyPress::backspaceKey), "DELETE" },
    KeyTextCase { "delete", juce::KeyPress (juce::KeyPress::deleteKey), "DELETE" },
    KeyTextCase { "tab", juce::KeyPress (juce::KeyPress::tabKey), "TAB" },
    KeyTextCase { "return", juce::KeyPress (juce::KeyPress::returnKey), "ENTER" },
    KeyTextCase { "escape", juce::KeyPress (juce::KeyPress::escapeKey), "ESC" },
    KeyTextCase { "space", juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), "SPACE" },
    KeyTextCase { "left", juce::KeyPress (juce::KeyPress::leftKey), "LEFT" },
    KeyTextCase { "up", juce::KeyPress (juce::KeyPress::upKey), "UP" },
    KeyTextCase { "right", juce::KeyPress (juce::KeyPress::rightKey), "RIGHT" },
    KeyTextCase { "down", juce::KeyPress (juce::KeyPress::downKey), "DOWN" },
    KeyTextCase { "f1", juce::KeyPress (juce::KeyPress::F1Key), "F1" },
    KeyTextCase { "ctrlF1", juce::KeyPress (juce::KeyPress::F1Key, juce::ModifierKeys (ctrl), 0), "CTRL F1" },
    KeyTextCase { "codeOnlyDigit", juce::KeyPress ('2'), "2" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// addShortcut derives keysText from the press with getKeyText. It takes the section from whatever
// currentSection holds at the moment of the call, so a section name must be set before its rows
// are added.
TEST (ShortcutRegistry, AddShortcutBindsThePressAndRecordsTheCurrentSection)
{
    ShortcutRegistry registry;
    registry.currentSection = "EDIT";
    registry.addShortcut (juce::KeyPress ('z', juce::ModifierKeys (ctrl), 0), "Undo", [] {});

    ASSERT_EQ (registry.entries.size(), 1u);
    const auto& row = registry.entries.front();
    EXPECT_EQ (row.keysText, "CTRL Z");
    EXPECT_EQ (row.description, "Undo");
    EXPECT_EQ (row.section, "EDIT");
    // A shortcut added from one press holds exactly one entry in keys, and its action is set.
    ASSERT_EQ (row.keys.size(), 1);
    EXPECT_TRUE (row.action != nullptr);
}

// proTools selects the host convention. fineDrag and resetClick are the only two CONTROLS texts
// that change between the two conventions.
struct ConventionCase
{
    const char* label;
    bool proTools;
    const char* fineDrag;
    const char* resetClick;
};

class ShortcutControlsSection : public ::testing::TestWithParam<ConventionCase> {};

// The scoped convention is held for the whole test body, so addControlsSection sees the host's
// wording when it builds its rows.
TEST_P (ShortcutControlsSection, HasSevenTextOnlyRowsWordedForTheHost)
{
    const auto& c = GetParam();
    const halvorn::ui::ScopedModifierConvention host (halvorn::ui::ModifierConvention::forHost (c.proTools));

    ShortcutRegistry registry;
    registry.addControlsSection();
    // addControlsSection leaves currentSection at "CONTROLS". Rows added afterwards land there
    // unless a new section is set first, as the matching fixture does with "EDIT".
    EXPECT_EQ (registry.currentSection, "CONTROLS");

    // The seven rows come in this fixed order. Only the second and sixth follow the host: fine
    // drag is CTRL and reset is ALT + click under Pro Tools, and SHIFT and CTRL + click elsewhere.
    const std::pair<juce::String, juce::String> expected[] = {
        { "Drag", "Adjust" },
        { c.fineDrag, "Fine adjust, 10x finer" },
        { "Wheel", "Step on the parameter grid" },
        { "SHIFT + wheel", "Fine steps" },
        { "Double-click", "Reset to default; value box: type an exact value" },
        { c.resetClick, "Reset to default" },
        { "ARROWS", "Nudge one grid step; SHIFT = fine" },
    };

    ASSERT_EQ (registry.entries.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& row = registry.entries[i];
        EXPECT_EQ (row.keysText, expected[i].first);
        EXPECT_EQ (row.description, expected[i].second);
        EXPECT_EQ (row.section, "CONTROLS");
        // Every CONTROLS row is text only, with no presses and no action. ShortcutMatching relies
        // on this to show such rows are passed over when matching.
        EXPECT_TRUE (row.keys.isEmpty());
        EXPECT_TRUE (row.action == nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P (Hosts, ShortcutControlsSection,
                          ::testing::Values (ConventionCase { "otherHosts", false, "SHIFT + drag", "CTRL + click" },
                                             ConventionCase { "proTools", true, "CTRL + drag", "ALT + click" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// Fixture rows: the text-only CONTROLS rows, then EDIT rows. These include a Redo row with two
// presses, two rows bound to the same plain 'a', and a bound 'q' row whose action is empty.
class ShortcutMatching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry.addControlsSection();   // text-only rows are skipped
        registry.currentSection = "EDIT";
        registry.addShortcut (juce::KeyPress ('z', juce::ModifierKeys (ctrl), 0), "Undo", [this] { ran.add ("undo"); });
        // addRow takes its keys text as given instead of deriving it. Here "CTRL Y" is shown even
        // though CTRL SHIFT Z triggers the row too.
        registry.addRow (halvorn::ui::makeKeyPressArray ({ juce::KeyPress ('y', juce::ModifierKeys (ctrl), 0),
                                                           juce::KeyPress ('z', juce::ModifierKeys (ctrl | shift), 0) }),
                         "CTRL Y", "Redo", [this] { ran.add ("redo"); });
        registry.addShortcut (juce::KeyPress ('a', {}, 'a'), "Toggle A/B", [this] { ran.add ("ab"); });
        // This row has the same press as the row above. It never runs, because matching stops at
        // the first row that matches.
        registry.addShortcut (juce::KeyPress ('a', {}, 'a'), "Shadowed", [this] { ran.add ("shadowed"); });
        registry.addRow (halvorn::ui::makeKeyPressArray ({ juce::KeyPress ('q') }), "Q", "No action", {});
    }

    // Sends one press and returns the comma-joined names of the actions that ran. It also checks
    // that handleKeyPress reports the press handled exactly when some action ran.
    juce::String press (const juce::KeyPress& key)
    {
        ran.clear();
        const auto handled = registry.handleKeyPress (key);
        EXPECT_EQ (handled, ! ran.isEmpty());
        return ran.joinIntoString (",");
    }

    ShortcutRegistry registry;
    juce::StringArray ran;
};

// The stored Undo press has character 0, while the incoming press carries 0x1a. It still matches,
// so a zero stored character is not compared.
TEST_F (ShortcutMatching, StoredPressWithoutCharacterMatchesAnyCharacter)
{
    EXPECT_EQ (press (juce::KeyPress ('z', juce::ModifierKeys (ctrl), 0x1a)), "undo");
}

// 'Z' matches a stored 'z', and 'A' matches a stored 'a'. Key codes are compared without regard to
// letter case.
TEST_F (ShortcutMatching, LetterCaseOfTheKeyCodeDoesNotMatter)
{
    EXPECT_EQ (press (juce::KeyPress ('Z', juce::ModifierKeys (ctrl), 0)), "undo");
    EXPECT_EQ (press (juce::KeyPress ('A', {}, 'a')), "ab");
}

// One modifier too many or too few fails the match. SHIFT+a misses plain a, bare z misses CTRL z,
// and CTRL+ALT z misses CTRL z.
TEST_F (ShortcutMatching, ModifiersMustBeExactlyEqual)
{
    EXPECT_EQ (press (juce::KeyPress ('a', juce::ModifierKeys (shift), 'A')), "");
    EXPECT_EQ (press (juce::KeyPress ('z', {}, 'z')), "");
    EXPECT_EQ (press (juce::KeyPress ('z', juce::ModifierKeys (ctrl | alt), 0)), "");
}

// Both presses of the Redo row reach its action. The plain 'a' runs only "ab", never the later
// "Shadowed" row.
TEST_F (ShortcutMatching, EveryPressOfARowCountsAndTheFirstMatchingRowWins)
{
    EXPECT_EQ (press (juce::KeyPress ('y', juce::ModifierKeys (ctrl), 0)), "redo");
    EXPECT_EQ (press (juce::KeyPress ('z', juce::ModifierKeys (ctrl | shift), 0)), "redo");
    EXPECT_EQ (press (juce::KeyPress ('a', {}, 'a')), "ab");
}

// The 'q' row matches by press but has no action, so the press is reported unhandled. 'x' is bound
// by no row at all.
TEST_F (ShortcutMatching, RowsWithoutAnActionAndUnboundKeysAreNotHandled)
{
    EXPECT_EQ (press (juce::KeyPress ('q')), "");
    EXPECT_EQ (press (juce::KeyPress ('x', {}, 'x')), "");
}
} // namespace
