// Parameter ids: the 13 global ids and the builder of the 21 per-engine ids.
#include "processor/ParamIDs.h"

const std::array<juce::String, numGlobalParameters>& getGlobalParamIds()
{
    // The position of each id here is the index that ParameterLayout's globalRows and the
    // processor's globalRawValues use, so the list and those rows must keep the same order.
    static const std::array<juce::String, numGlobalParameters> ids {
        ParamIDs::routing, ParamIDs::swing, ParamIDs::nudge, ParamIDs::duckAmount,
        ParamIDs::duckAttack, ParamIDs::duckRelease, ParamIDs::freeze, ParamIDs::mix,
        ParamIDs::mixLock, ParamIDs::killDry, ParamIDs::outTrim, ParamIDs::globalWidth,
        ParamIDs::bypass
    };
    return ids;
}

juce::String engineParamId (int engine, const char* suffix)
{
    // Only engine 0 gets "a_". Every other number gets "b_", so engineParamId (1, "time") and
    // engineParamId (5, "time") both give "b_time".
    return juce::String (engine == 0 ? "a_" : "b_") + suffix;
}
