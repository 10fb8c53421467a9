// The echo stage's painting: its cached pictures and the layers of one frame drawn from them.
#include "editor/stage/StageRenderer.h"

#include "editor/controls/EngineCharacter.h"
#include "editor/stage/EchoStageText.h"
#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/glass/Palette.h"
#include "toolkit/ui/CheckedImage.h"
#include "toolkit/ui/ColourTransition.h"

#include <cmath>
#include <utility>

namespace lmr
{
namespace
{
namespace palette = halvorn::glass::palette;

constexpr juce::uint32 nearWhite = 0xffe8eef4;
constexpr juce::uint32 beatLine = 0xff2c3542;
// Duration of an accent crossfade: accentMix goes from 0 to 1 over this many elapsed milliseconds.
constexpr float accentFadeMs = 280.0f;

/** Lines along the axes as rectangles: the same pixels as a stroked line, without a path. */
void verticalLine (juce::Graphics& g, float x, float top, float bottom, float thickness)
{
    // Centred on x: thickness 1.2 at x = 100 covers 99.4..100.6.
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x - thickness * 0.5f, top, x + thickness * 0.5f, bottom));
}

void horizontalLine (juce::Graphics& g, float y, float left, float right, float thickness)
{
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left, y - thickness * 0.5f, right, y + thickness * 0.5f));
}

/** A whole image as a sprite, for the stage's own accent pictures. */
Sprite wholeSprite (const juce::Image& image)
{
    return { image, { 0.0f, 0.0f, 1.0f, 1.0f } };
}

/** Draws an image over the component, whatever pixel scale or size it was rendered at. A
    picture of an old size is drawn at the cheapest quality: it shows only while a resize goes on. */
void drawLayer (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> bounds, float opacity, bool stale)
{
    // Nothing is drawn at zero opacity or for an invalid image. Opacity above 1 is capped.
    if (opacity <= 0.0f || ! image.isValid())
        return;

    g.setOpacity (juce::jmin (opacity, 1.0f));

    // A picture whose pixel size equals the bounds is drawn 1:1. Otherwise it is scaled to fill
    // the bounds, e.g. 1600×900 rendered at scale 2 into 800×450 bounds by 0.5.
    if (image.getWidth() == (int) bounds.getWidth() && image.getHeight() == (int) bounds.getHeight())
    {
        g.drawImageAt (image, 0, 0);
    }
    else
    {
        if (stale)
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

        g.drawImageTransformed (image, juce::AffineTransform::scale (bounds.getWidth() / (float) image.getWidth(),
                                                                     bounds.getHeight() / (float) image.getHeight()));
        // Quality and opacity are restored afterwards, so later drawing on this context is not
        // degraded or faded.
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    }

    g.setOpacity (1.0f);
}

/** A display's pixel scale as the graphics context reports it; 1 when that is no scale. */
float pixelScaleOf (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A non-finite or non-positive factor falls back to 1.
    return std::isfinite (scale) && scale > 0.0f ? scale : 1.0f;
}
} // namespace

//==============================================================================
void StageRenderer::resized (int width, int height, const EchoStageGeometry& geometry)
{
    // The accent sprites depend on geometry, so they are redone at once, and any accent fade is
    // dropped. The layers follow one of three paths: an empty size rebuilds now; pictures already
    // on screen go stale and are rebuilt once the size settles; otherwise the build waits as
    // pending.
    rebuildAccentSprites (geometry);
    previousAccentLayer = {};
    accentMix = 1.0f;

    // Shown pictures stay until the size settles; pictures nobody has seen yet wait for the
    // first frame or paint, so that a window opening renders them once, at its final size.
    if (width <= 0 || height <= 0)
        rebuildLayersNow (width, height, geometry);
    else if (painted && layersShowStage)
        markLayersStale();
    else
        layersPending = true;
}

