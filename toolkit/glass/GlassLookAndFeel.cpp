// Glass look and feel: colours, fonts, the knob body cache and JUCE control drawing.
#include "toolkit/glass/GlassLookAndFeel.h"

#include "toolkit/glass/GlassDrawing.h"

#include "toolkit/ui/CheckedImage.h"
#include "toolkit/ui/Juce7Compat.h"

#include <cmath>

namespace halvorn::glass
{
namespace
{
// Focus held by a child also counts, so a combo box whose text editor has focus still gets its
// ring.
bool isFocused (const juce::Component& c)
{
    return c.hasKeyboardFocus (true);
}

// Takes the device's pixel scale, never below 1, so knob images are rendered at their logical size
// or larger and stay sharp on high-density screens.
float physicalScale (juce::Graphics& g)
{
    return juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
}

// Fetches the cached body for this size and scale and draws it into a logical square
// getKnobImageSide(size) wide, centred on the point; the image holds scale times as many pixels,
// so drawImage fits it down into that square.
void drawKnobBody (juce::Graphics& g, GlassLookAndFeel& lf, int size, juce::Point<float> centre)
{
    const auto& image = lf.getKnobImage (size, physicalScale (g));
    const auto side = GlassLookAndFeel::getKnobImageSide (size);
    g.drawImage (image, juce::Rectangle<float> (side, side).withCentre (centre));
}
} // namespace

// The default colours are applied from a table first; setAccentColours then fills the ids that
// follow the accent.
GlassLookAndFeel::GlassLookAndFeel()
{
    using juce::ComboBox, juce::Label, juce::PopupMenu, juce::ResizableWindow, juce::Slider, juce::TextEditor;

    const std::pair<int, juce::uint32> colourTable[] = {
        { ResizableWindow::backgroundColourId, palette::window },
        { Label::textColourId, palette::text },
        { Label::textWhenEditingColourId, palette::textBright },
        { Slider::textBoxBackgroundColourId, palette::transparent },
        { Slider::textBoxOutlineColourId, palette::transparent },
        { Slider::textBoxTextColourId, palette::textBright },
        { TextEditor::backgroundColourId, palette::panel },
        { TextEditor::outlineColourId, palette::transparent },
        { TextEditor::focusedOutlineColourId, palette::transparent },
        { TextEditor::textColourId, palette::textBright },
        { ComboBox::backgroundColourId, palette::panel },
        { ComboBox::outlineColourId, palette::transparent },
        { ComboBox::textColourId, palette::text },
        { ComboBox::arrowColourId, palette::textMuted },
        { PopupMenu::backgroundColourId, palette::panel },
        { PopupMenu::textColourId, palette::text },
    };

    for (const auto& [id, colour] : colourTable)
        setColour (id, juce::Colour (colour));

    setAccentColours (palette::accent, palette::accentLight);
}

// Each cached knob image is released explicitly before the rest of the look and feel is torn down.
GlassLookAndFeel::~GlassLookAndFeel()
{
    for (auto& entry : knobImages)
        entry.image = {};
}

// The draw methods read accent and accent2 on every paint, so a change shows on the next repaint;
// cached knob bodies follow too, because getKnobImage keys them on the quantised accent.
void GlassLookAndFeel::setAccentColours (juce::uint32 newAccent, juce::uint32 newAccent2)
{
    accent = newAccent;
    accent2 = newAccent2;
    setColour (juce::PopupMenu::highlightedBackgroundColourId, withAlphaByte (accent, 0xe6));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (palette::bgDeep));
    setColour (juce::TextEditor::highlightColourId, withAlphaByte (accent, 0x59));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (accent));
}

//==============================================================================
juce::Colour GlassLookAndFeel::getQuantisedAccent() const
{
    // The accent is snapped to a grid in HSB before it keys the knob cache and tints the rim: hue
    // 0.51 becomes round(12.24)/24 = 0.5, and alpha is always 1.
    float hue = 0.0f, saturation = 0.0f, brightness = 0.0f;
    juce::Colour (accent).getHSB (hue, saturation, brightness);

    // coarse steps keep an animated accent from re-rendering bodies on every frame
    hue = std::round (hue * 24.0f) / 24.0f;
    saturation = std::round (saturation * 16.0f) / 16.0f;
    brightness = std::round (brightness * 16.0f) / 16.0f;
    return juce::Colour::fromHSV (hue, saturation, brightness, 1.0f);
}

