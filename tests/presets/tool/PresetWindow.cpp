// preset_window: one plug-in window's preset manager in a process of its own, for the tests that run two windows on one folder.
#include "presets/PresetManager.h"
#include "processor/LumarestDelayAudioProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

/*  preset_window <folder> save <name> <value>
        "Save preset..." answered with <name>, while "a_feedback" stands at <value> (normalised).
    preset_window <folder> replace <name> <value>
        "Replace" answered for <name>, while "a_feedback" stands at <value>.
    preset_window <folder> rename <name> <new name>
        "Rename preset" of the listed preset <name>, answered with <new name>.
    preset_window <folder> delete <name>
        "Delete" answered for the listed preset <name>.
    Prints "ready" once the processor and its manager are built, then waits until its standard
    input ends, so that two of them can be released together. Then it acts and prints what the
    window showed: "none", or "confirm <title>: <message>" or "message <title>: <message>" for
    every dialog, one line each. The exit status is 2 for a usage error, else 0.
*/
namespace
{
/** Writes down what the manager asks to show; nothing is answered. */
class PrintedDialogs final : public sarvel::presets::PresetDialogLauncher
{
public:
    void showNameDialog (const juce::String&, const juce::String&, const juce::String&, const juce::String&, Callback) override {}

    void showConfirmDialog (const juce::String& title, const juce::String& message, const juce::String&, Callback) override
    {
        shown += "confirm " + title.toStdString() + ": " + message.toStdString() + "\n";
    }

    void showMessage (const juce::String& title, const juce::String& message) override
    {
        shown += "message " + title.toStdString() + ": " + message.toStdString() + "\n";
    }

    void dismissAll() override {}
    void revealFolder (const juce::File&) override {}

    std::string shown;
};

void waitForRelease()
{
    char byte = 0;

    while (::read (STDIN_FILENO, &byte, 1) > 0)
    {
    }
}
} // namespace

int main (int argc, char** argv)
{
    const std::string action = argc >= 4 ? argv[2] : "";

    if (! ((argc == 5 && (action == "save" || action == "replace" || action == "rename")) || (argc == 4 && action == "delete")))
    {
        std::fprintf (stderr, "usage: preset_window <folder> save|replace <name> <value>\n"
                              "       preset_window <folder> rename <name> <new name>\n"
                              "       preset_window <folder> delete <name>\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    LumarestDelayAudioProcessor processor;
    auto options = processor.makePresetOptions();
    options.folders = { argv[1] };

    auto dialogs = std::make_unique<PrintedDialogs>();
    auto& printed = *dialogs;
    sarvel::presets::PresetManager manager (std::move (options), std::move (dialogs));

    const auto name = juce::String::fromUTF8 (argv[3]);
    sarvel::presets::PresetListEntry entry;

    if (action == "rename" || action == "delete")
    {
        for (const auto& listed : sarvel::presets::listPresets (manager.getStoreConfig()))
            if (listed.name == argv[3])
                entry = listed;
    }
    else if (auto* feedback = processor.valueTreeState.getParameter ("a_feedback"))
    {
        feedback->setValueNotifyingHost (std::strtof (argv[4], nullptr));
    }

    std::printf ("ready\n");
    std::fflush (stdout);
    waitForRelease();

    if (action == "save")
        manager.saveFromDialog (name);
    else if (action == "replace")
        manager.replacePreset (name);
    else if (action == "rename")
        manager.renamePreset (entry, juce::String::fromUTF8 (argv[4]));
    else
        manager.deletePreset (entry);

    std::printf ("%s", printed.shown.empty() ? "none\n" : printed.shown.c_str());
    return 0;
}
