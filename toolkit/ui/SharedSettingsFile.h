// The user-preferences file shared by every plug-in of the maker in one process, and its readers.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace halvorn::ui
{
namespace detail
{
    /** One properties file per user for all of the maker's plug-ins. Holders share one live
        object through getInstance(); when the last holder lets go the files are closed (pending
        changes saved), and the next getInstance() reads them again. */
    class SharedSettingsFile : public juce::ApplicationProperties
    {
    public:
        SharedSettingsFile();

        /** The live shared object, or a new one. Callable from any thread. */
        static std::shared_ptr<SharedSettingsFile> getInstance();

        /** The storage options of the shared file; on Linux the folder follows the XDG
            configuration folder. They name no process lock: reading needs none, as every save
            replaces the file whole; saves take the lock beside the file themselves. */
        static juce::PropertiesFile::Options makeOptions();

        /** True while values chosen in this process wait for a save. */
        bool hasPendingValues() const;

        /** Values that could not be saved: in effect in this process at once, and saved with
            the next save (at the latest when the last holder lets go). */
        void keepForLaterSave (juce::PropertiesFile& userSettings, const juce::StringPairArray& values);

        /** For a save under the lock, after the file was read again: sets the waiting values and
            then these, and saves; the waiting values are forgotten once saved. */
        bool saveWithPendingValues (juce::PropertiesFile& userSettings, const juce::StringPairArray& values);

    private:
        juce::CriticalSection pendingLock;
        juce::StringPairArray pendingValues;

        JUCE_DECLARE_NON_COPYABLE (SharedSettingsFile)
    };
} // namespace detail

namespace settingKeys
{
    inline constexpr const char* showTooltips = "showTooltips";
    inline constexpr const char* checkForUpdates = "checkForUpdates";
    inline constexpr const char* reduceVisualEffects = "reduceVisualEffects";
} // namespace settingKeys

/** Any boolean key of the shared file; the default when it is absent or the file cannot be opened. */
bool getSharedSetting (const std::shared_ptr<detail::SharedSettingsFile>& settings, const juce::String& key, bool defaultValue);

/** "reduceVisualEffects", false unless the user chose it. */
bool getReduceVisualEffects (const std::shared_ptr<detail::SharedSettingsFile>& settings);

/** Writes a boolean key and saves at once rather than after the file's save delay, keeping what
    other processes saved meanwhile. When another process keeps the file's lock for more than a
    second, or the lock cannot be had at all, the value holds in this process and waits for its
    next save. Returns false when the file cannot be opened (nothing is written then). */
bool setSharedSettingAndSave (const std::shared_ptr<detail::SharedSettingsFile>& settings, const juce::String& key, bool value);

/** Writes text values as one change of the file: under the lock beside it (waited for at most
    lockTimeoutMs) the file is read again, so that what other processes saved meanwhile is kept,
    then the values (after any that wait for a save) are set and the file is saved once. Returns
    false, having written nothing, when the file cannot be opened, locked or read; a lock that
    cannot be had at all counts as not had. */
bool setSharedValuesAndSave (const std::shared_ptr<detail::SharedSettingsFile>& settings, const juce::StringPairArray& values, int lockTimeoutMs);
} // namespace halvorn::ui