void StageRenderer::rebuildLayersNow (int width, int height, const EchoStageGeometry& geometry)
{
    // Any half-built pending pictures are discarded. layersShowStage records whether these layers
    // were built for a real size; resized and paint use it to choose between a delayed and an
    // immediate rebuild.
    layersStale = layersPending = false;
    layersShowStage = width > 0 && height > 0;
    pendingBackground = {};
    pendingHaze = {};
    rebuildBackground (width, height, geometry);

    if (width > 0 && height > 0)
        rebuildAccentLayer (accentLayer, accent, width, height, geometry);
    else
        accentLayer = {};

    invalidateComposite();
}

// Restarts the settle timer and the step sequence and drops half-built pictures and any accent
// fade. The shown pictures stay and are drawn scaled until the new ones are swapped in.
void StageRenderer::markLayersStale() noexcept
{
    layersStale = true;
    framesSinceLayersChanged = 0;
    msSinceLayersChanged = 0.0f;
    layerStep = 0;
    pendingBackground = {};
    pendingHaze = {};
    previousAccentLayer = {};
    accentMix = 1.0f;
}

// True when the shown layers were replaced this frame. Pending layers, or stale ones with an empty
// size, are rebuilt immediately instead of waiting.
bool StageRenderer::advanceLayers (float elapsedMs, int width, int height, const EchoStageGeometry& geometry)
{
    if (layersPending || (layersStale && (width <= 0 || height <= 0)))
    {
        rebuildLayersNow (width, height, geometry);
        return true;
    }

    if (! layersStale)
        return false;

    // The first frame's time was spent before the change, and a stalled frame counts as a short
    // one: the size has settled only after a run of frames without a change.
    if (framesSinceLayersChanged++ > 0)
        msSinceLayersChanged += juce::jlimit (0.0f, 50.0f, elapsedMs);

    // Until settleMs of counted time has passed, the stale pictures keep showing.
    if (msSinceLayersChanged < settleMs)
        return false;

    // A step a frame (the background, the haze's glows, then the rest of the haze); the shown
    // pictures give way to both new ones at once.
    if (layerStep == 0)
    {
        // Each step returns false so the next frame carries on from layerStep.
        pendingBackground = renderStageBackground (width, height, geometry, renderScale);
        ++cacheRenders.background;
        layerStep = 1;
        return false;
    }

    if (layerStep == 1)
    {
        // Step 2 follows only when beginAccentLayer reports more haze work; otherwise step 3 goes
        // straight to the swap.
        layerStep = beginAccentLayer (pendingHaze, width, height, geometry, renderScale, accent) ? 2 : 3;
        return false;
    }

    if (layerStep == 2)
        finishAccentLayer (pendingHaze, width, height, geometry, renderScale, accent);

    ++cacheRenders.accentLayer;
    // Both pictures are swapped in together, so background and haze never show different sizes;
    // the pending ones are left empty.
    background = std::exchange (pendingBackground, {});
    accentLayer = std::exchange (pendingHaze, {});
    layersStale = false;
    invalidateComposite();
    return true;
}

bool StageRenderer::setAccentColour (juce::uint32 colour, bool animate, int width, int height, const EchoStageGeometry& geometry)
{
    // The same colour with a built haze needs nothing. The colour is stored even without a size,
    // so the next build uses it.
    if (colour == accent && accentLayer.isValid())
        return false;

    previousAccent = accent;
    accent = colour;

    if (width <= 0 || height <= 0)
        return false;

    // A haze about to be rendered for a new size takes the new colour then.
    if (layersStale || layersPending)
    {
        // A rebuild is already due; only the sprites take the new colour now.
        rebuildAccentSprites (geometry);
        return true;
    }

    if (animate && accentLayer.isValid())
    {
        // Swapped rather than shared, so redrawing the new layer leaves the old one intact.
        std::swap (previousAccentLayer, accentLayer);
        accentMix = 0.0f;
    }
    else
    {
        accentMix = 1.0f;
    }

    // After an animated swap, the old haze fades out against this new one over accentFadeMs.
    rebuildAccentLayer (accentLayer, accent, width, height, geometry);
    rebuildAccentSprites (geometry);
    return true;
}

bool StageRenderer::advanceAccentFade (float elapsedMs) noexcept
{
    // Negative elapsed time is ignored. At 16 ms frames, a fade takes 18 frames (280 / 16 = 17.5).
    // True while the fade goes on.
    if (accentMix < 1.0f)
        accentMix = juce::jmin (accentMix + juce::jmax (elapsedMs, 0.0f) / accentFadeMs, 1.0f);

    return accentMix < 1.0f;
}

