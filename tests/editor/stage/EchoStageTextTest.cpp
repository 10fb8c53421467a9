// The stage's texts: time grid labels and the readout's time, depth, feedback and division.
#include "editor/stage/EchoStageText.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Fed to every formatter to pin its fallback for a missing value: the time text shows "0.0 ms",
// depth reads "MID" and the division falls to the table's first entry, "1/64T".
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

// Each case pairs the expected string with the formatter under test and its input, so one
// parameterised test covers the grid labels and all four readouts.
struct TextCase
{
    const char* expected;
    juce::String (*format) (float);
    float value;
};

class StageTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P (StageTexts, ReadAsPeopleExpect)
{
    const auto c = GetParam();
    EXPECT_EQ (c.format (c.value), juce::String (c.expected));
}

// Adapts stageGridLabel, which takes whole milliseconds, to the float signature a TextCase holds;
// the cast truncates, so grid cases use whole values.
juce::String grid (float ms) { return lmrui::stageGridLabel ((int) ms); }

INSTANTIATE_TEST_SUITE_P (Values, StageTexts, ::testing::Values (
    TextCase { "50 ms", grid, 50 }, TextCase { "500 ms", grid, 500 }, TextCase { "1.0 s", grid, 1000 },
    TextCase { "1.5 s", grid, 1500 }, TextCase { "8.0 s", grid, 8000 }, TextCase { "10 s", grid, 10000 },
    TextCase { "12 s", grid, 12000 },
    TextCase { "1.25 s", lmrui::stageTimeText, 1250 }, TextCase { "350.0 ms", lmrui::stageTimeText, 350 },
    TextCase { "999.9 ms", lmrui::stageTimeText, 999.94f }, TextCase { "1.00 s", lmrui::stageTimeText, 999.96f },
    TextCase { "4.00 s", lmrui::stageTimeText, 4000 }, TextCase { "1.0 ms", lmrui::stageTimeText, 1 },
    TextCase { "0.0 ms", lmrui::stageTimeText, nan },
    TextCase { "MID", lmrui::stageDepthText, 0.4f }, TextCase { "MID", lmrui::stageDepthText, -0.4f },
    TextCase { "35 BACK", lmrui::stageDepthText, 35 }, TextCase { "35 FRONT", lmrui::stageDepthText, -35 },
    TextCase { "1 BACK", lmrui::stageDepthText, 0.5f }, TextCase { "100 FRONT", lmrui::stageDepthText, -100 },
    TextCase { "MID", lmrui::stageDepthText, nan },
    TextCase { "45 %", lmrui::stageFeedbackText, 45 }, TextCase { "120 %", lmrui::stageFeedbackText, 120 },
    TextCase { "38 %", lmrui::stageFeedbackText, 37.6f }, TextCase { "0 %", lmrui::stageFeedbackText, 0 },
    TextCase { "1/64T", lmrui::stageDivisionText, 0 }, TextCase { "1/4", lmrui::stageDivisionText, 13 },
    TextCase { "1/4", lmrui::stageDivisionText, 12.6f }, TextCase { "1/1D", lmrui::stageDivisionText, 20 },
    TextCase { "1/1D", lmrui::stageDivisionText, 99 }, TextCase { "1/64T", lmrui::stageDivisionText, -5 },
    TextCase { "1/64T", lmrui::stageDivisionText, nan }));
} // namespace
