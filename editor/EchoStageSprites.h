// The echo stage's cached pictures: a lane's repeat sprites, the background, the accent haze
// and the small accent images, with the colour arithmetic they share.
#pragma once

#include "editor/EchoStageGeometry.h"

#include <juce_graphics/juce_graphics.h>

namespace lmr
{
/** Hue along the shorter arc, saturation and brightness by t; keeps the first colour's alpha. */
juce::Colour blendColoursHsb (juce::Colour from, juce::Colour to, float t) noexcept;

/** Red, orange and yellow hues gain saturation (towards 1.35 times it); others stay. */
juce::Colour boostWarmSaturation (juce::Colour colour) noexcept;

/** Each channel moved 2/7 of the way towards white. */
juce::Colour lighterTint (juce::Colour colour) noexcept;

/** The parts of one repeat, drawn scaled into the rectangles the painter works out. Rendered
    once per character colour at a fixed pixel size. */
struct LaneSprites
{
    juce::Image glow, body, highlight, aura, flare, streak, shadow, reflection;

    bool isComplete() const noexcept;
    static LaneSprites render (juce::uint32 colour);
};

/** Sky, perspective floor, BACK/FRONT scale, vignette and grain for a component of that size,
    at the given pixel scale. */
juce::Image renderStageBackground (int width, int height, const EchoStageGeometry& geometry, float scale);

/** The translucent haze in an accent colour. Reuses the image when its pixel size fits. */
void renderAccentLayer (juce::Image& image, int width, int height, const EchoStageGeometry& geometry,
                        float scale, juce::uint32 colour);

/** The input meter's soft glow (33 pixels wide) and the focus band's vertical profile. */
void renderMeterGlow (juce::Image& image, const EchoStageGeometry& geometry, juce::uint32 accent);
void renderFocusBand (juce::Image& image, juce::uint32 accent);
} // namespace lmr
