// The user-preferences file shared by every plug-in of the maker in one process, and its readers.
#include "toolkit/ui/SharedSettingsFile.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <mutex>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/stat.h>
#endif

namespace halvorn::ui
{
namespace
{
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

    // Every reader and writer of the file, in every process, takes this lock, so that a
    // read-modify-write in one process is never cut into by a save from another. Its file lies
    // beside the settings file, where only the user may create or lock it: JUCE makes a lock of a
    // relative name a file in a folder all users share, which any of them could hold for ever or
    // take over. The locks are never destroyed: a properties file may still save while statics are
    // torn down.
    juce::InterProcessLock& getProcessLock (const juce::File& folder)
    {
       #if JUCE_LINUX || JUCE_BSD
        static std::mutex guard;
        static auto* locks = new std::map<juce::String, std::unique_ptr<juce::InterProcessLock>>();

        createOwnerOnlyFolder (folder);

        const std::lock_guard<std::mutex> scopedGuard (guard);
        auto& lock = (*locks)[folder.getFullPathName()];

        if (lock == nullptr)
            lock = std::make_unique<juce::InterProcessLock> (folder.getChildFile ("SarvelUI.settings.lock").getFullPathName());

        return *lock;
       #else
        juce::ignoreUnused (folder);
        static auto* lock = new juce::InterProcessLock ("SarvelUI.settings");
        return *lock;
       #endif
    }

    // Leaves the inter-process lock on every way out of a scope that entered it.
    struct ProcessLockExit
    {
        void operator() (juce::InterProcessLock* lock) const { lock->exit(); }
    };

    // The last holder may let go on a worker thread (the update checker). The properties files
    // are timers, which must die on the message thread, so unsaved changes are written here
    // (a fresh object may read the file before the message thread runs) and the object itself
    // is handed over.
    void releaseSharedSettings (detail::SharedSettingsFile* settings)
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

        if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        {
            delete settings;
            return;
        }

        settings->saveIfNeeded();

        if (! juce::MessageManager::callAsync ([settings] { delete settings; }))
            delete settings;   // no message loop any more: its timers are stopped by the save above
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

        options.processLock = &getProcessLock (options.getDefaultFile().getParentDirectory());

        return options;
    }

    std::shared_ptr<SharedSettingsFile> SharedSettingsFile::getInstance()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<SharedSettingsFile> instance;

        const juce::SpinLock::ScopedLockType scopedLock (lock);

        if (auto live = instance.lock())
            return live;

        std::shared_ptr<SharedSettingsFile> created (new SharedSettingsFile(), releaseSharedSettings);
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
    // toggles); should the lock or the reload fail, the user's choice is still kept here.
    juce::StringPairArray values;
    values.set (key, juce::var (value).toString());

    if (! setSharedValuesAndSave (settings, values, 1000))
    {
        userSettings->setValue (key, juce::var (value));
        userSettings->saveIfNeeded();   // a failed save is not reported
    }

    return true;
}

bool setSharedValuesAndSave (const std::shared_ptr<detail::SharedSettingsFile>& settings, const juce::StringPairArray& values, int lockTimeoutMs)
{
    if (settings == nullptr)
        return false;

    auto* userSettings = settings->getUserSettings();

    if (userSettings == nullptr)
        return false;

    // The process lock comes first and with a time limit: a process that keeps it must not leave
    // this one's message thread waiting for the in-process lock behind us.
    auto& processLock = *settings->getStorageParameters().processLock;

    if (! processLock.enter (lockTimeoutMs))
        return false;

    const std::unique_ptr<juce::InterProcessLock, ProcessLockExit> leaveProcessLock (&processLock);
    const juce::ScopedLock inProcess (userSettings->getLock());

    // What other processes saved since this one read the file stays; a file that cannot be read
    // now is left alone rather than replaced by this process's older copy.
    if (! userSettings->reload())
        return false;

    const auto& keys = values.getAllKeys();
    const auto& texts = values.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
        userSettings->setValue (keys[i], texts[i]);

    return userSettings->saveIfNeeded();
}
} // namespace halvorn::ui
