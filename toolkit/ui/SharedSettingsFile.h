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
            configuration folder. */
        static juce::PropertiesFile::Options makeOptions();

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
    other processes saved meanwhile. Returns false when the file cannot be opened (nothing is
    written then). */
bool setSharedSettingAndSave (const std::shared_ptr<detail::SharedSettingsFile>& settings, const juce::String& key, bool value);

/** Writes text values as one change of the file: under the file's inter-process lock (waited for
    at most lockTimeoutMs) the file is read again, so that what other processes saved meanwhile is
    kept, then the values are set and the file is saved once. Returns false, having written
    nothing, when the file cannot be opened, locked or read. */
bool setSharedValuesAndSave (const std::shared_ptr<detail::SharedSettingsFile>& settings, const juce::StringPairArray& values, int lockTimeoutMs);
} // namespace halvorn::ui
