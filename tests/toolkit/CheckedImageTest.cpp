// Images made only where they can be held: sizes a host's request can lead to, and an image
// type whose memory could not be had.
#include "toolkit/ui/CheckedImage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{
using halvorn::ui::copyImage;
using halvorn::ui::imageFits;
using halvorn::ui::makeImage;
using halvorn::ui::pixelLength;

// One size to try, held as doubles so that NaN, huge and negative requests can be given, with
// whether imageFits must accept it.
struct SizeCase
{
    double width, height;
    bool fits;
};

TEST (CheckedImage, MakesImagesOfTheSizesAWindowCanHoldAndNoOthers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // The cases put the limit at 16384 on a side: 16385 x 1 fails on its width alone, while 16384
    // x 4096 passes and 16384 x 16384 fails, so a side within the limit is not enough by itself;
    // zero, negative, huge and NaN sizes fail too.
    for (const auto& c : { SizeCase { 1240, 840, true }, SizeCase { 3720, 2520, true }, SizeCase { 1, 1, true },
                           SizeCase { 16384, 4096, true }, SizeCase { 16385, 1, false }, SizeCase { 16384, 16384, false },
                           SizeCase { 0, 840, false }, SizeCase { -5, 10, false }, SizeCase { 100000, 100000, false },
                           SizeCase { INT_MAX, INT_MAX, false }, SizeCase { 1e30, 1e30, false }, SizeCase { nan, 10, false } })
    {
        EXPECT_EQ (imageFits (c.width, c.height), c.fits) << c.width << " x " << c.height;

        // makeImage takes ints, so only cases that convert to int without overflow or NaN are
        // tried there (INT_MAX is, 1e30 is not); for each of them it must agree with imageFits.
        if (c.width <= INT_MAX && c.height <= INT_MAX && ! std::isnan (c.width))
        {
            const auto image = makeImage (juce::Image::ARGB, (int) c.width, (int) c.height, true);
            EXPECT_EQ (image.isValid(), c.fits) << c.width << " x " << c.height;
        }
    }
}

/** Pixel data whose memory could not be had, as JUCE's software image is then. */
class NoPixels : public juce::ImagePixelData
{
public:
    NoPixels (juce::Image::PixelFormat f, int w, int h) : juce::ImagePixelData (f, w, h) {}

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override { return {}; }
    Ptr clone() override { return new NoPixels (pixelFormat, width, height); }
    std::unique_ptr<juce::ImageType> createType() const override;

    // Hands out a bitmap with no data and no size, the state this test uses for pixel memory that
    // could not be had; makeImage has to turn it into an invalid image.
    void initialiseBitmapData (juce::Image::BitmapData& data, int, int, juce::Image::BitmapData::ReadWriteMode) override
    {
        data.data = nullptr;
        data.size = 0;
        data.pixelFormat = pixelFormat;
        data.pixelStride = 4;
        data.lineStride = 0;
    }
};

struct NoPixelsType : juce::ImageType
{
    juce::ImagePixelData::Ptr create (juce::Image::PixelFormat f, int w, int h, bool) const override { return new NoPixels (f, w, h); }
    int getTypeID() const override { return 0x6e6f7078; }
};

std::unique_ptr<juce::ImageType> NoPixels::createType() const { return std::make_unique<NoPixelsType>(); }

TEST (CheckedImage, AnImageWhoseMemoryCouldNotBeHadIsNone)
{
    // The same request succeeds with the default image type and fails with the pixel-less one, so
    // makeImage's result depends on whether pixel memory came back and not only on the size.
    EXPECT_FALSE (makeImage (juce::Image::RGB, 1240, 840, true, NoPixelsType()).isValid());
    EXPECT_TRUE (makeImage (juce::Image::RGB, 1240, 840, true).isValid());
}

TEST (CheckedImage, ACopyHasTheSamePixelsAndNothingGivesNothing)
{
    auto source = makeImage (juce::Image::RGB, 37, 11, true);
    ASSERT_TRUE (source.isValid());
    source.setPixelAt (3, 4, juce::Colour (0xff123456));
    // (36, 10) is the last pixel of the 37 x 11 image, so the copy must cover the whole area.
    source.setPixelAt (36, 10, juce::Colour (0xffabcdef));

    const auto copy = copyImage (source);
    ASSERT_TRUE (copy.isValid());
    EXPECT_EQ (copy.getFormat(), juce::Image::RGB);
    EXPECT_EQ (copy.getPixelAt (3, 4), source.getPixelAt (3, 4));
    EXPECT_EQ (copy.getPixelAt (36, 10), source.getPixelAt (36, 10));

    // Changing the source afterwards must leave the copy's pixel at its earlier value, so the copy
    // holds its own pixels.
    source.setPixelAt (3, 4, juce::Colours::black);
    EXPECT_EQ (copy.getPixelAt (3, 4).getARGB(), 0xff123456u);

    // Copying an empty image gives an invalid image.
    EXPECT_FALSE (copyImage ({}).isValid());
}

TEST (CheckedImage, PixelLengthsOfSizesOutOfReachAreNone)
{
    struct LengthCase { double logical, scale; int pixels; };

    // Traced: 100 at scale 2 gives 200; 0.2 at 1 gives 1, so a positive length under one pixel
    // becomes one pixel; 1240 at 1.5 gives 1860. Zero or negative lengths, NaN, infinite or
    // negative scales, and results out of reach such as 1e9 at 2 or INT_MAX at 1 all give 0.
    for (const auto& c : { LengthCase { 100.0, 2.0, 200 }, LengthCase { 0.2, 1.0, 1 }, LengthCase { 1240.0, 1.5, 1860 },
                           LengthCase { 0.0, 1.0, 0 }, LengthCase { -3.0, 1.0, 0 }, LengthCase { 1e9, 2.0, 0 },
                           LengthCase { (double) INT_MAX, 1.0, 0 }, LengthCase { 100.0, std::numeric_limits<double>::quiet_NaN(), 0 },
                           LengthCase { 100.0, std::numeric_limits<double>::infinity(), 0 }, LengthCase { 100.0, -1.0, 0 } })
        EXPECT_EQ (pixelLength (c.logical, c.scale), c.pixels) << c.logical << " at " << c.scale;
}
} // namespace
