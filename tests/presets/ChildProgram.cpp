// A test's helper program in a process of its own, started without a shell and read through a pipe.
#include "ChildProgram.h"
#include "tests/support/SpawnAttributes.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace presettest
{
ChildProgram::ChildProgram (const std::vector<std::string>& arguments, int standardInput)
{
    int pipeEnds[2];

    // With no arguments, or if the pipe cannot be made, nothing is spawned.
    if (arguments.empty() || ::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawnattr_init (&attributes);

    // Without a given input, the child reads /dev/null, so it sees end of input at once instead of
    // sharing the test's input.
    if (standardInput >= 0)
        ::posix_spawn_file_actions_adddup2 (&actions, standardInput, STDIN_FILENO);
    else
        ::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    ::posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    tessaline::test::startWithDefaultSignals (attributes);

    std::vector<char*> argv;

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    // argv[0] is used as a path; posix_spawn does not search PATH.
    if (::posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;

    ::posix_spawnattr_destroy (&attributes);
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);
    // The parent closed its write end just above, so reads reach end of file once the child's copy
    // closes. When spawning failed, the first read already does.
    output = pipeEnds[0];
}

ChildProgram::~ChildProgram()
{
    wait();
}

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
            // This returns after a single chunk, so readLine can stop as soon as a newline has
            // arrived.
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
    // With no newline, erase(0, npos) empties the buffer, so a final partial line is returned once
    // and later calls return "".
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
    // Closing the read end first means a child that is still writing gets a failed write instead
    // of blocking on a full pipe.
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

        // status is the exit code, or -1 after a signal or a failed wait. Setting pid to -1 makes
        // later calls, including the destructor's, return status without waiting again.
        status = ended == pid && WIFEXITED (waitStatus) ? WEXITSTATUS (waitStatus) : -1;
        pid = -1;
    }

    return status;
}
} // namespace presettest
