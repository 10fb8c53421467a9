// The user-preferences file shared by every plug-in of the maker in one process, and its readers.
#include "toolkit/ui/SharedSettingsFile.h"

#include "toolkit/ui/ScopedFileLock.h"

#include <juce_events/juce_events.h>

#include <memory>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/stat.h>
#endif

namespace halvorn::ui
{
namespace
{
    // How long a choice made in the menu waits for another process's save to end.
    constexpr int saveLockTimeoutMs = 1000;

#if JUCE_LINUX || JUCE_BSD
    // JUCE puts Linux settings straight under the home folder; ours belong with the user's
    // other configuration. A relative or empty XDG_CONFIG_HOME is invalid and means the default.
    juce::File getLinuxConfigFolder()
    {
        const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

        if (juce::File::isAbsolutePath (configHome))
            return juce::File (configHome);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    }
#endif

#if JUCE_LINUX || JUCE_BSD
    // Missing folders are made for the user alone (as XDG asks of its configuration folder);
    // an existing one is left as it is.
    void createOwnerOnlyFolder (const juce::File& folder)
    {
        if (folder.isDirectory() || folder.isRoot())
            return;

        createOwnerOnlyFolder (folder.getParentDirectory());
        ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);
    }
#endif

    // Every writer of the file, in every process, holds this lock from reading the file again to
    // saving it, so that no save from another process cuts into the change. Its file lies beside
    // the settings file, where only the user may create or lock it: a lock in a folder all users
    // share could be held for ever by any of them. Readers take no lock: a save replaces the file
    // whole, by a rename.
    juce::File getLockFile (const detail::SharedSettingsFile& settings)
    {
        return settings.getStorageParameters().getDefaultFile().getSiblingFile ("SarvelUI.settings.lock");
    }

    // The last holder may let go on a worker thread (the update checker). The properties files
    // are timers, which must die on the message thread, so the object is handed over; what it had
    // to save has been saved before (a fresh object may read the file before the message thread
    // runs).
    void releaseSharedSettings (detail::SharedSettingsFile* settings)
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

        if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        {
            delete settings;
            return;
        }

        if (! juce::MessageManager::callAsync ([settings] { delete settings; }))
            delete settings;   // no message loop any more
    }

    // Under the lock beside the file (waited for at most lockTimeoutMs): the file is read again,
    // so that what other processes saved meanwhile is kept, then the values that wait for a save
    // and the given ones are set, and the file is saved once.
    bool saveValues (detail::SharedSettingsFile& settings, const juce::StringPairArray& values, int lockTimeoutMs)
    {
        auto* userSettings = settings.getUserSettings();

        if (userSettings == nullptr)
            return false;

        // The process lock comes first and with a time limit: a process that keeps it must not
        // leave this one's message thread waiting for the in-process lock behind us.
        const auto lockFile = getLockFile (settings);
       #if JUCE_LINUX || JUCE_BSD
        createOwnerOnlyFolder (lockFile.getParentDirectory());
       #endif

        const ScopedFileLock processLock (lockFile.getFullPathName().toStdString(), lockTimeoutMs);

        if (! processLock.isHeld())
            return false;

        const juce::ScopedLock inProcess (userSettings->getLock());

        // A file that cannot be read now is left alone rather than replaced by this process's
        // older copy.
        if (! userSettings->reload())
            return false;

        return settings.saveWithPendingValues (*userSettings, values);
    }

    // Choices that could not be saved when they were made go along with the next save; this is
    // the last chance, and it too waits only so long for another process.
    void releaseWithPendingSaved (detail::SharedSettingsFile* settings)
    {
        if (settings->hasPendingValues())
            saveValues (*settings, {}, saveLockTimeoutMs);

        releaseSharedSettings (settings);
    }
} // namespace

namespace detail
{
    SharedSettingsFile::SharedSettingsFile()
    {
        setStorageParameters (makeOptions());

        // ApplicationProperties opens its files lazily and without a lock; opening them here,
        // under getInstance's lock, leaves every later call from any thread a plain read.
        getUserSettings();
    }

    bool SharedSettingsFile::hasPendingValues() const
    {
        const juce::ScopedLock sl (pendingLock);
        return pendingValues.size() > 0;
    }

