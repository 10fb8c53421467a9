// A stand-in for the C library's name lookup that holds the lookups of one name, as an unreachable name server does.
#pragma once

#include <chrono>
#include <string>

namespace tessaline::test
{
/** While one exists, every lookup of its name (getaddrinfo, which the test program itself
    defines, so libcurl's resolver thread calls it) waits until release() or until the longest
    hold has passed, and then fails as for an unknown name: nothing is ever asked of the network.
    Other names go to the system's own lookup. The destructor releases the name and waits until
    every held lookup has returned. One at a time. */
class StalledNameLookup
{
public:
    StalledNameLookup (std::string name, std::chrono::milliseconds longestHold);
    ~StalledNameLookup();
    StalledNameLookup (const StalledNameLookup&) = delete;
    StalledNameLookup& operator= (const StalledNameLookup&) = delete;

    /** Waits until a lookup of the name is being held; false if none comes within a minute. */
    bool waitUntilHeld() const;

    /** Lets every held lookup return now. */
    void release();
};
} // namespace tessaline::test
