// The one place that talks to the operating system's file calls and per-user folders (Linux).
#include "presets/PosixFileLayer.h"
#include "presets/AtomicFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sarvel::files::posix
{
namespace
{
// Turns the current errno into the negative value that FileCalls promises; a zero errno still
// yields -EIO, so a failed call can never be read as success (0).
int minusErrno() noexcept
{
    return errno != 0 ? -errno : -EIO;
}

/** Joins the components of an absolute path without empty or "." parts; false for a relative
    path or one that climbs with "..". */
bool cleanAbsoluteFolder (const std::string& text, std::string& folder)
{
    if (text.empty() || text.front() != '/')
        return false;

    std::string result;

    // The bound includes text.size(), so the part after the last slash is also visited. Example:
    // "//home/./me/" gives the parts "", "", "home", ".", "me" and "", which builds "/home/me"; a
    // bare "/" builds nothing and becomes "/" below.
    for (std::size_t start = 0; start <= text.size();)
    {
        auto end = text.find ('/', start);

        if (end == std::string::npos)
            end = text.size();

        const auto component = text.substr (start, end - start);

        if (component == "..")
            return false;

        if (! component.empty() && component != ".")
            result += "/" + component;

        start = end + 1;
    }

    folder = result.empty() ? std::string ("/") : result;
    return true;
}

// Device and inode together, so equal numbers on two different file systems are not taken for the
// same file.
FileIdentity identityOf (const struct stat& info) noexcept
{
    return { static_cast<std::uint64_t> (info.st_dev), static_cast<std::uint64_t> (info.st_ino) };
}

std::chrono::system_clock::time_point timePoint (const timespec& time)
{
    // Joins the seconds and nanoseconds into one duration, then converts it to the system clock's
    // own tick.
    return std::chrono::system_clock::time_point (std::chrono::duration_cast<std::chrono::system_clock::duration> (
        std::chrono::seconds (time.tv_sec) + std::chrono::nanoseconds (time.tv_nsec)));
}

FileCalls makeSystemCalls()
{
    FileCalls calls;

    calls.createExclusive = [] (const std::string& path)
    {
        // O_EXCL makes the call fail with -EEXIST when the name is taken, so two writers never
        // share a file; O_CLOEXEC keeps the descriptor out of child processes; the process umask
        // still narrows 0666.
        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0 ? fd : minusErrno();
    };

    calls.write = [] (int fd, const char* data, std::size_t numBytes) -> long
    {
        const auto written = ::write (fd, data, numBytes);
        // A short write is passed back as a byte count below numBytes, not as an error.
        return written >= 0 ? static_cast<long> (written) : minusErrno();
    };

    calls.sync = [] (int fd) { return ::fsync (fd) == 0 ? 0 : minusErrno(); };

    // Linux releases the descriptor even when close reports an error, so it is never retried.
    calls.close = [] (int fd) { return ::close (fd) == 0 ? 0 : minusErrno(); };

    calls.rename = [] (const std::string& from, const std::string& to)
    {
        return ::rename (from.c_str(), to.c_str()) == 0 ? 0 : minusErrno();
    };

    calls.renameNoReplace = [] (const std::string& from, const std::string& to)
    {
        // With RENAME_NOREPLACE the kernel checks for an existing target and renames in one step,
        // so no other process can slip a file in between.
        return ::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : minusErrno();
    };

    calls.link = [] (const std::string& existing, const std::string& newName)
    {
        return ::link (existing.c_str(), newName.c_str()) == 0 ? 0 : minusErrno();
    };

    calls.remove = [] (const std::string& path) { return ::unlink (path.c_str()) == 0 ? 0 : minusErrno(); };

    // Makes the rename itself durable. Best effort: the new content is already in place.
    calls.syncFolder = [] (const std::string& folder)
    {
        // An empty folder means the current directory, as a path with no folder part names a file
        // there.
        const auto fd = ::open (folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    };

    // Sleeping and the clock also go through the table, so a test replacing them neither waits nor
    // depends on the real time.
    calls.sleep = [] (int milliseconds) { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); };
    calls.now = [] { return std::chrono::system_clock::now(); };

    return calls;
}
} // namespace

const FileCalls& systemFileCalls()
{
    // Built once on first use; C++ makes the initialisation of a function-local static safe across
    // threads.
    static const FileCalls calls = makeSystemCalls();
    return calls;
}

long currentProcessId() noexcept
{
    return static_cast<long> (::getpid());
}

std::string userApplicationDataFolder()
{
    std::string folder;

    if (cleanAbsoluteFolder (getEnvironmentVariableUtf8 ("XDG_CONFIG_HOME"), folder))
        return folder;

    // A HOME of "/" gives "/.config" rather than "//.config".
    if (cleanAbsoluteFolder (getEnvironmentVariableUtf8 ("HOME"), folder))
        return folder == "/" ? std::string ("/.config") : folder + "/.config";

    return {};
}

PathStatus statWithoutFollowing (const std::string& path)
{
    PathStatus status;
    struct stat info {};

    // lstat describes a final symbolic link itself rather than what it points to.
    if (::lstat (path.c_str(), &info) != 0)
    {
        // A missing entry is a known answer (exists false, known true); any other error leaves the
        // status unknown.
        status.known = (errno == ENOENT || errno == ENOTDIR);
        return status;
    }

    status.exists = true;
    status.isRegular = S_ISREG (info.st_mode);
    status.isDirectory = S_ISDIR (info.st_mode);
    status.sizeBytes = static_cast<std::uint64_t> (info.st_size);
    status.identity = identityOf (info);
    // The later of the content and status times, so a rename or an attribute change counts as a
    // change even though it leaves the modification time alone.
    status.lastChange = std::max (timePoint (info.st_mtim), timePoint (info.st_ctim));
    return status;
}

OpenResult openRegularFileForReading (const std::string& path, int& fd, std::uint64_t& sizeBytes, FileIdentity* identity)
{
    // O_NOFOLLOW makes a final link fail with ELOOP; O_NONBLOCK stops the open from waiting for a
    // FIFO's writer; O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return OpenResult::missing;

        return errno == ELOOP ? OpenResult::notRegular : OpenResult::failed;
    }

    struct stat info {};
    // fstat looks at the opened handle, so type, size and identity belong to the file actually
    // read, even if the name is swapped meanwhile.
    const auto statFailed = ::fstat (fd, &info) != 0;

    if (statFailed || ! S_ISREG (info.st_mode))
    {
        closeFile (fd);
        fd = -1;
        return statFailed ? OpenResult::failed : OpenResult::notRegular;
    }

    sizeBytes = static_cast<std::uint64_t> (info.st_size);

    if (identity != nullptr)
        *identity = identityOf (info);

    return OpenResult::opened;
}

