// The floating bar's drop shadow, drawn once per size and blitted where the bar lies.
#include "editor/window/BarShadow.h"

#include "toolkit/ui/CheckedImage.h"

#include <cstring>

namespace lmr
{
namespace
{
constexpr int shadowRadius = 22;
constexpr int shadowOffsetY = 8;
constexpr int shadowMargin = shadowRadius + shadowOffsetY;   // holds all of the shadow
} // namespace

juce::Path makeFloatingBarOutline (int width, int height)
{
    juce::Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), 16.0f);
    return outline;
}

namespace
{
/** JUCE's blur around the outline of a bar of that size, outside the outline only; none when
    the image cannot be made. */
juce::Image blurAround (int w, int h)
{
    auto image = halvorn::ui::makeImage (juce::Image::ARGB, w + 2 * shadowMargin, h + 2 * shadowMargin, true);

    if (! image.isValid())
        return image;

    juce::Graphics g (image);
    auto outline = makeFloatingBarOutline (w, h);
    outline.applyTransform (juce::AffineTransform::translation ((float) shadowMargin, (float) shadowMargin));

    // Only outside the outline: inside, the panel covers it, and its corners must stay clear.
    juce::Path outside;
    outside.addRectangle (image.getBounds().toFloat());
    outside.addPath (outline);
    outside.setUsingNonZeroWinding (false);
    g.reduceClipRegion (outside);

    juce::DropShadow (juce::Colour (0x8c000000), shadowRadius, { 0, shadowOffsetY }).drawForPath (g, outline);
    return image;
}
} // namespace

void BarShadow::render (int w, int h)
{
    image = {};

    if (w <= 0 || h <= 0)
        return;

    const auto narrowW = juce::jmin (w, blurredSide), narrowH = juce::jmin (h, blurredSide);

    if (! blurred.isValid() || blurred.getWidth() != narrowW + 2 * shadowMargin || blurred.getHeight() != narrowH + 2 * shadowMargin)
        blurred = blurAround (narrowW, narrowH);

    if (! blurred.isValid() || (w == narrowW && h == narrowH))
    {
        image = blurred;
        return;
    }

    image = halvorn::ui::makeImage (juce::Image::ARGB, w + 2 * shadowMargin, h + 2 * shadowMargin, false);

    if (! image.isValid())
        return;

    // The blurred bar's rows and columns up to its middle ones stay where they are, its middle
    // ones fill the extra size, and the rest move right and down by it.
    const juce::Image::BitmapData from (blurred, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);
    const auto pixel = (size_t) from.pixelStride;
    const auto middleX = from.width / 2, middleY = from.height / 2;
    const auto extraX = w - narrowW, extraY = h - narrowH;

    for (int y = 0; y < to.height; ++y)
    {
        const auto sourceY = y <= middleY ? y : juce::jmax (middleY, y - extraY);
        const auto* source = from.getLinePointer (sourceY);
        auto* target = to.getLinePointer (y);

        std::memcpy (target, source, (size_t) middleX * pixel);

        for (int x = middleX; x <= middleX + extraX; ++x)
            std::memcpy (target + (size_t) x * pixel, source + (size_t) middleX * pixel, pixel);

        std::memcpy (target + (size_t) (middleX + extraX + 1) * pixel, source + (size_t) (middleX + 1) * pixel,
                     (size_t) (from.width - middleX - 1) * pixel);
    }
}

void BarShadow::draw (juce::Graphics& g, juce::Rectangle<int> bar, float opacity)
{
    if (! image.isValid())
        render (bar.getWidth(), bar.getHeight());

    if (! image.isValid())
        return;

    g.setOpacity (opacity);
    g.drawImageAt (image, bar.getX() - shadowMargin, bar.getY() - shadowMargin);
}
} // namespace lmr
