// How long the audio thread of a JACK client waits inside its cycles, watched through /proc.
#include "tests/standalone/AudioThreadWatch.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

namespace standalonetest
{
namespace
{
// Futex system call number on x86-64; on another architecture these calls would not be recognised.
constexpr long futexCall = 202;   // x86-64
// The futex private flag; a futex call without it is treated below as waiting on another process.
constexpr unsigned long long privateFutex = 128;
// Linux's SCHED_FIFO and SCHED_RR policy values.
constexpr int schedFifo = 1, schedRoundRobin = 2;

// Returns an empty string when the file cannot be opened, such as for a thread that has ended.
std::string readFirstLine (const std::string& path)
{
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    return line;
}
} // namespace

// Ties keep the earlier wait; with no waits the result is a default Wait.
AudioThreadWatch::Wait AudioThreadWatch::Watched::longest() const
{
    Wait best;

    for (const auto& w : waits)
        if (w.lengthMs() > best.lengthMs())
            best = w;

    return best;
}

// watched and looks are filled in step, so index i refers to the same process in both; reserving
// 2^18 looks covers roughly 50 s of samples at one per 200 µs.
AudioThreadWatch::AudioThreadWatch (const std::vector<pid_t>& processes)
    : start (std::chrono::steady_clock::now())
{
    for (auto pid : processes)
    {
        watched.push_back ({ pid, 0, {}, 0 });
        looks.emplace_back().reserve (1 << 18);
    }

    // Started last, because run reads both vectors.
    watcher = std::thread ([this] { run(); });
}

AudioThreadWatch::~AudioThreadWatch()
{
    stopping = true;

    if (watcher.joinable())
        watcher.join();
}

double AudioThreadWatch::nowMs() const
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// Returns the first thread of pid whose scheduling policy is real time, or 0 if none is found or
// the task directory cannot be read.
pid_t AudioThreadWatch::findRealTimeThread (pid_t pid)
{
    std::error_code error;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/" + std::to_string (pid) + "/task", error))
    {
        const auto stat = readFirstLine (task.path().string() + "/stat");
        // Searched from the end because a thread name may itself contain ')' or spaces.
        const auto afterName = stat.rfind (')');

        if (afterName == std::string::npos)
            continue;

        // After the name: the state is field 3 of the line, the scheduling policy field 41.
        std::istringstream fields (stat.substr (afterName + 1));
        std::string field;
        int policy = -1;

        // Counting starts at 3 because the first token after the name is field 3; a short line
        // leaves policy at -1.
        for (int number = 3; number <= 41 && fields >> field; ++number)
            if (number == 41)
                policy = std::atoi (field.c_str());

        if (policy == schedFifo || policy == schedRoundRobin)
            return static_cast<pid_t> (std::atoi (task.path().filename().c_str()));
    }

    return 0;
}

bool AudioThreadWatch::readLook (pid_t pid, pid_t thread, double atMs, Look& look)
{
    const auto line = readFirstLine ("/proc/" + std::to_string (pid) + "/task/" + std::to_string (thread) + "/syscall");

    // An empty line means the thread is gone or unreadable, and the caller then searches again.
    if (line.empty())
        return false;

    // "running", "-1 <stack> <pc>" between calls, or the call and its arguments
    look = { atMs, -1, 0, 0 };
    std::istringstream fields (line);
    long call = 0;
    std::string address, operation;

    // "running" and a negative call number leave call at -1, which every later step reads as not
    // being in a system call.
    if (line != "running" && fields >> call >> address >> operation && call >= 0)
    {
        look.call = call;
        look.address = std::stoull (address, nullptr, 16);
        look.operation = std::stoull (operation, nullptr, 16);
    }

    return true;
}

void AudioThreadWatch::run()
{
    // Starting 1000 ms back makes the first pass search at once; later searches happen at most
    // every 5 ms.
    double lastSearchMs = -1000.0;

    while (! stopping)
    {
        const auto now = nowMs();
        const bool search = now - lastSearchMs >= 5.0;

        if (search)
            lastSearchMs = now;

        for (size_t i = 0; i < watched.size(); ++i)
        {
            auto& w = watched[i];

            if (w.audioThread == 0 && search)
                w.audioThread = findRealTimeThread (w.pid);

            if (w.audioThread == 0)
                continue;

            if (Look look; readLook (w.pid, w.audioThread, nowMs(), look))
                looks[i].push_back (look);
            else
                w.audioThread = 0;   // gone (a client opened for a moment): look for the next
        }

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}

// The sampler is joined before looks are read, so the summary sees a finished record.
const std::vector<AudioThreadWatch::Watched>& AudioThreadWatch::stop()
{
    stopping = true;

    if (watcher.joinable())
        watcher.join();

    for (size_t i = 0; i < watched.size(); ++i)
    {
        auto& w = watched[i];
        const auto& seen = looks[i];
        w.looks = (int) seen.size();
        w.waits.clear();

        // The rest: the wait it was found in most often.
        std::map<std::pair<long, unsigned long long>, int> blocked;

        for (const auto& look : seen)
            if (look.call >= 0)
                ++blocked[{ look.call, look.address }];

        // A thread never seen inside a call keeps an empty wait list.
        if (blocked.empty())
            continue;

        // Ties between counts go to the pair that comes first in the map.
        const auto rest = std::max_element (blocked.begin(), blocked.end(), [] (const auto& a, const auto& b) { return a.second < b.second; })->first;
        const auto onTheServer = [] (const Look& look) { return look.call == futexCall && (look.operation & privateFutex) == 0; };
        std::optional<Wait> current;

        for (const auto& look : seen)
        {
            // Consecutive waiting looks merge into one Wait from the first to the last timestamp;
            // any other look closes it. For example, waiting looks at 10.0, 10.2 and 10.4 followed
            // by "running" at 10.6 give a Wait from 10.0 to 10.4.
            const bool waiting = look.call >= 0 && ! (look.call == rest.first && look.address == rest.second) && ! onTheServer (look);

            if (! waiting)
            {
                if (current)
                    w.waits.push_back (*std::exchange (current, std::nullopt));

                continue;
            }

            if (! current)
                current = Wait { look.atMs, look.atMs, false, look.call };

            current->toMs = look.atMs;
            // Futex calls on another process were already excluded, so any futex here is a private
            // one.
            current->onAPrivateLock = current->onAPrivateLock || look.call == futexCall;
        }

        // A wait still open at the last sample is kept.
        if (current)
            w.waits.push_back (*current);
    }

    return watched;
}
} // namespace standalonetest
