// The stage's pictures: colour arithmetic, sprites cropped to what shows, and the blitter that
// keeps steady sizes ready scaled without changing what is drawn.
#include "editor/stage/EchoStageSpriteBlitter.h"
#include "editor/stage/EchoStageSprites.h"

#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
using lmr::Sprite;
using lmr::SpriteBlitter;

TEST (EchoStageColours, TintBlendAndWarmBoost)
{
    // Each channel 2/7 of the way to white: 0x6f -> 0x98, 0xd8 -> 0xe3.
    EXPECT_EQ (lmr::lighterTint (juce::Colour (0xff6fd8ff)).getARGB(), 0xff98e3ffu);

    // Hue takes the shorter way round: from 350 to 10 degrees passes 0, not 180.
    const auto from = juce::Colour::fromHSV (350.0f / 360.0f, 1.0f, 1.0f, 0.5f);
    const auto to = juce::Colour::fromHSV (10.0f / 360.0f, 1.0f, 1.0f, 1.0f);
    const auto middle = lmr::blendColoursHsb (from, to, 0.5f);
    EXPECT_NEAR (middle.getHue() < 0.5f ? middle.getHue() : middle.getHue() - 1.0f, 0.0f, 0.01f);
    EXPECT_NEAR (middle.getFloatAlpha(), 0.5f, 0.01f);

    // Orange gains saturation, a cool blue and a green keep theirs.
    const juce::Colour tape (0xffffa94d), studio (0xff6fd8ff), ghost (0xff86efc1);
    EXPECT_GT (lmr::boostWarmSaturation (tape).getSaturation(), tape.getSaturation() + 0.1f);
    EXPECT_NEAR (lmr::boostWarmSaturation (studio).getSaturation(), studio.getSaturation(), 0.005f);
    EXPECT_NEAR (lmr::boostWarmSaturation (ghost).getSaturation(), ghost.getSaturation(), 0.005f);
}

// A picture for a size no window reaches is none, rather than one with no pixels behind it.
TEST (EchoStageSprites, PicturesForSizesNoWindowReachesAreNone)
{
    struct Case { int width, height; float scale; bool made; };

    for (const auto& c : { Case { 1240, 696, 1.0f, true }, Case { 1860, 1102, 2.0f, true }, Case { 100000, 100000, 1.0f, false },
                           Case { INT_MAX, INT_MAX, 1.0f, false }, Case { 9000, 6000, 2.0f, false } })
    {
        lmr::EchoStageGeometry geometry;
        geometry.stageArea = { 18.0f, 10.0f, (float) c.width - 36.0f, (float) c.height - 267.0f };
        geometry.componentHeight = (float) c.height;

        EXPECT_EQ (lmr::renderStageBackground (c.width, c.height, geometry, c.scale).isValid(), c.made) << c.width;

        juce::Image accent;
        lmr::renderAccentLayer (accent, c.width, c.height, geometry, c.scale, 0xff6fd8ff);
        EXPECT_EQ (accent.isValid(), c.made) << c.width;

        juce::Image glow;
        lmr::renderMeterGlow (glow, geometry, 0xff6fd8ff);
        EXPECT_EQ (glow.isValid(), c.made || c.height < 20000) << c.width;
    }
}

TEST (EchoStageSprites, CroppingKeepsEveryVisiblePixelInPlace)
{
    juce::Image full (juce::Image::ARGB, 100, 50, true);
    full.setPixelAt (30, 10, juce::Colours::red);
    full.setPixelAt (69, 39, juce::Colours::red);
    const auto sprite = Sprite::croppedFrom (full);

    ASSERT_TRUE (sprite.isValid());
    EXPECT_EQ (sprite.image.getBounds(), juce::Rectangle<int> (0, 0, 42, 32));   // one spare pixel around
    const auto placed = sprite.placeIn ({ 0.0f, 0.0f, 200.0f, 100.0f });
    EXPECT_EQ (placed, juce::Rectangle<float> (58.0f, 18.0f, 84.0f, 64.0f));

    EXPECT_FALSE (Sprite::croppedFrom (juce::Image (juce::Image::ARGB, 8, 8, true)).isValid());
}

TEST (EchoStageSprites, EveryLaneSpriteHasPixelsInItsCharacterColour)
{
    const auto sprites = lmr::LaneSprites::render (0xffc46bff);
    ASSERT_TRUE (sprites.isComplete());
    const auto hue = juce::Colour (0xffc46bff).getHue();

    for (const auto* s : { &sprites.glow, &sprites.body, &sprites.streak })
        EXPECT_GT (tessaline::test::ui::countHuePixels (s->image, s->image.getBounds(), hue, 0.06f), 0);

    // The body is the lit core, well inside the glow's box.
    EXPECT_LT (sprites.body.area.getWidth(), 0.5f);
    EXPECT_LT (sprites.glow.area.getWidth(), 1.0f);
}

/** Paints one sprite through the blitter on a dark canvas. */
juce::Image paintThrough (SpriteBlitter& blitter, const Sprite& sprite, SpriteBlitter::Kind kind,
                          juce::Rectangle<float> box, float scale = 1.0f)
{
    juce::Image canvas (juce::Image::RGB, juce::roundToInt (200 * scale), juce::roundToInt (120 * scale), true);
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (scale));
    blitter.beginFrame (scale);
    blitter.draw (g, sprite, kind, box, 0.9f);
    return canvas;
}

