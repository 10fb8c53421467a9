// Tests of the preset text format: exact bytes, reader failures, name rules, escapes and limits.
#include "presets/PresetFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

using namespace sarvel::presets;

namespace
{
// Checksum computed with an independent FNV-1a over these bytes, not with the code under test.
const std::string goldenBody = "SARVEL-PRESET 1\n"
                               "product Tsd1\n"
                               "name Warm Tape\n"
                               "params 3\n"
                               "p mix 3f000000\n"
                               "p a_time 3f800000\n"
                               "p b_pan bf800000\n"
                               "extras 1\n"
                               "x ui.note a\\\\b\\nc\\x01 d\n";
// The end line holds the checksum of every byte before it as sixteen lowercase hex digits. That
// makes goldenText the body plus 21 bytes: "end ", the 16 digits and a line feed.
const std::string goldenText = goldenBody + "end 08beaff312565bb8\n";

PresetRecord goldenRecord()
{
    PresetRecord record;
    record.product = "Tsd1";
    record.name = "Warm Tape";
    record.parameters = { { "mix", 0.5f }, { "a_time", 1.0f }, { "b_pan", -1.0f } };
    record.extras = { { "ui.note", std::string ("a\\b\nc\x01 d") } };
    return record;
}

/** A body completed with its correct end line, so that only the damage under test remains. */
std::string sealed (const std::string& body)
{
    // Recomputing the checksum over the edited body means a sealed case fails only for the damage
    // it was built with. Cases that must fail on the checksum itself edit goldenText instead.
    return body + "end " + toHexDigits (presetChecksum (body), 16) + "\n";
}

// With the defaults these three lines are 44 bytes (16 + 13 + 15). That is the offset the header
// parser is expected to stop at.
std::string header (const std::string& product = "Tsd1", const std::string& name = "Warm Tape")
{
    return "SARVEL-PRESET 1\nproduct " + product + "\nname " + name + "\n";
}

// These two messages are the ones the reader reports with code 8 in the failure table below.
const std::string notAPreset = "This is not a Sarvel preset.";
const std::string damaged = "The preset file is damaged.";
} // namespace

TEST (PresetFormat, WriterProducesTheExactText)
{
    // The output starts with leftover content, so the equality check also shows that the writer
    // replaces its output string rather than appending to it.
    std::string text = "left over";
    const auto result = writePresetText (goldenRecord(), text);

    ASSERT_TRUE (result.wasOk()) << result.message;
    EXPECT_EQ (text, goldenText);
    // Pinning presetChecksum to the independently computed value keeps a wrong checksum from
    // passing just because the writer and reader agree with each other.
    EXPECT_EQ (presetChecksum (goldenBody), 0x08beaff312565bb8ull);
}

TEST (PresetFormat, ReaderReturnsWhatTheWriterWrote)
{
    PresetRecord record;
    // "Tsd1" is the product the caller expects; it is compared with the product line, and a
    // different one gives code 9 in the table below.
    const auto result = readPresetText (goldenText, "Tsd1", record);

    ASSERT_TRUE (result.wasOk()) << result.message;
    EXPECT_EQ (record.product, "Tsd1");
    EXPECT_EQ (record.name, "Warm Tape");
    ASSERT_EQ (record.parameters.size(), 3u);
    EXPECT_EQ (record.parameters[1].id, "a_time");
    EXPECT_EQ (record.parameters[2].value, -1.0f);
    ASSERT_EQ (record.extras.size(), 1u);
    EXPECT_EQ (record.extras[0].value, std::string ("a\\b\nc\x01 d"));
}

TEST (PresetFormat, ValuesOutsideTheRangeAndEveryFiniteBitPatternSurvive)
{
    // 2.0f lies outside -1 to 1, and the smallest denormal, the largest finite float and -0.0f are
    // the patterns most easily lost in a text round trip.
    const float values[] = { 2.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::max(), -1234.5f, 0.1f };
    auto record = goldenRecord();
    record.parameters.clear();
    record.extras.clear();

    for (std::size_t i = 0; i < std::size (values); ++i)
        record.parameters.push_back ({ "v" + std::to_string (i), values[i] });

    std::string text;
    ASSERT_TRUE (writePresetText (record, text).wasOk());

    PresetRecord back;
    ASSERT_TRUE (readPresetText (text, "Tsd1", back).wasOk());

    // Comparing bit patterns rather than floats makes -0.0f differ from 0.0f. A float comparison
    // would accept a negative zero that came back as positive.
    for (std::size_t i = 0; i < std::size (values); ++i)
        EXPECT_EQ (std::bit_cast<std::uint32_t> (back.parameters[i].value), std::bit_cast<std::uint32_t> (values[i]));
}

