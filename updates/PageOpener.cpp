// Opening a web page that the update service named, in the user's browser.
#include "updates/PageOpener.h"

#include "updates/WebAddress.h"
#include "updates/WorkerPlatform.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <chrono>
 #include <csignal>
 #include <dlfcn.h>
 #include <future>
 #include <link.h>
 #include <mutex>
 #include <spawn.h>
 #include <string>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <thread>
 #include <unistd.h>
 #include <vector>

extern char** environ;
#endif

namespace sarvel::updates
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    // A relative folder of PATH (an empty one too) would make the working folder decide which
    // program runs.
    juce::StringArray getAbsoluteFoldersOfPath()
    {
        const auto* path = std::getenv ("PATH");
        juce::StringArray folders;

        for (const auto& folder : juce::StringArray::fromTokens (path != nullptr ? path : "", ":", {}))
            if (folder.startsWithChar ('/'))
                folders.add (folder);

        return folders;
    }

    std::string findOnPath (const char* name)
    {
        for (const auto& folder : getAbsoluteFoldersOfPath())
        {
            const auto candidate = (folder.trimCharactersAtEnd ("/") + "/" + name).toStdString();
            struct stat info {};

            if (::stat (candidate.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (candidate.c_str(), X_OK) == 0)
                return candidate;
        }

        return {};
    }

    // The host's environment for the opener, whose PATH keeps only the absolute folders: the
    // opener (a shell script on most desktops) finds its own helpers there.
    std::vector<std::string> makeOpenersEnvironment()
    {
        std::vector<std::string> variables;

        for (auto** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        {
            if (std::string (*variable).rfind ("PATH=", 0) == 0)
                variables.push_back ("PATH=" + getAbsoluteFoldersOfPath().joinIntoString (":").toStdString());
            else
                variables.emplace_back (*variable);
        }

        return variables;
    }

    // The opener is reaped by a thread that waits for as long as the opener runs, perhaps past the
    // host's unloading of the plug-in: the code it waits in must stay mapped, so the library it is
    // part of stays loaded from the first page opened on. The program itself is never unloaded.
    bool keepThisLibraryLoaded()
    {
        static const bool kept = []
        {
            Dl_info library {};
            link_map* map = nullptr;

            if (::dladdr1 (reinterpret_cast<void*> (&openPageInBrowser), &library, reinterpret_cast<void**> (&map), RTLD_DL_LINKMAP) == 0
                || map == nullptr)
                return false;

            return map->l_name == nullptr || map->l_name[0] == '\0'
                || ::dlopen (map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
        }();

        return kept;
    }

    // The opener started last. A double click must not open the page twice, yet a click must not
    // be lost to an opener that stays (xdg-open may wait for the browser it started): clicks are
    // ignored only while an opener started less than a second ago still runs.
    struct StartingOpener
    {
        std::mutex lock;
        pid_t child = 0;
        std::chrono::steady_clock::time_point startedAt;

        bool isStarting() const
        {
            if (child <= 0 || std::chrono::steady_clock::now() - startedAt >= std::chrono::seconds (1))
                return false;

            // Asked without reaping it, which is its reaper's business: an opener that has ended
            // (waiting to be reaped, or reaped already) starts nothing more.
            siginfo_t info {};
            return ::waitid (P_PID, static_cast<id_t> (child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
        }
    };

    StartingOpener& getStartingOpener()
    {
        static StartingOpener opener;
        return opener;
    }

    // The opener belongs to nobody else: a host that is a subreaper would adopt it after a double
    // fork, and a host that ignores SIGCHLD has it reaped by the system (the wait then ends with
    // ECHILD). Started before the opener, so that an opener is never started without its reaper;
    // it is handed 0 when none was started.
    std::promise<pid_t> startReaper()
    {
        std::promise<pid_t> started;

        std::thread ([spawned = started.get_future()]() mutable
        {
            setThisThreadName ("Sarvel page opener");

            if (const auto child = spawned.get(); child > 0)
                while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR)
                {
                }
        }).detach();

        return started;
    }

    // Everything the start needs, made before the reaper exists: from then on nothing can throw.
    struct OpenerStart
    {
        OpenerStart (std::string program, std::string address)
            : programText (std::move (program)), addressText (std::move (address)), environment (makeOpenersEnvironment())
        {
            for (auto& variable : environment)
                environmentPointers.push_back (variable.data());

            environmentPointers.push_back (nullptr);
        }

        // posix_spawn shares the host's memory until the exec (a fork would copy its page tables
        // and leave every page copy-on-write, so that the audio thread faults on each page it
        // writes) and runs none of the host's fork handlers. The opener gets none of the host's
        // descriptors beyond the standard three, no blocked or ignored signal, and a session of
        // its own. 0 when it could not be started.
        pid_t spawn() noexcept
        {
            char* const arguments[] = { programText.data(), addressText.data(), nullptr };
            posix_spawn_file_actions_t actions;
            posix_spawnattr_t attributes;
            sigset_t noSignals, allSignals;
            sigemptyset (&noSignals);
            sigfillset (&allSignals);
            pid_t child = 0;

            if (posix_spawn_file_actions_init (&actions) != 0)
                return 0;

            if (posix_spawnattr_init (&attributes) == 0)
            {
                const auto ready = posix_spawn_file_actions_addclosefrom_np (&actions, 3) == 0
                                && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0
                                && posix_spawnattr_setsigmask (&attributes, &noSignals) == 0
                                && posix_spawnattr_setsigdefault (&attributes, &allSignals) == 0;

                if (! ready || ::posix_spawn (&child, arguments[0], &actions, &attributes, arguments, environmentPointers.data()) != 0)
                    child = 0;

                posix_spawnattr_destroy (&attributes);
            }

            posix_spawn_file_actions_destroy (&actions);
            return child;
        }

        std::string programText, addressText;
        std::vector<std::string> environment;
        std::vector<char*> environmentPointers;
    };
} // namespace

bool openPageInBrowser (const juce::String& address)
{
    if (! sarvel::net::isAcceptableLinkAddress (address))
        return false;

    const auto opener = findOnPath ("xdg-open");

    if (opener.empty() || ! keepThisLibraryLoaded())
        return false;

    auto& starting = getStartingOpener();
    const std::lock_guard<std::mutex> guard (starting.lock);

    if (starting.isStarting())
        return true;   // the page is on its way

    try
    {
        OpenerStart start (opener, address.toStdString());
        auto reaper = startReaper();
        const auto child = start.spawn();

        if (child > 0)
        {
            starting.child = child;
            starting.startedAt = std::chrono::steady_clock::now();
        }

        reaper.set_value (child);
        return child > 0;
    }
    catch (const std::exception&)
    {
        return false;   // nothing was started
    }
}

#else

bool openPageInBrowser (const juce::String& address)
{
    // Elsewhere JUCE hands the address to the system's own call (ShellExecute, NSWorkspace), not
    // to a shell.
    return sarvel::net::isAcceptableLinkAddress (address)
        && juce::URL::createWithoutParsing (address).launchInDefaultBrowser();
}

#endif
} // namespace sarvel::updates
