// Images made only where they can be held: a size a window can use, and memory actually given.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvorn::ui
{
/** The largest image the toolkit and its windows make: 16384 pixels a side and 2^26 pixels in
    all (256 MB of ARGB), beyond anything a window within its limits needs at any pixel scale.
    A size worked out from a host's request can be anything; past these it gets no image. */
struct ImageLimits
{
    static constexpr int maxSide = 16384;
    static constexpr double maxPixels = 67108864.0;
};

/** Whether an image of this many pixels may be made. Taken as doubles, so that a size worked
    out in floating point is judged before it is rounded into an int. */
bool imageFits (double width, double height) noexcept;

/** Pixels for a length in logical pixels at a pixel scale, rounded and at least 1; 0 when the
    length or the scale is not finite and positive, or the result would pass maxSide. */
int pixelLength (double logical, double scale) noexcept;

/** A new image, or an invalid one when the size is empty or does not fit, or when its memory
    could not be had (JUCE's software image then has no pixels to draw into). */
juce::Image makeImage (juce::Image::PixelFormat format, int width, int height, bool clearImage,
                       const juce::ImageType& type = juce::SoftwareImageType());

/** The memory an image's pixels take: 3 bytes a pixel for RGB, 4 for ARGB, 1 for a single
    channel; 0 for an invalid image. */
size_t imageBytes (const juce::Image& image) noexcept;

/** A deep copy made the same way: invalid when the copy cannot be made. */
juce::Image copyImage (const juce::Image& source);
} // namespace halvorn::ui