size_t StageRenderer::getCacheBytes() const noexcept
{
    using halvorn::ui::imageBytes;

    // Counts pending and previous pictures as well as the shown ones, plus the blitters' stored
    // copies.
    auto bytes = imageBytes (background) + imageBytes (pendingBackground) + imageBytes (pendingHaze) + imageBytes (accentLayer) + imageBytes (previousAccentLayer)
               + imageBytes (composite) + imageBytes (meterGlow) + imageBytes (focusBand) + stageBlitter.getStoredBytes();

    for (const auto& lane : lanes)
    {
        bytes += lane.blitter.getStoredBytes();

        for (const auto* sprite : { &lane.sprites.glow, &lane.sprites.body, &lane.sprites.highlight, &lane.sprites.aura,
                                    &lane.sprites.flare, &lane.sprites.streak, &lane.sprites.shadow, &lane.sprites.reflection })
            bytes += imageBytes (sprite->image);
    }

    return bytes;
}

//==============================================================================
void StageRenderer::rebuildBackground (int width, int height, const EchoStageGeometry& geometry)
{
    background = renderStageBackground (width, height, geometry, renderScale);
    ++cacheRenders.background;
}

void StageRenderer::rebuildAccentLayer (juce::Image& image, juce::uint32 colour, int width, int height, const EchoStageGeometry& geometry)
{
    renderAccentLayer (image, width, height, geometry, renderScale, colour);
    ++cacheRenders.accentLayer;
    invalidateComposite();
}

void StageRenderer::rebuildAccentSprites (const EchoStageGeometry& geometry)
{
    renderMeterGlow (meterGlow, geometry, accent);
    renderFocusBand (focusBand, accent);
    stageBlitter.clear();   // its scaled copies show the old colour
    ++cacheRenders.accentSprites;
}

bool StageRenderer::needsLaneSprites (int lane, int character) const noexcept
{
    const auto& cache = lanes[(size_t) juce::jlimit (0, 1, lane)];
    // The cache is keyed by character alone; the colour passed to renderLaneSprites is not checked
    // here.
    return character != cache.character || ! cache.sprites.isComplete();
}

void StageRenderer::renderLaneSprites (int lane, int character, juce::uint32 colour)
{
    auto& cache = lanes[(size_t) juce::jlimit (0, 1, lane)];
    cache.sprites = LaneSprites::render (colour);
    // The blitter's scaled copies were made from the old sprites, so they are dropped.
    cache.blitter.clear();
    cache.character = character;
    ++cacheRenders.laneSprites;
}