    void SharedSettingsFile::keepForLaterSave (juce::PropertiesFile& userSettings, const juce::StringPairArray& values)
    {
        const juce::ScopedLock inProcess (userSettings.getLock());

        {
            const juce::ScopedLock sl (pendingLock);
            pendingValues.addArray (values);
        }

        for (int i = 0; i < values.size(); ++i)
            userSettings.setValue (values.getAllKeys()[i], values.getAllValues()[i]);

        // JUCE would save them on its timer, without the lock and over what other processes
        // saved meanwhile; they wait for the next save under the lock instead.
        userSettings.setNeedsToBeSaved (false);
    }

    bool SharedSettingsFile::saveWithPendingValues (juce::PropertiesFile& userSettings, const juce::StringPairArray& values)
    {
        const juce::ScopedLock inProcess (userSettings.getLock());
        juce::StringPairArray toSave;

        {
            const juce::ScopedLock sl (pendingLock);
            toSave = pendingValues;
        }

        // Kept values already stand in memory, where reading the file again leaves a key the
        // file lacks: setting them again changes nothing, yet they must be written.
        if (toSave.size() > 0)
            userSettings.setNeedsToBeSaved (true);

        toSave.addArray (values);

        for (int i = 0; i < toSave.size(); ++i)
            userSettings.setValue (toSave.getAllKeys()[i], toSave.getAllValues()[i]);

        if (! userSettings.saveIfNeeded())
        {
            // Not for JUCE's timer to try again without the lock.
            userSettings.setNeedsToBeSaved (false);
            return false;
        }

        const juce::ScopedLock sl (pendingLock);
        pendingValues.clear();
        return true;
    }

    juce::PropertiesFile::Options SharedSettingsFile::makeOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "SarvelUI";
        options.filenameSuffix = ".settings";
        options.folderName = "Sarvel Audio";
        options.osxLibrarySubFolder = "Application Support";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 3000;
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;

       #if JUCE_LINUX || JUCE_BSD
        // An absolute folder name replaces JUCE's Linux base folder.
        options.folderName = getLinuxConfigFolder().getChildFile ("Sarvel Audio").getFullPathName();
       #endif

        // JUCE's own lock, taken around every read and save, waits without limit, and takes a lock
        // it could not lock for held. Reading needs none; saves take ours (setSharedValuesAndSave).
        options.processLock = nullptr;

        return options;
    }

    std::shared_ptr<SharedSettingsFile> SharedSettingsFile::getInstance()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<SharedSettingsFile> instance;

        const juce::SpinLock::ScopedLockType scopedLock (lock);

        if (auto live = instance.lock())
            return live;

        std::shared_ptr<SharedSettingsFile> created (new SharedSettingsFile(), releaseWithPendingSaved);
        instance = created;
        return created;
    }
} // namespace detail

bool getSharedSetting (const std::shared_ptr<detail::SharedSettingsFile>& settings, const juce::String& key, bool defaultValue)
{
    if (settings == nullptr)
        return defaultValue;

    if (auto* userSettings = settings->getUserSettings())
        return userSettings->getBoolValue (key, defaultValue);

    return defaultValue;
}

bool getReduceVisualEffects (const std::shared_ptr<detail::SharedSettingsFile>& settings)
{
    return getSharedSetting (settings, settingKeys::reduceVisualEffects, false);
}

bool setSharedSettingAndSave (const std::shared_ptr<detail::SharedSettingsFile>& settings, const juce::String& key, bool value)
{
    if (settings == nullptr)
        return false;

    auto* userSettings = settings->getUserSettings();

    if (userSettings == nullptr)
        return false;

    // Saved on top of what other processes saved meanwhile (their update cache, their own
    // toggles). Should the lock or the reload fail, the choice holds in this process and goes
    // along with its next save.
    juce::StringPairArray values;
    values.set (key, juce::var (value).toString());

    if (! setSharedValuesAndSave (settings, values, saveLockTimeoutMs))
        settings->keepForLaterSave (*userSettings, values);

    return true;
}

bool setSharedValuesAndSave (const std::shared_ptr<detail::SharedSettingsFile>& settings, const juce::StringPairArray& values, int lockTimeoutMs)
{
    return settings != nullptr && saveValues (*settings, values, lockTimeoutMs);
}
} // namespace halvorn::ui
