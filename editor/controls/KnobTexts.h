// The texts a knob shows for its plain value: percent, frequency, semitones, pan and decibels.
#pragma once

#include <juce_core/juce_core.h>

namespace lmrui
{
/** "12.0 %": one decimal place. */
juce::String percentText (double value);

/** "2.0000 kHz" from 1000 Hz up (four decimal places of kHz), "440.0 Hz" below. */
juce::String frequencyText (double hz);

/** "OFF" within 0.005 of zero, else "-7.00 st" (two decimal places). */
juce::String semitoneText (double semitones);

/** The pan rounded to a whole number: "C" for 0, "L30" to the left, "R12" to the right. */
juce::String panText (double pan);

/** "-3.0 dB": one decimal place. */
juce::String decibelText (double decibels);
} // namespace lmrui