//==============================================================================
void StageRenderer::paint (juce::Graphics& g, StageModel& model, const StageModel::Pointer& pointer, int componentWidth, int componentHeight)
{
    const auto physicalScale = pixelScaleOf (g);
    // Layers render at 1..2× only, while the blitters get the display's unclamped scale.
    const auto scale = juce::jlimit (1.0f, 2.0f, physicalScale);
    const auto geometry = model.getGeometry();

    if (std::abs (scale - renderScale) > 0.001f)
    {
        renderScale = scale;

        // A window that opens on a display of another scale shows the right pictures at once.
        if (layersShowStage && painted && componentWidth > 0 && componentHeight > 0)
            markLayersStale();
        else
            rebuildLayersNow (componentWidth, componentHeight, geometry);
    }
    else if (layersPending)
    {
        rebuildLayersNow (componentWidth, componentHeight, geometry);
    }

    // Set after the first paint; until then resized defers building instead of marking pictures
    // stale.
    painted = true;

    stageBlitter.beginFrame (physicalScale);
    lanes[0].blitter.beginFrame (physicalScale);
    lanes[1].blitter.beginFrame (physicalScale);
    paintStageLayers (g, model, juce::Rectangle<int> (componentWidth, componentHeight).toFloat());

    const auto x0 = geometry.axisStart();
    const auto pxPerMs = geometry.pixelsPerMs();
    const auto area = model.getStageArea();
    const auto reveal = model.getReveal();
    const auto focusedLane = model.getFocusedLane();
    const auto timeSpanMs = model.getTimeSpanMs();
    const auto bpm = model.getBpm();

    // A faint band along the focused lane's rail, 3.4 × the node radius at that depth but at least
    // 36 px tall.
    if (focusBand.isValid() && reveal > 0.004f && model.lane (focusedLane).onLevel > 0.02f)
    {
        const auto& lane = model.lane (focusedLane);
        const auto height = juce::jmax (geometry.nodeRadiusForDepth (lane.displayDepth) * 3.4f, 36.0f);
        const auto y = geometry.depthToRailY (lane.displayDepth);
        stageBlitter.draw (g, wholeSprite (focusBand), SpriteBlitter::focusBand,
                           { area.getX(), y - height * 0.5f, area.getWidth(), height }, lane.onLevel * 0.085f * reveal);
    }

    if ((model.lane (0).sync || model.lane (1).sync) && bpm > 20.0)
    {
        // Example: 120 bpm gives a line every 500 ms. Every fourth line marks a bar, drawn thicker
        // and stronger.
        const auto beatMs = (float) (60000.0 / bpm);
        const auto top = area.getY() + 0.14f * area.getHeight();
        const auto bottom = area.getBottom() - 2.0f;
        const auto segment = (bottom - top) / 3.0f;

        for (int i = 1; (float) i * beatMs < timeSpanMs; ++i)
        {
            const auto bar = i % 4 == 0;
            const auto f = bar ? 0.9f : 0.5f;
            const auto x = x0 + (float) i * beatMs * pxPerMs;

            for (int k = 0; k < 3; ++k)
            {
                // Each beat line has three segments, brighter towards the bottom: 0.3, 0.65 and
                // 1.0 × f.
                g.setColour (juce::Colour (beatLine).withAlpha ((0.3f + 0.35f * (float) k) * f));
                verticalLine (g, x, top + segment * (float) k, top + segment * (float) (k + 1), bar ? 1.2f : 0.8f);
            }
        }
    }

    {
        const auto step = timeGridStepMs (timeSpanMs);
        g.setFont (fonts.grid);

        // Ticks are 6 px tall on the stage's bottom edge. Labels are 56 px wide and centred on the
        // tick.
        for (int t = step; (float) t < timeSpanMs; t += step)
        {
            const auto x = x0 + (float) t * pxPerMs;
            g.setColour (juce::Colour (palette::edge));
            verticalLine (g, x, area.getBottom() - 6.0f, area.getBottom(), 1.0f);
            // A label that would run past the stage's edge would collide with the depth scale.
            if (x + 28.0f > area.getRight())
                continue;

            g.setColour (juce::Colour (palette::textMuted));
            g.drawText (lmrui::stageGridLabel (t), juce::Rectangle<float> (x - 28.0f, area.getBottom() - 22.0f, 56.0f, 12.0f),
                        juce::Justification::centred, true);
        }
    }

    {
        // The peak is scaled by 2.2 and clamped, so a peak of 0.45 or more shows full strength.
        // The glow's half-width grows from 5 to 14 px.
        const auto level = juce::jlimit (0.0f, 1.0f, model.getInputLevel() * 2.2f);
        const auto height = 0.66f * area.getHeight();
        const auto top = area.getY() + 0.26f * area.getHeight();
        const auto x = x0 - 2.2f;
        const auto glow = 9.0f * level + 5.0f;

        stageBlitter.draw (g, wholeSprite (meterGlow), SpriteBlitter::meterGlow,
                           { x - glow, top, juce::jmax (2.0f * glow + 4.4f, 0.0f), height }, (0.5f * level + 0.06f) * reveal);
        g.setColour (juce::Colour (nearWhite).withAlpha ((0.35f * level + 0.25f) * reveal));
        g.fillRoundedRectangle (x, top, 4.4f, height, 2.2f);
        g.setColour (juce::Colour (palette::textMuted));
        g.setFont (fonts.meterLabel);
        g.drawText ("IN", juce::Rectangle<float> (x0 - 20.0f, area.getBottom() - 16.0f, 40.0f, 14.0f), juce::Justification::centred, false);
    }

    // The lane further back first, so a nearer lane covers a farther one. On equal depths
    // engine A comes last, on top, as it also wins the hit test on a tie.
    const auto first = model.lane (0).displayDepth > model.lane (1).displayDepth ? 0 : 1;
    const auto second = 1 - first;
    const auto firstRailY = geometry.depthToRailY (model.lane (first).displayDepth);
    paintLane (g, model, pointer, first, geometry, false, 0.0f);
    paintLane (g, model, pointer, second, geometry, model.lane (first).onLevel >= 0.01f, firstRailY);

    // The badge shows once the freeze level is past halfway.
    if (model.getFreezeLevel() > 0.5f)
    {
        g.setColour (juce::Colour (nearWhite).withAlpha (0.75f));
        g.setFont (fonts.badge);
        g.drawText ("FROZEN", juce::Rectangle<float> (area.getX(), area.getY(), area.getWidth(), 22.0f),
                    juce::Justification::centredTop, false);
    }

    paintReadout (g, model, pointer);
}