// The disc diameter is at least 8 and gets a margin of ceil(0.3 × diameter) on each side for the
// shadow: size 20 gives 20 + 2 × 6 = 32, and size 5 gives 8 + 2 × 3 = 14.
float GlassLookAndFeel::getKnobImageSide (int size) noexcept
{
    const auto d = static_cast<float> (juce::jmax (size, 8));
    const auto margin = std::ceil (0.3f * d);
    return d + 2.0f * margin;
}

// A small cache of knob bodies. An entry of the same size is reused, and re-rendered in place if
// the accent or scale changed; otherwise the least recently used entry is overwritten. The
// returned image changes whenever a later call renders into that entry.
const juce::Image& GlassLookAndFeel::getKnobImage (int size, float scale)
{
    // A NaN, infinite, zero or negative scale falls back to 1 rather than reaching the pixel-size
    // arithmetic.
    if (! (std::isfinite (scale) && scale > 0.0f))
        scale = 1.0f;

    const auto quantised = getQuantisedAccent();
    const auto key = quantised.getARGB();

    auto* entry = &knobImages.front();
    bool foundSize = false;

    // Size alone picks the slot, so one size never occupies two entries at different scales or
    // colours.
    for (auto& candidate : knobImages)
    {
        if (candidate.size == size)
        {
            entry = &candidate;
            foundSize = true;
            break;
        }
    }

    // With no size match, the entry with the smallest lastUse wins; the strict comparison keeps
    // the first of any equal ones.
    if (! foundSize)
        for (auto& candidate : knobImages)
            if (candidate.lastUse < entry->lastUse)
                entry = &candidate;

    // A hit needs the same size and colour key, a valid image, and a scale within
    // compat::approximatelyEqual of the requested one. An entry left without an image always fails
    // this test, so the next call tries to render again.
    if (entry->size == size && entry->colourKey == key && entry->image.isValid()
        && compat::approximatelyEqual (entry->scale, scale))
    {
        // useCounter only grows, so lastUse orders entries by how recently each was returned.
        entry->lastUse = ++useCounter;
        return entry->image;
    }

    renderKnobImage (*entry, size, scale, quantised);
    entry->lastUse = ++useCounter;
    return entry->image;
}

