// A program the standalone checks start (the program itself, a JACK server, xdotool), in a process
// of its own.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace standalonetest
{
/** How a started program ended: its exit code, or the signal that ended it. */
struct Ending
{
    int code = -1;
    int signal = 0;

    bool exitedWith (int expected) const noexcept { return signal == 0 && code == expected; }
    std::string describe() const;
};

/** Started with posix_spawn: no shell, only descriptors 0 to 2 (standard input /dev/null, the
    output and errors into a file, or the output into a pipe that readAll takes), an empty signal
    mask and default signal dispositions. Environment variables given here replace the test's
    own. A program still running when this goes away is killed. */
class Spawned
{
public:
    using Environment = std::map<std::string, std::string>;

    /** Output and errors go to logFile (appended); with an empty name, the output comes through
        a pipe for readAll and the errors go where the test's go. */
    Spawned (const std::vector<std::string>& arguments, const Environment& environment = {}, const std::string& logFile = {});
    ~Spawned();

    Spawned (const Spawned&) = delete;
    Spawned& operator= (const Spawned&) = delete;

    bool started() const noexcept { return pid > 0; }
    pid_t getPid() const noexcept { return pid; }

    /** The output through the pipe, until the program closes it. */
    std::string readAll();

    void signal (int number);

    /** How it ended, once it has; nothing while it runs. */
    std::optional<Ending> poll();

    /** Waits up to the given time for it to end. */
    std::optional<Ending> waitFor (std::chrono::milliseconds patience);

    /** Kills it if it still runs, and how it ended. */
    Ending end();

    /** Runs a program to its end and returns its output. */
    static std::string outputOf (const std::vector<std::string>& arguments, const Environment& environment = {});

private:
    pid_t pid = -1;
    int output = -1;
    std::optional<Ending> ending;
};
} // namespace standalonetest
