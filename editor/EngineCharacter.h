// An engine's character as the window shows it: its index, colour and name.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace lmr
{
inline constexpr int numCharacters = 4;

/** The character index of a raw "character" value: rounded to the nearest integer and clamped
    to STUDIO..GHOST, so every view shows the same character for a stray or damaged value.
    NaN reads as STUDIO. */
inline int characterIndex (float rawCharacter) noexcept
{
    if (std::isnan (rawCharacter))
        return 0;

    const auto rounded = std::round (rawCharacter);
    return rounded <= 0.0f ? 0 : (rounded >= (float) (numCharacters - 1) ? numCharacters - 1 : (int) rounded);
}

/** STUDIO, TAPE, BUCKET, GHOST; an index outside 0..3 is clamped first. */
inline juce::uint32 characterColour (int index) noexcept
{
    constexpr std::array<juce::uint32, numCharacters> colours { 0xff6fd8ff, 0xffffa94d, 0xffc46bff, 0xff86efc1 };
    return colours[(size_t) juce::jlimit (0, numCharacters - 1, index)];
}

inline const char* characterName (int index) noexcept
{
    constexpr std::array<const char*, numCharacters> names { "STUDIO", "TAPE", "BUCKET", "GHOST" };
    return names[(size_t) juce::jlimit (0, numCharacters - 1, index)];
}
} // namespace lmr