// Draws the knob body in logical units into a square whose pixel side is scale times the logical
// side, then stores it with the key it was built for.
void GlassLookAndFeel::renderKnobImage (KnobImageEntry& entry, int size, float scale, juce::Colour quantised) const
{
    const auto d = static_cast<float> (juce::jmax (size, 8));
    const auto margin = std::ceil (0.3f * d);
    const auto side = d + 2.0f * margin;
    // The pixel side rounds up and is at least 1: side 32 gives 48 pixels at scale 1.5 and 40 at
    // scale 1.25.
    const auto pixels = juce::jmax (1.0, std::ceil ((double) side * (double) scale));

    // A knob too large for any picture (a window forced past its limits) is drawn without one.
    auto image = halvorn::ui::imageFits (pixels, pixels) ? halvorn::ui::makeImage (juce::Image::ARGB, (int) pixels, (int) pixels, true)
                                                         : juce::Image();

    // Without an image nothing is drawn, but the entry still records this size, colour and scale,
    // with an empty image.
    if (image.isValid())
    {
        juce::Graphics g (image);
        // The transform lets all the geometry below be written in logical units while the image
        // holds physical pixels.
        g.addTransform (juce::AffineTransform::scale (scale));

        const juce::Point<float> c (side * 0.5f, side * 0.5f);
        const auto R = d * 0.5f;
        const auto disc = juce::Rectangle<float> (d, d).withCentre (c);

        // drop shadow
        const juce::Point<float> shadowCentre (c.x, c.y + 0.11f * R);
        // The shadow reaches 0.9 of the margin past the disc and sits 0.11 R lower: size 20 gives
        // R 10, margin 6, and a radius of 15.4 centred 1.1 below the disc centre.
        const auto shadowRadius = 0.9f * margin + R;
        // A radial gradient (the true flag) from the shadow centre to a point shadowRadius to its
        // right, fading through stops at 60, 78 and 91 % to transparent at the edge.
        juce::ColourGradient shadow (withAlphaByte (palette::black, 0x7a), shadowCentre,
                                     withAlphaByte (palette::black, 0), shadowCentre.translated (shadowRadius, 0.0f), true);
        shadow.addColour (0.6, withAlphaByte (palette::black, 0x52));
        shadow.addColour (0.78, withAlphaByte (palette::black, 0x21));
        shadow.addColour (0.91, withAlphaByte (palette::black, 0x0a));
        g.setGradientFill (shadow);
        g.fillEllipse (juce::Rectangle<float> (2.0f * shadowRadius, 2.0f * shadowRadius).withCentre (shadowCentre));

        // body
        const juce::Colour raised (palette::panelRaised);
        // Top-to-bottom body shading, with the lighter raised colour above, the darker panel
        // colour below, and a mid stop at 52 %.
        juce::ColourGradient body (raised.brighter (0.1f), c.x, disc.getY(),
                                   juce::Colour (palette::panel).darker (0.16f), c.x, disc.getBottom(), false);
        body.addColour (0.52, raised.darker (0.03f));
        g.setGradientFill (body);
        g.fillEllipse (disc);

        {
            // The sheen over the top 42 % of the disc is clipped to the ellipse, so its rectangle
            // does not show at the sides.
            const juce::Graphics::ScopedSaveState saved (g);
            juce::Path clip;
            clip.addEllipse (disc);
            g.reduceClipRegion (clip);

            const auto sheen = disc.withHeight (0.42f * d);
            g.setGradientFill (juce::ColourGradient (withAlphaByte (palette::white, 0x11), c.x, sheen.getY(),
                                                     withAlphaByte (palette::white, 0), c.x, sheen.getBottom(), false));
            g.fillRect (sheen);
        }

        // A dark inner ring, 0.11 R thick but at least 1 (size 20 gives 1.1), set 0.055 R inside
        // the edge plus half its width so the stroke stays within the disc.
        const auto ringThickness = juce::jmax (0.11f * R, 1.0f);
        g.setColour (withAlphaByte (palette::black, 0x1a));
        g.drawEllipse (disc.reduced (0.055f * R + ringThickness * 0.5f), ringThickness);

        // The bright outline is drawn just inside the disc edge, over the dark ring.
        g.setColour (withAlphaByte (palette::edge, 0xf2));
        g.drawEllipse (disc.reduced (0.5f), 1.1f);

        // Angles run clockwise from twelve o'clock, so π ± 1.15 is a dark arc centred on six
        // o'clock that shades the lower rim.
        const auto pi = juce::MathConstants<float>::pi;
        g.setColour (withAlphaByte (palette::black, 0x57));
        g.strokePath (arc (c, R - 0.8f, pi - 1.15f, pi + 1.15f), juce::PathStrokeType (1.2f));

        // rim highlights in a pale tint of the accent
        float hue = 0.0f, saturation = 0.0f, brightness = 0.0f;
        // The tint keeps the accent's hue at 16 % of its saturation and lifts brightness to 0.4 b
        // + 0.55: b = 1 gives 0.95, and b = 0 gives 0.55.
        quantised.getHSB (hue, saturation, brightness);
        const auto tint = juce::Colour::fromHSV (hue, saturation * 0.16f,
                                                 juce::jlimit (0.0f, 1.0f, 0.4f * brightness + 0.55f), 1.0f);
        // Three arcs centred on twelve o'clock, each narrower, thinner and more opaque than the
        // one before, stack into a highlight brightest at the top.
        const struct { float halfAngle, width, alpha; } highlights[] = { { 1.45f, 1.6f, 0.12f },
                                                                          { 1.15f, 1.3f, 0.3f },
                                                                          { 0.8f, 1.0f, 0.6f } };

        for (const auto& h : highlights)
        {
            g.setColour (tint.withAlpha (h.alpha));
            g.strokePath (arc (c, R - 1.0f, -h.halfAngle, h.halfAngle),
                          juce::PathStrokeType (h.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    // The key is recorded even when the image is empty.
    entry.size = size;
    entry.colourKey = quantised.getARGB();
    entry.scale = scale;
    entry.image = image;
}

//==============================================================================
void GlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The disabled layer is created first, so it is alive for every draw call below and ends when
    // the method returns.
    const ScopedDisabledLayer layer (g, button);
    // A 2-pixel inset leaves room for the focus ring drawn 1.4 outside; a radius of half the
    // height gives fully rounded ends.
    const auto area = button.getLocalBounds().toFloat().reduced (2.0f);
    const auto radius = area.getHeight() * 0.5f;

    // A toggled-on button is a lit pill in the accent colours, inset a further 0.6 for its glow;
    // any other state is a glass panel.
    if (button.getToggleState())
        drawLitPill (g, area.reduced (0.6f), accent, accent2, radius, shouldDrawButtonAsDown);
    else
        drawGlassPanel (g, area, radius, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (isFocused (button))
    {
        g.setColour (withAlphaByte (accent, 0xa6));
        g.drawRoundedRectangle (area.expanded (1.4f), radius + 1.4f, 1.2f);
    }
}

juce::Font GlassLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (10.5f, true).withExtraKerningFactor (0.08f);
}

// Text is centred on one line, within the width less 4 pixels on each side. A toggled button first
// draws a copy one pixel lower in a darkened accent as a shadow, then the text in the deep
// background colour over the bright pill.
void GlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    const ScopedDisabledLayer layer (g, button);
    g.setFont (getTextButtonFont (button, button.getHeight()));

    const juce::Rectangle<int> area (4, 0, button.getWidth() - 8, button.getHeight());
    const auto text = button.getButtonText();

    if (button.getToggleState())
    {
        g.setColour (juce::Colour (accent).darker (0.55f).withAlpha (static_cast<juce::uint8> (0x8c)));
        g.drawFittedText (text, area.translated (0, 1), juce::Justification::centred, 1);
        g.setColour (juce::Colour (palette::bgDeep));
    }
    else
    {
        g.setColour (juce::Colour (shouldDrawButtonAsHighlighted ? palette::textBright : palette::text));
    }

    g.drawFittedText (text, area, juce::Justification::centred, 1);
}

juce::Font GlassLookAndFeel::getPopupMenuFont()
{
    return makeFont (13.0f, false);
}

// The arrow-button position arguments are ignored; the whole box is one glass panel with a chevron
// at a fixed distance from the right edge.
void GlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                     int, int, int, int, juce::ComboBox& box)
{
    const auto area = juce::Rectangle<float> (static_cast<float> (width), static_cast<float> (height)).reduced (0.8f);
    // isMouseOver(true) includes children, so hovering over the box's label still lights the
    // panel.
    drawGlassPanel (g, area, 8.0f, box.isMouseOver (true), isButtonDown);

    if (isFocused (box))
    {
        g.setColour (withAlphaByte (accent, 0xa6));
        g.drawRoundedRectangle (area, 8.0f, 1.0f);
    }

    // The chevron spans 8 pixels, from 18.8 to 10.8 in from the right edge, and dips 4.5 at its
    // middle.
    const auto w = static_cast<float> (width);
    const auto cy = static_cast<float> (height) * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (w - 18.8f, cy - 1.5f);
    chevron.lineTo (w - 14.8f, cy + 3.0f);
    chevron.lineTo (w - 10.8f, cy - 1.5f);
    g.setColour (juce::Colour (palette::textMuted));
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font GlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (10.5f, true).withExtraKerningFactor (0.06f);
}

// Only labels whose parent is a Slider get this drawing; every other label falls back to the plain
// LookAndFeel_V2 drawing.
void GlassLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) == nullptr)
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    // While the label is being edited, its text editor draws the text, so nothing is painted here.
    if (label.isBeingEdited())
        return;

    // A disabled value text drops to alpha 0x66 of 0xff.
    g.setColour (withAlphaByte (palette::textBright, label.isEnabled() ? 0xff : 0x66));
    g.setFont (getLabelFont (label));
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1);
}

