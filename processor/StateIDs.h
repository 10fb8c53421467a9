// Keys of the saved host state that wrap the A/B slots and carry how ping-pong treats its input.
#pragma once

#include <juce_core/juce_core.h>

/** Stored in hosts' projects, so the texts never change. */
namespace StateIDs
{
inline const juce::Identifier slotA { "lmrSlotA" };
inline const juce::Identifier slotB { "lmrSlotB" };
inline const juce::Identifier pingPongCollapse { "lmrDspRev" };   // 1 where ping-pong folds its input, 0 where it crosses
} // namespace StateIDs
