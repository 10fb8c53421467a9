// The product's look: the glass look with precision dials, hover glows and frameless labels.
#include "editor/controls/LumarestLookAndFeel.h"

#include "toolkit/glass/GlassDrawing.h"

namespace lmr
{
namespace palette = halvorn::glass::palette;
using halvorn::glass::arc;
using halvorn::glass::pointOnCircle;
using halvorn::glass::withAlphaByte;

namespace
{
// A slider without the property yields a void var, which reads as false, so it gets the ordinary
// glass knob.
bool isPrecisionSlider (const juce::Slider& slider)
{
    return static_cast<bool> (slider.getProperties()[LumarestLookAndFeel::precisionProperty]);
}

// The text is fitted to one line inside the label's bounds, shrinking it if needed, with no
// background or outline.
void drawTextFitted (juce::Graphics& g, const juce::Label& label, juce::Colour colour, const juce::Font& font)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1);
}
} // namespace

const juce::Identifier LumarestLookAndFeel::precisionProperty { "tessalinePrecision" };

float LumarestLookAndFeel::getDialRadius (int width, int height) noexcept
{
    // A 60 by 50 slider gives 25 - 1.5 = 23.5.
    return static_cast<float> (juce::jmin (width, height)) * 0.5f - 1.5f;
}

float LumarestLookAndFeel::getDialBodyRadius (float dialRadius) noexcept
{
    // Example: a dial radius of 23.5 gives a body of 20; a dial radius of 10 still gives 8.
    return juce::jmax (8.0f, dialRadius - 3.5f);
}

void LumarestLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                            float startAngle, float endAngle, juce::Slider& slider)
{
    // Precision dials replace the whole glass drawing and get no hover glow.
    if (isPrecisionSlider (slider))
    {
        drawPrecisionDial (g, x, y, width, height, position, startAngle, endAngle, slider);
        return;
    }

    if (slider.isEnabled() && slider.isMouseOverOrDragging())
        drawHoverGlow (g, x, y, width, height);

    GlassLookAndFeel::drawRotarySlider (g, x, y, width, height, position, startAngle, endAngle, slider);
}

void LumarestLookAndFeel::drawPrecisionDial (juce::Graphics& g, int x, int y, int width, int height, float position,
                                             float startAngle, float endAngle, juce::Slider& slider)
{
    // Restores the graphics state after the disabled layer and the strokes below.
    const juce::Graphics::ScopedSaveState saved (g);
    const halvorn::glass::ScopedDisabledLayer layer (g, slider);   // also when a parent is disabled

    const juce::Point<float> centre ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);
    const auto R = getDialRadius (width, height);
    const auto b = getDialBodyRadius (R);

    // the body comes from the glass cache, rendered once per size, accent and pixel scale
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto& body = getKnobImage (juce::roundToInt (2.0f * b), scale);

    if (body.isValid())
    {
        const auto side = juce::Rectangle<float> ((float) body.getWidth() / scale, (float) body.getHeight() / scale);
        g.drawImage (body, side.withCentre (centre));
    }

    const auto valueAngle = startAngle + position * (endAngle - startAngle);

    // Seventeen ticks; those at 0, 4, 8, 12 and 16 are major: longer (3.1 against 1.7) and
    // brighter.
    for (int i = 0; i <= 16; ++i)
    {
        const auto angle = startAngle + (float) i * (endAngle - startAngle) / 16.0f;
        const auto major = i % 4 == 0;
        g.setColour (withAlphaByte (palette::textMuted, major ? 140 : 61));
        g.drawLine (juce::Line<float> (pointOnCircle (centre, R - (major ? 3.1f : 1.7f), angle), pointOnCircle (centre, R, angle)), 0.8f);
    }

    g.setColour (withAlphaByte (palette::edge, 0xcc));
    g.strokePath (arc (centre, R, startAngle, endAngle), juce::PathStrokeType (1.5f));

    // The value arc is stroked twice: a wide, faint accent halo, then a thin line in the second
    // accent on top.
    const auto valueArc = arc (centre, R, startAngle, valueAngle);
    g.setColour (withAlphaByte (accent, 0x26));
    g.strokePath (valueArc, juce::PathStrokeType (5.0f));
    g.setColour (juce::Colour (accent2));
    g.strokePath (valueArc, juce::PathStrokeType (2.0f));

    g.setColour (withAlphaByte (palette::textBright, 0xf2));
    // The pointer runs from 46 % to 87 % of the body radius.
    g.drawLine (juce::Line<float> (pointOnCircle (centre, 0.46f * b, valueAngle), pointOnCircle (centre, 0.87f * b, valueAngle)), 1.8f);

    // The ring shows while the slider or one of its children, such as its value box, has focus, or
    // while the pointer hovers or drags.
    if (slider.hasKeyboardFocus (true) || slider.isMouseOverOrDragging())
    {
        g.setColour (withAlphaByte (accent, 128));
        g.drawEllipse (juce::Rectangle<float> (2.0f * b, 2.0f * b).withCentre (centre), 1.0f);
    }

}

void LumarestLookAndFeel::drawHoverGlow (juce::Graphics& g, int x, int y, int width, int height)
{
    // Example 72 by 72: the 6 px inset leaves 60, so t = 30 and d = 25.5 * 1.32 ≈ 33.7, centred in
    // the slider. Sizes up to 21 px give no glow.
    const auto m = (float) juce::jmax (0, height - 12);
    const auto o = (float) juce::jmax (0, width - 12);
    const auto s = juce::jmin (m, o);
    const auto t = s * 0.5f;
    const auto d = (t - 4.5f) * 0.66f * 2.0f;

    if (d <= 0.0f)
        return;

    const auto circle = juce::Rectangle<float> ((float) x + 6.0f + (o - s) * 0.5f + t - d * 0.5f,
                                                (float) y + 6.0f + (m - s) * 0.5f + t - d * 0.5f, d, d);

    g.setColour (withAlphaByte (accent, 10));
    g.drawEllipse (circle.expanded (3.5f), 7.0f);
    g.setColour (withAlphaByte (accent2, 26));
    g.drawEllipse (circle.expanded (0.8f), 1.2f);
}

void LumarestLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A label being edited keeps the glass look for its editor.
    if (label.isBeingEdited())
    {
        GlassLookAndFeel::drawLabel (g, label);
        return;
    }

    auto* parent = label.getParentComponent();

    // A value box turns bold and takes the second accent while its enabled slider, or the box
    // itself, is held down.
    if (auto* slider = dynamic_cast<juce::Slider*> (parent))
    {
        if (slider->isEnabled() && slider->isMouseButtonDown (true))
            drawTextFitted (g, label, juce::Colour (accent2), halvorn::glass::makeFont (13.5f, true));
        else
            GlassLookAndFeel::drawLabel (g, label);

        return;
    }

    // Combo box labels keep the glass drawing.
    if (dynamic_cast<juce::ComboBox*> (parent) != nullptr)
    {
        GlassLookAndFeel::drawLabel (g, label);
        return;
    }

    const auto colour = label.findColour (juce::Label::textColourId);
    // All other labels draw text only, at half opacity when disabled.
    drawTextFitted (g, label, colour.withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f), label.getFont());
}
} // namespace lmr
