// A test's helper program in a process of its own, started without a shell and read through a pipe.
#include "tests/support/ChildProgram.h"
#include "tests/support/SpawnAttributes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace tessaline::test
{
namespace
{
/** The test's own environment with the changes put in: an entry replaces the one of its name. */
std::vector<std::string> changedEnvironment (const std::vector<std::string>& changes)
{
    std::vector<std::string> variables;
    // The name keeps its '=', so "PATH=" does not match "PATHX="; an entry without '=' gives npos
    // + 1 = 0, an empty name that matches any other entry without '='.
    const auto nameOf = [] (const std::string& entry) { return entry.substr (0, entry.find ('=') + 1); };

    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string entry (*variable);
        const auto replaced = std::any_of (changes.begin(), changes.end(),
                                           [&] (const std::string& change) { return nameOf (change) == nameOf (entry); });

        if (! replaced)
            variables.push_back (entry);
    }

    // The changes go after the entries that are kept.
    variables.insert (variables.end(), changes.begin(), changes.end());
    return variables;
}
} // namespace

ChildProgram::ChildProgram (const std::vector<std::string>& arguments, int standardInput,
                            const std::vector<std::string>& environmentChanges)
{
    int pipeEnds[2];

    // The pipe's ends are close-on-exec; the child gets the write end as descriptor 1 through
    // dup2, and closefrom drops every descriptor above 2 in it. Empty arguments, or a pipe that
    // fails, start nothing.
    if (arguments.empty() || ::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawnattr_init (&attributes);

    // A negative standardInput means standard input comes from /dev/null.
    if (standardInput >= 0)
        ::posix_spawn_file_actions_adddup2 (&actions, standardInput, STDIN_FILENO);
    else
        ::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    ::posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    tessaline::test::startWithDefaultSignals (attributes);

    std::vector<char*> argv;

    // argv points into arguments' own strings, which outlive the spawn call.
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    auto environment = changedEnvironment (environmentChanges);
    std::vector<char*> envp;

    for (auto& entry : environment)
        envp.push_back (entry.data());

    envp.push_back (nullptr);

    // posix_spawn does not search PATH, so argv[0] must be a path to the program; a failure leaves
    // pid at -1.
    if (::posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;

    ::posix_spawnattr_destroy (&attributes);
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);
    // The write end was closed above, so reads end as soon as the child's copy closes; after a
    // failed spawn there is no writer left and the first read ends at once.
    output = pipeEnds[0];
}

void ChildProgram::kill() const noexcept
{
    // Only sends the signal; the child is reaped by wait or the destructor.
    if (pid > 0)
        ::kill (pid, SIGKILL);
}

ChildProgram::~ChildProgram()
{
    // Blocks until the child has ended.
    wait();
}

// One read of up to 4096 bytes per call; a read interrupted by a signal is retried, while the end
// of the output or an error closes the pipe, so every later call returns false.
bool ChildProgram::fill()
{
    if (output < 0)
        return false;

    char chunk[4096];

    for (;;)
    {
        const auto got = ::read (output, chunk, sizeof (chunk));

        if (got > 0)
        {
            buffered.append (chunk, static_cast<std::size_t> (got));
            return true;
        }

        if (got < 0 && errno == EINTR)
            continue;

        ::close (output);
        output = -1;
        return false;
    }
}

std::string ChildProgram::readLine()
{
    auto end = buffered.find ('\n');

    while (end == std::string::npos && fill())
        end = buffered.find ('\n');

    const auto line = buffered.substr (0, end);
    // The newline itself is dropped; at the end of the output, a last line without one comes back
    // whole and the buffer is emptied.
    buffered.erase (0, end == std::string::npos ? end : end + 1);
    return line;
}

std::string ChildProgram::readAll()
{
    while (fill())
    {
    }

    return std::exchange (buffered, {});
}

int ChildProgram::wait()
{
    // The read end is closed first, so a child writing after this gets a broken pipe instead of
    // blocking on a full one.
    if (output >= 0)
    {
        ::close (output);
        output = -1;
    }

    if (pid > 0)
    {
        int waitStatus = 0;
        pid_t ended = -1;

        do
            ended = ::waitpid (pid, &waitStatus, 0);
        while (ended < 0 && errno == EINTR);

        // The exit code, or -1 when a signal ended the child; pid then becomes -1, so a later call
        // returns this saved status.
        status = ended == pid && WIFEXITED (waitStatus) ? WEXITSTATUS (waitStatus) : -1;
        pid = -1;
    }

    return status;
}

ChildProgram::Ending ChildProgram::waitAtMost (std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;

    // Steps of about 10 ms; output read here stays buffered for readLine and readAll.
    while (pid > 0)
    {
        // Its output keeps flowing, so that it never waits for room in the pipe.
        if (output >= 0)
        {
            pollfd readable { output, POLLIN, 0 };

            if (::poll (&readable, 1, 10) > 0)
                fill();
        }
        else
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        int waitStatus = 0;
        const auto ended = ::waitpid (pid, &waitStatus, WNOHANG);

        if (ended == pid)
        {
            pid = -1;
            status = WIFEXITED (waitStatus) ? WEXITSTATUS (waitStatus) : -1;
            return { true, status, WIFSIGNALED (waitStatus) ? WTERMSIG (waitStatus) : 0 };
        }

        // Past the deadline the child is killed and reaped, and the result reports SIGKILL.
        if (Clock::now() >= deadline)
        {
            ::kill (pid, SIGKILL);
            wait();
            return { false, -1, SIGKILL };
        }
    }

    // A child that was already reaped reports its saved status, with no signal.
    return { true, status, 0 };
}
} // namespace tessaline::test
