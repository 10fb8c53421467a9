// The echo stage's cached pictures: a lane's repeat sprites, the background, the accent haze
// and the small accent images, with the colour arithmetic they share.
#pragma once

#include "editor/stage/EchoStageGeometry.h"

#include <juce_graphics/juce_graphics.h>

namespace lmr
{
/** Hue along the shorter arc, saturation and brightness by t; keeps the first colour's alpha. */
juce::Colour blendColoursHsb (juce::Colour from, juce::Colour to, float t) noexcept;

/** Red, orange and yellow hues gain saturation (towards 1.35 times it); others stay. */
juce::Colour boostWarmSaturation (juce::Colour colour) noexcept;

/** Each channel moved 2/7 of the way towards white. */
juce::Colour lighterTint (juce::Colour colour) noexcept;

/** A picture drawn scaled into a box. Only the part holding visible pixels is kept: area is
    where that part lies in the box, as proportions, so that drawing skips the empty margins. */
struct Sprite
{
    juce::Image image;
    juce::Rectangle<float> area { 0.0f, 0.0f, 1.0f, 1.0f };

    bool isValid() const noexcept { return image.isValid(); }

    /** The sprite of a full-box picture, cropped to its visible pixels. */
    static Sprite croppedFrom (const juce::Image& full);

    /** Where the kept pixels land when the whole sprite fills the box. */
    juce::Rectangle<float> placeIn (juce::Rectangle<float> box) const noexcept { return box.getProportion (area); }
};

/** The parts of one repeat, drawn scaled into the rectangles the painter works out. Rendered
    once per character colour at a fixed pixel size (192 x 192 for the round ones, 256 x 64
    flare, 192 x 40 streak, 96 x 40 shadow, 128 x 6 reflection). */
struct LaneSprites
{
    Sprite glow, body, highlight, aura, flare, streak, shadow, reflection;

    bool isComplete() const noexcept;
    static LaneSprites render (juce::uint32 colour);
};

/** Sky, perspective floor, BACK/FRONT scale, vignette and grain for a component of that size,
    at the given pixel scale. */
juce::Image renderStageBackground (int width, int height, const EchoStageGeometry& geometry, float scale);

/** The translucent haze in an accent colour. Reuses the image when its pixel size fits. */
void renderAccentLayer (juce::Image& image, int width, int height, const EchoStageGeometry& geometry,
                        float scale, juce::uint32 colour);

/** The haze in two steps, for frames that must stay short: its glows, washes and lines (false
    when the image cannot be made), then the fade towards the horizon, the source glow and the
    grain. */
bool beginAccentLayer (juce::Image& image, int width, int height, const EchoStageGeometry& geometry,
                       float scale, juce::uint32 colour);
void finishAccentLayer (juce::Image& image, int width, int height, const EchoStageGeometry& geometry,
                        float scale, juce::uint32 colour);

/** The input meter's soft glow (33 pixels wide) and the focus band's vertical profile. */
void renderMeterGlow (juce::Image& image, const EchoStageGeometry& geometry, juce::uint32 accent);
void renderFocusBand (juce::Image& image, juce::uint32 accent);
} // namespace lmr
