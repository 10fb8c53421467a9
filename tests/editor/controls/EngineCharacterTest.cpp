// The shared reading of an engine's character: stray and damaged raw values land on a real one.
#include "editor/controls/EngineCharacter.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// A raw parameter value, the index it must read as, and that index's colour and name.
struct CharacterCase
{
    float raw;
    int index;
    juce::uint32 colour;
    const char* name;
};

class EngineCharacters : public ::testing::TestWithParam<CharacterCase> {};

// Rounding sends 1.49 to 1 and 1.5 to 2, out-of-range values clamp into 0 to 3 (-3 and minus
// infinity to 0; 7, 1e30 and infinity to 3), and NaN reads as 0. Colour and name are checked on
// the resolved index, so each raw value lands on one of the four characters.
TEST_P (EngineCharacters, RoundAndClampRawValues)
{
    const auto c = GetParam();
    EXPECT_EQ (lmr::characterIndex (c.raw), c.index);
    EXPECT_EQ (lmr::characterColour (lmr::characterIndex (c.raw)), c.colour);
    EXPECT_STREQ (lmr::characterName (lmr::characterIndex (c.raw)), c.name);
}

INSTANTIATE_TEST_SUITE_P (RawValues, EngineCharacters, ::testing::Values (
    CharacterCase { 0.0f, 0, 0xff6fd8ff, "STUDIO" }, CharacterCase { 1.0f, 1, 0xffffa94d, "TAPE" },
    CharacterCase { 2.0f, 2, 0xffc46bff, "BUCKET" }, CharacterCase { 3.0f, 3, 0xff86efc1, "GHOST" },
    CharacterCase { 1.49f, 1, 0xffffa94d, "TAPE" }, CharacterCase { 1.5f, 2, 0xffc46bff, "BUCKET" },
    CharacterCase { -3.0f, 0, 0xff6fd8ff, "STUDIO" }, CharacterCase { 7.0f, 3, 0xff86efc1, "GHOST" },
    CharacterCase { 1.0e30f, 3, 0xff86efc1, "GHOST" },
    CharacterCase { std::numeric_limits<float>::quiet_NaN(), 0, 0xff6fd8ff, "STUDIO" },
    CharacterCase { std::numeric_limits<float>::infinity(), 3, 0xff86efc1, "GHOST" },
    CharacterCase { -std::numeric_limits<float>::infinity(), 0, 0xff6fd8ff, "STUDIO" }));

struct TintCase
{
    juce::uint32 accent;
    juce::uint32 tint;
};

class AccentTints : public ::testing::TestWithParam<TintCase> {};

// Each colour channel keeps 20/27 of its distance from 255 and alpha is left alone: a black
// channel becomes 255 - 255 x 20/27 = 66.1, truncated to 66 (0x42), white stays white, and a fully
// transparent colour is still tinted.
TEST_P (AccentTints, MoveEachChannelTowardsWhiteAndKeepAlpha)
{
    EXPECT_EQ (lmr::accentTint (GetParam().accent), GetParam().tint);
}

// 0x6f: 255 - 144 x 20/27 = 148.33, truncated to 148 (0x94)
INSTANTIATE_TEST_SUITE_P (Accents, AccentTints, ::testing::Values (
    TintCase { 0xff6fd8ff, 0xff94e2ff }, TintCase { 0xffffa94d, 0xffffbf7b },
    TintCase { 0xffc46bff, 0xffd391ff }, TintCase { 0xff86efc1, 0xffa5f3d1 },
    TintCase { 0xff000000, 0xff424242 }, TintCase { 0x80ffffff, 0x80ffffff }, TintCase { 0x00123456, 0x004f6881 }));

// The colour and name lookups clamp on their own, so -1 reads as index 0, and 9 or 4 as index 3.
TEST (EngineCharacter, ColoursAndNamesClampTheirIndex)
{
    EXPECT_EQ (lmr::characterColour (-1), 0xff6fd8ffu);
    EXPECT_EQ (lmr::characterColour (9), 0xff86efc1u);
    EXPECT_STREQ (lmr::characterName (4), "GHOST");
}
} // namespace
