// Whole-file replacement that readers see as all-old or all-new, plus path and environment text helpers.
#include "presets/AtomicFileWriter.h"
#include "presets/Utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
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

constexpr auto abandonedSiblingAge = std::chrono::hours (1);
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
    const auto prefix = fileName + std::string (suffix) + "-" + std::to_string (posix::currentProcessId()) + "-";

    for (int attempt = 0; attempt < maxSiblingAttempts; ++attempt)
    {
        const auto number = siblingCounter.fetch_add (1);
        const auto siblingPath = (folder / (prefix + std::to_string (number))).native();
        const auto fd = calls.createExclusive (siblingPath);

        if (fd >= 0)
            return { siblingPath, fd, calls };

        if (fd != -EEXIST)
            break;
    }

    return {};
}

namespace
{
/** True for "<target file name>.tmp-<digits>-<digits>" and the same with ".bak": the names
    createUniqueSiblingFile gives, in any process. */
bool isSiblingOf (std::string_view name, std::string_view targetFileName)
{
    if (name.size() <= targetFileName.size() || name.substr (0, targetFileName.size()) != targetFileName)
        return false;

    auto rest = name.substr (targetFileName.size());

    if (rest.substr (0, 5) != ".tmp-" && rest.substr (0, 5) != ".bak-")
        return false;

    rest.remove_prefix (5);
    const auto dash = rest.find ('-');
    const auto isNumber = [] (std::string_view text)
    {
        return ! text.empty() && text.find_first_not_of ("0123456789") == std::string_view::npos;
    };

    return dash != std::string_view::npos && isNumber (rest.substr (0, dash)) && isNumber (rest.substr (dash + 1));
}

/** A save killed midway leaves its sibling behind, a full copy that would stay forever. One left
    unchanged for an hour is no save under way, in this or any other process (so the process id
    in its name is not consulted: a sandboxed host numbers its processes on its own). A file
    moved aside under such a name has just changed: the move counts, its old content's age not. */
void removeAbandonedSiblings (const std::filesystem::path& target, const posix::FileCalls& calls)
{
    const auto fileName = target.filename().native();
    const auto abandonedBefore = calls.now() - abandonedSiblingAge;
    std::error_code error;

    for (std::filesystem::directory_iterator it (target.parent_path().empty() ? "." : target.parent_path(), error), end;
         ! error && it != end; it.increment (error))
    {
        const auto& path = it->path().native();

        if (! isSiblingOf (it->path().filename().native(), fileName))
            continue;

        const auto status = posix::statWithoutFollowing (path);

        if (status.isRegular && status.lastChange < abandonedBefore)
            calls.remove (path);
    }
}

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

    // First, so that their space is free for this save.
    removeAbandonedSiblings (target, calls);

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
                                      posix::FileIdentity* written, const posix::FileCalls& calls)
{
    std::filesystem::path target;

    if (! fromUtf8String (targetPath, target))
        return NewFileResult::failed;

    auto temporary = writeTemporarySibling (target, bytes, calls);

    if (temporary.getPath().empty())
        return NewFileResult::failed;

    const auto identity = posix::statWithoutFollowing (temporary.getPath()).identity;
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

    // A newer file that has taken the name in the meantime wins over the one put aside, as it
    // would had it been saved a moment later. Put back by a second name, the file loses the
    // aside name on the way out; if it cannot go back at all, it stays under that name.
    if (const auto putBack = publishWithoutReplacing (aside, file, calls); putBack != 0 && putBack != -EEXIST)
        aside.release();

    return false;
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
