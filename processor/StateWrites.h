// Writes of the live state that a save on another thread must not see half done.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace lmr
{
/** Marks the writes that set the live values one by one, telling the host of each: a programme,
    an undo or a redo, a load or a switch. They hold no lock while the host hears a value (it may
    save or load from inside the notice, on any thread), so their owner keeps the state as it was
    when the first of them began, for the saves that come while any is under way, and lets it go
    when the last has ended.

    A write that sets every value (a load, a switch, a programme) overtakes those begun before
    it: they stop at their next value, and a load or a switch overtaken puts in no slots, no
    programme and no tree of its own. So a state loaded from inside another write's notice, or
    on another thread meanwhile, stands whole.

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

    /** Begins a write of every value, which overtakes the writes begun before it; its number.
        Only under the lock. */
    juce::int64 overtake() noexcept { return ++overtakes; }

    /** The number of the latest write of every value; any thread. */
    juce::int64 latest() const noexcept { return overtakes.load(); }

    /** Sets the parameter to the normalised value unless a write of every value began after the
        one numbered `write`, then tells the parameter's listeners and the host of it with no lock
        held. False, having set nothing, once one has. */
    bool setValue (juce::AudioProcessorParameter& parameter, float value, juce::int64 write);

    /** Counts a whole state (a load, a switch) put in place of the live one; only under the lock,
        together with the slots and the programme it brings. */
    void noteReplaced() noexcept { ++replacements; }

    /** How many whole states have been put in place so far; any thread. */
    juce::int64 replaced() const noexcept { return replacements.load(); }

private:
    juce::CriticalSection& lock;
    const std::function<void()> keepState, dropState;
    int open = 0;
    std::atomic<juce::int64> overtakes { 0 }, replacements { 0 };

    JUCE_DECLARE_NON_COPYABLE (StateWrites)
};
} // namespace lmr
