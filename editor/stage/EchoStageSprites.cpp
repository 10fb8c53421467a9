// Renderers of the echo stage's cached pictures; each runs only when its size, colour or
// pixel scale changes, never per frame.
#include "editor/stage/EchoStageSprites.h"

#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/glass/Palette.h"
#include "toolkit/ui/CheckedImage.h"

#include <cmath>

namespace lmr
{
namespace
{
using halvorn::glass::palette::bgDeep;
using halvorn::ui::makeImage;

// Fixed ARGB colours for the tinted glows, floor lines and sky gradient.
constexpr juce::uint32 nearWhite = 0xffe8eef4;
constexpr juce::uint32 floorLine = 0xff232a36;
constexpr juce::uint32 skyTop = 0xff08090c;
constexpr juce::uint32 skyHorizon = 0xff151b26;

/** A radial gradient from the centre outwards through (position, alpha) stops. */
juce::ColourGradient radialGradient (juce::Colour colour, juce::Point<float> centre, float radius,
                                     std::initializer_list<std::pair<float, float>> stops)
{
    // The second point only sets the radius, as its distance from the centre. clearColours then
    // drops the placeholder end colours, so the stops alone define the fill.
    juce::ColourGradient gradient (colour.withAlpha (0.0f), centre, colour.withAlpha (0.0f),
                                   centre.translated (radius, 0.0f), true);
    gradient.clearColours();

    for (const auto& [position, alpha] : stops)
        gradient.addColour (position, colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));

    return gradient;
}

/** Fills a blank image pixel by pixel from a function of the pixel centre giving a colour
    and an alpha; for the sprites whose profile is a formula. */
template <typename Shade>
juce::Image shadedImage (int width, int height, Shade&& shade)
{
    // The shade gets whole pixel indices; the formulas below add 0.5 themselves to sample pixel
    // centres.
    auto image = makeImage (juce::Image::ARGB, width, height, true);

    if (! image.isValid())
        return image;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto [colour, alpha] = shade ((float) x, (float) y);
            const auto a = juce::jlimit (0.0f, 1.0f, alpha);

            // Pixels whose clamped alpha is 0 are never written and keep whatever the new image
            // holds.
            if (a > 0.0f)
                data.setPixelColour (x, y, colour.withAlpha (a));
        }
    }

    return image;
}

/** A blank ARGB picture painted by a function; none when it cannot be made. */
template <typename Paint>
juce::Image paintedImage (int width, int height, Paint&& paint)
{
    // The Graphics object is scoped so that painting ends before the image is returned; an image
    // that could not be made comes back invalid and unpainted.
    auto image = makeImage (juce::Image::ARGB, width, height, true);

    if (image.isValid())
    {
        juce::Graphics g (image);
        paint (g);
    }

    return image;
}

juce::Image ellipseGlowImage (int width, int height, juce::Colour colour,
                              std::initializer_list<std::pair<float, float>> stops)
{
    return paintedImage (width, height, [&] (juce::Graphics& g)
    {
        // The gradient radius is half the width. Squeezing by h / w about the centre turns the
        // w-tall square fill into exactly the image's height; for 96×40, the 96 rows are squashed
        // into 40.
        const auto w = (float) width, h = (float) height;
        const juce::Point<float> centre (w * 0.5f, h * 0.5f);
        // A circular gradient squeezed into the image's aspect.
        g.addTransform (juce::AffineTransform::scale (1.0f, h / w, centre.x, centre.y));
        g.setGradientFill (radialGradient (colour, centre, w * 0.5f, stops));
        g.fillRect (juce::Rectangle<float> (0.0f, centre.y - w * 0.5f, w, w));
    });
}

juce::Colour withSaturationScaled (juce::Colour c, float factor)
{
    // The product is clamped, so factors above 1 cannot push saturation past full.
    return juce::Colour::fromHSV (c.getHue(), juce::jlimit (0.0f, 1.0f, c.getSaturation() * factor),
                                  c.getBrightness(), c.getFloatAlpha());
}

