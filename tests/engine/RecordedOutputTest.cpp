// Holds the engine to the output it was recorded with, for a table of settings: per setting the
// level of each stretch of the output and a few samples, within what float rounding explains.
#include "engine/DualEngineCore.h"

#include "tests/engine/RecordedInputRender.h"
#include "tests/engine/RecordedOutputSettings.h"
#include "tests/engine/RecordedOutputTable.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace tessaline::test;

namespace
{
RecordedSummary summarise (const std::vector<float>& left, const std::vector<float>& right)
{
    RecordedSummary s {};
    const int stretch = recordedLength / recordedSummaryBlocks;
    for (int b = 0; b < recordedSummaryBlocks; ++b)
    {
        double sumL = 0.0, sumR = 0.0;
        for (int i = b * stretch; i < (b + 1) * stretch; ++i)
        {
            sumL += static_cast<double> (left[static_cast<std::size_t> (i)]) * left[static_cast<std::size_t> (i)];
            sumR += static_cast<double> (right[static_cast<std::size_t> (i)]) * right[static_cast<std::size_t> (i)];
        }
        s.rms[b][0] = static_cast<float> (std::sqrt (sumL / stretch));
        s.rms[b][1] = static_cast<float> (std::sqrt (sumR / stretch));
    }

    for (int k = 0; k < recordedSampleCount; ++k)
    {
        const auto at = static_cast<std::size_t> (recordedSamplePosition (k));
        s.samples[k][0] = left[at];
        s.samples[k][1] = right[at];
    }
    return s;
}

RecordedSummary render (const RecordedSetting& setting)
{
    const auto [left, right] = renderRecordedInput (
        recordedBlock, setting.setUp, editsOf (setting), [] (int, int) { return recordedBlock; }, [] (DualEngineCore&) {});
    return summarise (left, right);
}

/** The row as it would be written into the table, for recording a setting afresh. */
std::string asTableRow (const char* label, const RecordedSummary& s)
{
    std::string row = "    { \"" + std::string (label) + "\", {\n        { ";
    char text[64];
    for (int b = 0; b < recordedSummaryBlocks; ++b)
    {
        std::snprintf (text, sizeof (text), "{ %.9gf, %.9gf }%s", s.rms[b][0], s.rms[b][1], b + 1 < recordedSummaryBlocks ? ", " : " },\n        { ");
        row += text;
    }
    for (int k = 0; k < recordedSampleCount; ++k)
    {
        std::snprintf (text, sizeof (text), "{ %.9gf, %.9gf }%s", s.samples[k][0], s.samples[k][1], k + 1 < recordedSampleCount ? ", " : " } } },\n");
        row += text;
    }
    return row;
}

class RecordedOutput : public ::testing::TestWithParam<int> {};
} // namespace

TEST_P (RecordedOutput, StaysWhereItWasRecorded)
{
    const auto& setting = recordedSettings()[static_cast<std::size_t> (GetParam())];
    const auto actual = render (setting);

    if (std::getenv ("TESSALINE_PRINT_RECORDING") != nullptr)
        std::printf ("%s", asTableRow (setting.label, actual).c_str());

    const RecordedRow* recorded = nullptr;
    for (const auto& row : recordedTable)
        if (std::string (row.label) == setting.label)
            recorded = &row;
    ASSERT_NE (recorded, nullptr) << "no recording of " << setting.label;

    // Float rounding in a different order moves a level by a few parts in a million and a
    // sample by a few steps of a float; a changed echo time, seed or fade moves them by far more.
    const float tolerance = recordedTolerance (setting.label);
    for (int b = 0; b < recordedSummaryBlocks; ++b)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (actual.rms[b][c], recorded->summary.rms[b][c], tolerance * (1.0f + recorded->summary.rms[b][c]))
                << setting.label << ", stretch " << b << ", channel " << c;

    for (int k = 0; k < recordedSampleCount; ++k)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (actual.samples[k][c], recorded->summary.samples[k][c], tolerance)
                << setting.label << ", sample " << recordedSamplePosition (k) << ", channel " << c;
}

INSTANTIATE_TEST_SUITE_P (Settings, RecordedOutput,
                          ::testing::Range (0, static_cast<int> (recordedSettings().size())),
                          [] (const ::testing::TestParamInfo<int>& param) {
                              std::string name;
                              for (const char* c = recordedSettings()[static_cast<std::size_t> (param.param)].label; *c != 0; ++c)
                                  name += std::isalnum (static_cast<unsigned char> (*c)) ? *c : '_';
                              return name;
                          });
