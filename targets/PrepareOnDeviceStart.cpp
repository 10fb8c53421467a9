// Prepares the standalone program's processor for its audio device before JUCE's player does.
#include "PrepareOnDeviceStart.h"

#include <algorithm>

PrepareOnDeviceStart::PrepareOnDeviceStart (std::function<juce::AudioProcessor*()> processorPlaying)
    : processor (std::move (processorPlaying))
{
}

void PrepareOnDeviceStart::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (auto* p = processor(); p != nullptr && device != nullptr)
        p->prepareToPlay (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

void PrepareOnDeviceStart::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                             int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // The manager adds what this writes to the output, from a buffer it does not clear.
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            std::fill (outputs[channel], outputs[channel] + numSamples, 0.0f);
}
