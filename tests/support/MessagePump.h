// Delivers the messages waiting on the message thread, for tests (the build has no modal loops).
#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own single step of the message queue; false when nothing was waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tessaline::test
{
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
}
} // namespace tessaline::test
