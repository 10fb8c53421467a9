// Connects a plug-in's parameters with its user preset files: capture, save, load, rename, delete, dialogs.
#include "presets/PresetManager.h"

#include "presets/AtomicFileWriter.h"
#include "presets/PosixFileLayer.h"
#include "presets/PresetFormat.h"
#include "presets/PresetStoreLock.h"
#include "presets/RenameJournal.h"

#include <algorithm>
#include <cmath>

namespace sarvel::presets
{
namespace
{
// Another window's save, rename or delete takes a few milliseconds; one that keeps the store
// longer than this has hung, and this one gives up rather than keep the window waiting.
constexpr int storeLockTimeoutMs = 2000;

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

bool isMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

Result alreadyExists (const std::string& storedName)
{
    return Result::fail (ResultCode::alreadyExists, "A preset called \"" + storedName + "\" already exists.");
}

/** The name was free when looked up, but a file has taken it since. */
Result alreadyExistsNow (const StoreConfig& config, const std::string& trimmedName)
{
    std::string storedName, path;

    if (! findPresetByName (config, trimmedName, storedName, path))
        storedName = trimmedName;

    return alreadyExists (storedName);
}

/** True when the path names a file other than the one the identity was taken from. */
bool namesAnotherFile (const std::string& path, const files::posix::FileIdentity& identity)
{
    const auto status = files::posix::statWithoutFollowing (path);
    return status.exists && status.identity != identity;
}

Result wrongProduct()
{
    return Result::fail (ResultCode::wrongProduct, "This preset belongs to a different plugin.");
}

/** The value to send so that the parameter reads back exactly target: setting a ranged parameter
    maps the value through its range and back, which can land a float step away. */
float valueThatReadsBackAs (juce::AudioProcessorParameter& parameter, float target)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter);

    if (ranged == nullptr)
        return target;

    const auto snap = [ranged] (float x) { return ranged->convertTo0to1 (ranged->convertFrom0to1 (x)); };

    if (snap (target) == target)
        return target;

    auto up = target, down = target;

    for (int attempt = 0; attempt < 4; ++attempt)
    {
        up = std::nexttoward (up, 1.0L);
        down = std::nexttoward (down, 0.0L);

        if (snap (up) == target)
            return up;

        if (snap (down) == target)
            return down;
    }

    return target;
}

bool isInFolder (const std::string& filePath, const std::filesystem::path& folder)
{
    std::filesystem::path file;
    return utf8ToPath (filePath, file) && comparableFolder (file.parent_path()) == comparableFolder (folder);
}
/** What a manager without a launcher shows: nothing; every dialog ends as cancelled. */
class NoDialogs final : public PresetDialogLauncher
{
public:
    void showNameDialog (const juce::String&, const juce::String&, const juce::String&, const juce::String&, Callback onClose) override
    {
        onClose (0, {});
    }

    void showConfirmDialog (const juce::String&, const juce::String&, const juce::String&, Callback onClose) override
    {
        onClose (0, {});
    }

    void showMessage (const juce::String&, const juce::String&) override {}
    void dismissAll() override {}
    void revealFolder (const juce::File&) override {}
};
} // namespace

//==============================================================================
PresetManager::PresetManager (Options optionsToUse, std::unique_ptr<PresetDialogLauncher> launcher)
    : options (std::move (optionsToUse)),
      dialogs (launcher != nullptr ? std::move (launcher) : std::make_unique<NoDialogs>()),
      alive (std::make_shared<bool> (true))
{
}

PresetManager::~PresetManager()
{
    // Cleared first: the dismissed dialogs' callbacks, which run later, then do nothing.
    *alive = false;
    dialogs->dismissAll();
}

//==============================================================================
StoreConfig PresetManager::getStoreConfig() const
{
    return { options.productCode, options.folders.empty() ? defaultPresetFolders (options.productName) : options.folders };
}

std::vector<juce::AudioProcessorParameterWithID*> PresetManager::selectPresetParameters() const
{
    std::vector<juce::AudioProcessorParameterWithID*> selected;

    if (options.processor == nullptr)
        return selected;

    const auto* bypass = options.processor->getBypassParameter();

    for (auto* parameter : options.processor->getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);

        if (withId == nullptr || parameter == bypass)
            continue;

        const auto id = withId->paramID.toStdString();

        if (std::find (options.excludedParameterIds.begin(), options.excludedParameterIds.end(), id)
                != options.excludedParameterIds.end()
            || ! isValidParameterId (id))
            continue;

        selected.push_back (withId);
    }

    return selected;
}

