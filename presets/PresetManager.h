// Connects a plug-in's parameters with its user preset files: capture, save, load, rename, delete, dialogs.
#pragma once

#include "presets/PresetDialogLauncher.h"
#include "presets/PresetManagerOptions.h"
#include "presets/PresetRecord.h"
#include "presets/PresetResult.h"
#include "presets/PresetStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sarvel::presets
{
/** Owned by the plug-in window. Message thread only. What its dialogs say and what their answers
    do is decided here; a launcher puts them on screen (AlertWindowDialogLauncher of presets/gui,
    whose dialogs belong to the window), so that the manager itself needs no GUI. Dialogs are
    asynchronous: a handler runs later, and only while this manager still exists, which every
    dialog checks through the shared alive flag. */
class PresetManager
{
public:
    using Options = PresetManagerOptions;

    /** Dialogs are shown by the launcher; without one, every dialog ends as cancelled. */
    PresetManager (Options options, std::unique_ptr<PresetDialogLauncher> dialogLauncher);

    ~PresetManager();

    StoreConfig getStoreConfig() const;

    /** The parameters a preset covers, in the processor's order. */
    std::vector<juce::AudioProcessorParameterWithID*> selectPresetParameters() const;

    PresetRecord capture (const std::string& name) const;
    Result save (const juce::String& name, bool overwrite);
    void loadPreset (const PresetListEntry& entry);

    void showSaveDialog();
    void showPresetFolder();
    void showRenameDialog (PresetListEntry entry);
    void showDeleteDialog (PresetListEntry entry);

    // Dialog handlers.
    void saveFromDialog (const juce::String& name);
    void replacePreset (const juce::String& name);
    void renamePreset (const PresetListEntry& entry, const juce::String& newName);
    void deletePreset (const PresetListEntry& entry);

    void showNameDialog (const juce::String& title, const juce::String& message, const juce::String& initialText,
                         const juce::String& actionText, std::function<void (const juce::String&)> handler);
    void showConfirmDialog (const juce::String& title, const juce::String& message, const juce::String& actionText,
                            std::function<void()> handler);
    void showMessage (const juce::String& title, const std::string& message);

    std::function<void (const juce::String&)> onCurrentPresetChanged;
    std::function<void()> onPresetsChanged;

    /** The user presets the preset box showed last; its menu results index into it. */
    std::vector<PresetListEntry> lastListing;

    /** The user preset last saved, loaded or renamed; empty while a factory programme is current. */
    juce::String currentPresetName;

private:
    Result rename (const PresetListEntry& entry, const juce::String& newName);
    Result remove (const PresetListEntry& entry);
    void notifyPresetsChanged();

    Options options;
    std::unique_ptr<PresetDialogLauncher> dialogs;
    std::shared_ptr<bool> alive;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace sarvel::presets
