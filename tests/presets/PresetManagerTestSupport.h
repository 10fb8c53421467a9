// Test doubles for the preset manager: dialogs that the test answers, and a sandboxed preset folder.
#pragma once

#include "presets/PresetDialogLauncher.h"
#include "presets/PresetManager.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace presettest
{
using tessaline::test::dispatchPendingMessages;

/** Everything the manager asked to show, kept after the launcher itself is gone. */
struct DialogLog
{
    // Records which launcher method created the entry, so answer() and messages() can tell them
    // apart.
    enum class Kind { name, confirm, message };

    struct Dialog
    {
        Kind kind;
        juce::String title, message, initialText, actionText;
        sarvel::presets::PresetDialogLauncher::Callback onClose;
        // Set by answer() before the callback runs, so a second answer to the same dialog fails
        // the test.
        bool answered = false;
    };

    std::vector<Dialog> dialogs;
    std::vector<juce::File> revealedFolders;
    // dismissAll() removes nothing from dialogs, so tests check this count instead.
    int dismissCalls = 0;

    // Throws rather than calling back() on an empty vector, so a test that expected a dialog fails
    // with a readable error.
    Dialog& last()
    {
        if (dialogs.empty())
            throw std::runtime_error ("no dialog was shown");

        return dialogs.back();
    }

    /** Ends the last dialog as a click on its button (1 = action, 0 = cancel) would. */
    void answer (int result, const juce::String& text = {})
    {
        auto& dialog = last();
        // ASSERT_FALSE returns from this void function on failure, so the callback is never run
        // twice.
        ASSERT_FALSE (dialog.answered) << "a dialog ends only once";
        dialog.answered = true;
        // The callback may show another dialog, and that push_back can reallocate dialogs and
        // invalidate the dialog reference. Running a copy keeps the function alive through that.
        auto callback = dialog.onClose;
        callback (result, text);
    }

    // Returns copies of the message entries in the order they were shown.
    std::vector<Dialog> messages() const
    {
        std::vector<Dialog> found;

        for (const auto& dialog : dialogs)
            if (dialog.kind == Kind::message)
                found.push_back (dialog);

        return found;
    }
};

// Shows nothing and only appends each request to the shared log. A name or confirm dialog stays
// open until the test calls answer() on the log.
class ScriptedDialogs final : public sarvel::presets::PresetDialogLauncher
{
public:
    // The log is shared so it outlives this launcher, which the PresetManager owns.
    explicit ScriptedDialogs (std::shared_ptr<DialogLog> logToUse) : log (std::move (logToUse)) {}

    void showNameDialog (const juce::String& title, const juce::String& message, const juce::String& initialText,
                         const juce::String& actionText, Callback onClose) override
    {
        log->dialogs.push_back ({ DialogLog::Kind::name, title, message, initialText, actionText, std::move (onClose) });
    }

    void showConfirmDialog (const juce::String& title, const juce::String& message, const juce::String& actionText,
                            Callback onClose) override
    {
        log->dialogs.push_back ({ DialogLog::Kind::confirm, title, message, {}, actionText, std::move (onClose) });
    }

    void showMessage (const juce::String& title, const juce::String& message) override
    {
        log->dialogs.push_back ({ DialogLog::Kind::message, title, message, {}, "OK", {} });
    }

    void dismissAll() override { ++log->dismissCalls; }

    void revealFolder (const juce::File& folder) override { log->revealedFolders.push_back (folder); }

private:
    std::shared_ptr<DialogLog> log;
};

/** The product's processor and a preset manager on a private preset folder. The user folders of
    the environment point into the sandbox too, so nothing can reach the real home folder. */
class ManagerSandbox
{
public:
    // Members initialise in declaration order: root first, then the two environment variables,
    // then the processor. The processor is therefore built with XDG_CONFIG_HOME and HOME already
    // inside root.
    ManagerSandbox()
        : configHome ("XDG_CONFIG_HOME", (root / "config").c_str()),
          home ("HOME", (root / "home").c_str()),
          presetFolder ((root.path() / "presets").string())
    {
        std::filesystem::create_directories (root.path() / "config");
        std::filesystem::create_directories (root.path() / "home");
        std::filesystem::create_directories (presetFolder);
    }

    /** A manager with the processor's own options, writing into presetFolder. */
    std::unique_ptr<sarvel::presets::PresetManager> makeManager (std::vector<std::string> folders)
    {
        // Keeps every other option the processor supplies and replaces only the folder list.
        auto options = processor.makePresetOptions();
        options.folders = std::move (folders);
        // Every manager gets its own ScriptedDialogs, but all of them write to the same log.
        // Dialogs from successive managers therefore pile up in one list.
        return std::make_unique<sarvel::presets::PresetManager> (std::move (options), std::make_unique<ScriptedDialogs> (log));
    }

    std::unique_ptr<sarvel::presets::PresetManager> makeManager() { return makeManager ({ presetFolder }); }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.valueTreeState.getParameter (id);

        // An unknown id fails the test with the id named, instead of dereferencing null.
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());

        return *p;
    }

    // The value is normalised to 0..1, and setValueNotifyingHost also informs the parameter's
    // listeners.
    void setValue (const juce::String& id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }
    float value (const juce::String& id) { return parameter (id).getValue(); }

    std::string pathOf (const std::string& fileName) const { return (std::filesystem::path (presetFolder) / fileName).string(); }
    std::string files() const { return listFolder (presetFolder); }

    // The order below is relied on by the constructor; moving processor above configHome or home
    // would build it with the real user folders.
    TemporaryFolder root;
    ScopedEnvironment configHome, home;
    std::string presetFolder;
    LumarestDelayAudioProcessor processor;
    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
};
} // namespace presettest
