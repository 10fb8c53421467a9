// What the update service's answer must look like before any of it is believed.
#pragma once

#include <juce_core/juce_core.h>

namespace sarvel::updates
{
/** Answers nest no deeper than this; deeper ones never reach JUCE's recursive JSON parser. */
inline constexpr int maxAnswerNesting = 32;

/** Whether the JSON text opens more than maxDepth arrays or objects inside one another. Text
    inside strings does not count; the text need not be valid JSON. */
bool isNestedDeeperThan (const juce::String& json, int maxDepth);

/** 1 to 4 groups of 1 to 4 decimal digits, separated by dots ("2", "1.2.0", "10.4.12.3"). */
bool looksLikeVersion (const juce::String& text);

/** The text of a member that must be a JSON string; empty for any other kind of value. */
juce::String getStringMember (const juce::var& object, const juce::Identifier& name);

/** The text of a version member: a JSON string or number; empty for any other kind of value. */
juce::String getVersionMember (const juce::var& object, const juce::Identifier& name);
} // namespace sarvel::updates
