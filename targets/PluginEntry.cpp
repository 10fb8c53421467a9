// The entry point both deliverables' wrappers call: the processor, made able to open its window.
#include "editor/window/LumarestDelayAudioProcessorEditor.h"
#include "processor/LumarestDelayAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumarestDelayAudioProcessor ([] (LumarestDelayAudioProcessor& processor) -> juce::AudioProcessorEditor*
    {
        return new LumarestDelayAudioProcessorEditor (processor);
    });
}