TEST (PresetFormat, EmptyPresetIsValid)
{
    PresetRecord record;
    // Counts of zero mean no p or x lines follow; the text is still sealed, and it reads as a
    // valid preset with no parameters.
    const auto text = sealed (header() + "params 0\nextras 0\n");

    EXPECT_TRUE (readPresetText (text, "Tsd1", record).wasOk());
    EXPECT_TRUE (record.parameters.empty());
}

//==============================================================================
struct ReadCase
{
    const char* label;
    std::string text;
    // In this table, 7 is the size refusal, 8 covers both "not a preset" and "damaged", 9 is
    // another product and 10 is a newer format version.
    int code;
    std::string message;
};

// gtest prints only the label for a failing case instead of dumping its text, which can be a
// mebibyte long.
void PrintTo (const ReadCase& c, std::ostream* os) { *os << c.label; }

class PresetReaderFailure : public ::testing::TestWithParam<ReadCase> {};

TEST_P (PresetReaderFailure, ReportsCodeAndMessageAndLeavesTheRecordEmpty)
{
    // Starting from the filled golden record lets the last check show that the reader empties
    // name, parameters and extras on each failure rather than keeping earlier contents.
    PresetRecord record = goldenRecord();
    const auto result = readPresetText (GetParam().text, "Tsd1", record);

    EXPECT_EQ (result.code, GetParam().code);
    EXPECT_EQ (result.message, GetParam().message);
    EXPECT_TRUE (record.name.empty() && record.parameters.empty() && record.extras.empty());
}

namespace
{
// Only the first occurrence is replaced. The piece must be present, since find returning npos
// would make replace throw std::out_of_range.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    text.replace (text.find (from), from.size(), to);
    return text;
}

// Two parameter lines that match their count and no extras: the smallest well-formed remainder
// after the header for cases that damage only the header.
const std::string twoValues = "params 2\np mix 3f000000\np a_time 3f800000\nextras 0\n";

// This pads goldenText with 'x' to 1048577 bytes, one past 1 MiB. The reader reports the size
// (code 7) rather than the damage in the padded tail.
std::string tooLargeText()
{
    std::string text = goldenText;
    text.resize (1048577, 'x');
    return text;
}
} // namespace

