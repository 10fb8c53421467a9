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

bool StateWrites::setValue (juce::AudioProcessorParameter& parameter, float value, juce::int64 write)
{
    {
        const juce::ScopedLock locked (lock);

        if (overtakes.load() != write)
            return false;

        parameter.setValue (value);
    }

    // What setValueNotifyingHost tells, told with no lock held. A later write may have set the
    // value again meanwhile: the listeners and the host hear what the parameter holds.
    parameter.sendValueChangedMessageToListeners (parameter.getValue());
    return true;
}
} // namespace lmr
