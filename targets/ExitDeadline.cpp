// A time limit on the last steps of the standalone program's end.
#include "ExitDeadline.h"

#include <cstdlib>
#include <unistd.h>

ExitDeadline::ExitDeadline (std::chrono::milliseconds limit, int exitStatus, std::string message)
{
    watcher = std::thread ([this, limit, exitStatus, line = std::move (message) + "\n"]
    {
        std::unique_lock lock (mutex);

        if (ended.wait_for (lock, limit, [this] { return done; }))
            return;

        // The guarded thread is stuck: no destructor or exit handler may wait on it now.
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, line.data(), line.size());
        std::_Exit (exitStatus);
    });
}

ExitDeadline::~ExitDeadline()
{
    {
        const std::lock_guard lock (mutex);
        done = true;
    }

    ended.notify_one();
    watcher.join();
}
