// Whole-file replacement that readers see as all-old or all-new, plus path and environment text helpers.
#include "presets/AtomicFileWriter.h"
#include "presets/Utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace sarvel::files
{
namespace
{
std::atomic<std::uint64_t> siblingCounter { 0 };

constexpr int maxSiblingAttempts = 64;
constexpr std::size_t writeChunkBytes = 1048576;

// Another program may hold the target briefly; these waits add up to 465 ms.
constexpr std::array<int, 5> replaceRetryDelaysMs { 15, 30, 60, 120, 240 };

/** 32-bit FNV-1a: the mark that ends a sibling's name, so that a name tells whether this code
    gave it. */
std::uint32_t siblingMark (std::string_view text) noexcept
{
    std::uint32_t hash = 0x811c9dc5u;

    for (const auto c : text)
        hash = (hash ^ static_cast<unsigned char> (c)) * 0x01000193u;

    return hash;
}

std::string hexDigits (std::uint32_t value)
{
    constexpr const char* digits = "0123456789abcdef";
    std::string text (8, '0');

    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t> (i)] = digits[value & 0xfu];

    return text;
}

bool isNumber (std::string_view text) noexcept
{
    return ! text.empty() && text.find_first_not_of ("0123456789") == std::string_view::npos;
}
} // namespace

//==============================================================================
UniqueSiblingFile::UniqueSiblingFile (std::string filePath, int fileHandle, const posix::FileCalls& fileCalls) noexcept
    : path (std::move (filePath)), handle (fileHandle), calls (&fileCalls)
{
}

UniqueSiblingFile::UniqueSiblingFile (UniqueSiblingFile&& other) noexcept
    : path (std::move (other.path)), handle (other.handle), calls (other.calls)
{
    other.path.clear();
    other.handle = -1;
}

UniqueSiblingFile& UniqueSiblingFile::operator= (UniqueSiblingFile&& other) noexcept
{
    if (this != &other)
    {
        destroy();
        path = std::move (other.path);
        handle = other.handle;
        calls = other.calls;
        other.path.clear();
        other.handle = -1;
    }

    return *this;
}

UniqueSiblingFile::~UniqueSiblingFile()
{
    destroy();
}

bool UniqueSiblingFile::closeHandle()
{
    if (handle < 0)
        return true;

    const auto fd = handle;
    handle = -1;
    return calls->close (fd) == 0;
}

void UniqueSiblingFile::destroy()
{
    closeHandle();

    if (! path.empty())
        calls->remove (path);

    path.clear();
}

//==============================================================================
UniqueSiblingFile createUniqueSiblingFile (const std::filesystem::path& target, std::string_view suffix,
                                          const posix::FileCalls& calls)
{
    const auto fileName = target.filename().native();
    const auto folder = target.parent_path();
    const auto prefix = "." + fileName + std::string (suffix) + "-" + std::to_string (posix::currentProcessId()) + "-";

    for (int attempt = 0; attempt < maxSiblingAttempts; ++attempt)
    {
        const auto name = prefix + std::to_string (siblingCounter.fetch_add (1));
        const auto siblingPath = (folder / (name + "-" + hexDigits (siblingMark (name)))).native();
        const auto fd = calls.createExclusive (siblingPath);

        if (fd >= 0)
            return { siblingPath, fd, calls };

        if (fd != -EEXIST)
            break;
    }

    return {};
}

bool parseSiblingName (std::string_view name, SiblingName& sibling)
{
    // ".<target file name><suffix>-<digits>-<digits>-<mark>"
    const auto markDash = name.rfind ('-');

    if (name.size() < 2 || name.front() != '.' || markDash == std::string_view::npos || markDash + 9 != name.size())
        return false;

    const auto marked = name.substr (0, markDash);

    if (name.substr (markDash + 1) != hexDigits (siblingMark (marked)))
        return false;

    const auto counterDash = marked.rfind ('-');
    const auto processDash = counterDash == std::string_view::npos ? counterDash : marked.rfind ('-', counterDash - 1);

    if (processDash == std::string_view::npos || ! isNumber (marked.substr (counterDash + 1))
        || ! isNumber (marked.substr (processDash + 1, counterDash - processDash - 1)))
        return false;

    const auto named = marked.substr (1, processDash - 1);
    const auto suffixDot = named.rfind ('.');

    if (suffixDot == std::string_view::npos || suffixDot == 0)
        return false;

    sibling.targetFileName = std::string (named.substr (0, suffixDot));
    sibling.suffix = std::string (named.substr (suffixDot));
    return true;
}

