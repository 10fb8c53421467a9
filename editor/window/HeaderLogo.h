// The header's logo: a PNG built into the program, decoded once for the whole process.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace lmr
{
/** The logo as a software image, decoded on first use (any thread may be first) and kept until
    the process ends. Invalid when the built-in file cannot be decoded; the window then leaves
    the logo's place out. */
const juce::Image& getHeaderLogo();

/** Decodes image file data into a software ARGB image; invalid when it is not an image. */
juce::Image decodeLogoImage (const void* data, size_t numBytes);
} // namespace lmr
