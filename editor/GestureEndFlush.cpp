// The gesture-end flush: a parameter listener that flushes the undo steps when a gesture ends.
#include "editor/GestureEndFlush.h"

namespace lmr
{
GestureEndFlush::~GestureEndFlush()
{
    watch (nullptr);
}

void GestureEndFlush::watch (juce::AudioProcessorParameter* parameter)
{
    if (parameter == watched)
        return;

    if (watched != nullptr)
        watched->removeListener (this);

    watched = parameter;

    if (watched != nullptr)
        watched->addListener (this);
}

void GestureEndFlush::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Gestures come from controls on the message thread; anything else is left alone.
    if (! gestureIsStarting && juce::MessageManager::existsAndIsCurrentThread())
        steps.flush();
}
} // namespace lmr
