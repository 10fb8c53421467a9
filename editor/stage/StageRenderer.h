// The echo stage's painting: its cached pictures and the layers of one frame drawn from them.
#pragma once

#include "editor/stage/EchoStageSpriteBlitter.h"
#include "editor/stage/EchoStageSprites.h"
#include "editor/stage/StageFonts.h"
#include "editor/stage/StageModel.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace lmr
{
/** Paints the stage a frame at a time from pictures it keeps: the background, the accent haze
    (two while the accent fades from one colour to the next), the input meter's glow, the focus
    band and each lane's sprites, each rendered again only when its size, colour, character or
    pixel scale changes, and sprites kept ready scaled at the sizes they stay at. Between changes
    of the background or haze both are one composed picture.

    A new size or pixel scale does not hold up the frame that brings it: while the size keeps
    changing (a host's window dragged by its corner) the background and haze are drawn from
    their last pictures, scaled, and rendered again in three short steps, a frame each, once the
    size has stayed put for a moment. Pictures nobody has seen yet are rendered by the next frame
    or paint, at once. Message thread only. */
class StageRenderer
{
public:
    /** How often each cache has been rendered. */
    struct CacheRenders
    {
        int background = 0, accentLayer = 0, accentSprites = 0, laneSprites = 0, composite = 0;
    };

    /** Renders what depends on the component's size (or drops it for an empty one). */
    void resized (int width, int height, const EchoStageGeometry& geometry);

    /** The accent's haze and sprites in a new colour, faded in over 280 ms when animated and a
        haze exists. False when nothing changed that needs painting. */
    bool setAccentColour (juce::uint32 colour, bool animate, int width, int height, const EchoStageGeometry& geometry);
    juce::uint32 getAccentColour() const noexcept { return accent; }

    /** One frame of the accent's fade; true while it still fades. */
    bool advanceAccentFade (float elapsedMs) noexcept;

    /** One frame of the background and haze catching up with a new size or pixel scale: once
        the size has stayed put for settleMs of frames, one step a frame. True when new pictures
        have taken the old ones' place (the stage should be painted). */
    bool advanceLayers (float elapsedMs, int width, int height, const EchoStageGeometry& geometry);

    /** Whether the background and haze are drawn from pictures of another size or scale. */
    bool areLayersStale() const noexcept { return layersStale; }

    static constexpr float settleMs = 120.0f;

    /** Whether the lane's sprites are not those of that character yet. */
    bool needsLaneSprites (int lane, int character) const noexcept;
    void renderLaneSprites (int lane, int character, juce::uint32 colour);

    /** One frame over the whole component, laying the lanes out as it goes. */
    void paint (juce::Graphics&, StageModel& model, const StageModel::Pointer& pointer, int componentWidth, int componentHeight);

    const StageFonts& getFonts() const noexcept { return fonts; }

    /** Whether painting reuses the composed background and haze; benchmarks compare. */
    void setCompositeCacheEnabled (bool shouldUseCache) noexcept { compositeCacheEnabled = shouldUseCache; }
    const CacheRenders& getCacheRenders() const noexcept { return cacheRenders; }

    /** The memory the cached pictures take, sprites kept ready scaled included. */
    size_t getCacheBytes() const noexcept;

private:
    struct LaneCache
    {
        LaneSprites sprites;
        SpriteBlitter blitter;   // the sprites at the sizes they are drawn at
        int character = 0;       // the character the sprites were rendered for
    };

    void rebuildBackground (int width, int height, const EchoStageGeometry& geometry);
    void rebuildLayersNow (int width, int height, const EchoStageGeometry& geometry);
    /** The background and haze no longer fit: drawn scaled until advanceLayers renders them. */
    void markLayersStale() noexcept;
    void rebuildAccentLayer (juce::Image& image, juce::uint32 colour, int width, int height, const EchoStageGeometry& geometry);
    void rebuildAccentSprites (const EchoStageGeometry& geometry);
    void invalidateComposite() noexcept { compositeValid = false; }

    void paintStageLayers (juce::Graphics&, const StageModel& model, juce::Rectangle<float> bounds);
    void paintLane (juce::Graphics&, StageModel& model, const StageModel::Pointer& pointer, int laneIndex,
                    const EchoStageGeometry&, bool secondDrawn, float otherRailY);
    void paintReadout (juce::Graphics&, const StageModel& model, const StageModel::Pointer& pointer);

    float renderScale = 1.0f;
    juce::uint32 previousAccent = 0xff6fd8ff;
    juce::Image background, meterGlow, focusBand;
    SpriteBlitter stageBlitter;   // the focus band and meter glow at their drawn sizes
    juce::Image previousAccentLayer, accentLayer;
    juce::uint32 accent = 0xff6fd8ff;
    float accentMix = 1.0f;   // the fade from the previous accent's haze to this one's
    std::array<LaneCache, 2> lanes;
    StageFonts fonts;

    // A new size's pictures, rendered a frame at a time before they replace the shown ones.
    bool layersStale = false;
    bool layersPending = false;     // to be rendered at once by the next frame or paint
    bool layersShowStage = false;   // the pictures are of a stage with an area
    bool painted = false;
    int framesSinceLayersChanged = 0;
    float msSinceLayersChanged = 0.0f;
    int layerStep = 0;
    juce::Image pendingBackground, pendingHaze;

    // The background with the accent haze already on it, for frames where neither moves.
    juce::Image composite;
    float compositeReveal = -1.0f;
    bool compositeValid = false;
    bool compositeCacheEnabled = true;
    float lastPaintedReveal = -1.0f;
    CacheRenders cacheRenders;
};
} // namespace lmr
