// A stand-in for the C library's name lookup that holds the lookups of one name, as an unreachable name server does.
#include "StalledNameLookup.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <dlfcn.h>
#include <netdb.h>

namespace tessaline::test
{
namespace
{
    // Shared with lookups that may still be held when the object that set them up has gone.
    struct Hold
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::string name;
        std::chrono::milliseconds longest { 0 };
        bool active = false, released = false;
        int held = 0;
    };

    Hold& hold()
    {
        static Hold instance;
        return instance;
    }

    // True when the lookup was of the stalled name (it has then been held).
    bool holdIfStalled (const char* node)
    {
        auto& h = hold();
        std::unique_lock<std::mutex> lock (h.mutex);

        if (! h.active || node == nullptr || h.name != node)
            return false;

        ++h.held;
        h.changed.notify_all();
        h.changed.wait_for (lock, h.longest, [&h] { return h.released; });
        --h.held;
        h.changed.notify_all();
        return true;
    }
} // namespace

StalledNameLookup::StalledNameLookup (std::string name, std::chrono::milliseconds longestHold)
{
    auto& h = hold();
    const std::lock_guard<std::mutex> lock (h.mutex);

    if (h.active || h.held > 0)
        throw std::logic_error ("one stalled name at a time");

    h.name = std::move (name);
    h.longest = longestHold;
    h.active = true;
    h.released = false;
}

StalledNameLookup::~StalledNameLookup()
{
    release();

    auto& h = hold();
    std::unique_lock<std::mutex> lock (h.mutex);
    h.changed.wait (lock, [&h] { return h.held == 0; });
    h.active = false;
}

bool StalledNameLookup::waitUntilHeld() const
{
    auto& h = hold();
    std::unique_lock<std::mutex> lock (h.mutex);
    return h.changed.wait_for (lock, std::chrono::minutes (1), [&h] { return h.held > 0; });
}

void StalledNameLookup::release()
{
    auto& h = hold();

    {
        const std::lock_guard<std::mutex> lock (h.mutex);
        h.released = true;
    }

    h.changed.notify_all();
}
} // namespace tessaline::test

// Defined by the program, this lookup comes before the C library's for every library in the
// process, libcurl's resolver thread included.
extern "C" int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (tessaline::test::holdIfStalled (node))
        return EAI_NONAME;

    using Lookup = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
    static const auto system = reinterpret_cast<Lookup> (::dlsym (RTLD_NEXT, "getaddrinfo"));
    return system != nullptr ? system (node, service, hints, result) : EAI_SYSTEM;
}