bool readUpTo (int fd, std::size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    constexpr std::size_t chunkBytes = 65536;

    while (bytes.size() < maxBytes)
    {
        const auto oldSize = bytes.size();
        const auto wanted = std::min (chunkBytes, maxBytes - oldSize);
        // The string is grown before the read so the kernel writes straight into it, then shrunk
        // to what arrived.
        bytes.resize (oldSize + wanted);

        const auto got = ::read (fd, bytes.data() + oldSize, wanted);

        // An interrupted read drops the grown tail and tries again; it is not an error.
        if (got < 0 && errno == EINTR)
        {
            bytes.resize (oldSize);
            continue;
        }

        // On an error the bytes read before it stay in bytes, but false is returned.
        bytes.resize (oldSize + static_cast<std::size_t> (got > 0 ? got : 0));

        if (got < 0)
            return false;

        // Zero bytes means end of file, which can come before maxBytes.
        if (got == 0)
            break;
    }

    return true;
}

void closeFile (int fd) noexcept
{
    if (fd >= 0)
        ::close (fd);
}

bool isSameFile (const std::string& pathA, const std::string& pathB)
{
    struct stat a {}, b {};

    // stat follows links here, unlike statWithoutFollowing, so a link and its target count as the
    // same file.
    return ::stat (pathA.c_str(), &a) == 0 && ::stat (pathB.c_str(), &b) == 0 && identityOf (a) == identityOf (b);
}

bool removeFile (const std::string& path)
{
    return ::unlink (path.c_str()) == 0;
}

FolderLock::FolderLock (const std::string& folder, int timeoutMs)
{
    // The lock is taken on a descriptor of the folder itself; no lock file is created in it.
    fd = ::open (folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return;

    // A negative timeout counts as 0, which still allows one attempt.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (0, timeoutMs));

    for (;;)
    {
        // LOCK_NB keeps each attempt from blocking, so this loop alone decides how long to wait.
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            outcome = Outcome::held;
            return;
        }

        if (errno == EINTR)
            continue;

        // Only another holder can clear up; anything else (ENOLCK, EBADF from a network mount)
        // means the lock cannot be had here.
        outcome = errno == EWOULDBLOCK ? Outcome::busy : Outcome::refused;

        // A refusal ends at once; a busy lock is retried every 2 ms until the deadline.
        if (outcome == Outcome::refused || std::chrono::steady_clock::now() >= giveUp)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    // On failure the descriptor is closed here, so the destructor has nothing left to release.
    closeFile (fd);
    fd = -1;
}

FolderLock::~FolderLock()
{
    // Closing the descriptor drops the flock lock.
    closeFile (fd);
}
} // namespace sarvel::files::posix
