// Geometry of the echo stage shared by painting and hit testing: stage area, time axis,
// depth rails, node sizes and the train of repeats.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace lmr
{
/** Clamp where the lower bound wins when a tiny stage puts it above the upper one. */
inline float clampLowerWins (float value, float lower, float upper) noexcept
{
    return juce::jmax (lower, juce::jmin (value, upper));
}

/** The stage's layout for one component size and time span. Plain value, made per use. */
struct EchoStageGeometry
{
    juce::Rectangle<float> stageArea;
    float componentHeight = 0.0f;
    float timeSpanMs = 2000.0f;

    /** The stage area left after the margins and the bottom inset of a component. */
    static juce::Rectangle<float> stageAreaFor (int width, int height, int bottomInset) noexcept;

    bool hasArea() const noexcept { return stageArea.getWidth() > 0.0f && stageArea.getHeight() > 0.0f; }

    float axisStart() const noexcept { return stageArea.getX() + 26.0f; }
    float axisEnd() const noexcept { return stageArea.getRight() - 8.0f; }
    float pixelsPerMs() const noexcept { return (axisEnd() - axisStart()) / juce::jmax (timeSpanMs, 1.0f); }
    float timeToX (float ms) const noexcept { return axisStart() + ms * pixelsPerMs(); }

    /** Front (-1) at the bottom line, back (+1) at the top line, crowding towards the back. */
    float depthToRailY (float depth) const noexcept;
    float railYToDepth (float y) const noexcept;
    float nodeRadiusForDepth (float depth) const noexcept;

    /** The horizon of the perspective floor, from the floor's bottom. */
    float floorBottom() const noexcept { return juce::jmax (stageArea.getBottom() + 8.0f, 60.0f); }
    float horizonY() const noexcept { return 0.2f * floorBottom(); }
};

/** One lane's train of repeats: repeat j sits (j + 1) echo times along the axis, shrinking,
    fading and drifting back with the feedback. */
struct RepeatTrain
{
    static constexpr int maxRepeats = 30;
    static constexpr float stopLevel = 0.0025f;
    static constexpr float faintLevel = 0.02f;

    struct Repeat
    {
        float x = 0.0f, y = 0.0f, radius = 0.0f, level = 0.0f;
    };

    std::array<Repeat, maxRepeats> repeats {};
    int count = 0;   // repeats inside the axis, in order

    bool laidOut = false;
    float nodeX = 0.0f, nodeY = 0.0f, nodeRadius = 0.0f;
    float lastX = 0.0f, lastY = 0.0f, lastRadius = 0.0f;   // lastRadius 0: no last repeat

    static RepeatTrain layOut (const EchoStageGeometry& geometry, float timeMs, float feedback, float depth) noexcept;
};

/** The time grid's step for a span: the first of 50 ms .. 10 s that gives at most nine lines. */
int timeGridStepMs (float timeSpanMs) noexcept;
} // namespace lmr
