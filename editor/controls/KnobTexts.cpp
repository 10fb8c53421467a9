// The texts a knob shows for its plain value: percent, frequency, semitones, pan and decibels.
#include "editor/controls/KnobTexts.h"

#include <cmath>

namespace lmrui
{
juce::String percentText (double value)
{
    return juce::String (value, 1) + " %";
}

juce::String frequencyText (double hz)
{
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 4) + " kHz";

    return juce::String (hz, 1) + " Hz";
}

juce::String semitoneText (double semitones)
{
    if (std::abs (semitones) < 0.005)
        return "OFF";

    return juce::String (semitones, 2) + " st";
}

juce::String panText (double pan)
{
    const auto n = juce::roundToInt (pan);

    if (n == 0)
        return "C";

    return n < 0 ? "L" + juce::String (-n) : "R" + juce::String (n);
}

juce::String decibelText (double decibels)
{
    return juce::String (decibels, 1) + " dB";
}
} // namespace lmrui
