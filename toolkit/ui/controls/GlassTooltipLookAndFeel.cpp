// The tooltip's glass panel: bold head, wrapped explanation, placed beside the pointer.
#include "toolkit/ui/controls/GlassTooltipLookAndFeel.h"

#include "toolkit/glass/Palette.h"

#include <cmath>

namespace halvorn::ui
{
namespace
{
    constexpr int horizontalPadding = 24;   // 12 px on each side of the text
    constexpr int verticalPadding = 18;
    constexpr float fontHeight = 13.0f;
    constexpr int lastHeadSeparatorIndex = 47;   // a later dash belongs to the explanation
} // namespace

juce::TextLayout GlassTooltipLookAndFeel::createTooltipLayout (const juce::String& text, float maxWidth)
{
    namespace palette = glass::palette;

    juce::AttributedString attributed;
    attributed.setLineSpacing (2.0f);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);

    // Index of the first separator, or -1 when there is none; the head is everything before it.
    const auto separator = text.indexOf (juce::String::fromUTF8 (" \xe2\x80\x94 "));

    // An index of 0 would leave an empty head, and a later dash belongs to the explanation, so
    // both cases fall back to one plain run.
    if (separator >= 1 && separator <= lastHeadSeparatorIndex)
    {
        attributed.append (text.substring (0, separator), glass::makeFont (fontHeight, true), juce::Colour (palette::textBright));
        // The explanation keeps the separator, so the text reads exactly as given, only split
        // across two fonts.
        attributed.append (text.substring (separator), glass::makeFont (fontHeight, false), juce::Colour (palette::text));
    }
    else
    {
        attributed.append (text, glass::makeFont (fontHeight, false), juce::Colour (palette::text));
    }

    juce::TextLayout layout;
    // The height limit is effectively unbounded, so lines wrap only by width and the layout is
    // never cut vertically.
    layout.createLayout (attributed, maxWidth, 1.0e7f);
    return layout;
}

float GlassTooltipLookAndFeel::getTextWidthForWindow (int windowWidth) noexcept
{
    // Clamped at 0, so a window narrower than the padding lays its text out at zero width rather
    // than at a negative one.
    return (float) juce::jmax (windowWidth - horizontalPadding, 0);
}

juce::Rectangle<int> GlassTooltipLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    // Measured at maxTextWidth; w adds the padding to the rounded-up text width, so
    // getTextWidthForWindow in drawTooltip gives back that rounded width.
    const auto layout = createTooltipLayout (tipText, maxTextWidth);
    const auto w = (int) std::ceil (layout.getWidth()) + horizontalPadding;
    const auto h = (int) std::ceil (layout.getHeight()) + verticalPadding;

    // Open on the side of the pointer with more room.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 18;
    // Below the pointer in the upper half and above it in the lower half, with the same idea as
    // the horizontal choice.
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 8 : screenPos.y + 22;

    // Constrained so a tooltip near an edge of the parent area is moved inside it rather than cut
    // off.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void GlassTooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    namespace palette = glass::palette;

    const auto w = (float) width;
    const auto h = (float) height;
    // Inset by half a pixel so the 1 px outline lands on whole pixels.
    const juce::Rectangle<float> panel (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    constexpr float cornerRadius = 7.0f;

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (palette::bgRaised).brighter (0.05f).withAlpha ((juce::uint8) 0xfb), 0.0f,
                                                       juce::Colour (palette::bgDeep).withAlpha ((juce::uint8) 0xfb), h));
    g.fillRoundedRectangle (panel, cornerRadius);

    g.setColour (juce::Colour (palette::textBright).withAlpha ((juce::uint8) 0x0e));
    // A faint highlight line just under the top edge, inset so it stays clear of the rounded
    // corners.
    g.fillRect (juce::Rectangle<float> (4.7f, 1.3f, w - 1.0f - 8.4f, 1.0f));

    g.setColour (juce::Colour (palette::edge));
    g.drawRoundedRectangle (panel, cornerRadius, 1.0f);

    // Laid out at the measured width: one pixel less can wrap a line outside the window.
    const auto textWidth = getTextWidthForWindow (width);
    const auto layout = createTooltipLayout (text, textWidth);
    // The text box height drops the vertical padding and is clamped at 0 for very short windows.
    layout.draw (g, { 12.5f, 9.5f, textWidth, juce::jmax (h - 19.0f, 0.0f) });
}
} // namespace halvorn::ui
