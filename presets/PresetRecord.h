// One preset in memory: product code, name, normalised parameter values and extra data.
#pragma once

#include <string>
#include <vector>

namespace sarvel::presets
{
struct PresetRecord
{
    struct Parameter
    {
        std::string id;
        float value = 0.0f;  // normalised, normally 0..1; stored as its bit pattern
    };

    struct Extra
    {
        std::string key;
        std::string value;  // arbitrary bytes
    };

    std::string product;
    std::string name;  // validated and trimmed
    std::vector<Parameter> parameters;  // in capture order
    std::vector<Extra> extras;
};
} // namespace sarvel::presets
