// Glass panel, lit pill, grain and the disabled layer.
#include "toolkit/glass/GlassDrawing.h"

#include "toolkit/ui/CheckedImage.h"

namespace halvorn::glass
{
namespace
{
// Opacity of the transparency layer that ScopedDisabledLayer opens around everything a disabled
// component draws.
constexpr float disabledOpacity = 0.38f;

// A linear (not radial) gradient running straight down from yTop to yBottom at column x; x only
// anchors it, so the colour varies with y alone.
juce::ColourGradient verticalGradient (juce::Colour top, juce::Colour bottom, float yTop, float yBottom, float x)
{
    return juce::ColourGradient (top, x, yTop, bottom, x, yBottom, false);
}
} // namespace

// A missing property reads as a void var, which converts to false, so a slider gets 13.5 unless it
// sets the flag.
float getSliderValueFontHeight (const juce::Slider& slider)
{
    return static_cast<bool> (slider.getProperties()["hnTightValue"]) ? 10.5f : 13.5f;
}

// Whether to fade is decided once, at construction; the destructor ends the layer only if this
// object began one, so begin and end stay paired, and copying is deleted so the end cannot run
// twice.
ScopedDisabledLayer::ScopedDisabledLayer (juce::Graphics& g, const juce::Component& component)
    : graphics (g), active (! component.isEnabled())
{
    if (active)
        graphics.beginTransparencyLayer (disabledOpacity);
}

ScopedDisabledLayer::~ScopedDisabledLayer()
{
    if (active)
        graphics.endTransparencyLayer();
}

// Pressed drops the outer shadow and paints an inner one, while highlighted only brightens the top
// colour; the passes run shadow, body, clipped inner detail, then outline.
void drawGlassPanel (juce::Graphics& g, juce::Rectangle<float> r, float cornerRadius, bool highlighted, bool pressed)
{
    // The radius is clamped to half the height, so the ends become full semicircles at most:
    // height 20 with cornerRadius 12 gives 10, and a negative radius becomes 0.
    const auto radius = juce::jmax (0.0f, juce::jmin (cornerRadius, r.getHeight() * 0.5f));

    // Two offset shadows lift the unpressed panel: a tight one 1.1 below, and a wider, fainter one
    // 2 below and 0.6 larger.
    if (! pressed)
    {
        g.setColour (withAlphaByte (palette::black, 0x42));
        g.fillRoundedRectangle (r.translated (0.0f, 1.1f), radius);
        g.setColour (withAlphaByte (palette::black, 0x1a));
        g.fillRoundedRectangle (r.expanded (0.6f).translated (0.0f, 2.0f), radius + 0.6f);
    }

    // The body path is filled and then reused as the clip for the inner bands, so they never spill
    // past the rounded corners.
    juce::Path body;
    body.addRoundedRectangle (r, radius);

    const juce::Colour panel (palette::panel);
    const juce::Colour raised (palette::panelRaised);
    const auto top = pressed ? panel.darker (0.1f) : (highlighted ? raised.brighter (0.07f) : raised);
    const auto bottom = pressed ? panel.darker (0.02f) : panel.darker (0.1f);
    g.setGradientFill (verticalGradient (top, bottom, r.getY(), r.getBottom(), r.getX()));
    g.fillPath (body);

    {
        // Saving state lets the clip be undone before the outline, which has to reach the edge of
        // the body.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (body);

        if (pressed)
        {
            // A shadow over the top 45 % fades from alpha 0x4c, through 0x1f at 45 % of the band,
            // to nothing, so the panel reads as pushed in.
            const auto band = r.withHeight (r.getHeight() * 0.45f);
            auto shadow = verticalGradient (withAlphaByte (palette::black, 0x4c), withAlphaByte (palette::black, 0),
                                            band.getY(), band.getBottom(), band.getX());
            shadow.addColour (0.45, withAlphaByte (palette::black, 0x1f));
            g.setGradientFill (shadow);
            g.fillRect (band);

            g.setColour (withAlphaByte (palette::white, 0x0d));
            g.fillRect (r.withTop (r.getBottom() - 1.2f));
        }
        else
        {
            // A one-pixel highlight line just under the top edge, inset 1 from each side so it
            // stays off the curved corners.
            g.setColour (withAlphaByte (palette::white, highlighted ? 0x29 : 0x1c));
            g.fillRect (juce::Rectangle<float> (r.getX() + 1.0f, r.getY() + 0.8f, r.getWidth() - 2.0f, 1.0f));

            const auto sheenBand = r.withHeight (r.getHeight() * 0.38f);
            g.setGradientFill (verticalGradient (withAlphaByte (palette::white, highlighted ? 0x12 : 0x0d),
                                                 withAlphaByte (palette::white, 0),
                                                 sheenBand.getY(), sheenBand.getBottom(), sheenBand.getX()));
            g.fillRect (sheenBand);
        }
    }

    // The 1-pixel outline is pulled in by 0.4 so it stays inside r, and its radius shrinks by the
    // same amount, kept at 0 or more.
    g.setColour (withAlphaByte (palette::edge, 0xf2));
    g.drawRoundedRectangle (r.reduced (0.4f), juce::jmax (0.0f, radius - 0.4f), 1.0f);
}

// colour2 tints the top of the body and the rim, and colour tints the bottom, glow and shading;
// pressed darkens both ends and adds an inset shadow.
void drawLitPill (juce::Graphics& g, juce::Rectangle<float> r, juce::uint32 colourArgb, juce::uint32 colour2Argb,
                  float cornerRadius, bool pressed)
{
    const auto radius = juce::jmax (0.0f, juce::jmin (cornerRadius, r.getHeight() * 0.5f));
    const juce::Colour colour (colourArgb);
    const juce::Colour colour2 (colour2Argb);

    if (! pressed)
    {
        g.setColour (withAlphaByte (palette::black, 0x38));
        g.fillRoundedRectangle (r.translated (0.0f, 1.1f), radius);
    }

    // A halo 1.8 beyond the pill, in the base colour at alpha 0x38, drawn whether pressed or not.
    g.setColour (colour.withAlpha (static_cast<juce::uint8> (0x38)));
    g.fillRoundedRectangle (r.expanded (1.8f), radius + 1.8f);

    juce::Path body;
    body.addRoundedRectangle (r, radius);
    g.setGradientFill (verticalGradient (pressed ? colour2.darker (0.08f) : colour2.brighter (0.18f),
                                         pressed ? colour.darker (0.25f) : colour.darker (0.15f),
                                         r.getY(), r.getBottom(), r.getX()));
    g.fillPath (body);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (body);

        // Gloss over the top 55 %, with an extra stop at 38 % so it falls off faster than a
        // two-stop fade would.
        const auto gloss = r.withHeight (r.getHeight() * 0.55f);
        auto glossFill = verticalGradient (withAlphaByte (palette::white, pressed ? 0x2e : 0x6b),
                                           withAlphaByte (palette::white, 0),
                                           gloss.getY(), gloss.getBottom(), gloss.getX());
        glossFill.addColour (0.38, withAlphaByte (palette::white, pressed ? 0x1a : 0x38));
        g.setGradientFill (glossFill);
        g.fillRect (gloss);

        // A faint light band rising from the bottom 24 % gives the lower edge a reflected glow.
        const auto lowBand = r.withTop (r.getBottom() - r.getHeight() * 0.24f);
        g.setGradientFill (verticalGradient (withAlphaByte (palette::white, 0), withAlphaByte (palette::white, 0x2e),
                                             lowBand.getY(), lowBand.getBottom(), lowBand.getX()));
        g.fillRect (lowBand);

        // A 1.4-tall dark line along the bottom edge, in a much darker shade of the base colour.
        g.setColour (colour.darker (0.55f).withAlpha (static_cast<juce::uint8> (0x73)));
        g.fillRect (r.withTop (r.getBottom() - 1.4f));

        if (pressed)
        {
            const auto inset = r.withHeight (r.getHeight() * 0.48f);
            const auto shade = colour.darker (0.62f);
            auto insetFill = verticalGradient (shade.withAlpha (static_cast<juce::uint8> (0x6b)),
                                               shade.withAlpha (static_cast<juce::uint8> (0)),
                                               inset.getY(), inset.getBottom(), inset.getX());
            insetFill.addColour (0.45, shade.withAlpha (static_cast<juce::uint8> (0x29)));
            g.setGradientFill (insetFill);
            g.fillRect (inset);
        }
    }

