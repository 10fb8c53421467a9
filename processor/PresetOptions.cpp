// How this product configures the user-preset system: product code and name, excluded ids, Mix Lock.
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/ProductIdentity.h"

sarvel::presets::PresetManagerOptions LumarestDelayAudioProcessor::makePresetOptions()
{
    sarvel::presets::PresetManagerOptions options;
    options.processor = this;
    options.productCode = ProductIdentity::code;
    options.productName = "Tessaline Delay";

    // Bypass, Mix Lock and the dry kill are performance switches, not part of a sound.
    options.excludedParameterIds = { ParamIDs::bypass.toStdString(), ParamIDs::mixLock.toStdString(),
                                     ParamIDs::killDry.toStdString() };

    // Read at every call, so the switch counts as it stands when a preset loads. A NaN compares
    // false and so reads as unlocked.
    options.isParameterHeld = [mixId = ParamIDs::mix.toStdString(),
                               mixLock = valueTreeState.getRawParameterValue (ParamIDs::mixLock)] (const std::string& id)
    {
        return id == mixId && mixLock != nullptr && mixLock->load() > 0.5f;
    };

    return options;
}
