// What a product tells its user-preset system: its processor, product code and name, and hooks.
#pragma once

#include "presets/PresetRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <string>
#include <vector>

namespace sarvel::presets
{
/** Filled by the product's processor and moved into its PresetManager, which knows it as
    PresetManager::Options. Kept apart from the manager so that a processor can make one without
    seeing the manager's dialogs. Every callback may be empty and is then skipped. */
struct PresetManagerOptions
{
    juce::AudioProcessor* processor = nullptr;       // not owned
    std::string productCode;                          // written into and required from preset files
    std::string productName;                          // names the product's preset folder
    std::vector<std::string> excludedParameterIds;    // never stored or restored
    std::function<void()> beforeApply;
    std::function<void()> afterApply;
    std::function<bool (const std::string& parameterId)> isParameterHeld;  // held values survive a load
    std::function<void (PresetRecord&)> captureExtras;
    std::function<void (const PresetRecord&)> applyExtras;
    std::vector<std::string> folders;                 // UTF-8; empty means the default folder
};
} // namespace sarvel::presets