namespace
{
/** The bytes in a new ".tmp" sibling of the target, on disk and closed; an empty path when that
    failed (and then no sibling is left). */
UniqueSiblingFile writeTemporarySibling (const std::filesystem::path& target, const std::string& bytes,
                                         const posix::FileCalls& calls)
{
    // A link at the target is replaced like a file; only a real directory is refused.
    if (target.filename().empty() || posix::statWithoutFollowing (target.native()).isDirectory)
        return {};

    const auto folder = target.parent_path();

    if (! folder.empty())
    {
        std::error_code ignored;
        std::filesystem::create_directories (folder, ignored);
    }

    auto temporary = createUniqueSiblingFile (target, ".tmp", calls);

    if (temporary.getPath().empty())
        return {};

    for (std::size_t written = 0; written < bytes.size();)
    {
        const auto chunk = std::min (writeChunkBytes, bytes.size() - written);
        const auto result = calls.write (temporary.getHandle(), bytes.data() + written, chunk);

        if (result == -EINTR)
            continue;

        if (result <= 0)
            return {};

        written += static_cast<std::size_t> (result);
    }

    if (calls.sync (temporary.getHandle()) != 0 || ! temporary.closeHandle())
        return {};

    return temporary;
}

/** What a file system answers for a call that it does not offer. */
bool isUnsupported (int error) noexcept
{
    return error == -EINVAL || error == -ENOSYS || error == -EOPNOTSUPP || error == -EPERM;
}

/** Moves the temporary file to the target unless a file is there: 0, -EEXIST or another error. */
int publishWithoutReplacing (UniqueSiblingFile& temporary, const std::filesystem::path& target,
                             const posix::FileCalls& calls)
{
    auto result = calls.renameNoReplace (temporary.getPath(), target.native());

    if (result == 0)
    {
        temporary.release();
        return 0;
    }

    if (! isUnsupported (result))
        return result;

    // A file system without that rename: a second name for the file cannot replace anything
    // either, and the temporary name goes with the sibling.
    result = calls.link (temporary.getPath(), target.native());

    if (! isUnsupported (result))
        return result;

    // Nor hard links: the best left is to look first, as before either existed.
    if (posix::statWithoutFollowing (target.native()).exists)
        return -EEXIST;

    result = calls.rename (temporary.getPath(), target.native());

    if (result == 0)
        temporary.release();

    return result;
}

/** A newer file that has taken the target's name in the meantime wins over the older content put
    aside, as it would had it been saved a moment later. Put back by a second name, the file loses
    the aside name on the way out; if it can neither go back nor give way, it stays aside. */
void restoreOrDiscard (UniqueSiblingFile aside, const std::filesystem::path& target, const posix::FileCalls& calls)
{
    if (const auto putBack = publishWithoutReplacing (aside, target, calls); putBack != 0 && putBack != -EEXIST)
        aside.release();
}
} // namespace

bool writeFileAtomically (const std::string& targetPath, const std::string& bytes)
{
    return writeFileAtomically (targetPath, bytes, posix::systemFileCalls());
}

