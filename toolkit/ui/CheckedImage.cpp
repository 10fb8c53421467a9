// Images made only where they can be held: a size a window can use, and memory actually given.
#include "toolkit/ui/CheckedImage.h"

#include <cmath>
#include <cstring>

namespace halvorn::ui
{
// Any NaN fails every comparison and is refused. Example: 16384 x 4097 is 67,125,248 pixels, which
// is past 2^26, so it is refused even though both sides fit.
bool imageFits (double width, double height) noexcept
{
    return width >= 1.0 && height >= 1.0 && width <= ImageLimits::maxSide && height <= ImageLimits::maxSide
        && width * height <= ImageLimits::maxPixels;
}

int pixelLength (double logical, double scale) noexcept
{
    const auto pixels = std::round (logical * scale);

    // The check runs on the rounded double before any int cast, so a huge product never overflows
    // the conversion. Example: 0.3 logical px at scale 1 rounds to 0 and is raised to 1.
    if (! (std::isfinite (logical) && std::isfinite (scale) && logical > 0.0 && scale > 0.0) || pixels > ImageLimits::maxSide)
        return 0;

    return pixels < 1.0 ? 1 : (int) pixels;
}

juce::Image makeImage (juce::Image::PixelFormat format, int width, int height, bool clearImage, const juce::ImageType& type)
{
    if (! imageFits (width, height))
        return {};

    juce::Image image (type.create (format, width, height, clearImage));

    if (! image.isValid())
        return {};

    // A software image whose allocation failed is still "valid", with no pixels behind it.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    // The dimensions are compared as well, so an image made smaller than asked is also refused.
    if (data.data == nullptr || data.width != width || data.height != height)
        return {};

    return image;
}

size_t imageBytes (const juce::Image& image) noexcept
{
    if (! image.isValid())
        return 0;

    const size_t bytesPerPixel = image.isRGB() ? 3 : image.isARGB() ? 4 : 1;
    return (size_t) image.getWidth() * (size_t) image.getHeight() * bytesPerPixel;
}

juce::Image copyImage (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    auto copy = makeImage (source.getFormat(), source.getWidth(), source.getHeight(), false);

    if (! copy.isValid())
        return {};

    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);
    // Each row copies only its pixel bytes, taken line by line through each image's own line
    // pointer, because the two images' line strides may differ.
    const auto rowBytes = (size_t) from.width * (size_t) from.pixelStride;

    for (int y = 0; y < from.height; ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), rowBytes);

    return copy;
}
} // namespace halvorn::ui
