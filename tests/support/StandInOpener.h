// A stand-in for the desktop's page opener, first on PATH for one scope, that records how each start was called.
#pragma once

#include "tests/support/Sandbox.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace tessaline::test
{
/** Puts an "xdg-open" of its own first on PATH (the system's folders stay behind it, so a shell
    command smuggled into an address would find its tools) and makes a fresh empty folder the
    working folder, where such a command would leave its files. Each start of the stand-in writes
    its arguments, byte for byte, to a record of its own, and beside it what it inherited from
    its starter. A held stand-in then stays running until release(). */
class StandInOpener
{
public:
    enum class Ending { atOnce, onRelease };

    explicit StandInOpener (Ending ending = Ending::atOnce)
    {
        std::filesystem::create_directories (folder.path() / "bin");
        std::filesystem::create_directories (folder.path() / "records");
        std::filesystem::create_directories (folder.path() / "inherited");
        std::filesystem::create_directories (folder.path() / "work");

        // Perl, not the shell: dash clears the signal mask it was started with. What the stand-in
        // inherited is looked at before it opens anything itself (a descriptor is tested with
        // stat, and only then read).
        const auto script = folder / "bin/xdg-open";
        std::ofstream (script) << "#!/usr/bin/perl\n"
                                  "use strict;\n"
                                  "my @descriptors;\n"
                                  "for my $n (3 .. 1023) { push @descriptors, \"$n=\" . readlink (\"/proc/$$/fd/$n\") if -e \"/proc/$$/fd/$n\"; }\n"
                                  "open (my $status, '<', \"/proc/$$/status\") or die;\n"
                                  "my %masks = map { /^(SigBlk|SigIgn):\\s*(\\S+)/ ? ($1 => $2) : () } <$status>;\n"
                                  "open (my $stat, '<', \"/proc/$$/stat\") or die;\n"
                                  "my @fields = split ' ', (<$stat> =~ s/.*\\) //r);\n"
                                  "open (my $inherited, '>', '" << (folder / "inherited") << "/start-' . $$) or die;\n"
                                  "print $inherited \"pid $$\\nsession $fields[3]\\ndescriptors @descriptors\\n\"\n"
                                  "    . \"SigBlk $masks{SigBlk}\\nSigIgn $masks{SigIgn}\\nPATH \" . ($ENV{PATH} // '') . \"\\n\";\n"
                                  "close ($inherited) or die;\n"
                                  "my $record = '" << (folder / "records") << "/start-' . $$;\n"
                                  "open (my $arguments, '>', \"$record.partial\") or die;\n"
                                  "print $arguments join (\"\\0\", scalar (@ARGV), @ARGV), \"\\0\";\n"
                                  "close ($arguments) or die;\n"
                                  "rename (\"$record.partial\", $record) or die;\n";

        // Held until released, or until the stand-in's folder is gone.
        if (ending == Ending::onRelease)
            std::ofstream (script, std::ios::app) << "select (undef, undef, undef, 0.01) while (! -e '" << (folder / "release")
                                                  << "' && -d '" << (folder / "bin") << "');\n";

        ::chmod (script.c_str(), 0755);

        path.emplace ("PATH", ((folder / "bin") + ":/usr/bin:/bin").c_str());
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path (folder.path() / "work");
    }

    ~StandInOpener()
    {
        release();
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

            // The first field is the count the stand-in saw, the rest the arguments themselves.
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

    /** What one start inherited from its starter. */
    struct Inherited
    {
        int pid = 0, session = 0;
        std::vector<std::string> descriptors;   // "<number>=<what it refers to>", beyond 0 to 2
        std::string blockedSignals, ignoredSignals;   // the hexadecimal masks of /proc/<pid>/status
        std::string path;
    };

    /** What every finished start inherited. */
    std::vector<Inherited> getInherited() const
    {
        std::vector<Inherited> all;

        for (const auto& entry : std::filesystem::directory_iterator (folder.path() / "records"))
        {
            if (entry.path().extension() == ".partial")
                continue;

            std::ifstream in (folder.path() / "inherited" / entry.path().filename());
            Inherited inherited;

            for (std::string line; std::getline (in, line);)
            {
                const auto key = line.substr (0, line.find (' '));
                const auto value = line.size() > key.size() ? line.substr (key.size() + 1) : std::string();

                if (key == "pid")
                    inherited.pid = std::stoi (value);
                else if (key == "session")
                    inherited.session = std::stoi (value);
                else if (key == "SigBlk")
                    inherited.blockedSignals = value;
                else if (key == "SigIgn")
                    inherited.ignoredSignals = value;
                else if (key == "PATH")
                    inherited.path = value;
                else if (key == "descriptors")
                {
                    std::istringstream words (value);

                    for (std::string word; words >> word;)
                        inherited.descriptors.push_back (word);
                }
            }

            all.push_back (inherited);
        }

        return all;
    }

    /** Lets a held stand-in end. */
    void release() const
    {
        std::ofstream (folder / "release");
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