    // The rim is stroked 0.9 inside the edge; pressing lowers its alpha from 0x99 to 0x4c.
    g.setColour (colour2.brighter (0.35f).withAlpha (static_cast<juce::uint8> (pressed ? 0x4c : 0x99)));
    g.drawRoundedRectangle (r.reduced (0.9f), juce::jmax (0.0f, radius - 0.9f), 1.1f);
}

// The negated comparison also returns for a NaN opacity, since no ordering test accepts NaN.
void drawGrain (juce::Graphics& g, juce::Rectangle<float> r, float opacity)
{
    if (r.isEmpty() || ! (opacity > 0.0f))
        return;

    constexpr int tileSide = 128;
    // The 128-by-128 tile is built anew on each call; when makeImage gives an invalid image,
    // nothing is drawn.
    auto tile = halvorn::ui::makeImage (juce::Image::ARGB, tileSide, tileSide, true);

    if (! tile.isValid())
        return;

    juce::Random random (0x6c61737347726169);   // fixed, so every call yields the same grain

    for (int y = 0; y < tileSide; ++y)
    {
        for (int x = 0; x < tileSide; ++x)
        {
            // Each pixel is white or black at random, with alpha 0.25 + 0.25·(u1 + u2); summing
            // two uniform draws makes the alphas, which lie between 0.25 and 0.75, cluster near
            // 0.5.
            const auto white = random.nextBool();
            const auto u1 = random.nextFloat();
            const auto u2 = random.nextFloat();
            const auto alpha = 0.25f + 0.25f * (u1 + u2);
            tile.setPixelAt (x, y, juce::Colour (white ? palette::white : palette::black).withAlpha (alpha));
        }
    }

    // The tile is anchored at the area's rounded top-left, so the grain moves with the area
    // instead of staying fixed to the context origin.
    const auto anchor = r.getTopLeft().roundToInt();
    // The fill opacity is capped at 0.012: a requested 0.5 draws at 0.012, while 0.005 draws as
    // asked.
    g.setTiledImageFill (tile, anchor.x, anchor.y, juce::jmin (opacity, 0.012f));
    g.fillRect (r);
}
} // namespace halvorn::glass
