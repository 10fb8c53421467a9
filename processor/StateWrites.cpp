// Writes of the live state that a save on another thread must not see half done.
#include "processor/StateWrites.h"

namespace lmr
{
StateWrites::StateWrites (juce::CriticalSection& lockToUse, std::function<void()> keep, std::function<void()> drop)
    : lock (lockToUse), keepState (std::move (keep)), dropState (std::move (drop))
{
}

StateWrites::Scope::Scope (StateWrites& owner) : writes (owner)
{
    const juce::ScopedLock locked (writes.lock);

    if (writes.open++ == 0)
        writes.keepState();
}

StateWrites::Scope::~Scope()
{
    const juce::ScopedLock locked (writes.lock);

    if (--writes.open == 0)
        writes.dropState();
}
} // namespace lmr