void StageRenderer::paintStageLayers (juce::Graphics& g, const StageModel& model, juce::Rectangle<float> bounds)
{
    const auto reveal = model.getReveal();
    const auto hazeShows = reveal > 0.004f && accentLayer.isValid();
    const auto fading = accentMix < 1.0f && previousAccentLayer.isValid();

    // Background and haze change only with size, accent, scale and reveal; between those
    // changes they are one picture. The intro and accent fades draw them separately.
    const auto steady = ! fading && reveal == lastPaintedReveal;
    lastPaintedReveal = reveal;

    if (compositeCacheEnabled && steady && background.isValid())
    {
        // The composite is rebuilt when it is invalid, the reveal changed, or its size no longer
        // matches the background.
        if (! compositeValid || compositeReveal != reveal || composite.getBounds() != background.getBounds())
        {
            composite = halvorn::ui::copyImage (background);

            if (composite.isValid() && hazeShows)
            {
                juce::Graphics c (composite);
                c.setOpacity (reveal);
                c.drawImageAt (accentLayer, 0, 0);
            }

            compositeReveal = reveal;
            // If the copy failed, compositeValid stays false and the layers are drawn separately
            // below.
            compositeValid = composite.isValid();
            ++cacheRenders.composite;
        }

        if (compositeValid)
        {
            drawLayer (g, composite, bounds, 1.0f, layersStale);
            return;
        }
    }

    if (background.isValid())
        drawLayer (g, background, bounds, 1.0f, layersStale);
    else
        g.fillAll (juce::Colour (palette::bgDeep));

    if (! hazeShows)
        return;

    if (fading)
    {
        // Eased crossfade: the old haze at (1 − e) and the new at e, both scaled by reveal.
        const auto e = halvorn::ui::easeTransition (accentMix);
        drawLayer (g, previousAccentLayer, bounds, (1.0f - e) * reveal, layersStale);
        drawLayer (g, accentLayer, bounds, e * reveal, layersStale);
    }
    else
    {
        drawLayer (g, accentLayer, bounds, reveal, layersStale);
    }
}

