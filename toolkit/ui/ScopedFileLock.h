// An exclusive lock on a file that other processes of the user's, and other threads of this one, respect.
#pragma once

#include <string>

namespace halvorn::ui
{
/** Held from construction to destruction when taking it succeeded. The file is created when
    missing and links are followed, as older builds of the maker's plug-ins take their locks; the
    lock belongs to this object's own open file, so that it keeps out other threads of this
    process as it keeps out other processes, and it goes when the process dies. A lock that
    cannot be had at all (no file can be opened there, the file system keeps no locks) is never
    reported as held. */
class ScopedFileLock
{
public:
    enum class Outcome
    {
        held,
        busy,      // someone else held it for the whole time allowed
        refused    // it cannot be taken here at all
    };

    /** Waits at most timeoutMs (0: one attempt) for another holder to let go. */
    ScopedFileLock (const std::string& path, int timeoutMs);
    ~ScopedFileLock();

    ScopedFileLock (const ScopedFileLock&) = delete;
    ScopedFileLock& operator= (const ScopedFileLock&) = delete;

    bool isHeld() const noexcept { return outcome == Outcome::held; }
    Outcome getOutcome() const noexcept { return outcome; }

private:
    int fd = -1;
    Outcome outcome = Outcome::refused;
};
} // namespace halvorn::ui
