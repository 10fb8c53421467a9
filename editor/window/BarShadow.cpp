// The floating bar's drop shadow, drawn once per size and blitted where the bar lies.
#include "editor/window/BarShadow.h"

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

void BarShadow::render (int w, int h)
{
    if (w <= 0 || h <= 0)
    {
        image = {};
        return;
    }

    image = juce::Image (juce::Image::ARGB, w + 2 * shadowMargin, h + 2 * shadowMargin, true, juce::SoftwareImageType());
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