// Labels inside a slider take their height from that slider's "hnTightValue" setting; other labels
// keep their own font.
juce::Font GlassLookAndFeel::getLabelFont (juce::Label& label)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()))
        return makeFont (getSliderValueFontHeight (*slider), true);

    return label.getFont();
}

//==============================================================================
void GlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float minSliderPos, float maxSliderPos,
                                         juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the two plain linear styles are drawn here; bar styles and two- or three-value styles
    // go to LookAndFeel_V4.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const ScopedDisabledLayer layer (g, slider);
    const auto vertical = style == juce::Slider::LinearVertical;
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto extent = vertical ? bounds.getHeight() : bounds.getWidth();
    const auto cross = vertical ? bounds.getWidth() : bounds.getHeight();
    // The track is 8 shorter than the extent, leaving 4 at each end for the thumb, but never
    // shorter than 8: a 100-wide slider gets a 92 track.
    const auto length = juce::jmax (extent - 8.0f, 8.0f);
    constexpr float thickness = 5.0f, trackRadius = 2.5f;

    const auto track = vertical ? juce::Rectangle<float> (thickness, length).withCentre (bounds.getCentre())
                                : juce::Rectangle<float> (length, thickness).withCentre (bounds.getCentre());

    g.setColour (juce::Colour (0xff10141au));
    g.fillRoundedRectangle (track, trackRadius);

    // A dark line along the top (left, when vertical) inner edge and a faint light line just past
    // the bottom (right) edge make the track look recessed.
    g.setColour (withAlphaByte (palette::black, 0x73));
    g.fillRect (vertical ? juce::Rectangle<float> (track.getX(), track.getY() + 1.5f, 1.2f, track.getHeight() - 3.0f)
                         : juce::Rectangle<float> (track.getX() + 1.5f, track.getY(), track.getWidth() - 3.0f, 1.2f));
    g.setColour (withAlphaByte (palette::white, 0x0f));
    g.fillRect (vertical ? juce::Rectangle<float> (track.getRight(), track.getY() + 1.5f, 1.0f, track.getHeight() - 3.0f)
                         : juce::Rectangle<float> (track.getX() + 1.5f, track.getBottom(), track.getWidth() - 3.0f, 1.0f));

    // sliderPos is clamped into the track, so the thumb never leaves it, even when the position
    // falls in the 4 left at either end.
    const auto thumb = vertical ? juce::Point<float> (track.getCentreX(), juce::jlimit (track.getY(), track.getBottom(), sliderPos))
                                : juce::Point<float> (juce::jlimit (track.getX(), track.getRight(), sliderPos), track.getCentreY());
    // The fill runs from the minimum end to the thumb: from the left when horizontal, and up from
    // the bottom when vertical.
    const auto fill = vertical ? track.withTop (thumb.y) : track.withRight (thumb.x);
    const auto fillLength = vertical ? fill.getHeight() : fill.getWidth();

    // Fills of a pixel or less are skipped, so a slider at its minimum shows no accent.
    if (fillLength > 1.0f)
    {
        g.setColour (withAlphaByte (accent, 0x33));
        g.fillRoundedRectangle (fill.expanded (2.0f), trackRadius + 2.0f);

        const auto start = vertical ? juce::Point<float> (fill.getCentreX(), fill.getBottom())
                                    : juce::Point<float> (fill.getX(), fill.getCentreY());
        // The gradient runs from accent at the minimum end to accent2 at the thumb, so the second
        // colour always sits under the knob.
        g.setGradientFill (juce::ColourGradient (juce::Colour (accent), start, juce::Colour (accent2), thumb, false));
        g.fillRoundedRectangle (fill, trackRadius);
    }

    // The thumb size follows the cross extent: under 16 gives 12, otherwise cross − 4 capped at
    // 20, so 18 gives 14 and 30 gives 20.
    const auto thumbSize = cross < 16.0f ? 12 : juce::jmin (static_cast<int> (cross) - 4, 20);
    drawKnobBody (g, *this, thumbSize, thumb);

    if (isFocused (slider))
    {
        g.setColour (withAlphaByte (palette::textBright, 0xa6));
        g.drawRoundedRectangle (slider.getLocalBounds().toFloat().reduced (1.0f), 4.0f, 1.2f);
    }

    // The pointer is drawn after the knob and the focus ring, across the track direction, 0.42 of
    // the thumb size long.
    const auto halfLength = 0.21f * static_cast<float> (thumbSize);
    const auto pointer = vertical ? juce::Line<float> (thumb.x - halfLength, thumb.y, thumb.x + halfLength, thumb.y)
                                  : juce::Line<float> (thumb.x, thumb.y - halfLength, thumb.x, thumb.y + halfLength);
    g.setColour (withAlphaByte (palette::textBright, 0xeb));
    g.drawLine (pointer, 1.6f);
}