void paintCornerGlow (juce::Graphics& g, juce::Rectangle<float> area, float strength)
{
    // Darkens each corner with black, peaking at no more than 0.2 alpha.
    const auto peak = juce::jmin (strength, 0.2f);
    const auto centre = area.getCentre();
    const juce::Colour black (halvorn::glass::palette::black);

    for (const auto corner : { area.getTopLeft(), area.getTopRight(), area.getBottomLeft(), area.getBottomRight() })
    {
        // The radius is 40% of the corner's distance from the centre; for a 400×300 area that is
        // 0.4 × 250 = 100. A zero-sized area skips every corner.
        const auto radius = 0.4f * corner.getDistanceFrom (centre);

        if (radius <= 0.0f)
            continue;

        g.setGradientFill (radialGradient (black, corner, radius,
                                           { { 0.0f, peak }, { 0.4f, 0.42f * peak }, { 0.7f, 0.12f * peak }, { 1.0f, 0.0f } }));
        // Each fill is clipped to the area, so nothing spills outside it.
        g.fillRect (juce::Rectangle<float> (corner.x - radius, corner.y - radius, 2.0f * radius, 2.0f * radius)
                        .getIntersection (area));
    }
}

/** A wide, soft haze of the tint centred on the horizon, built as a few stacked elliptical
    glows of growing size and falling strength. */
void paintTintedGlow (juce::Graphics& g, juce::Rectangle<float> area, juce::Point<float> centre, juce::Colour tint)
{
    struct Layer { float radius, alpha; };
    // The widest layer is the faintest and the narrowest the strongest, so the haze builds towards
    // its centre.
    const Layer layers[] { { 0.62f, 0.05f }, { 0.38f, 0.06f }, { 0.2f, 0.07f } };

    for (const auto& layer : layers)
    {
        // The radius has a floor of 40 so that narrow components still get a visible haze.
        const auto radius = juce::jmax (area.getWidth() * layer.radius, 40.0f);
        // Restoring the state after each layer stops the 0.34 vertical squash from compounding
        // across layers.
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::scale (1.0f, 0.34f, centre.x, centre.y));
        g.setGradientFill (radialGradient (tint, centre, radius,
                                           { { 0.0f, layer.alpha }, { 0.45f, layer.alpha * 0.45f }, { 1.0f, 0.0f } }));
        g.fillRect (juce::Rectangle<float> (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius));
    }
}

/** Scales every row of a premultiplied image by a factor of its logical y. */
template <typename RowFactor>
void scaleRows (juce::Image& image, float scale, RowFactor&& factorAt)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    // Rows are in physical pixels; dividing the row centre by the scale gives the logical y that
    // factorAt expects.
    for (int row = 0; row < data.height; ++row)
    {
        const auto factor = juce::jlimit (0.0f, 1.0f, factorAt (((float) row + 0.5f) / scale));

        // Rows at full factor are skipped, which avoids touching every pixel of the unchanged
        // rows.
        if (factor >= 1.0f)
            continue;

        // The pixels are read as PixelARGB, so this relies on an ARGB image; multiplyAlpha scales
        // every channel of the premultiplied pixel.
        for (int x = 0; x < data.width; ++x)
            reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, row))->multiplyAlpha (factor);
    }
}
/** Pixels for a layer of a component's logical length at a pixel scale, rounded as JUCE rounds;
    0 when that is no size a picture can have. */
int layerPixels (int logical, float scale) noexcept
{
    // For example, 300 logical pixels at scale 1.5 gives 450. Below half a pixel, or at the
    // maximum side or above, the result is 0.
    const auto pixels = (float) logical * scale;
    return pixels >= 0.5f && pixels < (float) halvorn::ui::ImageLimits::maxSide ? juce::roundToInt (pixels) : 0;
}
} // namespace