bool writeFileAtomically (const std::string& targetPath, const std::string& bytes, const posix::FileCalls& calls)
{
    std::filesystem::path target;

    if (! fromUtf8String (targetPath, target))
        return false;

    auto temporary = writeTemporarySibling (target, bytes, calls);

    if (temporary.getPath().empty())
        return false;

    const auto folder = target.parent_path();
    int moved = 0;

    for (std::size_t attempt = 0;; ++attempt)
    {
        moved = calls.rename (temporary.getPath(), target.native());

        if (moved == 0)
        {
            temporary.release();
            calls.syncFolder (folder.native());
            return true;
        }

        // Only "busy" can clear up: a share served by Windows refuses while another program
        // holds the target open. Any other refusal (an immutable target, a read-only or full
        // file system) stays as it is.
        if (moved != -EBUSY || attempt >= replaceRetryDelaysMs.size())
            break;

        calls.sleep (replaceRetryDelaysMs[attempt]);
    }

    if (moved != -EBUSY)
        return false;

    // Last resort: park the old content in a backup, move the new file in, and put the old
    // content back if that fails too.
    auto backup = createUniqueSiblingFile (target, ".bak", calls);

    if (backup.getPath().empty() || ! backup.closeHandle())
        return false;

    if (calls.rename (target.native(), backup.getPath()) != 0)
        return false;

    if (calls.rename (temporary.getPath(), target.native()) == 0)
    {
        temporary.release();
        calls.syncFolder (folder.native());
        return true;  // the backup, now the old content, is deleted on the way out
    }

    calls.rename (backup.getPath(), target.native());
    backup.release();  // if the restore failed, the backup is the only copy of the old content
    calls.syncFolder (folder.native());
    return false;
}

NewFileResult writeNewFileAtomically (const std::string& targetPath, const std::string& bytes,
                                      posix::FileIdentity* written, const posix::FileCalls& calls,
                                      const std::function<bool (const posix::FileIdentity&)>& beforePublish)
{
    std::filesystem::path target;

    if (! fromUtf8String (targetPath, target))
        return NewFileResult::failed;

    auto temporary = writeTemporarySibling (target, bytes, calls);

    if (temporary.getPath().empty())
        return NewFileResult::failed;

    const auto identity = posix::statWithoutFollowing (temporary.getPath()).identity;

    if (beforePublish && ! beforePublish (identity))
        return NewFileResult::failed;

    const auto published = publishWithoutReplacing (temporary, target, calls);

    if (published == -EEXIST)
        return NewFileResult::targetExists;

    if (published != 0)
        return NewFileResult::failed;

    calls.syncFolder (target.parent_path().native());

    if (written != nullptr)
        *written = identity;

    return NewFileResult::written;
}

bool removeFileIfUnchanged (const std::string& path, const posix::FileIdentity& identity, const posix::FileCalls& calls)
{
    std::filesystem::path file;

    if (! fromUtf8String (path, file))
        return false;

    auto aside = createUniqueSiblingFile (file, ".bak", calls);

    if (aside.getPath().empty() || ! aside.closeHandle() || calls.rename (file.native(), aside.getPath()) != 0)
        return false;

    if (posix::statWithoutFollowing (aside.getPath()).identity == identity)
        return true;  // deleted on the way out

    restoreOrDiscard (std::move (aside), file, calls);
    return false;
}

void restoreOrDiscardSibling (const std::string& siblingPath, const std::filesystem::path& target, const posix::FileCalls& calls)
{
    restoreOrDiscard ({ siblingPath, -1, calls }, target, calls);
}

//==============================================================================
std::string getEnvironmentVariableUtf8 (std::string_view name)
{
    if (name.empty() || name.size() > 127)
        return {};

    for (auto c : name)
        if (c <= ' ' || c > '~' || c == '=')
            return {};

    const auto* value = std::getenv (std::string (name).c_str());

    if (value == nullptr || ! isValidUtf8 (value))
        return {};

    return value;
}

std::string toUtf8String (const std::filesystem::path& path)
{
    const auto& text = path.native();

    if (! isValidUtf8 (text) || text.find ('\0') != std::string::npos)
        return {};

    return text;
}

bool fromUtf8String (const std::string& text, std::filesystem::path& path)
{
    if (! isValidUtf8 (text) || text.find ('\0') != std::string::npos)
        return false;

    path = std::filesystem::path (text);
    return true;
}
} // namespace sarvel::files