/** Mean absolute channel difference between two images of one size. */
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }

    return sum / (3.0 * a.getWidth() * a.getHeight());
}

struct BlitCase
{
    const char* label;
    SpriteBlitter::Kind kind;
    float scale;
};

class SpriteBlits : public ::testing::TestWithParam<BlitCase> {};

TEST_P (SpriteBlits, AStoredSizeDrawsWhatTheResampledOneDrew)
{
    const auto c = GetParam();
    const auto sprites = lmr::LaneSprites::render (0xffffa94d);
    const auto& sprite = c.kind == SpriteBlitter::glow ? sprites.glow : sprites.streak;
    const juce::Rectangle<float> box (40.3f, 30.6f, 117.4f, c.kind == SpriteBlitter::glow ? 117.4f : 26.2f);
    SpriteBlitter blitter;

    const auto resampled = paintThrough (blitter, sprite, c.kind, box, c.scale);
    EXPECT_EQ (blitter.getNumStored(), 0);
    const auto blitted = paintThrough (blitter, sprite, c.kind, box, c.scale);
    EXPECT_EQ (blitter.getNumStored(), 1);

    EXPECT_LT (meanDifference (resampled, blitted), 0.6);
    EXPECT_GT (tessaline::test::ui::maxAlpha (blitted, blitted.getBounds()), 0);
}

INSTANTIATE_TEST_SUITE_P (Kinds, SpriteBlits, ::testing::Values (
    BlitCase { "glow", SpriteBlitter::glow, 1.0f },
    BlitCase { "streak", SpriteBlitter::streak, 1.0f },
    BlitCase { "mirroredStreak", SpriteBlitter::streakMirrored, 1.0f },
    BlitCase { "glowOnADoubleDensityDisplay", SpriteBlitter::glow, 2.0f },
    BlitCase { "glowAtAQuarterMore", SpriteBlitter::glow, 1.25f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST (SpriteBlitter, KeepsOnlySizesThatStayAndDropsThemWhenUnused)
{
    const auto sprites = lmr::LaneSprites::render (0xff6fd8ff);
    SpriteBlitter blitter;

    // A size that changes by whole pixels on every frame is never stored.
    for (int i = 0; i < 10; ++i)
        paintThrough (blitter, sprites.glow, SpriteBlitter::glow, { 20.0f, 10.0f, 60.0f + 3.0f * (float) i, 60.0f + 3.0f * (float) i });

    EXPECT_EQ (blitter.getNumStored(), 0);

    paintThrough (blitter, sprites.glow, SpriteBlitter::glow, { 20.0f, 10.0f, 80.0f, 80.0f });
    paintThrough (blitter, sprites.glow, SpriteBlitter::glow, { 22.5f, 11.0f, 80.0f, 80.0f });
    EXPECT_EQ (blitter.getNumStored(), 1);

    for (int i = 0; i < 4; ++i)
        blitter.beginFrame (1.0f);

    EXPECT_EQ (blitter.getNumStored(), 0);

    paintThrough (blitter, sprites.glow, SpriteBlitter::glow, { 20.0f, 10.0f, 80.0f, 80.0f });
    paintThrough (blitter, sprites.glow, SpriteBlitter::glow, { 20.0f, 10.0f, 80.0f, 80.0f });
    EXPECT_EQ (blitter.getNumStored(), 1);
    paintThrough (blitter, sprites.glow, SpriteBlitter::glow, { 20.0f, 10.0f, 80.0f, 80.0f }, 2.0f);
    EXPECT_EQ (blitter.getNumStored(), 0);   // another display: sizes in its pixels start again
}

// A display of more than twice the logical pixels (a host's factor of 8) gets the stored sizes of
// twice them, scaled up as they are drawn: the store holds what it holds at 2, and the sprite
// still lands where the resampled one did.
TEST (SpriteBlitter, StoresSizesForNoMoreThanTwiceTheLogicalPixels)
{
    const auto sprites = lmr::LaneSprites::render (0xffffa94d);
    const juce::Rectangle<float> box (40.3f, 30.6f, 117.4f, 117.4f);

    SpriteBlitter atTwo;
    paintThrough (atTwo, sprites.glow, SpriteBlitter::glow, box, 2.0f);
    paintThrough (atTwo, sprites.glow, SpriteBlitter::glow, box, 2.0f);
    ASSERT_EQ (atTwo.getNumStored(), 1);

    SpriteBlitter atEight;
    const auto resampled = paintThrough (atEight, sprites.glow, SpriteBlitter::glow, box, 8.0f);
    const auto blitted = paintThrough (atEight, sprites.glow, SpriteBlitter::glow, box, 8.0f);
    ASSERT_EQ (atEight.getNumStored(), 1);

    EXPECT_EQ (atEight.getStoredBytes(), atTwo.getStoredBytes());
    EXPECT_LT (meanDifference (resampled, blitted), 0.6);
}
} // namespace
