// Scope guard that clears an owner's pointer to its running request before the request goes.
#pragma once

#include <juce_core/juce_core.h>

namespace sarvel::net
{
/** Made right after the owner has put its request into the slot (under the same lock); on every
    way out of the scope it empties the slot under that lock, so another thread that reaches the
    request only through the slot, under the lock, never finds a destroyed one. Declare it after
    the request and before anything that may call into the request from another thread. */
template <typename Request>
class ActiveRequestGuard
{
public:
    ActiveRequestGuard (juce::CriticalSection& lockToUse, Request** slotToClear) noexcept
        : lock (lockToUse), slot (slotToClear)
    {
    }

    ~ActiveRequestGuard()
    {
        const juce::ScopedLock sl (lock);
        *slot = nullptr;
    }

private:
    juce::CriticalSection& lock;
    Request** slot;

    JUCE_DECLARE_NON_COPYABLE (ActiveRequestGuard)
};
} // namespace sarvel::net
