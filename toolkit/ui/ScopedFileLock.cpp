// An exclusive lock on a file that other processes of the user's, and other threads of this one, respect.
#include "toolkit/ui/ScopedFileLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace halvorn::ui
{
namespace
{
// Short enough that a waiter follows a holder closely, long enough to leave the holder the disk.
constexpr auto retryInterval = std::chrono::milliseconds (5);

/** One attempt: 0 when taken, else the error. */
int tryLock (int fd) noexcept
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;

    // A lock of the open file description: another thread's own descriptor conflicts with it, and
    // closing some other descriptor of the file in this process does not drop it. It conflicts
    // with the process-wide record locks of older builds and of JUCE just the same.
    for (;;)
    {
        if (::fcntl (fd, F_OFD_SETLK, &lock) == 0)
            return 0;

        if (errno != EINTR)
            return errno;
    }
}
} // namespace

ScopedFileLock::ScopedFileLock (const std::string& path, int timeoutMs)
{
    // Non-blocking, so that a FIFO at the path cannot stall the opening.
    fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);

    if (fd < 0)
        return;

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs > 0 ? timeoutMs : 0);

    for (;;)
    {
        const auto error = tryLock (fd);

        if (error == 0)
        {
            outcome = Outcome::held;
            return;
        }

        // Only another holder can clear up; anything else (ENOLCK from a file system without a
        // lock service, EBADF, EINVAL) means this lock cannot be had here.
        outcome = error == EAGAIN || error == EACCES ? Outcome::busy : Outcome::refused;

        if (outcome == Outcome::refused)
            break;

        if (std::chrono::steady_clock::now() >= giveUp)
            break;

        std::this_thread::sleep_for (retryInterval);
    }

    ::close (fd);
    fd = -1;
}

ScopedFileLock::~ScopedFileLock()
{
    // Closing the last descriptor of the open file description drops its lock.
    if (fd >= 0)
        ::close (fd);
}
} // namespace halvorn::ui
