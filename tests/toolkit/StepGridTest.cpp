// Grid stepping: index rounding, the three grid modes, bounds and unusable steps.
#include "toolkit/ui/StepGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using halvorn::ui::StepGrid;

// A position on the index axis, the number of steps (the sign gives the direction), and the index
// expected after stepping.
struct IndexCase { double position; int count; double expected; };

class StepGridIndex : public ::testing::TestWithParam<IndexCase> {};

// From the cases: a position within 0.0005 of a whole index counts as on it and moves by a whole
// step. A position between points moves only to the neighbouring index, and stepping down from 0
// gives -1, since negative indices are allowed.
TEST_P (StepGridIndex, MovesToTheNeighbouringGridPoint)
{
    const auto c = GetParam();
    EXPECT_DOUBLE_EQ (StepGrid::nextIndex (c.position, c.count), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, StepGridIndex, ::testing::Values (
    IndexCase { 2.0, 1, 3.0 },        // on the grid: one whole step
    IndexCase { 2.0, -1, 1.0 },
    IndexCase { 2.0005, 1, 3.0 },     // within the on-grid tolerance
    IndexCase { 2.9995, -1, 2.0 },
    IndexCase { 2.3, 1, 3.0 },        // between points: to the neighbour only
    IndexCase { 2.3, -1, 2.0 },
    IndexCase { -2.3, 1, -2.0 },
    IndexCase { -2.5, -1, -3.0 },     // half steps round away from zero, then step
    IndexCase { 0.0, -1, -1.0 }));

// A grid, the start value, the step direction, the fine flag, two bounds that may come in either
// order, and the expected result.
struct ValueCase
{
    const char* label;
    StepGrid grid;
    double value;
    int direction;
    bool fine;
    double bound1, bound2;
    double expected;
};

class StepGridValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P (StepGridValue, StepsOnTheGrid)
{
    const auto& c = GetParam();
    // Compared within 1e-9 because steps such as 0.1 are not exact in floating point.
    EXPECT_NEAR (StepGrid::stepValue (c.value, c.direction, c.grid, c.fine, c.bound1, c.bound2), c.expected, 1.0e-9)
        << c.label;
}

// The fields are, in order: mode, coarse step, fine step, origin. For ratio grids the steps are
// factors, here ×2 coarse and ×√2 fine, counted from 1.
constexpr StepGrid absoluteTenth { StepGrid::absolute, 0.1, 0.01, 0.0 };
constexpr StepGrid ratioTwo { StepGrid::ratio, 2.0, std::numbers::sqrt2, 1.0 };

// Worked values: a normalised step of 0.05 over 0..200 is 10 units, so 37 goes up to 40 and 40
// goes down to 30. A ratio start of 0 is taken as 1e-6, which lies between 2^-20 and 2^-19, so one
// step up gives 2^-19. Mode 7 is unknown, so 3.0 is only clamped to 1.0.
INSTANTIATE_TEST_SUITE_P (Cases, StepGridValue, ::testing::Values (
    ValueCase { "absolute up from between points", absoluteTenth, 0.37, 1, false, 0.0, 1.0, 0.4 },
    ValueCase { "absolute down from between points", absoluteTenth, 0.37, -1, false, 0.0, 1.0, 0.3 },
    ValueCase { "absolute up from a point", absoluteTenth, 0.4, 1, false, 0.0, 1.0, 0.5 },
    ValueCase { "absolute fine", absoluteTenth, 0.4, 1, true, 0.0, 1.0, 0.41 },
    ValueCase { "absolute grid counted from its origin", { StepGrid::absolute, 0.1, 0.01, 0.05 }, 0.35, 1, false, 0.0, 1.0, 0.45 },
    ValueCase { "absolute clamped to the upper bound", absoluteTenth, 0.95, 1, false, 0.0, 1.0, 1.0 },
    ValueCase { "bounds in either order", absoluteTenth, 0.95, 1, false, 1.0, 0.0, 1.0 },
    ValueCase { "absolute with no step stays", { StepGrid::absolute, 0.0, 0.0, 0.0 }, 0.37, 1, false, 0.0, 1.0, 0.37 },
    ValueCase { "ratio up", ratioTwo, 3.0, 1, false, 0.0, 100.0, 4.0 },
    ValueCase { "ratio down", ratioTwo, 3.0, -1, false, 0.0, 100.0, 2.0 },
    ValueCase { "ratio fine", ratioTwo, 4.0, 1, true, 0.0, 100.0, 4.0 * std::numbers::sqrt2 },
    ValueCase { "ratio from zero counts as 1e-6", ratioTwo, 0.0, 1, false, 0.0, 100.0, std::pow (2.0, -19.0) },
    ValueCase { "ratio with a non-positive origin counts from 1", { StepGrid::ratio, 2.0, 2.0, -5.0 }, 3.0, 1, false, 0.0, 100.0, 4.0 },
    ValueCase { "ratio with a factor of 1 stays", { StepGrid::ratio, 1.0, 1.0, 1.0 }, 3.0, 1, false, 0.0, 100.0, 3.0 },
    ValueCase { "normalised up between points", { StepGrid::normalised, 0.05, 0.01, 0.0 }, 37.0, 1, false, 0.0, 200.0, 40.0 },
    ValueCase { "normalised down from a point", { StepGrid::normalised, 0.05, 0.01, 0.0 }, 40.0, -1, false, 200.0, 0.0, 30.0 },
    ValueCase { "normalised stops at the end", { StepGrid::normalised, 0.05, 0.01, 0.0 }, 199.0, 1, false, 0.0, 200.0, 200.0 },
    ValueCase { "normalised with an empty range stays", { StepGrid::normalised, 0.05, 0.01, 0.0 }, 5.0, 1, false, 5.0, 5.0, 5.0 },
    ValueCase { "unknown mode only clamps", { 7, 0.1, 0.01, 0.0 }, 3.0, 1, false, 0.0, 1.0, 1.0 }));
} // namespace