PresetRecord PresetManager::capture (const std::string& name) const
{
    PresetRecord record;
    record.product = options.productCode;
    record.name = name;

    for (auto* parameter : selectPresetParameters())
        record.parameters.push_back ({ parameter->paramID.toStdString(), parameter->getValue() });

    if (options.captureExtras)
        options.captureExtras (record);

    return record;
}

//==============================================================================
Result PresetManager::save (const juce::String& name, bool overwrite)
{
    const auto config = getStoreConfig();
    auto record = capture (name.toStdString());

    if (record.product != config.productCode)
        return wrongProduct();

    std::string trimmed;

    if (auto result = validatePresetName (record.name, trimmed); ! result.wasOk())
        return result;

    record.name = trimmed;
    std::string text;

    if (auto result = writePresetText (record, text); ! result.wasOk())
        return result;

    if (config.folders.empty())
        return Result::fail (ResultCode::noPresetFolder, "Could not find a place to keep presets.");

    const auto couldNotWrite = [] { return Result::fail (ResultCode::writeFailed, "Could not write the preset. Check the presets folder and free space."); };

    // From the look-up to the write, so that two windows saving at once save one after the other.
    const PresetStoreLock storeLock (config, storeLockTimeoutMs, true);

    if (storeLock.isBusy())
        return couldNotWrite();

    std::string storedName, occupiedPath;
    const auto occupied = findPresetByName (config, trimmed, storedName, occupiedPath);

    if (occupied && ! overwrite)
        return alreadyExists (storedName);

    const auto occupiedIdentity = occupied ? files::posix::statWithoutFollowing (occupiedPath).identity
                                           : files::posix::FileIdentity {};
    const auto fileName = presetFileName (trimmed);

    for (const auto& folderText : config.folders)
    {
        std::filesystem::path folder, file;

        if (folderText.empty() || ! utf8ToPath (folderText, folder) || ! joinPath (folder, fileName, file))
            continue;

        const auto filePath = pathToUtf8 (file);

        if (overwrite)
        {
            if (! files::writeFileAtomically (filePath, text))
                continue;
        }
        else
        {
            // A program that does not take the store's lock may have saved this name since it was
            // found free, or, where it cannot be taken, another window.
            const auto written = files::writeNewFileAtomically (filePath, text);

            if (written == files::NewFileResult::targetExists)
                return alreadyExistsNow (config, trimmed);

            if (written == files::NewFileResult::failed)
                continue;
        }

        // A replaced preset found under other letter case in this folder is the same preset:
        // where the file system tells the two names apart, the old file would linger beside it.
        // A file that another program has saved there since is a save of its own and stays.
        if (occupied && isInFolder (occupiedPath, folder))
            removeReplacedPresetFile (config, occupiedPath, filePath, &occupiedIdentity);

        currentPresetName = fromUtf8 (trimmed);
        notifyPresetsChanged();
        return Result::ok();
    }

    return couldNotWrite();
}

void PresetManager::loadPreset (const PresetListEntry& entry)
{
    const auto config = getStoreConfig();
    PresetRecord record;
    auto result = loadPresetFile (config, entry.path, record);

    if (result.wasOk() && record.product != options.productCode)
        result = wrongProduct();

    if (result.wasOk() && ! isMessageThread())
        result = Result::fail (ResultCode::wrongThread, "Presets must be loaded from the plugin window.");

    if (! result.wasOk())
    {
        showMessage ("Could not load preset", result.message);
        return;
    }

    if (options.beforeApply)
        options.beforeApply();

    for (auto* parameter : selectPresetParameters())
    {
        const auto id = parameter->paramID.toStdString();

        if (options.isParameterHeld && options.isParameterHeld (id))
            continue;

        auto target = parameter->getDefaultValue();
        const auto stored = std::find_if (record.parameters.begin(), record.parameters.end(),
                                          [&id] (const auto& p) { return p.id == id; });

        if (stored != record.parameters.end())
            target = stored->value;

        target = std::clamp (target, 0.0f, 1.0f);
        parameter->setValueNotifyingHost (valueThatReadsBackAs (*parameter, target));
    }

    if (options.applyExtras)
        options.applyExtras (record);

    if (options.afterApply)
        options.afterApply();

    currentPresetName = fromUtf8 (record.name);

    if (auto callback = onCurrentPresetChanged)
        callback (currentPresetName);
}

