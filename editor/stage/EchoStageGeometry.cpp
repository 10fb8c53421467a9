// Stage geometry: rails on the perspective scale, node sizes and the repeat train.
#include "editor/stage/EchoStageGeometry.h"

#include <cmath>

namespace lmr
{
namespace
{
// Exponent below 1 pushes rails towards the back line: depth 0 gives u = 0.5, and 0.5^0.85 ≈
// 0.555, so the middle rail sits about 55% of the way from the front line to the back line.
constexpr float railCrowding = 0.85f;

float clampDepth (float depth) noexcept
{
    return juce::jlimit (-1.0f, 1.0f, depth);
}
} // namespace

juce::Rectangle<float> EchoStageGeometry::stageAreaFor (int width, int height, int bottomInset) noexcept
{
    // Margins of 18 on each side and 10 top and bottom, then the inset; each length is floored at
    // 0. For example, 400×300 with an inset of 40 gives {18, 10, 364, 240}.
    const auto w = (float) juce::jmax (width - 36, 0);
    const auto h = (float) juce::jmax (juce::jmax (height - 20, 0) - bottomInset, 0);
    return { 18.0f, 10.0f, w, h };
}

float EchoStageGeometry::depthToRailY (float depth) const noexcept
{
    // The front line is at 87% of the stage height and the back line at 19%; y decreases as depth
    // rises.
    const auto bottom = stageArea.getY() + 0.87f * stageArea.getHeight();
    const auto top = stageArea.getY() + 0.19f * stageArea.getHeight();
    const auto u = (clampDepth (depth) + 1.0f) * 0.5f;
    return bottom + std::pow (u, railCrowding) * (top - bottom);
}

float EchoStageGeometry::railYToDepth (float y) const noexcept
{
    const auto bottom = stageArea.getY() + 0.87f * stageArea.getHeight();
    const auto top = stageArea.getY() + 0.19f * stageArea.getHeight();

    // A stage under one pixel between the lines, or a non-finite y, maps to the middle depth 0
    // rather than dividing by almost nothing.
    if (std::abs (top - bottom) < 1.0f || ! std::isfinite (y))
        return 0.0f;

    // The clamp keeps points beyond either line on the nearest rail; the inverse exponent undoes
    // the crowding of depthToRailY.
    const auto u = juce::jlimit (0.0f, 1.0f, (y - bottom) / (top - bottom));
    return 2.0f * std::pow (u, 1.0f / railCrowding) - 1.0f;
}

float EchoStageGeometry::nodeRadiusForDepth (float depth) const noexcept
{
    // k is 1.0 at a component height of 280 and 1.2 at 560. Depth -1 gives 1.18 × 34 ≈ 40.1 × k;
    // depth +1 gives 0.52 × 34 ≈ 17.7 × k.
    const auto k = 0.8f + 0.4f * componentHeight / 560.0f;
    return (1.18f - 0.33f * (clampDepth (depth) + 1.0f)) * 34.0f * k;
}

RepeatTrain RepeatTrain::layOut (const EchoStageGeometry& geometry, float timeMs, float feedback, float depth) noexcept
{
    RepeatTrain train;
    const auto d = clampDepth (depth);
    const auto f = juce::jmax (feedback, 0.0f);
    const auto x0 = geometry.axisStart();
    const auto x1 = geometry.axisEnd();
    const auto pxPerMs = geometry.pixelsPerMs();
    const auto horizon = geometry.horizonY();
    const auto railY = geometry.depthToRailY (d);
    const auto baseRadius = geometry.nodeRadiusForDepth (d);
    // Rise is the upward drift of a fully faded repeat. It is capped by the gap to just below the
    // horizon and by 26% of the stage height at the front, down to 9% at the back.
    const auto rise = juce::jmin (juce::jmax (railY - (horizon + 6.0f), 0.0f),
                                  (0.26f - 0.17f * (d + 1.0f) * 0.5f) * geometry.stageArea.getHeight());
    auto level = 1.0f;

    // Level multiplies by the feedback each step. With feedback 0.5, 0.5^8 ≈ 0.0039 passes and
    // 0.5^9 ≈ 0.00195 stops, so at most nine repeats are made. With feedback of 1 or more, the
    // loop runs to maxRepeats.
    for (int j = 0; j < maxRepeats && level >= stopLevel; ++j, level *= f)
    {
        Repeat r;
        r.level = level;
        r.x = x0 + (float) (j + 1) * timeMs * pxPerMs;
        r.y = clampLowerWins (railY - (1.0f - level) * rise, horizon + 4.0f, geometry.stageArea.getBottom() - 4.0f);
        // Capping the level at 1.6 limits the growth under feedback above 1. Level 0.25 gives 0.55
        // + 0.45 × 0.5 = 0.775 of the base radius.
        r.radius = (0.55f + 0.45f * std::sqrt (juce::jmin (level, 1.6f))) * baseRadius;

        // The node comes from the first repeat even when it lies beyond the axis; its x is clamped
        // so that it stays drawable.
        if (j == 0)
        {
            train.nodeX = clampLowerWins (r.x, x0, x1);
            train.nodeY = r.y;
            train.nodeRadius = r.radius;
            train.laidOut = true;
        }

        // count covers only the repeats before the first one past the axis end.
        if (r.x > x1)
            break;

        train.repeats[(size_t) train.count++] = r;

        // Only repeats after the first that are still at or above faintLevel set the last values,
        // so lastRadius stays 0 when none qualifies.
        if (j >= 1 && level >= faintLevel)
        {
            train.lastX = r.x;
            train.lastY = r.y;
            train.lastRadius = r.radius;
        }
    }

    return train;
}

int timeGridStepMs (float timeSpanMs) noexcept
{
    // For example, a span of 3000 ms gives 60, 30 and 15 lines for the first three steps, then 6
    // at 500, so 500 is returned.
    for (const auto step : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
        if (timeSpanMs / (float) step <= 9.0f)
            return step;

    // Spans above 90 s still get 10 s steps, with more than nine lines.
    return 10000;
}
} // namespace lmr
