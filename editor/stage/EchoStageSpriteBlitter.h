// Draws a lane's sprites, keeping the sizes drawn on consecutive frames ready scaled, so that a
// repeat that stays put costs a copy instead of a resampled draw.
#pragma once

#include "editor/stage/EchoStageSprites.h"

#include <cstdint>
#include <unordered_map>

namespace lmr
{
/** One per lane. A size seen on two frames in a row is scaled once and from then on blitted at
    the nearest whole pixel; sizes that keep changing (a glide, a drag) are drawn resampled and
    never stored. Sizes unused for a few frames are dropped. Sizes are stored for at most twice
    the logical pixels: a display of a larger scale gets them scaled up as they are drawn (the
    sprites hold no finer detail than that), so the store stays as small as it is at 2.
    Message thread only. */
class SpriteBlitter
{
public:
    enum Kind
    {
        glow, body, highlight, aura, flare, streak, streakMirrored, shadow, reflection, focusBand, meterGlow
    };

    /** Starts a frame painted at this many physical pixels per logical pixel. */
    void beginFrame (float pixelScale) noexcept;

    /** Draws the sprite stretched into the box at an opacity (mirrored for streakMirrored). */
    void draw (juce::Graphics& g, const Sprite& sprite, Kind kind, juce::Rectangle<float> box, float opacity);

    void clear() noexcept;
    int getNumStored() const noexcept { return (int) stored.size(); }

    /** The memory the stored sizes take. */
    size_t getStoredBytes() const noexcept;

    static constexpr float maxStoredScale = 2.0f;

private:
    struct Stored
    {
        juce::Image image;
        int lastFrame = 0;
    };

    std::unordered_map<std::uint64_t, Stored> stored;
    std::unordered_map<std::uint64_t, int> seen;   // sizes drawn resampled, with their frame
    int frame = 0;
    float scale = 1.0f;        // of the stored sizes
    bool scaledUp = false;     // the display's scale is above the stored one
};
} // namespace lmr
