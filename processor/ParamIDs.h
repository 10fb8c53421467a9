// Parameter ids: the 13 global ids and the builder of the 21 per-engine ids.
#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Global parameter ids in host order. They are stored in hosts' projects, presets and
    programmes, so the texts never change. */
namespace ParamIDs
{
inline const juce::String routing { "routing" };
inline const juce::String swing { "swing" };
inline const juce::String nudge { "nudge" };
inline const juce::String duckAmount { "duckAmount" };
inline const juce::String duckAttack { "duckAttack" };
inline const juce::String duckRelease { "duckRelease" };
inline const juce::String freeze { "freeze" };
inline const juce::String mix { "mix" };
inline const juce::String mixLock { "mixLock" };
inline const juce::String killDry { "killDry" };
inline const juce::String outTrim { "outTrim" };
inline const juce::String globalWidth { "globalWidth" };
inline const juce::String bypass { "bypass" };
} // namespace ParamIDs

constexpr int numGlobalParameters = 13;
constexpr int numEngineParameters = 21;

/** The engine parameter suffixes in engine parameter order. */
constexpr std::array<const char*, numEngineParameters> engineParamSuffixes {
    "on", "sync", "time", "division", "timeMode", "feedback", "character", "age", "noise",
    "filterType", "filterFreq", "filterRes", "drive", "diffuse", "pitch", "pitchMode",
    "depth", "pan", "width", "level", "reverse"
};

/** The global ids in host order. */
const std::array<juce::String, numGlobalParameters>& getGlobalParamIds();

/** "a_" + suffix for engine 0, "b_" + suffix for any other engine. */
juce::String engineParamId (int engine, const char* suffix);
