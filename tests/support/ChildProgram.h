// A test's helper program in a process of its own, started without a shell and read through a pipe.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessaline::test
{
/** Started with posix_spawn: no shell, only descriptors 0 to 2, an empty signal mask and default
    signal dispositions. Its standard input is the given descriptor (or /dev/null for -1), its
    standard error the test's own, and its standard output is read here. It inherits the test's
    environment with the given "NAME=value" entries put in place of those it names. The
    destructor waits for it. */
class ChildProgram
{
public:
    ChildProgram (const std::vector<std::string>& arguments, int standardInput = -1,
                  const std::vector<std::string>& environmentChanges = {});
    ~ChildProgram();
    ChildProgram (const ChildProgram&) = delete;
    ChildProgram& operator= (const ChildProgram&) = delete;

    bool isRunning() const noexcept { return pid > 0; }

    /** The next line of its output without the line end; empty once the output has ended. */
    std::string readLine();

    /** The rest of its output. */
    std::string readAll();

    /** Ends it at once, as a crash or the system would: SIGKILL. Callable from any thread while
        it has not been waited for. */
    void kill() const noexcept;

    /** Stops reading its output and waits for it to end; its exit status, or -1 when it did not
        exit normally. */
    int wait();

    /** How it ended within a time limit. */
    struct Ending
    {
        bool inTime = false;   // false: it was still running and has been killed
        int status = -1;       // its exit status, or -1 when it did not exit normally
        int signal = 0;        // the signal that ended it, if one did
    };

    /** Waits for it to end, reading its output meanwhile (readAll() gives it afterwards), and
        kills it when the limit has passed first. */
    Ending waitAtMost (std::chrono::milliseconds limit);

private:
    bool fill();

    pid_t pid = -1;
    int output = -1;
    std::string buffered;
    int status = -1;
};
} // namespace tessaline::test
