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

/** The lighter second accent that goes with an accent: each of red, green and blue moves
    7/27 of the way to white (truncated), alpha stays. */
inline juce::uint32 accentTint (juce::uint32 accent) noexcept
{
    const auto lighter = [accent] (int shift)
    {
        const auto c = (int) ((accent >> shift) & 0xffu);
        return (juce::uint32) (int) (255.0f - (float) (255 - c) * (20.0f / 27.0f)) << shift;
    };

    return (accent & 0xff000000u) | lighter (16) | lighter (8) | lighter (0);
}

inline const char* characterName (int index) noexcept
{
    constexpr std::array<const char*, numCharacters> names { "STUDIO", "TAPE", "BUCKET", "GHOST" };
    return names[(size_t) juce::jlimit (0, numCharacters - 1, index)];
}
} // namespace lmr