void StageRenderer::paintLane (juce::Graphics& g, StageModel& model, const StageModel::Pointer& pointer, int laneIndex,
                               const EchoStageGeometry& geometry, bool secondDrawn, float otherRailY)
{
    // Laid out again at paint time, so the drawing matches the current area. A lane that is off
    // draws nothing.
    const auto laidOut = model.layOutLane (laneIndex);

    if (! laidOut.has_value())
        return;

    const auto& train = *laidOut;
    const auto& lane = model.lane (laneIndex);
    const auto reveal = model.getReveal();
    const auto focusedLane = model.getFocusedLane();
    const auto& hover = pointer.hover;

    const juce::Colour colour (lane.colour);
    const auto& sprites = lanes[(size_t) laneIndex].sprites;
    auto& blitter = lanes[(size_t) laneIndex].blitter;
    using Kind = SpriteBlitter::Kind;
    const auto x0 = geometry.axisStart();
    const auto x1 = geometry.axisEnd();
    const auto d = juce::jlimit (-1.0f, 1.0f, lane.displayDepth);
    const auto railY = geometry.depthToRailY (d);
    // Front (d = −1) gives 1.06 and back (d = +1) gives 0.45, so farther lanes are dimmer.
    const auto depthShade = 1.06f - 0.61f * (d + 1.0f) * 0.5f;
    // A floor of 0.42 plus up to 0.58 from level and pulse. Example: level 0.2 gives 0.42 + 0.48 ×
    // 0.58 ≈ 0.70, then it is scaled by duck, onLevel and reveal.
    const auto laneAlpha = (juce::jlimit (0.0f, 1.0f, 2.4f * lane.displayLevel + lane.pulse) * 0.58f + 0.42f)
                         * model.getDuckLevel() * lane.onLevel * reveal;
    const auto hovered = hover.lane == laneIndex;
    const auto dragged = pointer.dragStarted && pointer.dragLane == laneIndex;
    // Rail strength: 0.5 for the focused lane, 0.38 when hovered, 0.25 otherwise.
    const auto railAlpha = (laneIndex == focusedLane ? 0.5f : hovered ? 0.38f : 0.25f) * reveal;

    g.setColour (colour.withAlpha (0.4f * railAlpha));
    g.fillRect (x0, std::floor (railY), juce::jmax (x1 - x0, 0.0f), 1.0f);

    const auto nx = clampLowerWins (geometry.timeToX (lane.displayTimeMs), x0, x1);

    // The rail streak up to the node is drawn only when it is longer than 6 px.
    if (nx > x0 + 6.0f)
        blitter.draw (g, sprites.streak, Kind::streak, { x0, railY - 1.3f, nx - x0, 2.6f }, railAlpha);

    // Feedback, capped at 1.2, lengthens the streak of every repeat.
    const auto feedbackReach = juce::jmin (lane.displayFeedback, 1.2f) * 1.6f;

    for (int j = 0; j < train.count; ++j)
    {
        const auto& rep = train.repeats[(size_t) j];
        const auto r = rep.radius;

        // Faint repeats are only a small dot, 0.6 r across, at very low alpha.
        if (rep.level < RepeatTrain::faintLevel)
        {
            g.setColour (colour.withAlpha (juce::jmin (2.0f * laneAlpha * depthShade, 1.0f) * 0.02f));
            g.fillEllipse (juce::Rectangle<float> (0.6f * r, 0.6f * r).withCentre ({ rep.x, rep.y }));
            continue;
        }

        const auto a = juce::jlimit (0.0f, 1.0f, (0.75f * rep.level + 0.3f) * depthShade * laneAlpha);
        // Only the head repeat (j = 0) takes the drag glow; a full drag squeezes its shadow by
        // 15%.
        const auto e = j == 0 ? lane.dragGlow : 0.0f;
        const auto squeeze = 1.0f - 0.15f * e;

        blitter.draw (g, sprites.shadow, Kind::shadow,
                      juce::Rectangle<float> (2.7f * r * squeeze, juce::jmax (0.64f * r * squeeze, 5.0f)).withCentre ({ rep.x, railY }),
                      0.52f * a);

        if (j == 0)
            blitter.draw (g, sprites.reflection, Kind::reflection, { rep.x - 2.2f * r, railY - 1.6f, 4.4f * r, 3.2f }, (0.2f * e + 0.5f) * a);

        // The streak ends at the repeat and trails behind it: to the left, or mirrored to the
        // right when the lane plays its repeats reversed.
        const auto length = (feedbackReach + 2.4f * rep.level + 3.0f) * r;
        blitter.draw (g, sprites.streak, lane.reverse ? Kind::streakMirrored : Kind::streak,
                      { lane.reverse ? rep.x : rep.x - length, rep.y - 0.34f * r, length, 0.68f * r }, 0.4f * a);

        blitter.draw (g, sprites.flare, Kind::flare,
                      juce::Rectangle<float> ((1.5f * e + 4.4f) * r, 1.18f * r).withCentre ({ rep.x, rep.y }),
                      (juce::jmin (0.85f * lane.pulse + 0.45f, 1.0f) * 0.22f + 0.16f * e) * a);

        const auto glow = juce::jlimit (0.0f, 1.0f, (0.7f * a + 0.3f) * depthShade * lane.onLevel * reveal);
        const auto square = juce::Rectangle<float> (3.45f * r, 3.45f * r).withCentre ({ rep.x, rep.y });
        blitter.draw (g, sprites.glow, Kind::glow, square, glow);
        blitter.draw (g, sprites.body, Kind::body, square, (0.3f * e + 1.0f) * a);
        blitter.draw (g, sprites.highlight, Kind::highlight, square, glow);

        // Freeze rings appear from a freeze level of 0.3, before the badge at 0.5.
        if (model.getFreezeLevel() > 0.3f)
        {
            g.setColour (juce::Colour (nearWhite).withAlpha (juce::jlimit (0.0f, 1.0f, 0.5f * a * model.getFreezeLevel())));
            g.drawEllipse (juce::Rectangle<float> (1.24f * r, 1.24f * r).withCentre ({ rep.x, rep.y }), 1.1f);
        }
    }

    if (lane.laidOut)
    {
        const auto R = lane.nodeRadius;
        const juce::Point<float> node (lane.nodeX, lane.nodeY);

        if (lane.hoverGlow > 0.01f)
            blitter.draw (g, sprites.aura, Kind::aura, juce::Rectangle<float> (3.45f * R, 3.45f * R).withCentre (node),
                          (0.2f * lane.dragGlow + 0.8f) * lane.hoverGlow * juce::jmax (laneAlpha, 0.4f));

        // Four ticks around the node leave a gap of 0.92 R + 3. They are longer, thicker and fully
        // opaque while dragged.
        if (hover == StageHit { laneIndex, StagePart::node } || dragged)
        {
            const auto inner = 0.92f * R + 3.0f;
            const auto outer = 0.92f * R + (dragged ? 12.0f : 8.5f);
            const auto thickness = dragged ? 1.6f : 1.3f;
            g.setColour (colour.withAlpha (dragged ? 1.0f : 0.8f));
            horizontalLine (g, node.y, node.x - outer, node.x - inner, thickness);
            horizontalLine (g, node.y, node.x + inner, node.x + outer, thickness);
            verticalLine (g, node.x, node.y - outer, node.y - inner, thickness);
            verticalLine (g, node.x, node.y + inner, node.y + outer, thickness);
        }
    }

    if (lane.lastRadius > 0.0f && hover == StageHit { laneIndex, StagePart::lastRepeat })
    {
        // A ring at 1.25 × the last repeat's radius, at least 13 px, plus a short tick to its
        // right.
        const auto q = juce::jmax (1.25f * lane.lastRadius, 13.0f);
        g.setColour (colour.withAlpha ((juce::uint8) 178));
        g.drawEllipse (juce::Rectangle<float> (2.0f * q, 2.0f * q).withCentre ({ lane.lastX, lane.lastY }), 1.4f);
        g.setColour (colour.withAlpha ((juce::uint8) 140));
        horizontalLine (g, lane.lastY, lane.lastX + q + 3.0f, lane.lastX + q + 9.0f, 1.3f);
    }

    // Only the second lane can move its label below the rail, and only when the first lane's rail
    // lies within 26 px. This keeps the two labels from overlapping.
    const auto labelBelow = secondDrawn && std::abs (otherRailY - railY) < 26.0f;
    const auto labelY = labelBelow ? railY + 8.0f : railY - 24.0f;
    const auto focused = laneIndex == focusedLane;
    g.setFont (fonts.laneLabel);
    g.setColour (focused ? colour.withAlpha ((juce::uint8) 242) : juce::Colour (hovered ? palette::text : palette::textMuted));
    g.drawText (juce::String (laneIndex == 0 ? "A" : "B") + juce::String::fromUTF8 ("  \xc2\xb7  ") + characterName (lane.character),
                juce::Rectangle<float> (x0 + 22.0f, labelY, 160.0f, 14.0f), juce::Justification::centredLeft, false);

    if (focused)
    {
        g.setColour (colour);
        g.fillEllipse (x0 + 12.0f, labelY + 4.5f, 5.0f, 5.0f);
    }

    // Feedback above unity is flagged, on the same side of the rail as the label.
    if (lane.displayFeedback > 1.001f)
    {
        g.setFont (fonts.selfOsc);
        g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.35f * lane.pulse + 0.55f)));
        g.drawText ("SELF-OSC", juce::Rectangle<float> (x0 + 22.0f, labelBelow ? labelY + 13.0f : labelY - 12.0f, 90.0f, 12.0f),
                    juce::Justification::centredLeft, false);
    }
}

