// Ctrl+C and the system's request to end (SIGINT, SIGTERM) as a call on the message thread.
#pragma once

#include <csignal>
#include <functional>

/** While it lives, SIGINT and SIGTERM call the given function on the message thread, as the
    close button would quit. The handler itself only writes a byte into a pipe that the message
    loop watches: nothing else is safe inside a signal handler. One at a time. */
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuit);
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    static void handle (int);
    void drain (int descriptor);

    std::function<void()> quit;
    int readEnd = -1;
    struct sigaction previousInterrupt {}, previousTerminate {};
};
