// Where a product's user presets live: folders, file names, listing, lookup and loading.
#include "presets/PresetStore.h"
#include "presets/AtomicFileWriter.h"
#include "presets/PosixFileLayer.h"
#include "presets/PresetFormat.h"
#include "presets/PresetStoreLock.h"
#include "presets/Utf8.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <unordered_map>

namespace sarvel::presets
{
namespace fs = std::filesystem;

namespace
{
// Bytes, not characters, so a UTF-8 product name may hold fewer than 120 characters.
constexpr std::size_t maxProductNameBytes = 120;
// A stem over 96 bytes is cut to at most 87 bytes, then gets a '-' and 8 hex digits: 87 + 1 + 8 =
// 96, so even a shortened stem stays within this limit.
constexpr std::size_t longestStemBytes = 96;
constexpr std::size_t shortenedStemBytes = 87;
// Keeps both slashes, because presetFolderCandidates strips the base's trailing slashes before
// appending it.
constexpr std::string_view makerPresetFolder = "/Sarvel Audio/Presets/";

// Characters that some file system refuses in a name; refused everywhere so files travel.
bool isForbiddenNameCharacter (char32_t c) noexcept
{
    // Takes a code point, but presetFolderCandidates passes single bytes; bytes of 0x80 and above
    // never match, so multibyte UTF-8 passes through.
    return c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' || c == '|';
}

void trimTrailingDotsAndSpaces (std::string& text)
{
    while (! text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
}

/** Device names that old file systems reserve in any folder, with any extension. */
bool isReservedBase (std::string_view stem)
{
    // Only the part before the first dot counts, lowercased: "CON.txt" and "con" both give "con".
    // Without a dot, find returns npos and the whole stem is used.
    const auto base = files::asciiLower (stem.substr (0, stem.find ('.')));

    if (base == "con" || base == "prn" || base == "aux" || base == "nul")
        return true;

    // "com" or "lpt" must be followed by exactly one more item: "lpt9" gives rest "9" and is
    // reserved, while "com10" gives rest "10" and is not.
    if (base.size() < 4 || (base.compare (0, 3, "com") != 0 && base.compare (0, 3, "lpt") != 0))
        return false;

    const auto rest = std::string_view (base).substr (3);

    return (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9')
        || rest == "\xc2\xb9" || rest == "\xc2\xb2" || rest == "\xc2\xb3";
}

bool isRegularFileNotLink (const fs::path& path)
{
    return files::posix::statWithoutFollowing (path.native()).isRegular;
}

/** Everything the store asks of a path except that the file exists. */
bool isPresetPathShapeInStore (const StoreConfig& config, const std::string& path, fs::path& fileSystemPath)
{
    // Splits at both separators, so a backslash segment such as "a\..\b" is refused too. Because
    // start may equal size, a trailing empty segment is visited, which is harmless. Any ".."
    // segment fails before conversion.
    for (std::size_t start = 0; start <= path.size();)
    {
        auto end = path.find_first_of ("/\\", start);

        if (end == std::string::npos)
            end = path.size();

        if (std::string_view (path).substr (start, end - start) == "..")
            return false;

        start = end + 1;
    }

    fs::path candidate;

    if (! utf8ToPath (path, candidate))
        return false;

    const auto fileName = candidate.filename().native();

    // The parent must be non-empty, so a bare file name with no folder never matches.
    if (fileName.empty() || fileName == "." || fileName == ".." || ! hasPresetExtension (fileName)
        || candidate.parent_path().empty())
        return false;

    // Both sides are normalised with one trailing separator, so "/x/p" and "/x/p/" match. Only the
    // direct parent is compared, so a file in a subfolder of a configured folder is refused.
    const auto parent = comparableFolder (candidate.parent_path());

    for (const auto& folderText : config.folders)
    {
        fs::path folder;

        if (! folderText.empty() && utf8ToPath (folderText, folder) && comparableFolder (folder) == parent)
        {
            // The out-parameter is written only on success.
            fileSystemPath = candidate;
            return true;
        }
    }

    return false;
}

bool readHeader (const fs::path& file, std::string& productCode, std::string& name)
{
    std::string head;
    std::size_t offset = 0;

    // Only the first presetHeadBytes of the file are parsed, so the name and product must lie
    // within them.
    return readFileHead (file, head) && readPresetHeader (head, offset, productCode, name).wasOk();
}

/** Visits the regular files of a folder in directory order, as far as maxEntries entries of any
    kind; the visitor also gets the entry's place in that order (from 1) and returns false to
    stop. Names that are not UTF-8 are passed over. */
template <typename Visitor>
void visitRegularFiles (const fs::path& folder, std::size_t maxEntries, Visitor&& visit)
{
    std::error_code error;
    std::size_t visited = 0;

    for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
    {
        // Every entry counts against the limit, including links and folders, so a folder crowded
        // with non-files still bounds the work. The count is 1-based and reaches the visitor as
        // its place.
        if (++visited > maxEntries)
            return;

        const auto fileName = pathToUtf8 (it->path().filename());
        std::error_code typeError;

        // symlink_status does not follow links, so a link to a preset is skipped, not read.
        if (fileName.empty() || it->symlink_status (typeError).type() != fs::file_type::regular || typeError)
            continue;

        if (! visit (it->path(), fileName, visited))
            return;
    }
}

/** The file systems presets were designed for ignore letter case; this one may not. Finds a file
    in the folder that such a file system would take for fileName, or a preset of this product
    whose stored name matches the trimmed name but for ASCII case. File names are compared in
    the whole folder, as that costs no read; headers are read only as far as the listing looks. */
bool findCaseVariant (const StoreConfig& config, const fs::path& folder, const std::string& fileName,
                      const std::string& trimmedName, fs::path& found)
{
    // The first header match is only remembered. A file-name match found later in the walk still
    // wins over it, because that match ends the walk and is what gets returned.
    fs::path headerMatch;
    found.clear();

    visitRegularFiles (folder, std::numeric_limits<std::size_t>::max(),
                       [&] (const fs::path& entry, const std::string& entryName, std::size_t visited)
    {
        if (files::equalsIgnoringAsciiCase (entryName, fileName))
        {
            found = entry;
            return false;
        }

        std::string productCode, storedName;

        // Headers are read only within the first maxEntriesPerFolder entries, the same window
        // listPresets looks at, so a name is never taken by a file the menu could not show.
        if (headerMatch.empty() && visited <= maxEntriesPerFolder && hasPresetExtension (entryName)
            && readHeader (entry, productCode, storedName) && productCode == config.productCode
            && files::equalsIgnoringAsciiCase (storedName, trimmedName))
            headerMatch = entry;

        return true;
    });

    if (found.empty())
        found = headerMatch;

    return ! found.empty();
}

/** How surely findPresetByName takes this file for its stored name, best first: the file named
    after the name, one named so but for letter case, any other. */
int lookupRank (const std::string& fileName, const std::string& storedName)
{
    // Stored name "Pad": "Pad.svpreset" gives 0, "pad.svpreset" gives 1, "copy.svpreset" gives 2.
    const auto ownFileName = presetFileName (storedName);

    if (fileName == ownFileName)
        return 0;

    return files::equalsIgnoringAsciiCase (fileName, ownFileName) ? 1 : 2;
}
} // namespace

//==============================================================================
bool utf8ToPath (const std::string& text, fs::path& path)
{
    return files::fromUtf8String (text, path);
}

std::string pathToUtf8 (const fs::path& path)
{
    return files::toUtf8String (path);
}

bool joinPath (const fs::path& folder, const std::string& fileName, fs::path& path)
{
    // A separator or a dot name would leave the folder.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find ('/') != std::string::npos)
        return false;

    fs::path name;

    if (! utf8ToPath (fileName, name))
        return false;

    path = folder / name;
    return true;
}

std::vector<std::string> presetFolderCandidates (const std::string& appDataFolder, const std::string& productName)
{
    // Refuses names that some file system would refuse or change as a folder name: empty, over 120
    // bytes, the dot names, or ending in a dot or space.
    if (productName.empty() || productName.size() > maxProductNameBytes || productName == "." || productName == ".."
        || productName.back() == '.' || productName.back() == ' ')
        return {};

    for (auto c : productName)
    {
        const auto byte = static_cast<unsigned char> (c);

        // Control bytes and DEL are refused; bytes of 0x80 and above pass, so UTF-8 names are
        // allowed.
        if (byte < 0x20 || byte == 0x7f || isForbiddenNameCharacter (byte))
            return {};
    }

    // A relative folder would move with the host's working directory.
    if (appDataFolder.empty() || appDataFolder.front() != '/')
        return {};

    auto base = appDataFolder;

    // "/home/u/" becomes "/home/u" before the fixed segment is appended; "/" alone becomes empty,
    // and the result still starts with a single slash.
    while (! base.empty() && base.back() == '/')
        base.pop_back();

    return { base + std::string (makerPresetFolder) + productName };
}

std::vector<std::string> defaultPresetFolders (const std::string& productName)
{
    return presetFolderCandidates (files::posix::userApplicationDataFolder(), productName);
}

std::string presetFileStem (std::string_view presetName)
{
    std::string stem;
    stem.reserve (presetName.size());

    for (std::size_t pos = 0; pos < presetName.size();)
    {
        char32_t c = 0;
        const auto length = files::decodeUtf8 (presetName, pos, c);

        if (length == 0)
        {
            // An invalid UTF-8 byte is replaced one byte at a time, so the stem stays valid UTF-8.
            stem += '_';
            ++pos;
            continue;
        }

        // C0 controls, DEL, C1 controls and the forbidden characters each become one '_', whatever
        // their encoded length.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || isForbiddenNameCharacter (c))
            stem += '_';
        else
            stem.append (presetName.substr (pos, static_cast<std::size_t> (length)));

        pos += static_cast<std::size_t> (length);
    }

    // A leading dot would make the file hidden on POSIX systems.
    if (! stem.empty() && stem.front() == '.')
        stem.front() = '_';

    trimTrailingDotsAndSpaces (stem);

    // A name of only spaces and dots trims to nothing here; "..." first becomes "_..", which trims
    // to "_".
    if (stem.empty())
        stem = "preset";

    // "con" becomes "_con", whose base no longer matches a reserved name.
    if (isReservedBase (stem))
        stem.insert (stem.begin(), '_');

    if (stem.size() > longestStemBytes)
    {
        auto cut = shortenedStemBytes;

        // stem[cut] is the first byte dropped. While it is a UTF-8 continuation byte, the cut
        // moves back, so no character is split.
        while (cut > 0 && (static_cast<unsigned char> (stem[cut]) & 0xc0) == 0x80)
            --cut;

        stem.resize (cut);
        trimTrailingDotsAndSpaces (stem);
        stem += '-';
        // The suffix is taken from the whole original name, so long names that share the kept
        // prefix can still get different stems.
        stem += toHexDigits (presetChecksum (presetName) & 0xffffffffu, 8);
    }

    return stem;
}

std::string presetFileName (std::string_view presetName)
{
    return presetFileStem (presetName) + std::string (presetFileExtension);
}

bool hasPresetExtension (std::string_view fileName) noexcept
{
    // Strictly longer, so ".svpreset" alone is refused. The case is ignored, so "A.SVPRESET"
    // counts.
    return fileName.size() > presetFileExtension.size()
        && files::equalsIgnoringAsciiCase (fileName.substr (fileName.size() - presetFileExtension.size()),
                                           presetFileExtension);
}

bool presetEntryLess (const PresetListEntry& a, const PresetListEntry& b) noexcept
{
    // Compares bytes as unsigned, so UTF-8 characters sort after all ASCII.
    const auto byteLess = [] (std::string_view x, std::string_view y, bool ignoreCase)
    {
        return std::lexicographical_compare (x.begin(), x.end(), y.begin(), y.end(), [ignoreCase] (char p, char q)
        {
            const auto pb = static_cast<unsigned char> (ignoreCase ? files::asciiLower (p) : p);
            const auto qb = static_cast<unsigned char> (ignoreCase ? files::asciiLower (q) : q);
            return pb < qb;
        });
    };

    // Case-insensitive order first; exact byte order only breaks ties. "ABC" comes before "abc"
    // because 'A' < 'a', and "abc" comes before "ABd".
    if (byteLess (a.name, b.name, true))
        return true;

    if (byteLess (b.name, a.name, true))
        return false;

    return byteLess (a.name, b.name, false);
}

std::vector<PresetListEntry> listPresets (const StoreConfig& config)
{
    // Where the name's current entry sits, which folder supplied it, and its lookupRank.
    struct Taken
    {
        std::size_t entry, folder;
        int rank;
    };

    // A save, rename or delete killed midway is finished or undone first, so that its preset is
    // listed once.
    PresetStoreLock::repairLeftovers (config);

    std::vector<PresetListEntry> entries;
    std::unordered_map<std::string, Taken> takenNames;

    for (std::size_t folderIndex = 0; folderIndex < config.folders.size(); ++folderIndex)
    {
        const auto& folderText = config.folders[folderIndex];
        fs::path folder;

        // Once the limit is reached, later folders are skipped entirely.
        if (entries.size() >= maxListedPresets || ! utf8ToPath (folderText, folder) || folderText.empty())
            continue;

        visitRegularFiles (folder, maxEntriesPerFolder, [&] (const fs::path& entry, const std::string& fileName, std::size_t)
        {
            std::string productCode, name;

            if (! hasPresetExtension (fileName) || ! readHeader (entry, productCode, name)
                || productCode != config.productCode)
                return true;

            // Of two files that carry one name (a copy passed around, say), the menu shows the
            // one that saving under that name writes, whatever order the folder lists them in.
            const auto rank = lookupRank (fileName, name);
            // The key is the ASCII-lowercased stored name, so "Pad" and "PAD" collide and only one
            // entry is kept.
            const auto [taken, isNew] = takenNames.try_emplace (files::asciiLower (name), Taken { entries.size(), folderIndex, rank });

            if (isNew)
                entries.push_back ({ std::move (name), pathToUtf8 (entry) });
            else if (taken->second.folder == folderIndex && rank < taken->second.rank)
            {
                entries[taken->second.entry] = { std::move (name), pathToUtf8 (entry) };
                taken->second.rank = rank;
            }

            // Returning false ends this folder's walk as soon as the limit is hit.
            return entries.size() < maxListedPresets;
        });
    }

    // Sorted only after deduplication, because takenNames stores indexes into entries.
    std::sort (entries.begin(), entries.end(), presetEntryLess);
    return entries;
}

bool findPresetByName (const StoreConfig& config, const std::string& name, std::string& storedName, std::string& path)
{
    std::string trimmed;

    // An invalid name occupies no file.
    if (! validatePresetName (name, trimmed).wasOk())
        return false;

    const auto fileName = presetFileName (trimmed);

    for (const auto& folderText : config.folders)
    {
        fs::path folder, file;

        if (folderText.empty() || ! utf8ToPath (folderText, folder) || ! joinPath (folder, fileName, file))
            continue;

        // The exact file name is tried first; a case variant is searched for only when that file
        // is not a regular, non-link file.
        if (! isRegularFileNotLink (file) && ! findCaseVariant (config, folder, fileName, trimmed, file))
            continue;

        std::string productCode;

        // storedName may be left partly written by a failed read, so it is reset to the trimmed
        // name.
        if (! readHeader (file, productCode, storedName))
            storedName = trimmed;

        path = pathToUtf8 (file);
        // The first configured folder that holds a match wins.
        return true;
    }

    return false;
}

bool isPresetPathInStore (const StoreConfig& config, const std::string& path, fs::path& fileSystemPath)
{
    fs::path candidate;

    if (! isPresetPathShapeInStore (config, path, candidate) || ! isRegularFileNotLink (candidate))
        return false;

    fileSystemPath = candidate;
    return true;
}

Result loadPresetFile (const StoreConfig& config, const std::string& path, PresetRecord& record,
                       files::posix::FileIdentity* readFrom)
{
    // Cleared first, so any failure leaves an empty record behind.
    record = {};

    const auto couldNotRead = [] { return Result::fail (ResultCode::readFailed, "Could not read the preset."); };
    const auto missing = [] { return Result::fail (ResultCode::fileMissing, "The preset file is missing."); };
    const auto tooLarge = [] { return Result::fail (ResultCode::limitExceeded, "That file is too large to be a preset."); };

    fs::path file;

    if (! isPresetPathShapeInStore (config, path, file))
        return Result::fail (ResultCode::notInPresetFolder, "That is not one of this plugin's presets.");

    // Not following links means a link at the path reports as not regular and is treated as
    // missing.
    const auto status = files::posix::statWithoutFollowing (file.native());

    if (! status.known)
        return couldNotRead();

    if (! status.isRegular)
        return missing();

    // Checked before opening to avoid reading a huge file, and again after opening, because the
    // file can change in between.
    if (status.sizeBytes > maxPresetFileBytes)
        return tooLarge();

    int fd = -1;
    std::uint64_t sizeBytes = 0;

    switch (files::posix::openRegularFileForReading (file.native(), fd, sizeBytes, readFrom))
    {
        case files::posix::OpenResult::opened:      break;
        case files::posix::OpenResult::missing:
        case files::posix::OpenResult::notRegular:  return missing();
        case files::posix::OpenResult::failed:      return couldNotRead();
    }

    std::string bytes;
    // Reading one byte past the limit tells a file that grew after opening (too large) apart from
    // one exactly at the limit.
    const auto readOk = sizeBytes <= maxPresetFileBytes && files::posix::readUpTo (fd, maxPresetFileBytes + 1, bytes);
    // Closed before any result is returned, so no path leaks the descriptor.
    files::posix::closeFile (fd);

    if (sizeBytes > maxPresetFileBytes || bytes.size() > maxPresetFileBytes)
        return tooLarge();

    if (! readOk)
        return couldNotRead();

    return readPresetText (bytes, config.productCode, record);
}

bool readFileHead (const fs::path& path, std::string& bytes)
{
    bytes.clear();

    if (! isRegularFileNotLink (path))
        return false;

    int fd = -1;
    std::uint64_t sizeBytes = 0;

    if (files::posix::openRegularFileForReading (path.native(), fd, sizeBytes) != files::posix::OpenResult::opened)
        return false;

    const auto readOk = files::posix::readUpTo (fd, presetHeadBytes, bytes);
    files::posix::closeFile (fd);

    // A partial read counts as nothing read.
    if (! readOk)
        bytes.clear();

    // An empty file yields false even though it opened.
    return ! bytes.empty();
}

bool isSamePresetFile (const std::string& pathA, const std::string& pathB)
{
    fs::path a, b;

    // Equal normalised text answers without touching the disk; otherwise the file identities are
    // compared, which catches links and case-insensitive file systems.
    return utf8ToPath (pathA, a) && utf8ToPath (pathB, b)
        && (a.lexically_normal() == b.lexically_normal() || files::posix::isSameFile (a.native(), b.native()));
}

std::string comparableFolder (const fs::path& folder)
{
    auto text = folder.lexically_normal().native();

    // "/a/b" becomes "/a/b/", so plain text comparison of folders works either way.
    if (text.empty() || text.back() != '/')
        text += '/';

    return text;
}

bool removeReplacedPresetFile (const StoreConfig& config, const std::string& oldPath, const std::string& newPath,
                               const files::posix::FileIdentity* onlyIf)
{
    fs::path oldFile, newFile;

    // Only once the new file is in place, and never when both names reach one file.
    if (! isPresetPathInStore (config, oldPath, oldFile) || ! isPresetPathInStore (config, newPath, newFile)
        || isSamePresetFile (oldPath, newPath))
        return false;

    // With onlyIf, removal happens only if the old path still names that file identity; otherwise
    // the file is removed unconditionally.
    return onlyIf != nullptr ? files::removeFileIfUnchanged (oldFile.native(), *onlyIf)
                             : files::posix::removeFile (oldFile.native());
}
} // namespace sarvel::presets
