// The note a rename keeps in its folder while it moves a preset to a new file.
#include "presets/RenameJournal.h"

#include "presets/PresetStore.h"

#include <cerrno>
#include <charconv>
#include <vector>

namespace sarvel::presets
{
namespace fs = std::filesystem;

namespace
{
/*  The note, one LF-terminated line each:

        SARVEL-RENAME 1
        <old file name as hex>
        <new file name as hex>
        <device>:<inode> of the old file
        <device>:<inode> of the new file
*/
std::string toHex (std::string_view bytes)
{
    constexpr const char* digits = "0123456789abcdef";
    std::string hex;

    for (const auto c : bytes)
    {
        const auto byte = static_cast<unsigned char> (c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xfu];
    }

    return hex;
}

bool fromHex (std::string_view hex, std::string& bytes)
{
    const auto value = [] (char c) { return c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1); };

    if (hex.empty() || hex.size() % 2 != 0)
        return false;

    bytes.clear();

    for (std::size_t i = 0; i < hex.size(); i += 2)
    {
        const auto high = value (hex[i]), low = value (hex[i + 1]);

        if (high < 0 || low < 0)
            return false;

        bytes += static_cast<char> (high * 16 + low);
    }

    return true;
}

std::string identityText (const files::posix::FileIdentity& identity)
{
    return std::to_string (identity.device) + ":" + std::to_string (identity.inode);
}

bool parseIdentity (std::string_view text, files::posix::FileIdentity& identity)
{
    const auto colon = text.find (':');

    if (colon == std::string_view::npos)
        return false;

    const auto parse = [] (std::string_view digits, std::uint64_t& value)
    {
        const auto* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars (digits.data(), end, value);
        return ! digits.empty() && error == std::errc() && stop == end;
    };

    return parse (text.substr (0, colon), identity.device) && parse (text.substr (colon + 1), identity.inode);
}

std::vector<std::string_view> splitLines (std::string_view text)
{
    std::vector<std::string_view> lines;

    for (std::size_t start = 0; start < text.size();)
    {
        const auto end = text.find ('\n', start);

        if (end == std::string_view::npos)
            break;   // a line cut short is no line

        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }

    return lines;
}

/** A plain file name, as a note written by this code holds: nothing that leaves the folder. */
bool isPlainFileName (const std::string& name)
{
    return ! name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos
        && name.find ('\0') == std::string::npos;
}
} // namespace

RenameJournal::RenameJournal (fs::path folderToUse, std::string fromName, std::string toName,
                              const files::posix::FileIdentity& fromIdentity)
    : folder (std::move (folderToUse)), fromFileName (std::move (fromName)), toFileName (std::move (toName)), from (fromIdentity)
{
}

bool RenameJournal::write (const files::posix::FileIdentity& to)
{
    const auto& calls = files::posix::systemFileCalls();
    note = files::createUniqueSiblingFile (folder / toFileName, suffix, calls);

    if (note.getPath().empty())
        return false;

    const auto text = std::string (magic) + "1\n" + toHex (fromFileName) + "\n" + toHex (toFileName) + "\n"
                    + identityText (from) + "\n" + identityText (to) + "\n";

    for (std::size_t written = 0; written < text.size();)
    {
        const auto result = calls.write (note.getHandle(), text.data() + written, text.size() - written);

        if (result == -EINTR)
            continue;

        if (result <= 0)
            return false;

        written += static_cast<std::size_t> (result);
    }

    if (calls.sync (note.getHandle()) != 0 || ! note.closeHandle())
        return false;

    calls.syncFolder (folder.native());
    return true;
}

void RenameJournal::repair (const fs::path& notePath, const files::posix::FileCalls& calls)
{
    int fd = -1;
    std::uint64_t sizeBytes = 0;
    std::string text;

    if (files::posix::openRegularFileForReading (notePath.native(), fd, sizeBytes) == files::posix::OpenResult::opened)
    {
        files::posix::readUpTo (fd, 4096, text);
        files::posix::closeFile (fd);
    }

    const auto lines = splitLines (text);
    std::string fromName, toName;
    files::posix::FileIdentity fromIdentity, toIdentity;

    // A note cut short was never complete, so its rename never got as far as the new file: the
    // old file stands as it was, and the note only goes.
    if (lines.size() == 5 && lines[0] == std::string (magic) + "1" && fromHex (lines[1], fromName) && fromHex (lines[2], toName)
        && isPlainFileName (fromName) && isPlainFileName (toName) && parseIdentity (lines[3], fromIdentity)
        && parseIdentity (lines[4], toIdentity))
    {
        const auto folder = notePath.parent_path();
        const auto fromPath = (folder / fromName).native();

        // The new file is in place: the rename is finished by removing the old one, wherever
        // it was on its way out, but only while it is the file the rename read.
        if (files::posix::statWithoutFollowing ((folder / toName).native()).identity == toIdentity)
        {
            if (files::posix::statWithoutFollowing (fromPath).identity == fromIdentity)
                calls.remove (fromPath);

            std::error_code error;

            for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
            {
                files::SiblingName sibling;
                const auto path = it->path().native();

                if (files::parseSiblingName (it->path().filename().native(), sibling) && sibling.targetFileName == fromName
                    && files::posix::statWithoutFollowing (path).identity == fromIdentity)
                    calls.remove (path);
            }
        }
    }

    calls.remove (notePath.native());
}
} // namespace sarvel::presets
