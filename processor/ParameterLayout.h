// The 55 automatable parameters: engine A's 21, engine B's 21, then the 13 globals.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Every id, range, step and default here is stored in hosts' projects and preset files. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
