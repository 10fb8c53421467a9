// Prepares the standalone program's processor for its audio device before JUCE's player does.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** JUCE's player prepares the processor while holding the lock its audio callback takes; a
    device already calling back then waits, for hundreds of milliseconds where a rate's delay
    lines are made (32 MiB at 96 kHz, 64 MiB at 192 kHz). Added to the device manager after the
    player, this callback hears of a starting device first, before the device calls back, and
    prepares the processor then; the player's prepare at the same rate and block size finds
    nothing left to do. Its own audio callbacks write silence. */
class PrepareOnDeviceStart final : public juce::AudioIODeviceCallback
{
public:
    /** The processor playing now (it can be replaced), or none. */
    explicit PrepareOnDeviceStart (std::function<juce::AudioProcessor*()> processorPlaying);

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override {}

private:
    std::function<juce::AudioProcessor*()> processor;
};
