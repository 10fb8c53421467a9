// Hands a parameter's pending changes to the open undo step the moment a gesture on it ends.
#pragma once

#include "editor/UndoSteps.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lmr
{
/** For gestures that end from a timer, such as a coalesced wheel burst: without it the changes
    wait for the parameter tree's next hand-over, and a control that opens its own step first
    (JUCE's attachments do, without flushing) would take them into its step. Watches one
    parameter at a time; message thread only. */
class GestureEndFlush : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureEndFlush (UndoSteps undoSteps) noexcept : steps (undoSteps) {}
    ~GestureEndFlush() override;

    /** Watches this parameter instead of the last one; nullptr watches none. */
    void watch (juce::AudioProcessorParameter* parameter);

private:
    UndoSteps steps;
    juce::AudioProcessorParameter* watched = nullptr;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool gestureIsStarting) override;

    JUCE_DECLARE_NON_COPYABLE (GestureEndFlush)
};
} // namespace lmr