juce::Colour blendColoursHsb (juce::Colour from, juce::Colour to, float t) noexcept
{
    // The hue difference is wrapped into [-0.5, 0.5] so the blend takes the shorter way round the
    // colour wheel.
    auto hueDelta = to.getHue() - from.getHue();

    if (hueDelta > 0.5f)
        hueDelta -= 1.0f;
    else if (hueDelta < -0.5f)
        hueDelta += 1.0f;

    auto hue = from.getHue() + hueDelta * t;
    // For example, from hue 0.9 to 0.1 the delta becomes +0.2; at t = 0.5 the hue is 1.0, which
    // wraps to 0.0. The alpha is always that of from.
    hue -= std::floor (hue);
    const auto saturation = from.getSaturation() + (to.getSaturation() - from.getSaturation()) * t;
    const auto brightness = from.getBrightness() + (to.getBrightness() - from.getBrightness()) * t;
    return juce::Colour::fromHSV (hue, juce::jlimit (0.0f, 1.0f, saturation), juce::jlimit (0.0f, 1.0f, brightness),
                                  from.getFloatAlpha());
}

juce::Colour boostWarmSaturation (juce::Colour colour) noexcept
{
    // The weight is 1 up to 70°, falls to 0 by 100°, is 0 up to 320°, then rises back to 1 at
    // 360°.
    const auto degrees = colour.getHue() * 360.0f;
    float weight = 0.0f;

    if (degrees <= 70.0f)
        weight = 1.0f;
    else if (degrees < 100.0f)
        weight = (100.0f - degrees) / 30.0f;
    else if (degrees > 320.0f)
        weight = (degrees - 320.0f) / 40.0f;

    const auto s = colour.getSaturation();
    const auto boosted = juce::jmin (1.0f, 1.35f * s);
    // For example, hue 85° gives weight 0.5; a saturation of 0.6 boosts to 0.81, so the result is
    // 0.705.
    return juce::Colour::fromHSV (colour.getHue(), s + (boosted - s) * weight, colour.getBrightness(),
                                  colour.getFloatAlpha());
}

juce::Colour lighterTint (juce::Colour colour) noexcept
{
    // Each channel moves 2/7 of the way to 255; for example, 100 becomes 100 + 155 × 2/7 ≈ 144.
    // Alpha is kept.
    const auto towardsWhite = [] (juce::uint8 c) { return (juce::uint8) juce::roundToInt ((float) c + (255.0f - (float) c) * 2.0f / 7.0f); };
    return juce::Colour (towardsWhite (colour.getRed()), towardsWhite (colour.getGreen()), towardsWhite (colour.getBlue()),
                         colour.getAlpha());
}

