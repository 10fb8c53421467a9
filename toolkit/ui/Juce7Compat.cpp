// Out-of-line parts of the JUCE 7 stand-ins: the host query lives in the plug-in module.
#include "toolkit/ui/Juce7Compat.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvorn::compat
{
bool isHostProTools()
{
    return juce::PluginHostType().isProTools();
}
} // namespace halvorn::compat
