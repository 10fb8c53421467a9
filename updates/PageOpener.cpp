// Opening a web page that the update service named, in the user's browser.
#include "updates/PageOpener.h"

#include "updates/WebAddress.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <string>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

namespace sarvel::updates
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    // The program's full path from an absolute folder of PATH; a relative folder would make the
    // working folder decide which program runs.
    std::string findOnPath (const char* name)
    {
        const auto* path = std::getenv ("PATH");

        for (const auto& folder : juce::StringArray::fromTokens (path != nullptr ? path : "", ":", {}))
        {
            if (! folder.startsWithChar ('/'))
                continue;

            const auto candidate = (folder.trimCharactersAtEnd ("/") + "/" + name).toStdString();
            struct stat info {};

            if (::stat (candidate.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (candidate.c_str(), X_OK) == 0)
                return candidate;
        }

        return {};
    }
} // namespace

bool openPageInBrowser (const juce::String& address)
{
    if (! sarvel::net::isAcceptableLinkAddress (address))
        return false;

    auto opener = findOnPath ("xdg-open");
    auto page = address.toStdString();

    if (opener.empty())
        return false;

    char* const arguments[] = { opener.data(), page.data(), nullptr };

    // Started through a child that forks the opener and ends at once: the opener (which may go on
    // as the browser) belongs to init from then on, which reaps it, so the host is left with no
    // zombie and nothing to wait for. Between fork and exec only async-signal-safe calls: another
    // thread may have held a lock of the C library at the fork.
    const auto child = ::fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        const auto grandchild = ::fork();

        if (grandchild == 0)
        {
            ::setsid();
            ::execve (arguments[0], arguments, environ);
            ::_exit (127);
        }

        ::_exit (grandchild > 0 ? 0 : 1);
    }

    int status = 0;

    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return false;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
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
