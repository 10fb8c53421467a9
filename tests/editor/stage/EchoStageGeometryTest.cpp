// Stage geometry: rails on the perspective scale, node sizes, the repeat train and its stop
// rules, the time grid's steps, and a stage too small for its margins.
#include "editor/stage/EchoStageGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using lmr::EchoStageGeometry;
using lmr::RepeatTrain;

/** The stage of a 1240 x 840 window: component 1240 x 696, floating-bar inset 247. */
EchoStageGeometry windowStage (float timeSpanMs = 2000.0f)
{
    // Builds the geometry for a stage in a 1240 × 696 component. Only stageArea, componentHeight
    // and timeSpanMs are set. The default 2000 ms span gives the time axis a known scale for the
    // cases below.
    EchoStageGeometry g;
    g.stageArea = EchoStageGeometry::stageAreaFor (1240, 696, 247);
    g.componentHeight = 696.0f;
    g.timeSpanMs = timeSpanMs;
    return g;
}

TEST (EchoStageGeometry, StageAreaAndTimeAxisOfTheWindowSizes)
{
    // The area keeps 18 pixels on each side and 10 at the top and bottom above the inset: 1240 −
    // 36 = 1204 and 696 − 247 − 20 = 429. A component smaller than its margins gets width and
    // height 0, never negative ones.
    EXPECT_EQ (EchoStageGeometry::stageAreaFor (1240, 696, 247), juce::Rectangle<float> (18.0f, 10.0f, 1204.0f, 429.0f));
    EXPECT_EQ (EchoStageGeometry::stageAreaFor (1004, 536, 232), juce::Rectangle<float> (18.0f, 10.0f, 968.0f, 284.0f));
    EXPECT_EQ (EchoStageGeometry::stageAreaFor (20, 10, 300), juce::Rectangle<float> (18.0f, 10.0f, 0.0f, 0.0f));

    const auto g = windowStage();
    // The axis runs from 26 pixels inside the area's left edge to 8 pixels inside its right edge,
    // 44 to 1214. So 1000 ms of a 2000 ms span lands halfway: 44 + 0.5 × 1170 = 629.
    EXPECT_FLOAT_EQ (g.axisStart(), 44.0f);
    EXPECT_FLOAT_EQ (g.axisEnd(), 1214.0f);
    EXPECT_FLOAT_EQ (g.timeToX (1000.0f), 629.0f);
    EXPECT_FLOAT_EQ (g.horizonY(), 89.4f);
}

struct DepthCase
{
    float depth, railY, radius;
};

class DepthScale : public ::testing::TestWithParam<DepthCase> {};