// Version cases drop the 16-byte magic line with header().substr(16) and supply their own. An
// empty, zero, lettered or seven-digit version reads as not a preset; only a larger number gets
// code 10. Values must be exactly eight lowercase hex digits of a finite float. Checksum cases
// edit goldenText without resealing. carriageReturn swaps just the first line feed and is
// resealed, so the lone CR on the magic line causes the refusal. nulByte builds its NUL with
// std::string(1, '\0') because a literal would end there.
INSTANTIATE_TEST_SUITE_P (
    Cases, PresetReaderFailure,
    ::testing::Values (
        ReadCase { "empty", "", 8, notAPreset },
        ReadCase { "wrongMagic", sealed ("SARVEL-PRESETS 1\nproduct Tsd1\nname A\n" + twoValues), 8, notAPreset },
        ReadCase { "versionZero", sealed ("SARVEL-PRESET 0\n" + header().substr (16) + twoValues), 8, notAPreset },
        ReadCase { "versionEmpty", sealed ("SARVEL-PRESET \n" + header().substr (16) + twoValues), 8, notAPreset },
        ReadCase { "versionLetter", sealed ("SARVEL-PRESET 1a\n" + header().substr (16) + twoValues), 8, notAPreset },
        ReadCase { "versionSevenDigits", sealed ("SARVEL-PRESET 0000001\n" + header().substr (16) + twoValues), 8, notAPreset },
        ReadCase { "newerVersion", sealed ("SARVEL-PRESET 2\n" + header().substr (16) + twoValues), 10,
                   "This preset was saved by a newer version of the plugin." },
        ReadCase { "otherProduct", sealed (header ("Abc9") + twoValues), 9, "This preset belongs to a different plugin." },
        ReadCase { "badProductCode", sealed (header ("Ts.d1") + twoValues), 8, damaged },
        ReadCase { "untrimmedName", sealed (header ("Tsd1", "Warm ") + twoValues), 8, damaged },
        ReadCase { "emptyName", sealed (header ("Tsd1", "") + twoValues), 8, damaged },
        ReadCase { "tooManyParams", sealed (header() + "params 4097\n"), 8, damaged },
        ReadCase { "fewerParamLines", sealed (header() + replaced (twoValues, "params 2", "params 3")), 8, damaged },
        ReadCase { "upperCaseHex", sealed (header() + replaced (twoValues, "3f000000", "3F000000")), 8, damaged },
        ReadCase { "sevenDigits", sealed (header() + replaced (twoValues, "3f000000", "3f00000")), 8, damaged },
        ReadCase { "nineDigits", sealed (header() + replaced (twoValues, "3f000000", "3f0000000")), 8, damaged },
        ReadCase { "nanBits", sealed (header() + replaced (twoValues, "3f000000", "7fc00000")), 8, damaged },
        ReadCase { "infinityBits", sealed (header() + replaced (twoValues, "3f000000", "ff800000")), 8, damaged },
        ReadCase { "paramWithoutValue", sealed (header() + replaced (twoValues, "p mix 3f000000", "p mix")), 8, damaged },
        ReadCase { "repeatedId", sealed (header() + replaced (twoValues, "a_time", "mix")), 8, damaged },
        ReadCase { "tooManyExtras", sealed (header() + "params 0\nextras 17\n"), 8, damaged },
        ReadCase { "badEscape", sealed (header() + "params 0\nextras 1\nx k a\\qb\n"), 8, damaged },
        ReadCase { "shortHexEscape", sealed (header() + "params 0\nextras 1\nx k a\\x4\n"), 8, damaged },
        ReadCase { "upperHexEscape", sealed (header() + "params 0\nextras 1\nx k \\x1F\n"), 8, damaged },
        ReadCase { "trailingBackslash", sealed (header() + "params 0\nextras 1\nx k a\\\n"), 8, damaged },
        ReadCase { "extraWithoutValue", sealed (header() + "params 0\nextras 1\nx k\n"), 8, damaged },
        ReadCase { "repeatedKey", sealed (header() + "params 0\nextras 2\nx k a\nx k b\n"), 8, damaged },
        ReadCase { "changedByte", replaced (goldenText, "Warm", "Worm"), 8, damaged },
        ReadCase { "upperCaseChecksum", replaced (goldenText, "08beaff312565bb8", "08BEAFF312565BB8"), 8, damaged },
        ReadCase { "shortChecksum", replaced (goldenText, "08beaff312565bb8", "8beaff312565bb8"), 8, damaged },
        ReadCase { "trailingByte", goldenText + "\n", 8, damaged },
        ReadCase { "missingFinalLineFeed", goldenText.substr (0, goldenText.size() - 1), 8, damaged },
        ReadCase { "noEndLine", goldenBody, 8, damaged },
        ReadCase { "carriageReturn", sealed (replaced (header() + twoValues, "\n", "\r\n")), 8, damaged },
        ReadCase { "nulByte", sealed (header() + "params 0\nextras 1\nx k a" + std::string (1, '\0') + "b\n"), 8, damaged },
        ReadCase { "overOneMebibyte", tooLargeText(), 7, "That file is too large to be a preset." }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

TEST (PresetFormat, LeadingZerosInTheVersionAndCountsAreAccepted)
{
    PresetRecord record;
    // Leading zeros pass in the version ("01") and in both counts ("000001", "00"), while the
    // seven-digit version above is refused.
    const auto text = sealed ("SARVEL-PRESET 01\nproduct Tsd1\nname A\nparams 000001\np mix 3f000000\nextras 00\n");

    EXPECT_TRUE (readPresetText (text, "Tsd1", record).wasOk());
}

TEST (PresetFormat, HeaderParserStopsAfterTheNameLine)
{
    std::size_t offset = 0;
    std::string product, name;
    // Only the first 50 bytes are passed: the 44-byte header plus "params" with no count and no
    // end line. Success therefore shows that the header parser neither reads past the name line
    // nor checks the checksum.
    const auto result = readPresetHeader (goldenText.substr (0, 50), offset, product, name);

    ASSERT_TRUE (result.wasOk());
    EXPECT_EQ (product, "Tsd1");
    EXPECT_EQ (name, "Warm Tape");
    // The offset is left just after the name line, where the rest of the body begins.
    EXPECT_EQ (offset, header().size());
}

//==============================================================================
struct NameCase
{
    const char* label;
    std::string name;
    std::string trimmed;  // empty: the name is refused with message
    // This is the message validatePresetName must return; it is empty for accepted names.
    std::string message;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.label; }

class PresetNameRules : public ::testing::TestWithParam<NameCase> {};

TEST_P (PresetNameRules, AcceptOrRefuseWithTheirMessage)
{
    // "stale" shows that the output is overwritten on acceptance and emptied on refusal.
    std::string trimmed = "stale";
    const auto result = validatePresetName (GetParam().name, trimmed);

    EXPECT_EQ (trimmed, GetParam().trimmed);
    // Every refusal carries code 1 and every acceptance code 0.
    EXPECT_EQ (result.code, GetParam().trimmed.empty() ? 1 : 0);
    EXPECT_EQ (result.message, GetParam().message);
}

namespace
{
// Concatenates count copies of piece; used to build names with exact character counts.
std::string repeated (const std::string& piece, int count)
{
    std::string text;

    for (int i = 0; i < count; ++i)
        text += piece;

    return text;
}

const std::string notText = "That name is not valid text.";
const std::string needsName = "A preset needs a name.";
const std::string control = "Preset names cannot contain control characters.";
const std::string tooLong = "Preset names can be up to 64 characters.";
const std::string dots = "Please use letters or numbers in the name.";
} // namespace

// sixtyFourMultiByte is 64 multi-byte characters in 192 bytes and passes, while sixtyFive is 65
// characters in 130 bytes and fails, so the limit counts characters, not bytes.
// controlBeyondSixtyFour, 71 characters ending in a line feed, reports control characters, so that
// check wins over length. ". ." passes, but "..." and "  .. " (trimmed to "..") fail, so a name
// made only of dots is refused. Names of only spaces trim to empty and get the needs-a-name
// message.
INSTANTIATE_TEST_SUITE_P (
    Cases, PresetNameRules,
    ::testing::Values (
        NameCase { "plain", "Warm Tape", "Warm Tape", "" },
        NameCase { "trimmed", "  Warm Tape ", "Warm Tape", "" },
        NameCase { "dotSpaceDot", ". .", ". .", "" },
        NameCase { "sixtyFourMultiByte", repeated ("\xc3\xa9", 32) + repeated ("\xf0\x9f\x98\x80", 32),
                   repeated ("\xc3\xa9", 32) + repeated ("\xf0\x9f\x98\x80", 32), "" },
        NameCase { "invalidByte", "A\xff", "", notText },
        NameCase { "overlong", "\xc0\x80", "", notText },
        NameCase { "surrogate", "\xed\xa0\x80", "", notText },
        NameCase { "truncatedSequence", "ab\xe2\x82", "", notText },
        NameCase { "aboveUnicode", "\xf4\x90\x80\x80", "", notText },
        NameCase { "empty", "", "", needsName },
        NameCase { "spacesOnly", "   ", "", needsName },
        NameCase { "tab", "a\tb", "", control },
        NameCase { "delete", "a\x7f", "", control },
        NameCase { "c1Control", "a\xc2\x85", "", control },
        NameCase { "bidiMark", "a\xe2\x80\x8f", "", control },
        NameCase { "bidiIsolate", "a\xe2\x81\xa8", "", control },
        NameCase { "byteOrderMark", "\xef\xbb\xbf" "a", "", control },
        NameCase { "sixtyFive", repeated ("\xc3\xa9", 65), "", tooLong },
        NameCase { "controlBeyondSixtyFour", repeated ("a", 70) + "\n", "", control },
        NameCase { "dotsOnly", "...", "", dots },
        NameCase { "dotsWithSpaces", "  .. ", "", dots }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

//==============================================================================
struct WriteCase
{
    const char* label;
    PresetRecord record;
    int code;
    std::string message;
};

void PrintTo (const WriteCase& c, std::ostream* os) { *os << c.label; }

class PresetWriterFailure : public ::testing::TestWithParam<WriteCase> {};

TEST_P (PresetWriterFailure, ReportsCodeAndMessageAndWritesNothing)
{
    // Output that starts as "stale" must come back empty on any refusal, so a failed write never
    // leaves partial text.
    std::string text = "stale";
    const auto result = writePresetText (GetParam().record, text);

    EXPECT_EQ (result.code, GetParam().code);
    EXPECT_EQ (result.message, GetParam().message);
    EXPECT_TRUE (text.empty());
}

namespace
{
// Each row is a copy of the golden record with one edit applied, so it differs from a valid record
// in a single respect.
PresetRecord changed (const std::function<void (PresetRecord&)>& change)
{
    auto record = goldenRecord();
    change (record);
    return record;
}
} // namespace

// Name refusals pass through with code 1 and validatePresetName's own message. An untrimmed but
// otherwise valid name is refused rather than trimmed. Parameter failures name the offending id
// after the colon, and extra failures name the key. 4097 parameters and 17 extras are one past the
// counts the reader table also refuses. tooLarge uses three 400000-byte extras, each below the
// 524289 bytes that longExtra shows refused, so only the total size stops it.
INSTANTIATE_TEST_SUITE_P (
    Cases, PresetWriterFailure,
    ::testing::Values (
        WriteCase { "emptyProduct", changed ([] (auto& r) { r.product = ""; }), 8, "Bad product code." },
        WriteCase { "longProduct", changed ([] (auto& r) { r.product = std::string (17, 'a'); }), 8, "Bad product code." },
        WriteCase { "invalidName", changed ([] (auto& r) { r.name = " "; }), 1, needsName },
        WriteCase { "untrimmedName", changed ([] (auto& r) { r.name = "Warm "; }), 1, "The name must be trimmed before saving." },
        WriteCase { "tooManyParameters", changed ([] (auto& r) { r.parameters.resize (4097, { "x", 0.0f }); }), 7,
                    "Too many settings to save." },
        WriteCase { "tooManyExtras", changed ([] (auto& r) { r.extras.resize (17, { "k", "" }); }), 7,
                    "Too many settings to save." },
        WriteCase { "idWithSpace", changed ([] (auto& r) { r.parameters[1].id = "a time"; }), 8,
                    "A parameter could not be saved: a time" },
        WriteCase { "nanValue", changed ([] (auto& r) { r.parameters[2].value = std::nanf (""); }), 8,
                    "A parameter could not be saved: b_pan" },
        WriteCase { "infiniteValue", changed ([] (auto& r) { r.parameters[0].value = -INFINITY; }), 8,
                    "A parameter could not be saved: mix" },
        WriteCase { "badKey", changed ([] (auto& r) { r.extras[0].key = "ui/note"; }), 7,
                    "An extra could not be saved: ui/note" },
        WriteCase { "longExtra", changed ([] (auto& r) { r.extras[0].value.assign (524289, 'a'); }), 7,
                    "An extra could not be saved: ui.note" },
        WriteCase { "tooLarge", changed ([] (auto& r) { r.extras.assign (3, { "k", std::string (400000, 'a') }); }), 7,
                    "The preset is too large to save." }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

TEST (PresetFormat, RepeatedIdsAreWrittenButRefusedWhenRead)
{
    // The writer does not check that ids are distinct, but the reader refuses the repeat as
    // damage, so such a file cannot be loaded back.
    const auto record = changed ([] (auto& r) { r.parameters[1].id = "mix"; });
    std::string text;
    PresetRecord back;

    ASSERT_TRUE (writePresetText (record, text).wasOk());
    EXPECT_EQ (readPresetText (text, "Tsd1", back).message, damaged);
}

//==============================================================================
namespace
{
/** A record whose text before the end line is exactly the given size. */
PresetRecord recordWithBodySize (std::size_t bodyBytes)
{
    auto record = goldenRecord();
    // Three empty extras give room for the padding. Their value bytes are spread over them in
    // chunks of at most maxExtraValueBytes each.
    record.extras = { { "a", "" }, { "b", "" }, { "c", "" } };

    std::string text;
    writePresetText (record, text);
    // text.size() - 21 is the body length without the end line, and missing is how many value
    // bytes bring it to bodyBytes. bodyBytes must be at least that length. The exact result relies
    // on each 'v' taking one byte of text.
    auto missing = bodyBytes - (text.size() - 21);

    for (auto& extra : record.extras)
    {
        const auto part = std::min<std::size_t> (missing, maxExtraValueBytes);
        extra.value.assign (part, 'v');
        missing -= part;
    }

    return record;
}
} // namespace

TEST (PresetFormat, SizeLimitsOfWriterAndReader)
{
    std::string text;
    PresetRecord back;

    // A body of 1048544 bytes is written and one byte more is refused. With the 21-byte end line,
    // the largest file the writer makes is 1048565 bytes.
    EXPECT_TRUE (writePresetText (recordWithBodySize (1048544), text).wasOk());
    EXPECT_EQ (writePresetText (recordWithBodySize (1048545), text).message, "The preset is too large to save.");

    // The reader takes files up to the full limit, which the writer never produces.
    const auto atLimit = sealed (header() + "params 0\nextras 2\nx a " + std::string (524288, 'v') + "\nx b "
                                 + std::string (1048576 - 21 - 524288 - 72, 'v') + "\n");
    // The fixed text around the two values is 72 bytes: the 44-byte header, 22 bytes up to the
    // first value, 5 bytes of line feed and "x b ", and the final line feed. Adding 21 end bytes
    // and a 524195-byte second value brings the file to exactly 1048576 bytes.
    ASSERT_EQ (atLimit.size(), 1048576u);
    // An empty message means success. The first value is 524288 bytes, the most the reader takes,
    // as longExtra below shows with one byte more.
    EXPECT_EQ (readPresetText (atLimit, "Tsd1", back).message, "");
    EXPECT_EQ (back.extras[0].value.size(), 524288u);

    const auto longExtra = sealed (header() + "params 0\nextras 1\nx a " + std::string (524289, 'v') + "\n");
    EXPECT_EQ (readPresetText (longExtra, "Tsd1", back).message, damaged);
}

//==============================================================================
TEST (PresetFormat, EscapesRoundTripEveryByte)
{
    std::string all;

    // Every byte value 0 to 255 appears once, NUL included, so the round trip passes through each
    // escape the encoder has.
    for (int i = 0; i < 256; ++i)
        all += static_cast<char> (i);

    const auto escaped = escapeExtraValue (all);
    std::string back;

    // The three-byte std::string is needed so the NUL is part of the search set. An escaped value
    // holds no line feed, carriage return or NUL, which keeps it on its single x line.
    EXPECT_EQ (escaped.find_first_of (std::string ("\n\r\0", 3)), std::string::npos);
    ASSERT_TRUE (unescapeExtraValue (escaped, back));
    EXPECT_EQ (back, all);
    // 0x7f and 0x1b become lowercase \x escapes and the backslash doubles, which is the only hex
    // form the reader takes according to upperHexEscape.
    EXPECT_EQ (escapeExtraValue ("\x7f\x1b\\"), "\\x7f\\x1b\\\\");
}

TEST (PresetFormat, HexDigits)
{
    std::uint64_t value = 0;

    EXPECT_EQ (toHexDigits (0x3f000000, 8), "3f000000");
    // With a width of 4, only the lowest four digits are kept, so 0x123456789abcdef gives "cdef".
    EXPECT_EQ (toHexDigits (0x123456789abcdefull, 4), "cdef");
    EXPECT_TRUE (parseHexDigits ("ffffffffffffffff", value));
    EXPECT_EQ (value, ~0ull);
    EXPECT_FALSE (parseHexDigits ("", value));
    // Seventeen digits overflow 64 bits and are refused, as are the empty string, uppercase digits
    // and letters past f.
    EXPECT_FALSE (parseHexDigits ("1ffffffffffffffff", value));
    EXPECT_FALSE (parseHexDigits ("A", value));
    EXPECT_FALSE (parseHexDigits ("g", value));
}
