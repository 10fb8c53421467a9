// Time limit for one blocking request: a thread that calls back once if the limit passes first.
#include "updates/RequestWatchdog.h"

#include <exception>
#include <memory>

namespace sarvel::net
{
// Owned by the watchdog thread, so the callback (and whatever it captured) goes when it ends.
struct RequestWatchdog::Launch
{
    RequestWatchdog* watchdog;
    int timeoutMs;
    std::function<void()> callback;
};

RequestWatchdog::RequestWatchdog (int timeoutMs, std::function<void()> callback)
{
    auto launch = std::make_unique<Launch> (Launch { this, timeoutMs, std::move (callback) });
    thread = std::thread (&RequestWatchdog::threadMain, launch.get());
    launch.release();   // the thread owns it now
}

RequestWatchdog::~RequestWatchdog()
{
    try
    {
        stop();
    }
    catch (...)
    {
        std::terminate();
    }

    if (thread.joinable())
        std::terminate();
}

void RequestWatchdog::stop()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopRequested = true;
    }

    wakeUp.notify_one();

    if (thread.joinable())
        thread.join();
}

std::chrono::steady_clock::time_point RequestWatchdog::deadlineFrom (std::chrono::steady_clock::time_point now, int timeoutMs) noexcept
{
    using Clock = std::chrono::steady_clock;

    if (timeoutMs <= 0)
        return now;

    const auto limit = std::chrono::duration_cast<Clock::duration> (std::chrono::milliseconds (timeoutMs));

    if (now > Clock::time_point::max() - limit)
        return Clock::time_point::max();

    return now + limit;
}

void RequestWatchdog::threadMain (Launch* launchRecord)
{
    const std::unique_ptr<Launch> launch (launchRecord);
    auto& self = *launch->watchdog;

    {
        std::unique_lock<std::mutex> lock (self.mutex);
        const auto deadline = deadlineFrom (std::chrono::steady_clock::now(), launch->timeoutMs);

        if (self.wakeUp.wait_until (lock, deadline, [&self] { return self.stopRequested; }))
            return;
    }

    launch->callback();
}
} // namespace sarvel::net
