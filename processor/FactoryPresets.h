// Factory programmes: the process-wide table of the 44 programmes after "Default".
#pragma once

#include <vector>

/** One factory programme: the parameters it changes from the defaults, in the order they are
    applied. Values are plain (milliseconds, percent, Hz, semitones, dB, choice index, 0 or 1).
*/
struct FactoryPreset
{
    struct ParameterValue
    {
        const char* id;
        float value;
    };

    const char* category;
    const char* name;
    std::vector<ParameterValue> values;
};

/** The 44 factory programmes; programme number k (1..44) is entry k - 1. Built on first use,
    never changed afterwards, so any thread may read it.
*/
const std::vector<FactoryPreset>& getFactoryPresets();
