// How long the audio thread of a JACK client waits inside its cycles, watched from outside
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
/** Between cycles a JACK client's audio thread rests in a wait for the server (on a futex it
    shares with the server). A look at the thread (/proc/<pid>/task/<tid>/syscall, which a parent
    may read) that finds it blocked in any other system call, or on a lock of its own process,
    finds it waiting inside a cycle: on a lock, for memory, for a file. Looks that find it running
    count as no wait: it is working, or the machine has given its processor to others (on a
    virtual machine even a running thread can stand still), which no program can help; so do
    looks that find it waiting on the server. The watch looks at the real-time threads of the
    processes it is given, every fraction of a millisecond, until stopped. */
class AudioThreadWatch
{
public:
    /** A wait: looks in a row that found the thread blocked away from its rest (from the first of
        them to the last, so a look that came late makes no wait longer). */
    struct Wait
    {
        double fromMs = 0.0, toMs = 0.0;
        bool onAPrivateLock = false;   // on a lock of its own process (a futex no other process shares)
        long call = -1;                // the system call the first look found it in

        double lengthMs() const noexcept { return toMs - fromMs; }
    };

    struct Watched
    {
        pid_t pid = 0;
        pid_t audioThread = 0;   // 0 until one of its threads runs in real time
        std::vector<Wait> waits;   // after stop()
        int looks = 0;

        /** The longest wait, or none. */
        Wait longest() const;
    };

    explicit AudioThreadWatch (const std::vector<pid_t>& processes);
    ~AudioThreadWatch();

    /** Stops watching and works the waits out; the watched processes in the order given. */
    const std::vector<Watched>& stop();

    /** Milliseconds since the watch began. */
    double nowMs() const;

private:
    struct Look
    {
        double atMs;
        long call;   // the system call it is blocked in; -1 running or between calls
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
