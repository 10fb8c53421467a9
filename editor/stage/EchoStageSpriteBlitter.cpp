// Sprite drawing with a store of ready-scaled sizes, dropped after a few frames without use.
#include "editor/stage/EchoStageSpriteBlitter.h"

#include "toolkit/ui/CheckedImage.h"

#include <cmath>

namespace lmr
{
namespace
{
constexpr int framesKept = 3;

std::uint64_t keyOf (SpriteBlitter::Kind kind, int width, int height) noexcept
{
    return ((std::uint64_t) kind << 48) | ((std::uint64_t) (std::uint32_t) width << 24) | (std::uint64_t) (std::uint32_t) height;
}

/** Maps the sprite's image onto a rectangle, mirrored left to right when asked. */
juce::AffineTransform placing (const juce::Image& image, juce::Rectangle<float> target, bool mirrored) noexcept
{
    const auto sx = target.getWidth() / (float) image.getWidth();
    const auto sy = target.getHeight() / (float) image.getHeight();

    return mirrored ? juce::AffineTransform::scale (-sx, sy).translated (target.getRight(), target.getY())
                    : juce::AffineTransform::scale (sx, sy).translated (target.getX(), target.getY());
}

/** Pixels for a sprite's length at a scale, rounded as JUCE rounds; 0 when none or too many. */
int spritePixels (float length, float scale) noexcept
{
    constexpr float largest = 8192.0f;
    const auto pixels = length * scale;
    return pixels > 0.0f && pixels < largest + 0.5f ? juce::roundToInt (pixels) : 0;
}
} // namespace

void SpriteBlitter::beginFrame (float pixelScale) noexcept
{
    ++frame;
    const auto display = std::isfinite (pixelScale) && pixelScale > 0.0f ? pixelScale : 1.0f;
    const auto storing = juce::jmin (display, maxStoredScale);
    scaledUp = display > storing + 0.001f;

    if (std::abs (storing - scale) > 0.001f)
    {
        clear();
        scale = storing;
    }

    for (auto it = stored.begin(); it != stored.end();)
        it = frame - it->second.lastFrame > framesKept ? stored.erase (it) : std::next (it);

    for (auto it = seen.begin(); it != seen.end();)
        it = frame - it->second > framesKept ? seen.erase (it) : std::next (it);
}

void SpriteBlitter::clear() noexcept
{
    stored.clear();
    seen.clear();
}

size_t SpriteBlitter::getStoredBytes() const noexcept
{
    size_t bytes = 0;

    for (const auto& entry : stored)
        bytes += halvorn::ui::imageBytes (entry.second.image);

    return bytes;
}

void SpriteBlitter::draw (juce::Graphics& g, const Sprite& sprite, Kind kind, juce::Rectangle<float> box, float opacity)
{
    if (! (opacity > 0.0f) || ! sprite.isValid() || box.isEmpty())
        return;

    const auto mirrored = kind == streakMirrored;
    auto part = sprite.placeIn (box);

    if (mirrored)
        part.setX (box.getX() + box.getRight() - part.getRight());

    const auto width = spritePixels (part.getWidth(), scale);
    const auto height = spritePixels (part.getHeight(), scale);

    if (width <= 0 || height <= 0)
        return;

    const auto key = keyOf (kind, width, height);
    auto found = stored.find (key);

    if (found == stored.end())
    {
        auto last = seen.find (key);

        auto scaled = last == seen.end() || frame - last->second > 1
                          ? juce::Image() : halvorn::ui::makeImage (juce::Image::ARGB, width, height, true);

        if (! scaled.isValid())
        {
            // A size not drawn on the frame before (probably moving), or one that cannot be
            // stored: drawn resampled.
            seen[key] = frame;
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.setOpacity (juce::jmin (opacity, 1.0f));
            g.drawImageTransformed (sprite.image, placing (sprite.image, part, mirrored));
            g.setOpacity (1.0f);
            g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            return;
        }

        seen.erase (last);
        juce::Graphics sg (scaled);
        sg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        sg.drawImageTransformed (sprite.image, placing (sprite.image, { (float) width, (float) height }, mirrored));
        found = stored.emplace (key, Stored { scaled, frame }).first;
    }

    found->second.lastFrame = frame;

    // At the nearest whole physical pixel, so the renderer copies instead of resampling; scaled
    // up smoothly where the display has more pixels than the store.
    const auto x = scaledUp ? part.getX() : std::round (part.getX() * scale) / scale;
    const auto y = scaledUp ? part.getY() : std::round (part.getY() * scale) / scale;
    g.setImageResamplingQuality (scaledUp ? juce::Graphics::mediumResamplingQuality : juce::Graphics::lowResamplingQuality);
    g.setOpacity (juce::jmin (opacity, 1.0f));
    g.drawImageTransformed (found->second.image, juce::AffineTransform::scale (1.0f / scale).translated (x, y));
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
}
} // namespace lmr
