// A program the standalone checks start, in a process of its own.
#include "tests/standalone/Spawned.h"
#include "tests/support/SpawnAttributes.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The test's own environment, which environmentWith() passes on to each child, less the variables
// replaced.
extern char** environ;

namespace standalonetest
{
std::string Ending::describe() const
{
    if (signal != 0)
        return "ended by signal " + std::to_string (signal) + " (" + ::strsignal (signal) + ")";

    return "exited with status " + std::to_string (code);
}

namespace
{
// The test's variables minus those named in replaced, then the replaced ones with their new
// values, so each replaced name appears once.
std::vector<std::string> environmentWith (const Spawned::Environment& replaced)
{
    std::vector<std::string> result;

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable (*entry);
        // A variable with no '=' keeps its whole text as its name, since find gives npos and
        // substr then takes everything.
        const auto name = variable.substr (0, variable.find ('='));

        if (replaced.count (name) == 0)
            result.push_back (variable);
    }

    for (const auto& [name, value] : replaced)
        result.push_back (name + "=" + value);

    return result;
}

// The pointers point into the strings, which must outlive the spawn; the trailing null ends the
// array as argv and envp require.
std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> pointers;

    for (auto& s : strings)
        pointers.push_back (s.data());

    pointers.push_back (nullptr);
    return pointers;
}

Ending endingOf (int waitStatus)
{
    // A child ended by a signal has no exit status, so code is -1 there.
    if (WIFSIGNALED (waitStatus))
        return { -1, WTERMSIG (waitStatus) };

    return { WEXITSTATUS (waitStatus), 0 };
}
} // namespace

Spawned::Spawned (const std::vector<std::string>& arguments, const Environment& environment, const std::string& logFile)
{
    int pipeEnds[2] = { -1, -1 };

    // With no log file, output goes through a pipe that readAll() drains; O_CLOEXEC keeps the
    // pipe's ends out of any child but through the dup2 below.
    if (arguments.empty() || (logFile.empty() && ::pipe2 (pipeEnds, O_CLOEXEC) != 0))
        return;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawnattr_init (&attributes);

    ::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    // A log file takes both standard output and standard error, appended; a pipe takes standard
    // output only, and standard error stays the test's own.
    if (logFile.empty())
    {
        ::posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    }
    else
    {
        ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    }

    ::posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    tessaline::test::startWithDefaultSignals (attributes);

    // Copied because pointersTo needs strings it may point into, and arguments is const.
    auto argumentStrings = arguments;
    auto environmentStrings = environmentWith (environment);
    const auto argv = pointersTo (argumentStrings);
    const auto envp = pointersTo (environmentStrings);

    // posix_spawnp looks argv[0] up on PATH; a pid of -1 makes the other methods treat the child
    // as never started.
    if (::posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;

    ::posix_spawnattr_destroy (&attributes);
    ::posix_spawn_file_actions_destroy (&actions);

    // The write end is closed here, so readAll() sees end of file once the child closes its output
    // or ends.
    if (pipeEnds[1] >= 0)
        ::close (pipeEnds[1]);

    output = pipeEnds[0];
}

Spawned::~Spawned()
{
    // end() kills a child still running and reaps it, so none is left behind as a zombie.
    end();

    if (output >= 0)
        ::close (output);
}

std::string Spawned::readAll()
{
    std::string text;
    char chunk[4096];

    while (output >= 0)
    {
        const auto got = ::read (output, chunk, sizeof (chunk));

        if (got > 0)
            text.append (chunk, static_cast<std::size_t> (got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }

    return text;
}

void Spawned::signal (int number)
{
    // A child already reaped gets no signal, since its pid may belong to another process by then.
    if (pid > 0 && ! poll())
        ::kill (pid, number);
}

std::optional<Ending> Spawned::poll()
{
    // The ending is kept, so waitpid is never called again for a child already reaped.
    if (ending || pid <= 0)
        return ending;

    int waitStatus = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, leaving ending empty.
    const auto ended = ::waitpid (pid, &waitStatus, WNOHANG);

    if (ended == pid)
        ending = endingOf (waitStatus);

    return ending;
}

std::optional<Ending> Spawned::waitFor (std::chrono::milliseconds patience)
{
    const auto giveUp = std::chrono::steady_clock::now() + patience;

    while (! poll() && pid > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    return ending;
}

Ending Spawned::end()
{
    // A child never started returns a default Ending.
    if (pid <= 0)
        return {};

    if (! poll())
    {
        ::kill (pid, SIGKILL);

        int waitStatus = 0;
        pid_t ended = -1;

        // SIGKILL cannot be caught, so this blocking wait ends; it is retried when a signal
        // interrupts it.
        do
            ended = ::waitpid (pid, &waitStatus, 0);
        while (ended < 0 && errno == EINTR);

        ending = endingOf (waitStatus);
    }

    return *ending;
}

std::string Spawned::outputOf (const std::vector<std::string>& arguments, const Environment& environment)
{
    Spawned program (arguments, environment);
    auto text = program.readAll();
    // readAll() has returned at end of file, which comes when the program closes its output; the
    // wait then reaps it, for up to 30 s.
    program.waitFor (std::chrono::seconds (30));
    return text;
}
} // namespace standalonetest