//==============================================================================
void PresetManager::showSaveDialog()
{
    showNameDialog ("Save preset", "Name this preset:", currentPresetName, "Save",
                    [this] (const juce::String& text) { saveFromDialog (text); });
}

void PresetManager::showRenameDialog (PresetListEntry entry)
{
    const auto name = fromUtf8 (entry.name);

    showNameDialog ("Rename preset", "New name:", name, "Rename",
                    [this, entry = std::move (entry)] (const juce::String& text) { renamePreset (entry, text); });
}

void PresetManager::showDeleteDialog (PresetListEntry entry)
{
    const auto message = "Delete \"" + fromUtf8 (entry.name) + "\"? This cannot be undone.";

    showConfirmDialog ("Delete preset?", message, "Delete",
                       [this, entry = std::move (entry)] { deletePreset (entry); });
}

void PresetManager::showPresetFolder()
{
    const auto folders = getStoreConfig().folders;

    if (folders.empty())
        return;

    auto chosen = folders.front();

    for (const auto& folder : folders)
    {
        if (files::posix::statWithoutFollowing (folder).isDirectory)
        {
            chosen = folder;
            break;
        }
    }

    const auto path = fromUtf8 (chosen);

    // A relative folder would depend on the host's working directory.
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File folder (path);

    if (! folder.isDirectory())
        folder.createDirectory();

    if (folder.isDirectory())
        dialogs->revealFolder (folder);
}

//==============================================================================
void PresetManager::saveFromDialog (const juce::String& name)
{
    const auto result = save (name, false);

    if (result.code == static_cast<int> (ResultCode::alreadyExists))
        showConfirmDialog ("Replace preset?", fromUtf8 (result.message) + " Replace it with the current settings?",
                           "Replace", [this, name] { replacePreset (name); });
    else if (! result.wasOk())
        showMessage ("Could not save preset", result.message);
}

void PresetManager::replacePreset (const juce::String& name)
{
    if (const auto result = save (name, true); ! result.wasOk())
        showMessage ("Could not save preset", result.message);
}

void PresetManager::renamePreset (const PresetListEntry& entry, const juce::String& newName)
{
    if (const auto result = rename (entry, newName); ! result.wasOk())
        showMessage ("Could not rename preset", result.message);
}

void PresetManager::deletePreset (const PresetListEntry& entry)
{
    if (const auto result = remove (entry); ! result.wasOk())
        showMessage ("Could not delete preset", result.message);
}

