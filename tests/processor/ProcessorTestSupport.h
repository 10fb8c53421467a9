// Reading and writing the processor's parameters in their plain units, for the processor tests.
#pragma once

#include "processor/LumarestDelayAudioProcessor.h"

#include <gtest/gtest.h>

namespace processortest
{
inline float plainValue (LumarestDelayAudioProcessor& p, const juce::String& id)
{
    auto* value = p.valueTreeState.getRawParameterValue (id);
    EXPECT_NE (value, nullptr) << id;
    return value != nullptr ? value->load() : 0.0f;
}

/** Sets a parameter as a host would, from a value in its own units. */
inline void setPlain (LumarestDelayAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace processortest
