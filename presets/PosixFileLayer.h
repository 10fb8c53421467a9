// The one place that talks to the operating system's file calls and per-user folders (Linux).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

/*  The preset store and the atomic writer were designed for Windows' file semantics; this layer
    gives them the POSIX equivalents: the per-user configuration folder, exclusive creation,
    write-through replacement by rename, and reads that refuse links and special files.
*/
namespace sarvel::files::posix
{
/** The steps of an atomic replace. Each returns 0 (or a byte count or descriptor) on success and
    minus errno on failure. Tests substitute their own table to make any step fail, to skip the
    real sleeps of the retry back-off, and to move the clock that ages leftover files. */
struct FileCalls
{
    std::function<int (const std::string& path)> createExclusive;      // new file, O_EXCL, 0666
    std::function<long (int fd, const char* data, std::size_t numBytes)> write;
    std::function<int (int fd)> sync;
    std::function<int (int fd)> close;
    std::function<int (const std::string& from, const std::string& to)> rename;
    std::function<int (const std::string& from, const std::string& to)> renameNoReplace;  // -EEXIST when "to" exists
    std::function<int (const std::string& existing, const std::string& newName)> link;     // -EEXIST when newName exists
    std::function<int (const std::string& path)> remove;
    std::function<void (const std::string& folder)> syncFolder;
    std::function<void (int milliseconds)> sleep;
    std::function<std::chrono::system_clock::time_point()> now;
};

const FileCalls& systemFileCalls();

long currentProcessId() noexcept;

/** Where per-user application data lives: $XDG_CONFIG_HOME when it is an absolute path, else
    $HOME/.config when HOME is absolute, else empty. "." and empty components are dropped; a
    value with a ".." component is not used, so that the folder compares equal to the folder
    of every path found in it. */
std::string userApplicationDataFolder();

/** Which file a name led to: a file replaced under the same name is another file. */
struct FileIdentity
{
    std::uint64_t device = 0, inode = 0;

    bool operator== (const FileIdentity&) const = default;
};

struct PathStatus
{
    bool exists = false;
    bool known = true;       // false when the status could not be read (other than "missing")
    bool isRegular = false;  // a regular file, not a link to one
    bool isDirectory = false;
    std::uint64_t sizeBytes = 0;
    FileIdentity identity;
    std::chrono::system_clock::time_point lastChange;  // of content or status: a write, a rename, new attributes
};

/** Status of the path itself: a symbolic link is reported as neither file nor directory. */
PathStatus statWithoutFollowing (const std::string& path);

enum class OpenResult
{
    opened,
    missing,
    notRegular,
    failed
};

/** Opens for reading without following a final link and without blocking on a FIFO; only a
    regular file stays open. On success fd is open, and sizeBytes and identity are what the
    handle sees. */
OpenResult openRegularFileForReading (const std::string& path, int& fd, std::uint64_t& sizeBytes,
                                      FileIdentity* identity = nullptr);

/** Reads until maxBytes or the end of the file; false on a read error. */
bool readUpTo (int fd, std::size_t maxBytes, std::string& bytes);

void closeFile (int fd) noexcept;

/** True when both paths exist and name the same file (device and inode, links followed). */
bool isSameFile (const std::string& pathA, const std::string& pathB);

/** Removes a file (not a directory); false when nothing was removed. */
bool removeFile (const std::string& path);

/** An exclusive lock on a folder, held while the object lives if taking it succeeded: a lock of
    the folder itself (flock), so that nothing is added to it. It keeps out other processes and
    other locks of this one, and goes when its process dies. Where the file system keeps no such
    locks (network mounts without a lock service) it is refused, never reported as held. */
class FolderLock
{
public:
    enum class Outcome
    {
        held,
        busy,      // another holder kept it for the whole time allowed
        refused    // it cannot be taken there at all
    };

    /** Waits at most timeoutMs (0: one attempt) for another holder to let go. */
    FolderLock (const std::string& folder, int timeoutMs);
    ~FolderLock();

    FolderLock (const FolderLock&) = delete;
    FolderLock& operator= (const FolderLock&) = delete;

    Outcome getOutcome() const noexcept { return outcome; }

private:
    int fd = -1;
    Outcome outcome = Outcome::refused;
};
} // namespace sarvel::files::posix
