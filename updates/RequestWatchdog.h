// Time limit for one blocking request: a thread that calls back once if the limit passes first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sarvel::net
{
/** Waits on its own thread for timeoutMs; unless stop() comes first, it then calls the callback
    once, on that thread and without holding any lock of its own, so the callback may take the
    owner's locks. The owner must not hold those locks while it stops or destroys the watchdog,
    and must never stop it from inside the callback. */
class RequestWatchdog
{
public:
    /** Throws std::system_error when no thread can be started; no watchdog exists then. */
    RequestWatchdog (int timeoutMs, std::function<void()> callback);

    /** Stops the watchdog; a process that cannot join its thread ends here. */
    ~RequestWatchdog();

    /** Wakes and joins the thread; once it returns the callback is not running and never will.
        Calling it again does nothing. */
    void stop();

    /** now + timeoutMs; a non-positive limit gives now, and a sum past the clock's range its
        largest time point. */
    static std::chrono::steady_clock::time_point deadlineFrom (std::chrono::steady_clock::time_point now, int timeoutMs) noexcept;

private:
    struct Launch;
    static void threadMain (Launch*);

    std::mutex mutex;
    std::condition_variable wakeUp;
    bool stopRequested = false;
    std::thread thread;

    RequestWatchdog (const RequestWatchdog&) = delete;
    RequestWatchdog& operator= (const RequestWatchdog&) = delete;
    RequestWatchdog (RequestWatchdog&&) = delete;
    RequestWatchdog& operator= (RequestWatchdog&&) = delete;
};
} // namespace sarvel::net
