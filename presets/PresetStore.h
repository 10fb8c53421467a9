// Where a product's user presets live: folders, file names, listing, lookup and loading.
#pragma once

#include "presets/PosixFileLayer.h"
#include "presets/PresetRecord.h"
#include "presets/PresetResult.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/*  Free functions for the message thread; nothing is kept between calls. Files may change at any
    time, so every operation checks its path again instead of trusting an earlier listing.
    Paths are UTF-8 strings; text that is not valid UTF-8 never becomes a path.
*/
namespace sarvel::presets
{
struct StoreConfig
{
    std::string productCode;           // listed and loaded presets must carry it
    std::vector<std::string> folders;  // in order of preference; may be empty
};

struct PresetListEntry
{
    std::string name;  // from the file's header
    std::string path;  // full path, UTF-8
};

inline constexpr std::string_view presetFileExtension = ".svpreset";
inline constexpr std::size_t maxEntriesPerFolder = 2000;
inline constexpr std::size_t maxListedPresets = 1000;
inline constexpr std::size_t presetHeadBytes = 4096;

/** The product's folder below the user's application-data folder (zero or one folder). */
std::vector<std::string> defaultPresetFolders (const std::string& productName);

/** "<appDataFolder>/Sarvel Audio/Presets/<productName>", or nothing when the folder is not an
    absolute path or the product name could not be a folder name anywhere. */
std::vector<std::string> presetFolderCandidates (const std::string& appDataFolder, const std::string& productName);

/** A file stem for a preset name that every common file system accepts; never empty. */
std::string presetFileStem (std::string_view presetName);

/** The file a preset of that name is saved to: its stem and the preset extension. */
std::string presetFileName (std::string_view presetName);

bool hasPresetExtension (std::string_view fileName) noexcept;

/** Presets of the configured product, one file per name (ignoring ASCII case): the earliest
    folder's, and in it the file that findPresetByName takes for that name, else the first the
    folder lists. */
std::vector<PresetListEntry> listPresets (const StoreConfig& config);

bool presetEntryLess (const PresetListEntry& a, const PresetListEntry& b) noexcept;

/** Looks for the file that a preset of this name would occupy. Letter case is ignored, as on
    the file systems the format was made for: a file whose name differs from the preset's file
    name only in ASCII case, or a preset of this product whose stored name differs only in ASCII
    case, occupies the name too. storedName receives the name in that file's header (or the
    trimmed name searched for when its header cannot be read). */
bool findPresetByName (const StoreConfig& config, const std::string& name,
                       std::string& storedName, std::string& path);

/** True when path is an existing preset file directly inside one of the configured folders. */
bool isPresetPathInStore (const StoreConfig& config, const std::string& path, std::filesystem::path& fileSystemPath);

/** Reads and parses a preset file of the store; readFrom receives which file was read. */
Result loadPresetFile (const StoreConfig& config, const std::string& path, PresetRecord& record,
                       files::posix::FileIdentity* readFrom = nullptr);

/** Reads up to presetHeadBytes of a regular file that is not a link; true when any byte came. */
bool readFileHead (const std::filesystem::path& path, std::string& bytes);

/** True when both paths name the same file on disk (or are the same text). */
bool isSamePresetFile (const std::string& pathA, const std::string& pathB);

/** After a preset was written to newPath in place of the file at oldPath (a rename, or a
    replace of a name found under other letter case), removes the old file, unless it is not a
    preset file of the store or the file system sees both names as one file. Given onlyIf, only
    while the old path still names that file: one that another process has saved under the old
    name since stays (see removeFileIfUnchanged). True when the old file was removed. */
bool removeReplacedPresetFile (const StoreConfig& config, const std::string& oldPath, const std::string& newPath,
                               const files::posix::FileIdentity* onlyIf = nullptr);

/** Folder text in one comparable form: lexically normal with one trailing separator. */
std::string comparableFolder (const std::filesystem::path& folder);

bool utf8ToPath (const std::string& text, std::filesystem::path& path);
std::string pathToUtf8 (const std::filesystem::path& path);
bool joinPath (const std::filesystem::path& folder, const std::string& fileName, std::filesystem::path& path);
} // namespace sarvel::presets
