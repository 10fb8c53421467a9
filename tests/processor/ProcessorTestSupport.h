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

/** One edit of the window, the kind the undo history holds: a step of its own with one complete
    gesture, handed over. */
inline void editInTheWindow (LumarestDelayAudioProcessor& p, const juce::String& id, float value,
                             const juce::String& stepName = "Edit")
{
    p.editRecorder.beginStep (stepName);
    auto* parameter = p.valueTreeState.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
    p.editRecorder.handOver();
}
} // namespace processortest