// Crops to the bounding box of pixels above the invisibility threshold. An invalid or fully faint
// image yields an empty sprite.
Sprite Sprite::croppedFrom (const juce::Image& full)
{
    // Margins fainter than this vanish against the stage even at full opacity.
    constexpr int invisibleAlpha = 2;

    Sprite sprite;

    if (! full.isValid())
        return sprite;

    int left = full.getWidth(), top = full.getHeight(), right = -1, bottom = -1;

    {
        const juce::Image::BitmapData data (full, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                if (data.getPixelColour (x, y).getAlpha() > invisibleAlpha)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
    }

    if (right < left || bottom < top)
        return sprite;

    // One more pixel around the kept part, so scaling blends its edge with next to nothing.
    const auto kept = juce::Rectangle<int>::leftTopRightBottom (left - 1, top - 1, right + 2, bottom + 2)
                          .getIntersection (full.getBounds());
    sprite.image = halvorn::ui::copyImage (full.getClippedImage (kept));

    // If the copy of the kept part is not valid, the whole sprite is returned empty.
    if (! sprite.image.isValid())
        return {};

    // The area is stored as fractions of the full image. For a 192-pixel image, a kept x of 40
    // with a width of 112 gives about 0.208 and 0.583.
    sprite.area = { (float) kept.getX() / (float) full.getWidth(), (float) kept.getY() / (float) full.getHeight(),
                    (float) kept.getWidth() / (float) full.getWidth(), (float) kept.getHeight() / (float) full.getHeight() };
    return sprite;
}

bool LaneSprites::isComplete() const noexcept
{
    // These are the eight sprites render makes; a failed picture leaves its sprite invalid and the
    // set incomplete.
    return glow.isValid() && body.isValid() && highlight.isValid() && aura.isValid()
        && flare.isValid() && streak.isValid() && shadow.isValid() && reflection.isValid();
}

LaneSprites LaneSprites::render (juce::uint32 colourArgb)
{
    // Three shades are derived from the lane colour: warm for glows and streak, rich for the body
    // rim, and light for highlights, aura, flare and reflection.
    const juce::Colour colour (colourArgb);
    const auto warm = boostWarmSaturation (colour);
    const auto rich = boostWarmSaturation (withSaturationScaled (colour, 1.55f));
    const auto light = lighterTint (colour);
    const juce::Colour white (halvorn::glass::palette::white);

    // The square sprites span 3.45 node radii, so one radius is 192 / 3.45 pixels.
    constexpr int square = 192;
    constexpr float half = square * 0.5f;
    constexpr float radius = square / 3.45f;
    const juce::Point<float> centre (half, half);
    LaneSprites s;

    // The glow fades out well inside its box, which keeps the drawn (cropped) part small.
    s.glow = Sprite::croppedFrom (ellipseGlowImage (square, square, warm,
                                                    { { 0.0f, 0.62f }, { 0.2f, 0.4f }, { 0.42f, 0.14f }, { 0.62f, 0.035f }, { 0.8f, 0.0f }, { 1.0f, 0.0f } }));

    // A lit sphere: bright tint in the middle, the rich colour towards its rim, a soft edge.
    s.body = Sprite::croppedFrom (paintedImage (square, square, [&] (juce::Graphics& g)
    {
        // The sphere's radius is half a node radius, about 27.8 pixels. edge is that radius as a
        // fraction of the rim gradient's radius, about 0.29.
        const auto sphere = 0.5f * radius;
        const auto edge = sphere / half;
        // The light centre is offset up and to the left of the sphere's centre, so the sphere
        // looks lit from there; it reaches the full rich colour at 55% and darkens towards the
        // rim.
        juce::ColourGradient fill (light, centre.translated (-0.18f * sphere, -0.22f * sphere), rich.darker (0.35f),
                                   centre.translated (sphere, 0.0f), true);
        fill.addColour (0.55, rich);
        g.setGradientFill (fill);
        g.fillEllipse (juce::Rectangle<float> (2.0f * sphere, 2.0f * sphere).withCentre (centre));
        // The rim gradient is transparent inside 90% of the sphere, peaks at 0.55 on its edge, and
        // is gone by 1.35 times the edge.
        g.setGradientFill (radialGradient (rich, centre, half,
                                           { { 0.0f, 0.0f }, { edge * 0.9f, 0.0f }, { edge, 0.55f }, { edge * 1.35f, 0.0f }, { 1.0f, 0.0f } }));
        g.fillRect (juce::Rectangle<int> (square, square));
    }));

    // Specular highlight: three ellipses tilted up and to the left on the sphere.
    s.highlight = Sprite::croppedFrom (paintedImage (square, square, [&] (juce::Graphics& g)
    {
        const auto sphere = 0.5f * radius;
        const juce::Point<float> spot (centre.x - 0.3f * sphere, centre.y - 0.36f * sphere);
        // Rotating about the spot tilts every ellipse by the same angle around the same point.
        g.addTransform (juce::AffineTransform::rotation (-0.55f, spot.x, spot.y));
        struct Spot { float w, h, alpha; };
        const Spot spots[] { { 1.05f, 0.62f, 0.18f }, { 0.46f, 0.24f, 0.8f }, { 0.2f, 0.1f, 0.95f } };

        for (const auto& sp : spots)
        {
            // The two stronger spots are white and the faint wide one is the light tint.
            g.setColour ((sp.alpha > 0.5f ? white : light).withAlpha (sp.alpha));
            g.fillEllipse (juce::Rectangle<float> (sp.w * sphere, sp.h * sphere).withCentre (spot));
        }
    }));

    {
        // Hover aura: a soft ring just outside the node's reach.
        const auto ring = 0.95f * radius / half;
        // The ring sits about 0.551 of the way out, peaking at 0.42. The stop beyond it is capped
        // at 0.95 so it always stays before the final stop at 1.
        s.aura = Sprite::croppedFrom (ellipseGlowImage (square, square, light,
                                                        { { 0.0f, 0.0f }, { ring * 0.55f, 0.05f }, { ring, 0.42f },
                                                          { juce::jmin (ring * 1.3f, 0.95f), 0.1f }, { 1.0f, 0.0f } }));
    }

    s.flare = Sprite::croppedFrom (shadedImage (256, 64, [light] (float x, float y)
    {
        // u and v run from -1 to 1 across the pixel centres. A narrow core and a wider haze at 35%
        // share the same falloff along the flare.
        const auto u = (x + 0.5f - 128.0f) / 128.0f;
        const auto v = (y + 0.5f - 32.0f) / 32.0f;
        const auto along = std::exp (-3.2f * u * u);
        const auto core = std::exp (-90.0f * v * v) * along;
        const auto haze = std::exp (-7.0f * v * v) * along * 0.35f;
        return std::pair { light, core + haze };
    }));

    s.streak = Sprite::croppedFrom (shadedImage (192, 40, [warm] (float x, float y)
    {
        // u runs from 0 at the left to 1 at the right.
        const auto u = x / 191.0f;
        const auto distance = std::abs (y + 0.5f - 20.0f) / 19.5f;
        // The half-height grows as u^0.62, so the streak widens to the right; at x = 0 the reach
        // is 0 and the column is transparent.
        const auto reach = std::pow (u, 0.62f);

        if (reach <= 0.0f || distance >= reach)
            return std::pair { warm, 0.0f };

        // A cosine profile falls to zero at the reach, and the strength u^1.7 fades the streak out
        // towards its narrow end.
        return std::pair { warm, std::cos (juce::MathConstants<float>::halfPi * distance / reach) * std::pow (u, 1.7f) };
    }));

    // A soft black ellipse, 96×40.
    s.shadow = Sprite::croppedFrom (ellipseGlowImage (96, 40, juce::Colour (halvorn::glass::palette::black),
                                                      { { 0.0f, 0.7f }, { 0.45f, 0.38f }, { 0.8f, 0.08f }, { 1.0f, 0.0f } }));

    s.reflection = Sprite::croppedFrom (shadedImage (128, 6, [light] (float x, float y)
    {
        const auto u = (x + 0.5f - 64.0f) / 64.0f;
        const auto v = (y + 0.5f - 3.0f) / 3.0f;
        // A Gaussian along the width and a parabola across the six rows. The top and bottom rows
        // get 1 − 0.833² ≈ 0.31 of the centre row's strength.
        return std::pair { light, 0.75f * std::exp (-4.0f * u * u) * (1.0f - v * v) };
    }));

    return s;
}

juce::Image renderStageBackground (int width, int height, const EchoStageGeometry& geometry, float scale)
{
    // Each side is floored at 8 logical pixels. The picture is drawn in logical units through the
    // scale transform: base fill, sky, floor lines, rays, labels and ticks, corner glow, grain.
    const auto w = juce::jmax (width, 8), h = juce::jmax (height, 8);
    // Opaque, so that drawing it onto an opaque window is a plain copy.
    auto image = makeImage (juce::Image::RGB, layerPixels (w, scale), layerPixels (h, scale), false);

    if (! image.isValid())
        return image;

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    const auto W = (float) w;
    const auto H = (float) h;
    const auto b = geometry.floorBottom();
    // This is the same horizon as EchoStageGeometry::horizonY, so the picture lines up with the
    // rails.
    const auto horizon = 0.2f * b;
    const juce::Rectangle<float> all (W, H);

    g.setColour (juce::Colour (bgDeep));
    g.fillRect (all);

    {
        const auto skyHeight = 0.62f * b;
        const juce::Colour top (skyTop), mid (skyHorizon), deep (bgDeep);
        juce::ColourGradient sky (top, 0.0f, 0.0f, deep, 0.0f, skyHeight, false);
        // The sky spans 62% of the floor bottom, so the horizon sits at 0.2 / 0.62 ≈ 0.323 of it.
        // The added stops fall at about 0.161, 0.323 and 0.628.
        const auto horizonPos = horizon / skyHeight;
        sky.addColour (horizonPos * 0.5, top.interpolatedWith (mid, 0.4f));
        sky.addColour (horizonPos, mid);
        sky.addColour (horizonPos + 0.45 * (1.0 - horizonPos), mid.interpolatedWith (deep, 0.55f));
        g.setGradientFill (sky);
        g.fillRect (0.0f, 0.0f, W, skyHeight);
    }

    const juce::Colour lines (floorLine);

    for (int i = 1; i <= 10; ++i)
    {
        const auto f = (float) i / 10.0f;
        g.setColour (lines.withAlpha (0.35f + 0.55f * f));
        g.fillRect (0.0f, horizon + (0.97f * b - horizon) * std::pow (f, 1.8f), W, 1.0f);
    }

    g.setColour (lines.withAlpha ((juce::uint8) 76));

    // Thirteen rays run from W/9 apart on the floor bottom to W/16 apart on the horizon, so they
    // converge as in perspective.
    for (int i = -6; i <= 6; ++i)
        g.drawLine (W * 0.5f + (float) i * W / 9.0f, b, W * 0.5f + (float) i * W / 16.0f, horizon, 1.0f);

    {
        g.setColour (juce::Colour (halvorn::glass::palette::textMuted));
        g.setFont (halvorn::glass::makeFont (10.0f, true).withExtraKerningFactor (0.18f));

        // Each label is turned a quarter turn counter-clockwise about its own centre near the
        // right edge; the saved state undoes the rotation after each one.
        for (const auto& [word, y] : { std::pair { "BACK", 0.36f * b }, std::pair { "FRONT", 0.92f * b } })
        {
            const juce::Graphics::ScopedSaveState saved (g);
            const juce::Point<float> centre (W - 14.0f, y);
            g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
            g.drawText (word, juce::Rectangle<float> (60.0f, 12.0f).withCentre (centre), juce::Justification::centred, false);
        }

        g.setColour (halvorn::glass::withAlphaByte (halvorn::glass::palette::edge, 204));

        for (int i = 0; i < 4; ++i)
        {
            // Four ticks are spaced evenly from 0.4 to 0.78 of the floor bottom.
            const auto y = b * (0.4f + (0.78f - 0.4f) * (float) i / 3.0f);
            g.fillRect (W - 17.0f, y, 6.0f, 1.0f);
        }
    }

    paintCornerGlow (g, all, 0.14f);
    halvorn::glass::drawGrain (g, all, 0.008f);
    return image;
}

void renderAccentLayer (juce::Image& image, int width, int height, const EchoStageGeometry& geometry, float scale,
                        juce::uint32 colourArgb)
{
    // The finishing step runs only when the first step has left a usable image.
    if (beginAccentLayer (image, width, height, geometry, scale, colourArgb))
        finishAccentLayer (image, width, height, geometry, scale, colourArgb);
}

bool beginAccentLayer (juce::Image& image, int width, int height, const EchoStageGeometry& geometry, float scale,
                       juce::uint32 colourArgb)
{
    // The floor of 1 avoids asking for a zero-sized picture; a real size of 0 is caught below and
    // the image is dropped.
    const auto pixelWidth = juce::jmax (1, layerPixels (width, scale));
    const auto pixelHeight = juce::jmax (1, layerPixels (height, scale));

    // A picture of the right size is cleared and reused instead of being made anew.
    if (! image.isValid() || image.getWidth() != pixelWidth || image.getHeight() != pixelHeight)
        image = makeImage (juce::Image::ARGB, pixelWidth, pixelHeight, true);
    else
        image.clear (image.getBounds());

    if (! image.isValid() || layerPixels (width, scale) == 0 || layerPixels (height, scale) == 0)
    {
        image = {};
        return false;
    }

    // The accent uses the lane colour at 38% of its saturation.
    const auto tint = withSaturationScaled (juce::Colour (colourArgb), 0.38f);
    const auto W = (float) width;
    const auto b = geometry.floorBottom();
    const auto horizon = 0.2f * b;
    const juce::Rectangle<float> all (W, (float) height);

    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        paintTintedGlow (g, all, { W * 0.5f, horizon }, tint);

        // A faint glow in the upper left of the sky, with a radius of at least 150.
        const juce::Point<float> skyCentre (0.22f * W, 0.42f * horizon);
        g.setGradientFill (radialGradient (tint, skyCentre, juce::jmax (0.3f * W, 150.0f),
                                           { { 0.0f, 0.026f }, { 0.3f, 0.014f }, { 0.7f, 0.005f }, { 1.0f, 0.0f } }));
        g.fillRect (0.0f, 0.0f, W, horizon + 0.12f * b);

        {
            // The floor wash fades from 15/255 at the floor bottom to nothing at the horizon.
            juce::ColourGradient wash (tint.withAlpha ((juce::uint8) 15), 0.0f, b, tint.withAlpha ((juce::uint8) 0), 0.0f, horizon, false);
            wash.addColour (0.3, tint.withAlpha ((juce::uint8) 8));
            wash.addColour (0.55, tint.withAlpha ((juce::uint8) 2));
            wash.addColour (0.78, tint.withAlpha ((juce::uint8) 1));
            g.setGradientFill (wash);
            g.fillRect (0.0f, horizon, W, b - horizon);
        }

        {
            // The band spans from 8% of the floor bottom above the horizon to 14% below it. at()
            // turns a y into the gradient's 0–1 position, and the band peaks at 15/255 on the
            // horizon.
            const auto top = horizon - 0.08f * b;
            const auto bottom = horizon + 0.14f * b;
            const auto at = [top, bottom] (float y) { return (double) ((y - top) / (bottom - top)); };
            juce::ColourGradient band (tint.withAlpha ((juce::uint8) 0), 0.0f, top, tint.withAlpha ((juce::uint8) 0), 0.0f, bottom, false);
            band.addColour (at ((top + horizon) * 0.5f), tint.withAlpha ((juce::uint8) 4));
            band.addColour (at (horizon), tint.withAlpha ((juce::uint8) 15));
            band.addColour (at ((horizon + bottom) * 0.5f), tint.withAlpha ((juce::uint8) 4));
            g.setGradientFill (band);
            g.fillRect (0.0f, top, W, bottom - top);
        }

        // These use the same positions as the background's floor lines, so the tint sits on them.
        for (int i = 1; i <= 10; ++i)
        {
            const auto f = (float) i / 10.0f;
            g.setColour (tint.withAlpha (0.04f + 0.075f * f));
            g.fillRect (0.0f, horizon + (0.97f * b - horizon) * std::pow (f, 1.8f), W, 1.0f);
        }
    }

    return true;
}

