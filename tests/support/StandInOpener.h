// A stand-in for the desktop's page opener, first on PATH for one scope, that records how each start was called.
#pragma once

#include "tests/support/Sandbox.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace tessaline::test
{
/** Puts an "xdg-open" of its own first on PATH (the system's folders stay behind it, so a shell
    command smuggled into an address would find its tools) and makes a fresh empty folder the
    working folder, where such a command would leave its files. Each start of the stand-in writes
    its arguments, byte for byte, to a record of its own. */
class StandInOpener
{
public:
    StandInOpener()
    {
        std::filesystem::create_directories (folder.path() / "bin");
        std::filesystem::create_directories (folder.path() / "records");
        std::filesystem::create_directories (folder.path() / "work");

        const auto script = folder / "bin/xdg-open";
        std::ofstream (script) << "#!/bin/sh\n"
                                  "record='" << (folder / "records") << "/start-'$$\n"
                                  "printf '%s\\0' \"$#\" \"$@\" > \"$record.partial\" && /bin/mv \"$record.partial\" \"$record\"\n";
        ::chmod (script.c_str(), 0755);

        path.emplace ("PATH", ((folder / "bin") + ":/usr/bin:/bin").c_str());
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path (folder.path() / "work");
    }

    ~StandInOpener()
    {
        std::error_code ignored;
        std::filesystem::current_path (previousFolder, ignored);
    }

    StandInOpener (const StandInOpener&) = delete;
    StandInOpener& operator= (const StandInOpener&) = delete;

    using Arguments = std::vector<std::string>;

    /** The arguments of every finished start so far. */
    std::vector<Arguments> getStarts() const
    {
        std::vector<Arguments> starts;

        for (const auto& entry : std::filesystem::directory_iterator (folder.path() / "records"))
        {
            if (entry.path().extension() == ".partial")
                continue;

            std::ifstream in (entry.path(), std::ios::binary);
            const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            Arguments fields;

            for (size_t start = 0, end; (end = bytes.find ('\0', start)) != std::string::npos; start = end + 1)
                fields.emplace_back (bytes, start, end - start);

            // The first field is the count the shell saw, the rest the arguments themselves.
            if (! fields.empty() && fields.front() == std::to_string (fields.size() - 1))
                starts.emplace_back (fields.begin() + 1, fields.end());
            else
                starts.push_back ({ "<unreadable record>" });
        }

        return starts;
    }

    /** Waits until at least count starts have finished, or a minute has passed. */
    std::vector<Arguments> waitForStarts (size_t count) const
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (1);
        auto starts = getStarts();

        while (starts.size() < count && std::chrono::steady_clock::now() < giveUp)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            starts = getStarts();
        }

        return starts;
    }

    /** What appeared in the working folder. */
    std::vector<std::string> getFilesMade() const
    {
        std::vector<std::string> names;

        for (const auto& entry : std::filesystem::directory_iterator (folder.path() / "work"))
            names.push_back (entry.path().filename().string());

        return names;
    }

private:
    TemporaryFolder folder;
    std::optional<ScopedEnvironmentVariable> path;
    std::filesystem::path previousFolder;
};
} // namespace tessaline::test
