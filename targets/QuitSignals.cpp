// Ctrl+C and the system's request to end as a call on the message thread, through a pipe.
#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The handler has no object to reach; a lock-free atomic is safe to read inside it.
std::atomic<int> writeEnd { -1 };
static_assert (std::atomic<int>::is_always_lock_free);
} // namespace

void QuitSignals::handle (int)
{
    const auto savedError = errno;
    const char byte = 1;

    // A full pipe already holds a request; nothing more to say.
    [[maybe_unused]] const auto written = ::write (writeEnd.load(), &byte, 1);
    errno = savedError;
}

QuitSignals::QuitSignals (std::function<void()> onQuit)
    : quit (std::move (onQuit))
{
    int ends[2];

    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    readEnd = ends[0];
    writeEnd = ends[1];
    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int descriptor) { drain (descriptor); });

    struct sigaction action {};
    action.sa_handler = handle;
    action.sa_flags = SA_RESTART;
    ::sigemptyset (&action.sa_mask);

    // JUCE's own SIGINT handler quits at once, without the state; this one replaces it.
    ::sigaction (SIGINT, &action, &previousInterrupt);
    ::sigaction (SIGTERM, &action, &previousTerminate);
}

QuitSignals::~QuitSignals()
{
    if (readEnd < 0)
        return;

    ::sigaction (SIGINT, &previousInterrupt, nullptr);
    ::sigaction (SIGTERM, &previousTerminate, nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    ::close (writeEnd.exchange (-1));
    ::close (readEnd);
}

void QuitSignals::drain (int descriptor)
{
    char bytes[64];

    while (::read (descriptor, bytes, sizeof (bytes)) > 0)
    {
    }

    if (quit != nullptr)
        quit();
}
