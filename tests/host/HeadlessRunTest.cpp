// A test run without a display of its own reaches none: not the one JUCE falls back to (":0.0")
// when DISPLAY names none, where another program's virtual display or a desktop may be listening.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
/** Listens where an X client looks for display :0 first (the abstract socket
    "/tmp/.X11-unix/X0"), turns every client away at once and counts them. Listens only when no
    display :0 exists there already. */
class DisplayZeroStandIn
{
public:
    DisplayZeroStandIn()
    {
        sockaddr_un where {};
        where.sun_family = AF_UNIX;
        const char name[] = "/tmp/.X11-unix/X0";
        std::memcpy (where.sun_path + 1, name, sizeof (name) - 1);   // sun_path[0] == 0: abstract
        const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + sizeof (name));

        listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (listener < 0 || ::bind (listener, reinterpret_cast<sockaddr*> (&where), length) != 0 || ::listen (listener, 8) != 0)
            return;

        int wake[2];

        if (::pipe (wake) != 0)
            return;

        wakeRead = wake[0];
        wakeWrite = wake[1];
        thread = std::thread ([this] { run(); });
    }

    ~DisplayZeroStandIn()
    {
        if (thread.joinable())
        {
            const char stop = 's';
            [[maybe_unused]] const auto written = ::write (wakeWrite, &stop, 1);
            thread.join();
            ::close (wakeRead);
            ::close (wakeWrite);
        }

        if (listener >= 0)
            ::close (listener);
    }

    bool isListening() const { return thread.joinable(); }
    int getClientCount() const { return clients.load(); }

private:
    void run()
    {
        pollfd fds[2] = { { listener, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };

        while (::poll (fds, 2, -1) >= 0 && (fds[1].revents & POLLIN) == 0)
        {
            if ((fds[0].revents & POLLIN) == 0)
                continue;

            const auto client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

            if (client >= 0)
            {
                ++clients;
                ::close (client);
            }
        }
    }

    int listener = -1, wakeRead = -1, wakeWrite = -1;
    std::atomic<int> clients { 0 };
    std::thread thread;
};

bool givenAnOpenDisplay()
{
    const auto* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return false;

    auto* display = XOpenDisplay (name);

    if (display == nullptr)
        return false;

    XCloseDisplay (display);
    return true;
}

TEST (HeadlessRun, ReachesNoDisplay)
{
    if (givenAnOpenDisplay())
        GTEST_SKIP() << "given a display; this case is about runs given none";

    const DisplayZeroStandIn standIn;

    // JUCE opens its display on first use; the desktop's list of screens is such a use.
    EXPECT_EQ (juce::Desktop::getInstance().getDisplays().displays.size(), 0) << "reached a display";

    if (standIn.isListening())
        EXPECT_EQ (standIn.getClientCount(), 0) << "looked for a display at :0";
}
} // namespace
