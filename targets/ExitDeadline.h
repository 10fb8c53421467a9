// A time limit on the last steps of the standalone program's end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

/** If the scope it guards has not ended when the time is up, says so on standard error and ends
    the process with the given status. For steps that may wait on another process without limit
    (closing a JACK client whose server no longer answers), once everything of the user's is
    saved. */
class ExitDeadline
{
public:
    ExitDeadline (std::chrono::milliseconds limit, int exitStatus, std::string message);
    ~ExitDeadline();

    ExitDeadline (const ExitDeadline&) = delete;
    ExitDeadline& operator= (const ExitDeadline&) = delete;

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watcher;
};
