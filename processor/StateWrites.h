// Writes of the live state that a save on another thread must not see half done.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace lmr
{
/** Marks the writes that set the live values one by one, telling the host of each: a programme,
    an undo or a redo, which set the programme index with them and hold no lock meanwhile, and a
    load or a switch, from inside which the host may save on the same thread. Their owner keeps
    the state as it was when the first of them began, for the saves that come while any is under
    way, and lets it go when the last has ended.

    The owner's lock guards the count, and the saves ask under it; keepState and dropState run
    under it too. Any thread but the audio thread. */
class StateWrites
{
public:
    StateWrites (juce::CriticalSection& lockToUse, std::function<void()> keepState, std::function<void()> dropState);

    /** One write, for as long as it lives. Writes may nest and run on several threads. */
    class Scope
    {
    public:
        explicit Scope (StateWrites& owner);
        ~Scope();

    private:
        StateWrites& writes;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    /** Whether a write is under way; only under the lock. */
    bool isUnderWay() const noexcept { return open > 0; }

private:
    juce::CriticalSection& lock;
    const std::function<void()> keepState, dropState;
    int open = 0;

    JUCE_DECLARE_NON_COPYABLE (StateWrites)
};
} // namespace lmr
