// The header's logo: a PNG built into the program, decoded once for the whole process.
#include "editor/window/HeaderLogo.h"

#include "LumarestAssets.h"

namespace lmr
{
juce::Image decodeLogoImage (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    auto image = juce::ImageFileFormat::loadFrom (data, numBytes);

    if (! image.isValid())
        return {};

    // A software image draws from any renderer without a trip through the native one.
    return juce::SoftwareImageType().convert (image.convertedToFormat (juce::Image::ARGB));
}

const juce::Image& getHeaderLogo()
{
    static const juce::Image logo = decodeLogoImage (LumarestAssets::HeaderLogo_png, (size_t) LumarestAssets::HeaderLogo_pngSize);
    return logo;
}
} // namespace lmr
