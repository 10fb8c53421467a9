// The floating bar's drop shadow: for a bar of every width the window gives it, the very pixels
// of JUCE's drop shadow blurred around the whole bar, which is what the window drew before.
#include "editor/window/BarShadow.h"

#include <gtest/gtest.h>

namespace
{
constexpr int margin = 30;   // the shadow's radius and its offset down

/** The slow, obvious shadow: JUCE's blur around the bar's whole outline, outside it only. */
juce::Image wholeShadow (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w + 2 * margin, h + 2 * margin, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    auto outline = lmr::makeFloatingBarOutline (w, h);
    outline.applyTransform (juce::AffineTransform::translation ((float) margin, (float) margin));

    juce::Path outside;
    outside.addRectangle (image.getBounds().toFloat());
    outside.addPath (outline);
    outside.setUsingNonZeroWinding (false);
    g.reduceClipRegion (outside);

    juce::DropShadow (juce::Colour (0x8c000000), 22, { 0, 8 }).drawForPath (g, outline);
    return image;
}

/** The bar's shadow as the window draws it, at the bar's place in an image. */
juce::Image drawnShadow (lmr::BarShadow& shadow, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w + 2 * margin, h + 2 * margin, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    shadow.draw (g, { margin, margin, w, h }, 1.0f);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int n = 0;

    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
            n += da.getPixelColour (x, y) != db.getPixelColour (x, y) ? 1 : 0;

    return n;
}

struct BarSize
{
    int width, height;
};

class BarShadowSizes : public ::testing::TestWithParam<BarSize> {};

TEST_P (BarShadowSizes, AreThePixelsOfTheShadowBlurredAroundTheWholeBar)
{
    const auto size = GetParam();
    lmr::BarShadow shadow;
    EXPECT_EQ (differingPixels (drawnShadow (shadow, size.width, size.height), wholeShadow (size.width, size.height)), 0)
        << size.width << " x " << size.height;
}

// The bar in the smallest, the opening and the largest window, sizes between, and bars too narrow
// or too low for a middle that repeats either way.
INSTANTIATE_TEST_SUITE_P (Bars, BarShadowSizes, ::testing::Values (
    BarSize { 976, 214 }, BarSize { 1212, 229 }, BarSize { 1832, 292 }, BarSize { 1377, 251 }, BarSize { 1601, 270 },
    BarSize { 300, 214 }, BarSize { 900, 100 }, BarSize { 120, 400 }, BarSize { 120, 60 }, BarSize { 40, 40 }));

TEST (BarShadow, AnEmptyBarCastsNone)
{
    lmr::BarShadow shadow;
    juce::Image image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    shadow.draw (g, { 10, 10, 0, 30 }, 1.0f);
    EXPECT_EQ (image.getPixelAt (20, 45).getAlpha(), 0);
}
} // namespace