Result PresetManager::rename (const PresetListEntry& entry, const juce::String& newName)
{
    const auto config = getStoreConfig();
    const auto couldNotRename = [] { return Result::fail (ResultCode::writeFailed, "Could not rename the preset."); };

    // From reading the preset to removing its old file, so that of two windows renaming or
    // deleting it at once, the second finds what the first left.
    const PresetStoreLock storeLock (config, storeLockTimeoutMs, false);

    if (storeLock.isBusy())
        return couldNotRename();

    PresetRecord record;
    files::posix::FileIdentity readFrom;

    if (auto result = loadPresetFile (config, entry.path, record, &readFrom); ! result.wasOk())
        return result;

    std::string trimmed;

    if (auto result = validatePresetName (newName.toStdString(), trimmed); ! result.wasOk())
        return result;

    std::filesystem::path oldFile;

    if (! isPresetPathInStore (config, entry.path, oldFile))
        return Result::fail (ResultCode::notInPresetFolder, "That is not one of this plugin's presets.");

    const auto newFileName = presetFileName (trimmed);
    const auto fileNameChanges = newFileName != pathToUtf8 (oldFile.filename());

    // The preset's own file may answer for a name that differs only in letter case; any other
    // file at the new name is another preset, even one that differs from this only in case.
    if (std::string storedName, occupiedPath;
        fileNameChanges && findPresetByName (config, trimmed, storedName, occupiedPath)
            && ! isSamePresetFile (occupiedPath, entry.path))
        return alreadyExists (storedName);

    record.name = trimmed;
    std::string text;

    if (auto result = writePresetText (record, text); ! result.wasOk())
        return result;

    std::filesystem::path newFile;

    if (! joinPath (oldFile.parent_path(), newFileName, newFile))
        return Result::fail (ResultCode::invalidName, "That name cannot be used as a file name.");

    const auto newPath = pathToUtf8 (newFile);

    if (! fileNameChanges || isSamePresetFile (newPath, entry.path))
    {
        // The same file, under its own name or one that the file system takes for it.
        if (! files::writeFileAtomically (newPath, text))
            return couldNotRename();
    }
    else
    {
        // A program that does not take the store's lock (an older build, say) may have saved the
        // new name since it was found free. Should this window die before the old file is gone,
        // the journal lets the next window finish the rename.
        files::posix::FileIdentity written;
        RenameJournal journal (oldFile.parent_path(), pathToUtf8 (oldFile.filename()), newFileName, readFrom);

        switch (files::writeNewFileAtomically (newPath, text, &written, files::posix::systemFileCalls(),
                                               [&journal] (const auto& identity) { return journal.write (identity); }))
        {
            case files::NewFileResult::written:       break;
            case files::NewFileResult::targetExists:  return alreadyExistsNow (config, trimmed);
            case files::NewFileResult::failed:        return couldNotRename();
        }

        // Such a program may also have replaced the old file since it was read: that is a save
        // of its own and stays. The new file, a copy of what the old one held before, is taken
        // back, so that the failed rename leaves the presets as they were. Any other failure to
        // remove the old file leaves a duplicate only.
        if (! removeReplacedPresetFile (config, entry.path, newPath, &readFrom) && namesAnotherFile (entry.path, readFrom))
        {
            files::removeFileIfUnchanged (newPath, written);
            return couldNotRename();
        }
    }

    if (currentPresetName.isNotEmpty() && currentPresetName.toStdString() == entry.name)
        currentPresetName = fromUtf8 (trimmed);

    notifyPresetsChanged();
    return Result::ok();
}

Result PresetManager::remove (const PresetListEntry& entry)
{
    const auto config = getStoreConfig();
    const auto couldNotDelete = [] { return Result::fail (ResultCode::writeFailed, "Could not delete the preset."); };
    const PresetStoreLock storeLock (config, storeLockTimeoutMs, false);

    if (storeLock.isBusy())
        return couldNotDelete();

    std::filesystem::path file;

    if (! isPresetPathInStore (config, entry.path, file))
        return Result::fail (ResultCode::notInPresetFolder, "That is not one of this plugin's presets.");

    if (! files::posix::removeFile (file.native()))
        return couldNotDelete();

    if (currentPresetName.isNotEmpty() && currentPresetName.toStdString() == entry.name)
        currentPresetName.clear();

    notifyPresetsChanged();
    return Result::ok();
}

void PresetManager::notifyPresetsChanged()
{
    if (auto callback = onPresetsChanged)
        callback();
}

//==============================================================================
void PresetManager::showNameDialog (const juce::String& title, const juce::String& message, const juce::String& initialText,
                                    const juce::String& actionText, std::function<void (const juce::String&)> handler)
{
    dialogs->showNameDialog (title, message, initialText, actionText,
                             [flag = alive, handler = std::move (handler)] (int result, const juce::String& text)
                             {
                                 if (*flag && result == 1 && handler)
                                     handler (text);
                             });
}

void PresetManager::showConfirmDialog (const juce::String& title, const juce::String& message, const juce::String& actionText,
                                       std::function<void()> handler)
{
    dialogs->showConfirmDialog (title, message, actionText,
                                [flag = alive, handler = std::move (handler)] (int result, const juce::String&)
                                {
                                    if (*flag && result == 1 && handler)
                                        handler();
                                });
}

void PresetManager::showMessage (const juce::String& title, const std::string& message)
{
    const auto text = fromUtf8 (message);

    if (isMessageThread())
    {
        dialogs->showMessage (title, text);
        return;
    }

    // A load refused on another thread is still reported, from the message thread.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([this, flag = alive, title, text]
        {
            if (*flag)
                dialogs->showMessage (title, text);
        });
}
} // namespace sarvel::presets
