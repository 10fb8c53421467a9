// Tests of real windows: whether there is a display, and running the message loop until
// something has happened on it.
#pragma once

#include "tests/support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaline::test
{
/** Without a display a desktop test skips; CTest runs it again on a virtual desktop. A display
    JUCE cannot open (headless runs name one that cannot exist) counts as none. */
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Runs the message loop until the condition holds, or gives up after a long while (a slow,
    loaded or instrumented machine gets all the time it needs). */
template <typename Condition>
bool pumpUntil (Condition&& condition, double giveUpMs = 60000.0)
{
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + giveUpMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > giveUp)
            return false;

        dispatchPendingMessages();
        juce::Thread::sleep (2);
    }

    return true;
}

/** Runs the message loop for a while. */
inline void pumpFor (double ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    pumpUntil ([end] { return juce::Time::getMillisecondCounterHiRes() >= end; });
}
} // namespace tessaline::test
