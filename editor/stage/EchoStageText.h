// The echo stage's texts: time grid labels and the values of its readout.
#pragma once

#include <juce_core/juce_core.h>

namespace lmrui
{
/** A time grid label: "50 ms", "500 ms", "1.5 s", and whole seconds from 9.5 s on ("10 s"). */
juce::String stageGridLabel (int ms);

/** A free time in the readout: "350.0 ms" below a second, "1.25 s" from there on. */
juce::String stageTimeText (float ms);

/** A depth percent: "MID" near the centre, else "35 BACK" or "35 FRONT". */
juce::String stageDepthText (float percent);

/** A feedback percent: "45 %". */
juce::String stageFeedbackText (float percent);

/** The name of the note division of a raw division value, clamped to the table. */
juce::String stageDivisionText (float rawDivision);
} // namespace lmrui
