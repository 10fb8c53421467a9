// How long the audio thread of a JACK client is held up in its cycles, watched from outside
// through /proc while the client starts.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace standalonetest
{
/** Between cycles a JACK client's audio thread rests in one and the same wait for the server. A
    look at the thread (/proc/<pid>/task/<tid>/syscall, which a parent may read) that finds it
    anywhere else finds it inside a cycle: working, or held up by something (a lock of its
    process, the processor). The watch looks at the real-time threads of the processes it is
    given, every fraction of a millisecond, until stopped. */
class AudioThreadWatch
{
public:
    /** A stretch of time a thread spent away from its rest (from the first look that found it
        away to the last, so a look that came late makes no stretch longer). */
    struct Stretch
    {
        double fromMs = 0.0, toMs = 0.0;
        bool onAPrivateLock = false;   // some look found it waiting on a lock of its own process

        double lengthMs() const noexcept { return toMs - fromMs; }
    };

    struct Watched
    {
        pid_t pid = 0;
        pid_t audioThread = 0;   // 0 until one of its threads runs in real time
        std::vector<Stretch> stretches;   // after stop()
        int looks = 0;

        /** The longest stretch, or none. */
        Stretch longest() const;
    };

    explicit AudioThreadWatch (const std::vector<pid_t>& processes);
    ~AudioThreadWatch();

    /** Stops watching and works the stretches out; the watched processes in the order given. */
    const std::vector<Watched>& stop();

    /** Milliseconds since the watch began. */
    double nowMs() const;

private:
    struct Look
    {
        double atMs;
        long call;            // the system call it waits in; -1 running, -2 unknown
        unsigned long long address, operation;
    };

    void run();
    static pid_t findRealTimeThread (pid_t pid);
    static bool readLook (pid_t pid, pid_t thread, double atMs, Look& look);

    std::chrono::steady_clock::time_point start;
    std::vector<Watched> watched;
    std::vector<std::vector<Look>> looks;
    std::atomic<bool> stopping { false };
    std::thread watcher;
};
} // namespace standalonetest
