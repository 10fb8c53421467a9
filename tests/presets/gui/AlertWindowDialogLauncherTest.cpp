// The alert-window dialogs of the preset manager: field limit, buttons, answers and dismissal.
#include "tests/presets/PresetManagerTestSupport.h"

#include "presets/gui/AlertWindowDialogLauncher.h"

#include "tests/support/Desktop.h"

#include <gtest/gtest.h>

namespace
{
using tessaline::test::hasDisplay;
using sarvel::presets::AlertWindowDialogLauncher;

// Gives null when nothing is modal or when the modal component is not an alert window.
juce::AlertWindow* topModalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

TEST (AlertWindowDialogLauncher, NameDialogReportsTheButtonAndTheFieldText)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    AlertWindowDialogLauncher launcher (nullptr);
    std::vector<std::pair<int, juce::String>> answers;

    launcher.showNameDialog ("Save preset", "Name this preset:", "Lead", "Save",
                             [&] (int result, const juce::String& text) { answers.emplace_back (result, text); });

    presettest::dispatchPendingMessages();  // as the message loop would before anybody types
    auto* window = topModalAlert();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Save preset");
    EXPECT_EQ (window->getNumButtons(), 2);

    // The field is found under the name "name". Typing 80 characters over the selection leaves 64,
    // the field's limit, and Save then answers 1 with those 64 characters.
    auto* field = window->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "Lead");
    field->selectAll();
    field->insertTextAtCaret (juce::String::repeatedString ("x", 80));
    EXPECT_EQ (field->getText().length(), 64);

    window->triggerButtonClick ("Save");
    presettest::dispatchPendingMessages();

    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].first, 1);
    EXPECT_EQ (answers[0].second, juce::String::repeatedString ("x", 64));
    EXPECT_EQ (topModalAlert(), nullptr);
}

// Only the confirm dialog has a callback. dismissAll ends it with 0, and that answer still arrives
// once when messages are dispatched after the launcher is destroyed. No alert window stays open
// afterwards.
TEST (AlertWindowDialogLauncher, DismissedDialogsEndWithZeroEvenAfterTheLauncherIsGone)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    std::vector<int> results;

    {
        AlertWindowDialogLauncher launcher (nullptr);
        launcher.showConfirmDialog ("Delete preset?", "Delete \"Lead\"? This cannot be undone.", "Delete",
                                    [&] (int result, const juce::String&) { results.push_back (result); });
        launcher.showMessage ("Could not save preset", "A preset needs a name.");
        launcher.dismissAll();
    }

    presettest::dispatchPendingMessages();

    EXPECT_EQ (results, std::vector<int> { 0 });
    EXPECT_EQ (topModalAlert(), nullptr);
}
} // namespace
