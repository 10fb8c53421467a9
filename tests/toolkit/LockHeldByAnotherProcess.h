// Another process of the maker's holding the shared preferences' lock, for the toolkit's tests.
#pragma once

#include "tests/support/ChildProgram.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace toolkittest
{
/** Another process of the maker's, holding the preferences' lock (settings_window hold) until
    let go. */
class LockHeldByAnotherProcess
{
public:
    explicit LockHeldByAnotherProcess (const juce::File& lockFile)
    {
        int ends[2];

        if (::pipe2 (ends, O_CLOEXEC) != 0)
            return;

        const std::vector<std::string> arguments { SETTINGS_WINDOW_PATH, "hold", lockFile.getFullPathName().toStdString() };
        program = std::make_unique<tessaline::test::ChildProgram> (arguments, ends[0]);
        ::close (ends[0]);
        release = ends[1];
        held = program->readLine() == "held";
    }

    ~LockHeldByAnotherProcess() { letGo(); }

    bool isHeld() const noexcept { return held; }

    /** Ends its input, so that it ends and its lock goes. Callable from any thread. */
    void letGo()
    {
        if (const auto fd = release.exchange (-1); fd >= 0)
            ::close (fd);
    }

    /** Lets go and waits until it has ended. */
    void end()
    {
        letGo();

        if (program != nullptr)
            program->wait();
    }

private:
    std::unique_ptr<tessaline::test::ChildProgram> program;
    std::atomic<int> release { -1 };
    bool held = false;
};
} // namespace toolkittest
