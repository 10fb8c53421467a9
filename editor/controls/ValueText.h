// The product's value texts: tidy display numbers, and typed texts read in each parameter's unit.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace lmrui
{
/** Drops the trailing zeros (and a bare decimal point) of the number a text starts with, and
    turns a lone "-0" into "0"; the rest of the text stays as it is. "2000.0000000" -> "2000". */
juce::String tidyNumberText (const juce::String& text);

/** Reads a typed value in the plain unit of the parameter: Hz ("k", "kHz", "Hz") for filter
    frequencies, ms ("ms", "s") for times, semitones ("st", "off") for pitch, "C", "L", "R" or a
    signed percentage for pan, dB for levels and the output trim, percent for everything else.
    A full stop is the decimal point whatever the locale. Nothing when the text cannot be read
    or the result is not finite; the range is the caller's to check. */
std::optional<float> valueFromDisplayText (const juce::String& parameterId, const juce::String& text);
} // namespace lmrui