// The dial is the largest square 6 inside the bounds. R is its half-side, t the radius of the
// value arc, and u two thirds of t for the knob: 100 × 100 gives dialSide 88, R 44, t 39.5, u ≈
// 26.07 and knob size 52.
void GlassLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    const ScopedDisabledLayer layer (g, slider);

    const auto dialSide = static_cast<float> (juce::jmax (0, juce::jmin (width - 12, height - 12)));
    const auto dial = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (6.0f)
                          .withSizeKeepingCentre (dialSide, dialSide);
    const auto centre = dial.getCentre();
    const auto R = dialSide * 0.5f;
    const auto t = R - 4.5f;
    const auto u = 0.66f * t;
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);

    // The knob is at least 10 even when u is tiny or negative.
    drawKnobBody (g, *this, juce::jmax (juce::roundToInt (2.0f * u), 10), centre);

    // Focus wins over hover for the ring, which sits one pixel outside the dial.
    const auto ring = dial.expanded (1.0f);

    if (isFocused (slider))
    {
        g.setColour (juce::Colour (palette::textBright).withAlpha (0.65f));
        g.drawEllipse (ring, 1.3f);
    }
    else if (slider.isMouseOverOrDragging())
    {
        g.setColour (juce::Colour (palette::textBright).withAlpha (0.25f));
        g.drawEllipse (ring, 0.8f);
    }

    // A dial side of 9 or less leaves no room for the arc, so only the knob and the ring are
    // drawn.
    if (t <= 0.0f)
        return;

    // Ticks appear only when the gap between the knob and the arc is at least 10.5, which needs
    // bounds about 83 wide or more; in the 100 × 100 example, t − u ≈ 13.4, inner ≈ 28.6 and outer
    // ≈ 31.9.
    if (t - u >= 10.5f)
    {
        const auto inner = u + 2.5f;
        const auto outer = juce::jmin (t - 5.0f, u + 5.8f);

        // 21 ticks split the sweep into 20 equal steps; every fifth one (0, 5, 10, 15, 20) is
        // brighter.
        for (int i = 0; i <= 20; ++i)
        {
            const auto a = startAngle + static_cast<float> (i) * (endAngle - startAngle) / 20.0f;
            g.setColour (juce::Colour (palette::faint).withAlpha (i % 5 == 0 ? 0.55f : 0.32f));
            g.drawLine (juce::Line<float> (pointOnCircle (centre, inner, a), pointOnCircle (centre, outer, a)), 1.0f);
        }
    }

    g.setColour (withAlphaByte (palette::edge, 0xe6));
    g.strokePath (arc (centre, t, startAngle, endAngle), juce::PathStrokeType (1.6f));

    // The value arc is skipped until sliderPos passes 0.004, so a dial at its start shows only the
    // track.
    if (sliderPos > 0.004f)
    {
        const auto valueArc = arc (centre, t, startAngle, angle);
        const juce::PathStrokeType glowStroke (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        // A wide translucent stroke under the 3-wide gradient stroke gives the arc its glow; the
        // gradient runs from the dial's bottom-left to its top-right.
        g.setColour (withAlphaByte (accent, 0x29));
        g.strokePath (valueArc, glowStroke);
        g.setGradientFill (juce::ColourGradient (juce::Colour (accent), dial.getBottomLeft(),
                                                 juce::Colour (accent2), dial.getTopRight(), false));
        g.strokePath (valueArc, arcStroke);
    }

    g.setColour (withAlphaByte (palette::textBright, 0xeb));
    // The pointer runs from 0.45 u to 0.88 u along the value angle, so it stays on the knob face.
    g.drawLine (juce::Line<float> (pointOnCircle (centre, 0.45f * u, angle), pointOnCircle (centre, 0.88f * u, angle)), 2.0f);

    // The dot rides the arc at the value angle: a 9-wide translucent halo under a 4.2-wide solid
    // centre.
    const auto dot = pointOnCircle (centre, t, angle);
    g.setColour (withAlphaByte (accent2, 0x59));
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (dot));
    g.setColour (juce::Colour (accent2).withAlpha (1.0f));
    g.fillEllipse (juce::Rectangle<float> (4.2f, 4.2f).withCentre (dot));
}

// The default text box is restyled: centred, with no background or outline except while being
// edited.
juce::Label* GlassLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, juce::Colour (palette::textBright));
    label->setColour (juce::Label::backgroundColourId, juce::Colour (palette::transparent));
    label->setColour (juce::Label::outlineColourId, juce::Colour (palette::transparent));
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (palette::panel));
    // The accent is read only once, here, so a box created before a later setAccentColours keeps
    // the old editing outline.
    label->setColour (juce::Label::outlineWhenEditingColourId, withAlphaByte (accent, 0x99));
    return label;
}
} // namespace halvorn::glass