void StageRenderer::paintReadout (juce::Graphics& g, const StageModel& model, const StageModel::Pointer& pointer)
{
    const auto& readout = model.getReadout();

    // Nothing is painted once the readout has nearly faded out, or when it has no rows.
    if (readout.alpha < 0.02f || readout.rowCount <= 0)
        return;

    // Width is the label column, 22 px of padding, a 12 px gap and the value column. Height is 17
    // px per row plus 16.
    const auto width = readout.labelWidth + 22.0f + 12.0f + readout.valueWidth;
    const auto height = 17.0f * (float) readout.rowCount + 16.0f;
    const auto area = model.getStageArea();

    auto x = readout.anchorX + 22.0f;

    // The box sits 22 px right of the anchor and flips left when it would overflow. Example:
    // anchor 700, width 150, right edge 800: 722 + 150 > 796, so x = 700 − 150 − 22 = 528.
    if (x + width > area.getRight() - 4.0f)
        x = readout.anchorX - width - 22.0f;

    auto y = readout.anchorY - height - 16.0f;

    // The box sits 16 px above the anchor, or 20 px below when there is no room above. Both axes
    // are then clamped into the stage with a 2 px margin.
    if (y < area.getY() + 2.0f)
        y = readout.anchorY + 20.0f;

    x = clampLowerWins (x, area.getX() + 2.0f, area.getRight() - width - 2.0f);
    y = clampLowerWins (y, area.getY() + 2.0f, area.getBottom() - height - 2.0f);

    const auto active = pointer.dragStarted;
    // The colour follows the dragged lane, otherwise the lane the readout was last filled for.
    const auto laneIndex = pointer.dragLane >= 0 ? pointer.dragLane : model.getReadoutLane();
    const juce::Colour colour (model.lane (laneIndex).colour);
    const auto alpha = juce::jlimit (0.0f, 1.0f, readout.alpha);
    const juce::Rectangle<float> box (x, y, width, height);

    g.setColour (juce::Colour (palette::bgRaised).withAlpha (0.94f * alpha));
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (colour.withAlpha ((active ? 0.72f : 0.35f) * alpha));
    g.drawRoundedRectangle (box, 7.0f, active ? 1.4f : 1.0f);

    // During a drag, an accent bar on the left edge marks the readout as live.
    if (active)
    {
        g.setColour (colour.withAlpha (0.85f * alpha));
        g.fillRoundedRectangle (x + 3.0f, y + 6.0f, 2.5f, height - 12.0f, 1.2f);
    }

    for (int row = 0; row < readout.rowCount; ++row)
    {
        // Rows start 8 px below the top. The value column begins after the label column and a 12
        // px gap.
        const auto rowY = y + 8.0f + 17.0f * (float) row;
        g.setFont (fonts.readoutLabel);
        g.setColour (juce::Colour (palette::textMuted).withMultipliedAlpha (alpha));
        g.drawText (readout.labels[row], juce::Rectangle<float> (x + 11.0f, rowY, readout.labelWidth, 17.0f),
                    juce::Justification::centredLeft, false);
        g.setFont (fonts.readoutValue);
        g.setColour (colour.withMultipliedAlpha (alpha));
        g.drawText (readout.values[row], juce::Rectangle<float> (x + 11.0f + readout.labelWidth + 12.0f, rowY, readout.valueWidth, 17.0f),
                    juce::Justification::centredLeft, false);
    }
}
} // namespace lmr