void finishAccentLayer (juce::Image& image, int width, int height, const EchoStageGeometry& geometry, float scale,
                        juce::uint32 colourArgb)
{
    if (! image.isValid())
        return;

    const juce::Colour colour (colourArgb);
    const auto b = geometry.floorBottom();
    const auto horizon = 0.2f * b;
    const juce::Rectangle<float> all ((float) width, (float) height);

    // The haze gathers on the horizon and thins out above and below it.
    scaleRows (image, scale, [horizon, b] (float y)
    {
        if (y < horizon)
            return juce::jmax (1.0f - 0.9f * std::pow ((horizon - y) / juce::jmax (horizon, 1.0f), 1.1f), 0.1f);

        const auto depth = juce::jmin ((y - horizon) / juce::jmax (b - horizon, 1.0f), 1.0f);
        return juce::jmax (1.0f - 0.8f * std::pow (depth, 1.2f), 0.2f);
    });

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    {
        const auto& area = geometry.stageArea;
        // The source glow sits at the axis start, 7.5% of the stage height above its bottom. It is
        // squashed to 22% of its height, with a radius of at least 40.
        const juce::Point<float> source (geometry.axisStart(), area.getBottom() - 0.075f * area.getHeight());
        const auto rx = juce::jmax (0.055f * area.getWidth(), 40.0f);
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::scale (1.0f, 0.22f, source.x, source.y));
        g.setGradientFill (radialGradient (blendColoursHsb (juce::Colour (nearWhite), colour, 0.2f), source, rx,
                                           { { 0.0f, 46.0f / 255.0f }, { 0.25f, 24.0f / 255.0f }, { 0.5f, 10.0f / 255.0f },
                                             { 0.75f, 3.0f / 255.0f }, { 1.0f, 0.0f } }));
        g.fillEllipse (juce::Rectangle<float> (2.0f * rx, 2.0f * rx).withCentre (source));
    }

    halvorn::glass::drawGrain (g, all, 0.008f);
}

