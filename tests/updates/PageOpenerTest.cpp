// Opening the update service's page: the address reaches the desktop's opener as one argument, through no shell, or not at all.
#include "updates/PageOpener.h"

#include "tests/support/Patience.h"
#include "tests/support/StandInOpener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using tessaline::test::StandInOpener;

/** True once this process has no child at all, neither running nor waiting to be reaped; false
    if one is still there when the patience runs out. Looks without reaping anything itself. */
bool noChildLeftWithin (std::chrono::seconds patience)
{
    const auto giveUp = std::chrono::steady_clock::now() + patience;

    for (;;)
    {
        siginfo_t info {};

        if (::waitid (P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD)
            return true;

        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

struct PageCase
{
    const char* label;
    const char* address;
    bool opened;   // false: refused before anything is started
};

void PrintTo (const PageCase& c, std::ostream* os) { *os << c.label; }

class OpeningAPage : public ::testing::TestWithParam<PageCase> {};

TEST_P (OpeningAPage, StartsNoCommandAndHandsTheAddressOverWholeOrNotAtAll)
{
    const auto& c = GetParam();
    const StandInOpener opener;
    const auto address = juce::String::fromUTF8 (c.address);

    const auto started = sarvel::updates::openPageInBrowser (address);
    EXPECT_EQ (started, c.opened);

    const auto starts = started ? opener.waitForStarts (1) : opener.getStarts();
    EXPECT_EQ (starts, c.opened ? std::vector<StandInOpener::Arguments> { { c.address } } : std::vector<StandInOpener::Arguments> {});

    // Nothing is left for this process to wait for or reap once the opener has ended.
    EXPECT_TRUE (noChildLeftWithin (std::chrono::seconds (30)));
    errno = 0;
    EXPECT_EQ (::waitpid (-1, nullptr, WNOHANG), -1);
    EXPECT_EQ (errno, ECHILD);

    EXPECT_TRUE (opener.getFilesMade().empty()) << "a command ran";
}

INSTANTIATE_TEST_SUITE_P (Addresses, OpeningAPage, ::testing::Values (
    PageCase { "Plain", "https://example.com/tessaline/1.2.0?from=1.1.12#notes", true },
    PageCase { "EveryAddressCharacter", "https://example.com:8443/a-b.c_d~e/f?g=h&i=j;k,l+m*n(o)p'q!r@s[t]#u:v%20w", true },
    // Harmless inside double quotes, or in a list of arguments, but not if a shell split the text.
    PageCase { "SemicolonsAndSingleQuotes", "https://example.invalid/a';touch;'b", true },
    PageCase { "AmpersandsAndParentheses", "https://example.invalid/(a)&touch&b", true },
    PageCase { "EscapedDollarAndBlank", "https://example.invalid/a%24(touch%20FILE)b", true },
    PageCase { "CommandSubstitution", "https://example.invalid/a$(touch${IFS}FILE)b", false },
    PageCase { "Backquotes", "https://example.invalid/a`touch${IFS}FILE`b", false },
    PageCase { "DoubleQuoteEndsTheQuoting", "https://example.invalid/\";touch${IFS}FILE;\"", false },
    PageCase { "Variable", "https://example.invalid/$HOME", false },
    PageCase { "Backslash", "https://example.invalid/\\\";touch${IFS}FILE;\\\"", false },
    PageCase { "Redirection", "https://example.invalid/a>FILE", false },
    PageCase { "Pipe", "https://example.invalid/a|touch${IFS}FILE", false },
    PageCase { "Blank", "https://example.invalid/a touch FILE", false },
    PageCase { "LineBreak", "https://example.invalid/a\ntouch FILE", false },
    PageCase { "PlainHttp", "http://example.invalid/tessaline", false },
    PageCase { "Option", "--help", false },
    PageCase { "LocalFile", "file:///etc/passwd", false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST (OpeningAPage, NeverTakesTheOpenerFromARelativeFolderOfPath)
{
    // The stand-in lies at ../bin from the working folder: found that way, the working folder
    // would decide what runs.
    const StandInOpener opener;
    const tessaline::test::ScopedEnvironmentVariable path ("PATH", "../bin:bin");
    EXPECT_FALSE (sarvel::updates::openPageInBrowser ("https://example.com/tessaline"));
    EXPECT_TRUE (opener.getStarts().empty());
}
TEST (OpeningAPage, ADoubleClickOpensOnePageWhileTheFirstIsStillStarting)
{
    // An opener that stays, as xdg-open does while it starts a browser.
    const StandInOpener opener (StandInOpener::Ending::onRelease);
    const auto address = juce::String ("https://example.com/tessaline");

    const auto firstClick = std::chrono::steady_clock::now();
    EXPECT_TRUE (sarvel::updates::openPageInBrowser (address));
    EXPECT_TRUE (sarvel::updates::openPageInBrowser (address));   // the second click of a double click
    ASSERT_EQ (opener.waitForStarts (1).size(), 1u);

    // A second opener would have been started with the first: it is given twice as long as the
    // first took to show itself.
    const auto firstShowed = std::chrono::steady_clock::now() - firstClick;
    std::this_thread::sleep_for (2 * firstShowed);
    const auto startsOfADoubleClick = opener.getStarts().size();
    std::cout << "a double click started " << startsOfADoubleClick << " openers\n";
    EXPECT_EQ (startsOfADoubleClick, 1u);

    // A page opened a second ago and still starting no longer holds a click back.
    std::this_thread::sleep_until (firstClick + std::chrono::milliseconds (1100));
    EXPECT_TRUE (sarvel::updates::openPageInBrowser (address));
    EXPECT_EQ (opener.waitForStarts (startsOfADoubleClick + 1).size(), startsOfADoubleClick + 1);

    // Nor does one whose opener has ended.
    opener.release();
    ASSERT_TRUE (noChildLeftWithin (std::chrono::seconds (30)));
    EXPECT_TRUE (sarvel::updates::openPageInBrowser (address));
    EXPECT_EQ (opener.waitForStarts (startsOfADoubleClick + 2).size(), startsOfADoubleClick + 2);
    EXPECT_TRUE (noChildLeftWithin (std::chrono::seconds (30)));
}
} // namespace

namespace
{
// A thread that keeps writing into every page of a few megabytes, as an audio thread writes its
// buffers, and counts the page faults it takes.
class PageWriter
{
public:
    static constexpr size_t pageBytes = 4096, pages = 1024;

    PageWriter()
    {
        memory = ::mmap (nullptr, pages * pageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

        if (memory == MAP_FAILED)
            throw std::runtime_error ("no memory to write into");

        // Small pages, so that every page a copy of the program shares costs the writer one fault.
        ::madvise (memory, pages * pageBytes, MADV_NOHUGEPAGE);
        thread = std::thread ([this] { run(); });
    }

    ~PageWriter()
    {
        stop = true;
        thread.join();
        ::munmap (memory, pages * pageBytes);
    }

    /** The faults taken from the end of a whole pass over the pages before `during` to the end of
        a whole pass after it. */
    long faultsAround (const std::function<void()>& during)
    {
        const auto before = faultsAfterAWholePass();
        during();
        return faultsAfterAWholePass() - before;
    }

private:
    void run()
    {
        auto* bytes = static_cast<volatile unsigned char*> (memory);

        while (! stop)
        {
            for (size_t i = 0; i < pages * pageBytes; i += pageBytes)
                bytes[i] = (unsigned char) (bytes[i] + 1);

            rusage usage {};
            ::getrusage (RUSAGE_THREAD, &usage);

            {
                const std::lock_guard<std::mutex> lock (mutex);
                ++passes;
                faults = usage.ru_minflt + usage.ru_majflt;
            }

            passed.notify_all();
        }
    }

    long faultsAfterAWholePass()
    {
        std::unique_lock<std::mutex> lock (mutex);
        const auto wanted = passes + 2;   // the pass under way may have begun before this call
        passed.wait (lock, [&] { return passes >= wanted; });
        return faults;
    }

    void* memory = nullptr;
    std::atomic<bool> stop { false };
    std::mutex mutex;
    std::condition_variable passed;
    long passes = 0, faults = 0;
    std::thread thread;
};

std::atomic<int> forksSeen { 0 };

TEST (OpeningAPage, CopiesNothingOfTheProgramSoAThreadWritingMemoryTakesNoPageFaults)
{
    // A fork runs these in the forking process, and leaves every page copy-on-write until the copy
    // runs exec: the audio thread of a host holding much memory then takes a fault per page.
    static const auto counting = ::pthread_atfork ([] { ++forksSeen; }, nullptr, nullptr);
    ASSERT_EQ (counting, 0);

    const StandInOpener opener;
    PageWriter writer;

    // A sanitizer's runtime sets itself up on the first starts of threads in a process, at the
    // writer's cost; the fewest faults of up to three openings leave that out, while a fork costs
    // every opening a fault per page.
    auto faultsWhileOpening = std::numeric_limits<long>::max(), faultsMeanwhile = 0L;

    for (size_t opened = 1; opened <= 3 && faultsWhileOpening > faultsMeanwhile + (long) PageWriter::pages / 16; ++opened)
    {
        // Each page once the last one's opener has ended: a click while it still starts opens
        // nothing more.
        ASSERT_TRUE (noChildLeftWithin (std::chrono::seconds (30)));
        const auto opening = std::chrono::steady_clock::now();

        faultsWhileOpening = std::min (faultsWhileOpening, writer.faultsAround ([&opener, opened]
        {
            EXPECT_TRUE (sarvel::updates::openPageInBrowser ("https://example.com/tessaline"));
            EXPECT_EQ (opener.waitForStarts (opened).size(), opened);
        }));

        // The same writing for as long, with nothing opened: what the machine costs the writer anyway.
        const auto openingTime = std::chrono::steady_clock::now() - opening;
        faultsMeanwhile = writer.faultsAround ([openingTime] { std::this_thread::sleep_for (openingTime); });
    }

    EXPECT_EQ (forksSeen.load(), 0);
    EXPECT_LE (faultsWhileOpening, faultsMeanwhile + (long) PageWriter::pages / 16)
        << faultsWhileOpening << " page faults while the page opened, " << faultsMeanwhile << " without";
    RecordProperty ("faultsWhileOpening", std::to_string (faultsWhileOpening));
    RecordProperty ("faultsMeanwhile", std::to_string (faultsMeanwhile));
    EXPECT_TRUE (noChildLeftWithin (std::chrono::seconds (30)));
}

// What a host holds and has set up for itself, none of it meant for a browser: an open file, a
// listening socket and a socket pair (as JUCE's message loop keeps), none closed on exec; signals
// blocked in the calling thread and ignored by the process.
class HostState
{
public:
    HostState()
    {
        file = ::open ("/proc/self/exe", O_RDONLY);
        ::socketpair (AF_UNIX, SOCK_STREAM, 0, pair);

        sockaddr_in where {};
        where.sin_family = AF_INET;
        ::inet_pton (AF_INET, "127.0.0.1", &where.sin_addr);
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        ::bind (listener, reinterpret_cast<sockaddr*> (&where), sizeof (where));
        ::listen (listener, 1);

        sigset_t blocked;
        sigemptyset (&blocked);
        sigaddset (&blocked, SIGINT);
        sigaddset (&blocked, SIGTERM);
        ::pthread_sigmask (SIG_BLOCK, &blocked, &previousMask);

        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction (SIGPIPE, &ignore, &previousPipe);
        ::sigaction (SIGQUIT, &ignore, &previousQuit);
    }

    ~HostState()
    {
        ::sigaction (SIGQUIT, &previousQuit, nullptr);
        ::sigaction (SIGPIPE, &previousPipe, nullptr);
        ::pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);

        for (const auto fd : { file, pair[0], pair[1], listener })
            ::close (fd);
    }

    bool holdsEverything() const { return file >= 0 && pair[0] >= 0 && pair[1] >= 0 && listener >= 0; }

private:
    int file = -1, pair[2] = { -1, -1 }, listener = -1;
    sigset_t previousMask;
    struct sigaction previousPipe {}, previousQuit {};
};

// A signal mask of /proc/<pid>/status without what the stand-in's own set-up put there: glibc keeps
// the signals from 32 up to SIGRTMIN to itself, and its posix_spawn leaves them ignored in every
// child it starts (glibc in the child sets them up again when it uses them); perl ignores SIGFPE.
std::uint64_t withoutTheStandInsOwn (const std::string& hexadecimalMask)
{
    auto mask = std::stoull (hexadecimalMask, nullptr, 16);

    for (int signal = 32; signal < SIGRTMIN; ++signal)
        mask &= ~(std::uint64_t { 1 } << (signal - 1));

    return mask & ~(std::uint64_t { 1 } << (SIGFPE - 1));
}

TEST (OpeningAPage, TheOpenerGetsNoDescriptorNoSignalSettingAndNoRelativeFolderOfTheHost)
{
    const StandInOpener opener;
    const std::string absoluteFolders = std::getenv ("PATH");

    // Relative and empty folders (the working folder) around the stand-in's absolute ones.
    const auto withRelativeFolders = "bin:" + absoluteFolders + "::.:work/bin:";
    const tessaline::test::ScopedEnvironmentVariable path ("PATH", withRelativeFolders.c_str());

    std::vector<StandInOpener::Inherited> inherited;

    {
        const HostState host;
        ASSERT_TRUE (host.holdsEverything());
        ASSERT_TRUE (sarvel::updates::openPageInBrowser ("https://example.com/tessaline"));
        ASSERT_EQ (opener.waitForStarts (1).size(), 1u);
        inherited = opener.getInherited();
    }

    ASSERT_EQ (inherited.size(), 1u);
    const auto& got = inherited.front();
    EXPECT_EQ (got.descriptors, std::vector<std::string> {});
    EXPECT_EQ (withoutTheStandInsOwn (got.blockedSignals), 0u) << got.blockedSignals;
    EXPECT_EQ (withoutTheStandInsOwn (got.ignoredSignals), 0u) << got.ignoredSignals;
    EXPECT_EQ (got.path, absoluteFolders);
    EXPECT_EQ (got.session, got.pid) << "the opener leads a session of its own";
    EXPECT_TRUE (noChildLeftWithin (std::chrono::seconds (30)));
}

// How a host may treat its children. None of them may be left with the opener as a zombie.
enum class Children { reapedByNobodyElse, ignored, orphansAdopted };

struct HostCase
{
    const char* label;
    Children children;
};

void PrintTo (const HostCase& c, std::ostream* os) { *os << c.label; }

class ScopedChildHandling
{
public:
    explicit ScopedChildHandling (Children children)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;

        if (children == Children::ignored)
            ignoring = ::sigaction (SIGCHLD, &ignore, &previous) == 0;

        // A subreaper inherits the orphans of its descendants, a double fork's opener too.
        if (children == Children::orphansAdopted)
            adopting = ::prctl (PR_SET_CHILD_SUBREAPER, 1) == 0;
    }

    ~ScopedChildHandling()
    {
        if (ignoring)
            ::sigaction (SIGCHLD, &previous, nullptr);

        if (adopting)
            ::prctl (PR_SET_CHILD_SUBREAPER, 0);
    }

    bool isInEffect (Children children) const
    {
        return children == Children::reapedByNobodyElse || ignoring || adopting;
    }

private:
    bool ignoring = false, adopting = false;
    struct sigaction previous {};
};

class OpeningAPageInAHost : public ::testing::TestWithParam<HostCase> {};

TEST_P (OpeningAPageInAHost, ReturnsWhileTheOpenerRunsAndLeavesNoChildOnceItEnds)
{
    const StandInOpener opener (StandInOpener::Ending::onRelease);
    const ScopedChildHandling host (GetParam().children);
    ASSERT_TRUE (host.isInEffect (GetParam().children));

    // The opener (as a browser may) runs until it is let go; a call that waited for it meets the
    // test's patience, after which the opener is let go so that the test can end.
    tessaline::test::Patience patience (std::chrono::seconds (30), [&opener] { opener.release(); });
    const auto opened = sarvel::updates::openPageInBrowser ("https://example.com/tessaline");
    const auto returnedWhileRunning = patience.end();

    EXPECT_TRUE (opened);
    EXPECT_TRUE (returnedWhileRunning) << "the call waited for the opener to end";
    EXPECT_EQ (opener.waitForStarts (1).size(), 1u);

    opener.release();
    EXPECT_TRUE (noChildLeftWithin (std::chrono::seconds (30))) << "the opener was left as a zombie";
}

INSTANTIATE_TEST_SUITE_P (Hosts, OpeningAPageInAHost, ::testing::Values (
    HostCase { "ReapingNothingElse", Children::reapedByNobodyElse },
    HostCase { "IgnoringChildren", Children::ignored },
    HostCase { "AdoptingOrphans", Children::orphansAdopted }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST (OpeningAPage, FromALibraryAHostUnloadsKeepsItLoadedForTheOpenersReaper)
{
    const StandInOpener opener (StandInOpener::Ending::onRelease);
    auto* library = ::dlopen (TESSALINE_PAGE_OPENER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << ::dlerror();

    auto* openPage = reinterpret_cast<bool (*) (const char*)> (::dlsym (library, "tessalineOpenPage"));
    ASSERT_NE (openPage, nullptr);
    ASSERT_TRUE (openPage ("https://example.com/tessaline"));
    ASSERT_EQ (opener.waitForStarts (1).size(), 1u);

    // The host is done with the plug-in while the browser still runs.
    ASSERT_EQ (::dlclose (library), 0);
    EXPECT_NE (::dlopen (TESSALINE_PAGE_OPENER_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was unloaded";

    // The reaper comes back from its wait into the library's code, and reaps.
    opener.release();
    EXPECT_TRUE (noChildLeftWithin (std::chrono::seconds (30)));
}
} // namespace
