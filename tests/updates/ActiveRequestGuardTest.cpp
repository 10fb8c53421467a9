// The request guard empties its owner's slot on every way out of the request's scope.
#include "updates/ActiveRequestGuard.h"
#include "updates/WebRequest.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
TEST (ActiveRequestGuard, EmptiesTheSlotAlsoWhenTheRequestThrows)
{
    juce::CriticalSection lock;
    sarvel::net::WebRequest* slot = nullptr;
    sarvel::net::WebRequest request ("http://127.0.0.1:9/", {}, 0, 0);   // never connected

    try
    {
        {
            const juce::ScopedLock sl (lock);
            slot = &request;
        }

        const sarvel::net::ActiveRequestGuard guard (lock, &slot);
        throw std::runtime_error ("request failed");
    }
    catch (const std::runtime_error&)
    {
    }

    EXPECT_EQ (slot, nullptr);
}
} // namespace