// Mapping a rail's Y back to depth must return the depth clamped to −1..1, as the 1.5 and −4 cases
// show.
TEST_P (DepthScale, PlacesTheRailAndSizesTheNode)
{
    const auto c = GetParam();
    const auto g = windowStage();
    EXPECT_NEAR (g.depthToRailY (c.depth), c.railY, 0.01f);
    EXPECT_NEAR (g.nodeRadiusForDepth (c.depth), c.radius, 0.01f);

    const auto inRange = juce::jlimit (-1.0f, 1.0f, c.depth);
    EXPECT_NEAR (g.railYToDepth (g.depthToRailY (c.depth)), inRange, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Depths, DepthScale, ::testing::Values (
    DepthCase { -1.0f, 383.23f, 52.041f },   // the front line; 40.12 x k with k = 0.8 + 0.4 x 696 / 560
    DepthCase { -0.5f, 293.443f, 44.764f },
    DepthCase { 0.0f, 221.388f, 37.487f },   // rails crowd towards the back: the middle lies below halfway
    DepthCase { 0.5f, 154.792f, 30.21f },
    DepthCase { 1.0f, 91.51f, 22.933f },     // the back line; 17.68 x k
    DepthCase { 1.5f, 91.51f, 22.933f },
    DepthCase { -4.0f, 383.23f, 52.041f }));

// Points above the scale read as the back (1) and points below it as the front (−1). A NaN reads
// as 0, and so does any Y on a stage only 1 pixel high.
TEST (EchoStageGeometry, RailYOutsideTheScaleReadsAsItsEnds)
{
    const auto g = windowStage();
    EXPECT_FLOAT_EQ (g.railYToDepth (10.0f), 1.0f);
    EXPECT_FLOAT_EQ (g.railYToDepth (420.0f), -1.0f);
    EXPECT_NEAR (g.railYToDepth (300.0f), -0.5427f, 1.0e-4f);
    EXPECT_FLOAT_EQ (g.railYToDepth (std::numeric_limits<float>::quiet_NaN()), 0.0f);

    EchoStageGeometry flat;
    flat.stageArea = { 18.0f, 10.0f, 100.0f, 1.0f };
    EXPECT_FLOAT_EQ (flat.railYToDepth (5.0f), 0.0f);
}

// lastRadius 0 means the train has no last repeat; lastX and lastY are then left unchecked.
struct TrainCase
{
    const char* label;
    float timeMs, feedback, depth;
    int count;
    float nodeX, nodeY, nodeRadius;
    float lastX, lastY, lastRadius;   // lastRadius 0: no last repeat
};

class Trains : public ::testing::TestWithParam<TrainCase> {};

// Every train must be laid out, and its repeats must run strictly from left to right.
TEST_P (Trains, LayOutRepeatsAndFindTheLastOne)
{
    const auto c = GetParam();
    const auto t = RepeatTrain::layOut (windowStage(), c.timeMs, c.feedback, c.depth);

    EXPECT_TRUE (t.laidOut);
    EXPECT_EQ (t.count, c.count);
    EXPECT_NEAR (t.nodeX, c.nodeX, 0.02f);
    EXPECT_NEAR (t.nodeY, c.nodeY, 0.02f);
    EXPECT_NEAR (t.nodeRadius, c.nodeRadius, 0.02f);
    EXPECT_NEAR (t.lastRadius, c.lastRadius, 0.02f);

    if (c.lastRadius > 0.0f)
    {
        EXPECT_NEAR (t.lastX, c.lastX, 0.02f);
        EXPECT_NEAR (t.lastY, c.lastY, 0.02f);
    }

    for (int j = 1; j < t.count; ++j)
        EXPECT_GT (t.repeats[(size_t) j].x, t.repeats[(size_t) j - 1].x);
}

// nodeX is the head's time on the axis: 450 ms gives 44 + 0.225 × 1170 = 307.25. count includes
// the head, so at 450 ms the train holds 450, 900, 1350 and 1800; 2250 lies past the 2000 ms span.
// The last repeat sits at 1800, x = 1097. A 100 ms train with feedback 0.5 has nine entries, but
// its last repeat is the 600 ms one. A head past the axis gives count 0 with the node pinned at
// 1214.
INSTANTIATE_TEST_SUITE_P (TimeFeedbackDepth, Trains, ::testing::Values (
    TrainCase { "noFeedbackOnlyTheHead", 500, 0.0f, 0.0f, 1, 336.5f, 221.39f, 37.49f, 0, 0, 0 },
    TrainCase { "endsBeyondTheAxis", 450, 0.5f, 0.0f, 4, 307.25f, 221.39f, 37.49f, 1097.0f, 155.7f, 26.58f },
    TrainCase { "stopsBelowAQuarterPercent", 100, 0.5f, 0.0f, 9, 102.5f, 221.39f, 37.49f, 395.0f, 148.66f, 23.6f },
    TrainCase { "faintRepeatsAreNotTheLast", 100, 0.1f, 0.0f, 3, 102.5f, 221.39f, 37.49f, 161.0f, 153.82f, 25.95f },
    TrainCase { "selfOscillationStopsAtThirty", 50, 1.2f, 0.0f, 30, 73.25f, 221.39f, 37.49f, 921.5f, 435.0f, 41.96f },
    TrainCase { "headBeyondTheAxisStaysAtItsEnd", 3000, 0.5f, 0.0f, 0, 1214.0f, 221.39f, 37.49f, 0, 0, 0 },
    TrainCase { "backRepeatsStayUnderTheHorizon", 450, 0.5f, 1.0f, 4, 307.25f, 93.4f, 22.93f, 1097.0f, 93.4f, 16.26f },
    TrainCase { "frontRepeatsDriftBack", 450, 0.5f, -1.0f, 4, 307.25f, 383.23f, 52.04f, 1097.0f, 285.63f, 36.9f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST (EchoStageGeometry, ATrainOnAStageTooSmallForItsMarginsStaysFinite)
{
    // Width and height 0: the axis runs backwards and the clamps' lower bounds exceed their
    // upper ones; the lower bound wins and nothing asserts.
    EchoStageGeometry g;
    g.stageArea = EchoStageGeometry::stageAreaFor (10, 10, 0);
    g.componentHeight = 10.0f;
    const auto t = RepeatTrain::layOut (g, 500.0f, 0.9f, 0.3f);

    EXPECT_TRUE (std::isfinite (t.nodeX) && std::isfinite (t.nodeY) && std::isfinite (t.nodeRadius));
    // With the axis running backwards, nodeX lands on axisStart and nodeY keeps its 4-pixel gap
    // below the horizon, because clampLowerWins returns the lower bound whenever it is larger, 9
    // for bounds 9 and 8.
    EXPECT_FLOAT_EQ (t.nodeX, g.axisStart());
    EXPECT_GE (t.nodeY, g.horizonY() + 4.0f);
    EXPECT_FLOAT_EQ (lmr::clampLowerWins (5.0f, 9.0f, 8.0f), 9.0f);
}

struct GridCase
{
    float spanMs;
    int stepMs;
};

class TimeGrid : public ::testing::TestWithParam<GridCase> {};

// timeGridStepMs takes the first step that gives at most nine lines. 450 / 50 = 9 keeps 50, while
// 451 needs 100. 2000 / 200 = 10 skips to 500. 90000 / 10000 = 9, and 10000 stays the step even at
// 200000, which gives twenty lines.
TEST_P (TimeGrid, TakesTheFirstStepWithAtMostNineLines)
{
    EXPECT_EQ (lmr::timeGridStepMs (GetParam().spanMs), GetParam().stepMs);
}

INSTANTIATE_TEST_SUITE_P (Spans, TimeGrid, ::testing::Values (
    GridCase { 400.0f, 50 }, GridCase { 450.0f, 50 }, GridCase { 451.0f, 100 }, GridCase { 1800.0f, 200 },
    GridCase { 2000.0f, 500 }, GridCase { 4500.0f, 500 }, GridCase { 4600.0f, 1000 }, GridCase { 16000.0f, 2000 },
    GridCase { 90000.0f, 10000 }, GridCase { 200000.0f, 10000 }));
} // namespace