void renderMeterGlow (juce::Image& image, const EchoStageGeometry& geometry, juce::uint32 accent)
{
    constexpr int width = 33;
    // The height is 66% of the stage height rounded up, at least 8. It becomes 0 when imageFits
    // rejects it, and the validity check below then returns.
    const auto wanted = (double) juce::jmax (std::ceil (0.66f * geometry.stageArea.getHeight()), 8.0f);
    const auto height = halvorn::ui::imageFits (width, wanted) ? (int) wanted : 0;

    // A picture of the same size is cleared and reused.
    if (image.isValid() && image.getWidth() == width && image.getHeight() == height)
        image.clear (image.getBounds());
    else
        image = makeImage (juce::Image::ARGB, width, height, true);

    if (! image.isValid())
        return;

    const auto colour = blendColoursHsb (juce::Colour (nearWhite), juce::Colour (accent), 0.2f);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        // Full strength over the middle, rounding off over the last tenth at each end.
        const auto v = ((float) y + 0.5f) / (float) height;
        // ends reaches 1 within a tenth of each end; ends²(3 − 2·ends) smooths it, giving 0.5 at v
        // = 0.05.
        const auto ends = juce::jlimit (0.0f, 1.0f, juce::jmin (v, 1.0f - v) * 10.0f);

        for (int x = 0; x < width; ++x)
        {
            // A Gaussian across the width leaves the outer columns at about exp(-4.7) ≈ 0.009.
            const auto u = ((float) x + 0.5f - width * 0.5f) / (width * 0.5f);
            const auto alpha = std::exp (-5.0f * u * u) * ends * ends * (3.0f - 2.0f * ends);
            data.setPixelColour (x, y, colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
        }
    }
}

void renderFocusBand (juce::Image& image, juce::uint32 accent)
{
    constexpr int width = 8, height = 96;

    // The band is only remade on a size mismatch; every pixel is overwritten below, so no clear is
    // needed.
    if (! image.isValid() || image.getWidth() != width || image.getHeight() != height)
        image = makeImage (juce::Image::ARGB, width, height, true);

    if (! image.isValid())
        return;

    const juce::Colour colour (accent);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        // d runs from -1 at the first row to +1 at the last, which leaves the end rows at
        // exp(-4.2) ≈ 0.015 alpha.
        const auto d = ((float) y - 47.5f) / 47.5f;
        const auto pixel = colour.withAlpha (std::exp (-4.2f * d * d));

        for (int x = 0; x < width; ++x)
            data.setPixelColour (x, y, pixel);
    }
}
} // namespace lmr
