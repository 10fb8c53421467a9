// The value texts: tidied display numbers and typed values read in each parameter's unit,
// whatever the process locale, checked against the real parameter layout.
#include "editor/controls/ValueText.h"
#include "processor/LumarestDelayAudioProcessor.h"

#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using lmrui::tidyNumberText;
using lmrui::valueFromDisplayText;
using tessaline::test::CommaLocale;

struct TidyCase
{
    const char* text;
    const char* expected;
};

class TidyNumberText : public ::testing::TestWithParam<TidyCase> {};

TEST_P (TidyNumberText, DropsOnlyTheZerosOfTheLeadingNumber)
{
    const auto& c = GetParam();
    EXPECT_EQ (tidyNumberText (juce::String::fromUTF8 (c.text)), juce::String::fromUTF8 (c.expected)) << c.text;
}

INSTANTIATE_TEST_SUITE_P (Texts, TidyNumberText, ::testing::Values (
    TidyCase { "2000.0000000", "2000" },             // Hz as JUCE writes a continuous float
    TidyCase { "0.5000000 ms", "0.5 ms" },
    TidyCase { "1500.2500000 ms", "1500.25 ms" },
    TidyCase { "-0.0000000", "0" },
    TidyCase { "-0.5000000", "-0.5" },
    TidyCase { "-3.0000000 dB", "-3 dB" },
    TidyCase { "12.5%", "12.5%" },
    TidyCase { "100", "100" },                         // no point: trailing zeros are digits
    TidyCase { "+0.000", "+0" },                       // only a minus zero becomes 0
    TidyCase { "-7.00 st", "-7 st" },                  // semitones at two decimals
    TidyCase { "24.00", "24" },
    TidyCase { "0.010", "0.01" },
    TidyCase { "L 30", "L 30" },                       // no leading number
    TidyCase { "1/4D", "1/4D" },                       // choices stay as they are
    TidyCase { "1/64T", "1/64T" },
    TidyCase { "Tape", "Tape" },
    TidyCase { "", "" }));

struct ReadCase
{
    const char* id;
    const char* text;
    std::optional<float> expected;
};

std::ostream& operator<< (std::ostream& os, const ReadCase& c)
{
    return os << c.id << " \"" << c.text << '"';
}

class ValueFromDisplayText : public ::testing::TestWithParam<ReadCase> {};

void expectReads (const ReadCase& c)
{
    const auto result = valueFromDisplayText (c.id, juce::String::fromUTF8 (c.text));

    if (! c.expected.has_value())
    {
        EXPECT_FALSE (result.has_value()) << c << " gave " << *result;
        return;
    }

    ASSERT_TRUE (result.has_value()) << c;
    EXPECT_FLOAT_EQ (*result, *c.expected) << c;
}

TEST_P (ValueFromDisplayText, ReadsTheParametersUnit)
{
    expectReads (GetParam());
}

const ReadCase readCases[] = {
    // Hz and kHz
    { "a_filterFreq", "2k", 2000.0f },
    { "a_filterFreq", "2 kHz", 2000.0f },
    { "a_filterFreq", "2KHZ", 2000.0f },
    { "b_filterFreq", "1.25k", 1250.0f },
    { "a_filterFreq", "440 Hz", 440.0f },
    { "a_filterFreq", "440", 440.0f },
    { "a_filterFreq", "  440hz  ", 440.0f },
    { "a_filterFreq", "fast", std::nullopt },
    { "a_filterFreq", "2 k Hz", std::nullopt },
    { "a_filterFreq", "3e38k", std::nullopt },        // a product beyond the float range
    // ms and s, for engine times and the global timing ids
    { "b_time", "1.5 s", 1500.0f },
    { "b_time", "250ms", 250.0f },
    { "b_time", "250", 250.0f },
    { "a_time", "0.5 MS", 0.5f },
    { "a_time", "2S", 2000.0f },
    { "duckRelease", "0.25s", 250.0f },
    { "duckAttack", "5 ms", 5.0f },
    { "nudge", "-12.5 ms", -12.5f },
    { "nudge", "-0.01s", -10.0f },
    { "a_time", "1,5 s", std::nullopt },
    { "a_time", "s", std::nullopt },
    { "a_time", "250 min", std::nullopt },
    // semitones
    { "a_pitch", "OFF", 0.0f },
    { "a_pitch", "off", 0.0f },
    { "a_pitch", "-7 st", -7.0f },
    { "b_pitch", "12.5", 12.5f },
    { "a_pitch", "up", std::nullopt },
    // pan
    { "a_pan", "c", 0.0f },
    { "a_pan", "C", 0.0f },
    { "a_pan", "L30", -30.0f },
    { "a_pan", "r 12%", 12.0f },
    { "b_pan", "R100 %", 100.0f },
    { "a_pan", "L-5", std::nullopt },
    { "a_pan", "L", std::nullopt },
    { "a_pan", "-20", -20.0f },
    { "a_pan", "-20 %", -20.0f },
    { "a_pan", "centre", std::nullopt },
    // dB
    { "outTrim", "-3 dB", -3.0f },
    { "a_level", "-3 dB", -3.0f },
    { "b_level", "+6db", 6.0f },
    { "a_level", "-3 dBFS", std::nullopt },
    // percent, for every other id
    { "a_age", "35 %", 35.0f },
    { "mix", "22", 22.0f },
    { "globalWidth", "150%", 150.0f },
    { "a_feedback", "95.5 %", 95.5f },
    { "a_depth", "-100", -100.0f },
    { "swing", "66.7 %", 66.7f },
    { "a_age", "35 ms", std::nullopt },
    { "a_age", "", std::nullopt },
    { "a_age", "nan", std::nullopt },
    { "a_age", "inf %", std::nullopt },
    // choices are numbers like any other id; their names are not numbers
    { "a_filterType", "2", 2.0f },
    { "a_character", "Tape", std::nullopt },
    { "a_division", "1/4D", std::nullopt },
    // ids are compared exactly
    { "A_TIME", "2 s", std::nullopt },
    { "a_Pan", "L30", std::nullopt },
};

INSTANTIATE_TEST_SUITE_P (Texts, ValueFromDisplayText, ::testing::ValuesIn (readCases));

// A host may switch the process to a locale that writes 1,5; typed values still use a full stop.
TEST_F (CommaLocale, TypedValuesReadTheSame)
{
    for (const auto& c : readCases)
        expectReads (c);
}

// What a knob shows, tidied, reads back as the value it shows, for every number of the layout.
TEST (ValueTextRoundTrip, EveryNumericParametersTidiedTextReadsBackAsItsValue)
{
    LumarestDelayAudioProcessor processor;

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (p);

        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();

        for (const auto normalised : { 0.0f, 0.1f, 0.37f, 0.5f, 0.83f, 1.0f })
        {
            const auto expected = ranged->convertFrom0to1 (normalised);
            const auto shown = tidyNumberText (static_cast<juce::AudioProcessorParameter*> (ranged)->getText (normalised, 0));
            const auto read = valueFromDisplayText (id, shown);

            ASSERT_TRUE (read.has_value()) << id << " \"" << shown << '"';
            EXPECT_NEAR (*read, expected, 1.0e-4f * juce::jmax (1.0f, std::abs (expected))) << id << " \"" << shown << '"';
        }
    }
}
} // namespace
