// Painting the stage into images at the window's sizes: lanes where the geometry puts them, a
// nearer lane over a farther one, each state showing what it is (SELF-OSC, reversed streaks,
// parted labels, the beat grid, an engine off, reduced effects), the FROZEN badge, and caches
// rendered only when their size, colour, character or pixel scale change. Renders are saved for
// people to look at.
#include "tests/editor/stage/EchoStageRig.h"

#include "editor/controls/EngineCharacter.h"

#include "tests/editor/EditorTestSupport.h"

#include <climits>
#include <functional>

namespace
{
using namespace stagetest;

const float studioHue = juce::Colour (0xff6fd8ff).getHue();
const float tapeHue = juce::Colour (0xffffa94d).getHue();
const float bucketHue = juce::Colour (0xffc46bff).getHue();
const float ghostHue = juce::Colour (0xff86efc1).getHue();

/** Mean y of the pixels of a hue inside an area, or -1 when there are none. */
float hueCentreY (const juce::Image& image, juce::Rectangle<int> area, float hue)
{
    double sum = 0.0;
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto row = fake::countHuePixels (image, { area.getX(), y, area.getWidth(), 1 }, hue);
        sum += (double) row * y;
        n += row;
    }

    return n > 0 ? (float) (sum / n) : -1.0f;
}

/** Pixels that are light and nearly grey: the near-white of the badge and rings. */
int nearWhitePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return tessaline::test::editor::countPixels (image, area, [] (juce::Colour c)
    {
        return c.getBrightness() > 0.55f && c.getSaturation() < 0.15f;
    });
}

juce::Rectangle<int> around (juce::Point<float> centre, float half)
{
    return juce::Rectangle<float> (2.0f * half, 2.0f * half).withCentre (centre).getSmallestIntegerContainer();
}

class StagePainting : public StageRig
{
protected:
    /** Music playing: both engines sound and the input moves. */
    void play (int frames = 60)
    {
        auto& meters = processor.core.meters;

        for (int i = 0; i < frames; ++i)
        {
            meters.engineLevel[0] = (i % 7) < 3 ? 0.55f : 0.3f;
            meters.engineLevel[1] = (i % 5) < 2 ? 0.45f : 0.2f;
            meters.inputPeak = (i % 3) == 0 ? 0.35f : 0.15f;
            stage->advanceAnimation (12.5f);
        }
    }

    juce::Image render (const juce::String& name, float scale = 1.0f)
    {
        auto image = fake::paint (*stage, scale);
        fake::saveRender (image, "stage-" + name);
        return image;
    }

    /** Pixels of the lane's own colour in an area, dim ones too (a streak over the dark floor). */
    int lanePixels (const juce::Image& image, int index, juce::Rectangle<int> area) const
    {
        const auto hue = juce::Colour (lane (index).colour).getHue();

        return tessaline::test::editor::countPixels (image, area, [hue] (juce::Colour c)
        {
            auto d = std::abs (c.getHue() - hue);
            d = juce::jmin (d, 1.0f - d);
            return d <= 0.04f && c.getSaturation() > 0.3f && c.getBrightness() > 0.15f;
        });
    }

    /** A row beside the start of the lane's time axis, that many pixels below its rail: where
        the lane's label and SELF-OSC go. */
    juce::Rectangle<int> labelRow (int index, int dy, int width, int height) const
    {
        const auto x0 = (int) stage->getGeometry().axisStart();
        const auto railY = (int) stage->depthToRailY (lane (index).displayDepth);
        return { x0 + 22, railY + dy, width, height };
    }

    /** Pixels of the lane's colour in a band as high as its head node's streak, just right or
        left of the node. */
    int streakPixels (const juce::Image& image, int index, bool right) const
    {
        const auto r = lane (index).nodeRadius;
        const auto x = right ? nodeOf (index).x + 2.0f * r : nodeOf (index).x - 4.0f * r;
        return lanePixels (image, index, juce::Rectangle<float> (x, nodeOf (index).y - r / 3.0f, 2.0f * r, r * 2.0f / 3.0f)
                                             .getSmallestIntegerContainer());
    }

    /** Whether the first beat's line at the host's tempo shows on the floor, lighter than the
        floor beside it. */
    bool beatLineShows (const juce::Image& image) const
    {
        const auto area = stage->getStageArea();
        const auto beatMs = (float) (60000.0 / StageTestAccess::model (*stage).getBpm());
        const auto x = juce::roundToInt (stage->getGeometry().timeToX (beatMs));

        const auto columnBrightness = [&] (int column)
        {
            double sum = 0.0;
            int n = 0;

            for (int y = (int) (area.getY() + 0.75f * area.getHeight()); y < (int) area.getBottom() - 30; ++y, ++n)
                sum += image.getPixelAt (column, y).getBrightness();

            return sum / juce::jmax (n, 1);
        };

        const auto floor = 0.5 * (columnBrightness (x - 4) + columnBrightness (x + 4));
        return juce::jmax (columnBrightness (x - 1), columnBrightness (x), columnBrightness (x + 1)) - floor > 0.015;
    }

    void expectLaneAtItsRail (const juce::Image& image, int index, float hue)
    {
        const auto& l = lane (index);
        ASSERT_TRUE (l.laidOut);
        const auto box = around ({ l.nodeX, l.nodeY }, l.nodeRadius * 0.6f);
        EXPECT_GT (fake::countHuePixels (image, box, hue), 40) << "lane " << index;
        EXPECT_NEAR (hueCentreY (image, box, hue), l.nodeY, 4.0f) << "lane " << index;
        EXPECT_NEAR (l.nodeY, stage->depthToRailY (l.displayDepth), 0.01f);
    }
};

TEST_F (StagePainting, LanesSitOnTheirRailsInTheDefaultWindow)
{
    setEcho (500.0f, 375.0f);
    play();
    const auto image = render ("default-1204x429");

    ASSERT_EQ (image.getWidth(), 1240);
    expectLaneAtItsRail (image, 0, tapeHue);
    expectLaneAtItsRail (image, 1, bucketHue);

    // Each lane's colour stays on its own lane.
    EXPECT_LT (fake::countHuePixels (image, around (nodeOf (0), 6.0f), bucketHue), 5);
    EXPECT_LT (fake::countHuePixels (image, around (nodeOf (1), 6.0f), tapeHue), 5);
}

TEST_F (StagePainting, LanesSitOnTheirRailsInTheSmallestWindow)
{
    makeStage (smallestWindowStage);
    setPlain ({ { "a_depth", 80.0f }, { "b_depth", -90.0f }, { "b_feedback", 70.0f } });
    setEcho (900.0f, 260.0f);
    play();
    const auto image = render ("smallest-968x284");

    ASSERT_EQ (stage->getStageArea(), juce::Rectangle<float> (18.0f, 10.0f, 968.0f, 284.0f));
    expectLaneAtItsRail (image, 0, tapeHue);
    expectLaneAtItsRail (image, 1, bucketHue);
    EXPECT_LT (nodeOf (0).y, nodeOf (1).y);   // back above front
}

TEST_F (StagePainting, ANearerLaneCoversAFartherOne)
{
    setPlain ({ { "a_depth", 20.0f }, { "b_depth", 10.0f } });
    setEcho (500.0f, 500.0f);
    play();
    const auto image = render ("overlapping-nodes");

    // Engine A lies further back; where the nodes overlap, engine B's colour shows.
    ASSERT_LT (nodeOf (0).y, nodeOf (1).y);
    const auto atA = around (nodeOf (0) + juce::Point<float> (0.0f, 4.0f), 3.0f);
    EXPECT_GT (fake::countHuePixels (image, atA, bucketHue), fake::countHuePixels (image, atA, tapeHue));

    // Swapped depths: engine A in front covers B.
    setPlain ({ { "a_depth", 10.0f }, { "b_depth", 20.0f } });
    play (120);
    const auto swapped = render ("overlapping-nodes-swapped");
    const auto atB = around (nodeOf (1) + juce::Point<float> (0.0f, 4.0f), 3.0f);
    EXPECT_GT (fake::countHuePixels (swapped, atB, tapeHue), fake::countHuePixels (swapped, atB, bucketHue));
}

TEST_F (StagePainting, FrozenShowsItsBadgeAtTheTop)
{
    play();
    const auto area = stage->getStageArea();
    const juce::Rectangle<int> badge ((int) area.getCentreX() - 50, (int) area.getY(), 100, 16);
    EXPECT_EQ (nearWhitePixels (render ("not-frozen"), badge), 0);

    processor.core.meters.freeze = 1.0f;
    play (20);
    const auto frozen = render ("frozen");
    EXPECT_GT (nearWhitePixels (frozen, badge), 20);

    // Between 0.3 and 0.5 only the rings show, not the badge.
    processor.core.meters.freeze = 0.4f;
    play (80);
    EXPECT_EQ (nearWhitePixels (render ("freezing-rings-only"), badge), 0);
}

TEST_F (StagePainting, EveryStateShowsWhatItIs)
{
    using Check = std::function<void (const juce::Image&)>;

    struct State
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
        bool reduced;
        bool beatGrid;   // both engines synced to the host's 120 bpm, or not
        Check shows;
    };

    const auto selfOscText = [this] (const juce::Image& image, int index)
    {
        return lanePixels (image, index, labelRow (index, -36, 90, 12)) + lanePixels (image, index, labelRow (index, 21, 90, 12));
    };

    const State states[] {
        { "self-oscillating", { { "a_feedback", 112.0f } }, false, true, [&] (const juce::Image& image)
          {
              // Above 100 % A's lane says so over its label; B's, at 25 %, does not.
              EXPECT_GT (lane (0).displayFeedback, 1.0f);
              EXPECT_GT (selfOscText (image, 0), 40);
              EXPECT_EQ (selfOscText (image, 1), 0);
          } },
        { "reversed-ghost", { { "b_reverse", 1.0f }, { "b_character", 3.0f }, { "b_feedback", 80.0f } }, false, true,
          [&] (const juce::Image& image)
          {
              // B is GHOST green, no longer BUCKET violet, and its streaks trail to the right of
              // its repeats; A's still trail to the left.
              EXPECT_EQ (lane (1).character, 3);
              EXPECT_GT (fake::countHuePixels (image, around (nodeOf (1), 8.0f), ghostHue), 0);
              EXPECT_EQ (fake::countHuePixels (image, around (nodeOf (1), 8.0f), bucketHue), 0);
              EXPECT_GT (streakPixels (image, 1, true), 2 * streakPixels (image, 1, false));
              EXPECT_GT (streakPixels (image, 0, false), 2 * streakPixels (image, 0, true));
          } },
        { "same-depth-labels", { { "a_depth", 0.0f }, { "b_depth", 0.0f }, { "b_feedback", 105.0f } }, false, true,
          [&] (const juce::Image& image)
          {
              // On one rail the labels part: B's above it with its SELF-OSC over it, the focused
              // A's (in A's colour) below it.
              EXPECT_EQ (stage->depthToRailY (lane (0).displayDepth), stage->depthToRailY (lane (1).displayDepth));
              EXPECT_GT (lanePixels (image, 0, labelRow (0, 8, 160, 14)), 40);
              EXPECT_EQ (lanePixels (image, 0, labelRow (0, -24, 160, 14)), 0);
              EXPECT_GT (lanePixels (image, 1, labelRow (1, -36, 90, 12)), 40);
          } },
        { "free-times-no-beat-grid", { { "a_sync", 0.0f }, { "b_sync", 0.0f }, { "a_character", 0.0f } }, false, false,
          [&] (const juce::Image& image)
          {
              EXPECT_EQ (lane (0).character, 0);
              EXPECT_GT (fake::countHuePixels (image, around (nodeOf (0), 8.0f), studioHue), 0);
          } },
        { "engine-b-off", { { "b_on", 0.0f } }, false, true, [&] (const juce::Image& image)
          {
              // Nothing of B is drawn or can be hit.
              EXPECT_FALSE (lane (1).laidOut);
              EXPECT_EQ (fake::countHuePixels (image, image.getBounds(), bucketHue), 0);
          } },
        { "reduced-effects", {}, true, true, [&] (const juce::Image&)
          {
              // Calm lanes and input meter, whatever the music does.
              for (int i = 0; i < 2; ++i)
              {
                  EXPECT_EQ (lane (i).displayLevel, 0.3f) << i;
                  EXPECT_EQ (lane (i).pulse, 0.0f) << i;
              }

              EXPECT_EQ (StageTestAccess::model (*stage).getInputLevel(), 0.25f);
          } } };

    for (const auto& s : states)
    {
        SCOPED_TRACE (s.name);
        makeStage (defaultWindowStage);

        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (p->getDefaultValue());

        for (const auto& [id, value] : s.values)
            parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value));

        startClean();
        stage->setReducedVisualEffects (s.reduced);
        setEcho (500.0f, 375.0f);
        play (120);
        const auto image = render (s.name);

        // The head node of A sits where its rail puts it, in its character's colour.
        EXPECT_GT (fake::countHuePixels (image, around (nodeOf (0), 8.0f), tapeHue)
                     + fake::countHuePixels (image, around (nodeOf (0), 8.0f), studioHue), 0);
        EXPECT_EQ (beatLineShows (image), s.beatGrid);
        s.shows (image);
    }
}

TEST_F (StagePainting, HoverDragAndReadoutShowWhereThePointerIs)
{
    play();
    stage->mouseMove (fake::mouseEvent (*stage, lastRepeatOf (0), {}, 1000.0, lastRepeatOf (0)));
    play (10);
    render ("hover-last-repeat");

    const auto at = nodeOf (1);
    stage->mouseDown (fake::mouseEvent (*stage, at, fake::leftButton, 1000.0, at));
    stage->mouseDrag (fake::mouseEvent (*stage, at + juce::Point<float> (80.0f, -60.0f), fake::leftButton, 1010.0, at, 1, true));
    play (20);
    const auto image = render ("dragging-node-with-readout");
    ASSERT_EQ (stage->getReadout().rowCount, 2);

    // The readout box sits beside the node in the dragged lane's colour.
    const auto anchor = juce::Point<float> (stage->getReadout().anchorX, stage->getReadout().anchorY);
    EXPECT_GT (fake::countHuePixels (image, around (anchor + juce::Point<float> (60.0f, -40.0f), 50.0f), bucketHue), 0);
    stage->mouseUp (fake::mouseEvent (*stage, at, {}, 1020.0, at, 1, true));
}

/** Mean of blue minus green over a row of pixels, in channel levels. */
float blueOverGreen (const juce::Image& image, int y, int x0, int x1)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int x = x0; x < x1; ++x)
    {
        const auto c = data.getPixelColour (x, y);
        sum += (double) c.getBlue() - (double) c.getGreen();
    }

    return (float) (sum / (x1 - x0));
}

TEST_F (StagePainting, AnAccentFadeMovesTheHazeToTheNewColour)
{
    // Lanes off, so the horizon shows only sky, floor and haze.
    setPlain ({ { "a_on", 0.0f }, { "b_on", 0.0f } });
    play (60);
    const auto y = (int) stage->getGeometry().horizonY();
    const auto studio = blueOverGreen (render ("accent-studio"), y, 200, 1000);

    stage->setAccentColour (0xff86efc1, true);   // GHOST: green over blue
    play (8);
    const auto midway = blueOverGreen (render ("accent-fading-to-ghost"), y, 200, 1000);
    play (30);
    const auto ghost = blueOverGreen (render ("accent-ghost"), y, 200, 1000);

    EXPECT_GT (studio, midway);
    EXPECT_GT (midway, ghost);
}

TEST_F (StagePainting, AnAccentChangeLooksLikeAStageBornWithThatAccent)
{
    // Head nodes only, so the focus band shows clear of repeats to the right of them.
    setPlain ({ { "a_feedback", 0.0f }, { "b_feedback", 0.0f } });
    play (60);
    fake::paint (*stage);
    fake::paint (*stage);   // steady: the band and sprites are kept ready scaled
    stage->setAccentColour (0xffffa94d, false);
    play (1);
    fake::paint (*stage);
    const auto changed = render ("accent-changed-to-tape");

    makeStage (defaultWindowStage);
    stage->setAccentColour (0xffffa94d, false);
    play (61);
    fake::paint (*stage);
    fake::paint (*stage);
    const auto born = render ("accent-born-tape");

    const auto bandY = juce::roundToInt (stage->depthToRailY (lane (0).displayDepth)) + 8;
    const juce::Image::BitmapData a (changed, juce::Image::BitmapData::readOnly), b (born, juce::Image::BitmapData::readOnly);

    for (int x = 700; x < 1100; x += 10)
        EXPECT_EQ (a.getPixelColour (x, bandY).getARGB(), b.getPixelColour (x, bandY).getARGB()) << x;
}

TEST_F (StagePainting, CachesAreRenderedOnlyWhenTheirInputsChange)
{
    // The first steady frame composes background and haze into one picture.
    play();
    render ("cache-1");
    play (1);
    render ("cache-1");
    const auto before = stage->getCacheRenders();

    play (30);
    render ("cache-2");
    const auto& after = stage->getCacheRenders();
    EXPECT_EQ (after.background, before.background);
    EXPECT_EQ (after.accentLayer, before.accentLayer);
    EXPECT_EQ (after.accentSprites, before.accentSprites);
    EXPECT_EQ (after.laneSprites, before.laneSprites);
    EXPECT_EQ (after.composite, before.composite);

    stage->setAccentColour (0xffc46bff, false);
    EXPECT_EQ (stage->getCacheRenders().accentLayer, before.accentLayer + 1);
    EXPECT_EQ (stage->getCacheRenders().accentSprites, before.accentSprites + 1);
    EXPECT_EQ (stage->getCacheRenders().background, before.background);

    setPlain ({ { "b_character", 0.0f } });
    play (2);
    EXPECT_EQ (stage->getCacheRenders().laneSprites, before.laneSprites + 1);

    // A display with twice the pixels renders the scaled layers once, then reuses them.
    render ("scale-2", 2.0f);
    play (20);
    EXPECT_EQ (stage->getCacheRenders().background, before.background + 1);
    EXPECT_EQ (stage->getCacheRenders().accentLayer, before.accentLayer + 2);
    render ("scale-2-again", 2.0f);
    play (20);
    EXPECT_EQ (stage->getCacheRenders().background, before.background + 1);

    stage->setSize (1100, 600);
    play (20);
    EXPECT_EQ (stage->getCacheRenders().background, before.background + 2);
}

// A host dragging the window's corner sizes the stage again and again: the frames meanwhile draw
// the last pictures scaled, and once the size stays put the pictures are rendered for it, one a
// frame, after which the stage looks as a stage made at that size does.
TEST_F (StagePainting, WhileTheSizeKeepsChangingThePicturesWaitThenCatchUp)
{
    // Engines off and the meters still, so that only the pictures can differ at the end.
    setPlain ({ { "a_on", 0.0f }, { "b_on", 0.0f } });
    settle();
    const auto before = stage->getCacheRenders();

    for (int width = 1240; width <= 1560; width += 40)
    {
        stage->setSize (width, width * 696 / 1240);
        settle (2);
        const auto image = render ("resize-" + juce::String (width));
        EXPECT_GT (tessaline::test::editor::maxLightness (image, { 0, 0, image.getWidth(), image.getHeight() / 2 }), 20) << width;
    }

    EXPECT_EQ (stage->getCacheRenders().background, before.background);
    EXPECT_EQ (stage->getCacheRenders().accentLayer, before.accentLayer);

    // Still for a moment: less than a fifth of a second.
    for (int frames = 0; frames < 16 && stage->getCacheRenders().accentLayer == before.accentLayer; ++frames)
        settle (1);

    EXPECT_EQ (stage->getCacheRenders().background, before.background + 1);
    EXPECT_EQ (stage->getCacheRenders().accentLayer, before.accentLayer + 1);
    settle();
    const auto resized = render ("resize-settled");

    // Painted twice, as the resized one was: a first paint resamples every sprite.
    makeStage ({ 1560, 1560 * 696 / 1240, 247 });
    settle();
    fake::paint (*stage);
    settle (1);
    const auto fresh = render ("resize-fresh");

    const juce::Image::BitmapData a (resized, juce::Image::BitmapData::readOnly), b (fresh, juce::Image::BitmapData::readOnly);
    auto differing = 0;

    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            differing += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
}

TEST_F (StagePainting, TheIntroRevealsTheStageWithoutRebuildingItsCaches)
{
    play();
    const auto before = stage->getCacheRenders();

    for (int i = 0; i <= 10; ++i)
    {
        stage->setReveal ((float) i / 10.0f);
        play (1);
        const auto image = fake::paint (*stage);

        if (i == 0)
            fake::saveRender (image, "stage-intro-start");
    }

    EXPECT_EQ (stage->getCacheRenders().background, before.background);
    EXPECT_EQ (stage->getCacheRenders().accentLayer, before.accentLayer);
    EXPECT_LE (stage->getCacheRenders().composite, before.composite + 1);
}

TEST_F (StagePainting, ASteadyFrameLooksLikeTheFirstPaintOfIt)
{
    // The first paint resamples every sprite; the next ones copy them ready scaled.
    setPlain ({ { "b_reverse", 1.0f }, { "a_feedback", 80.0f } });
    play (120);
    const auto first = render ("steady-first-paint");
    const auto second = fake::paint (*stage);
    const auto third = render ("steady-third-paint");

    const juce::Image::BitmapData a (first, juce::Image::BitmapData::readOnly), b (third, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    int worst = 0;

    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
        {
            const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
            const auto d = std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
            sum += d;
            worst = juce::jmax (worst, d);
        }

    EXPECT_LT (worst, 3 * 90);
    juce::ignoreUnused (second);
}

// A stage sized far past any window (by a host that forced the size through) makes no picture
// it cannot hold, and paints the part that can be shown.
TEST_F (StagePainting, AStageFarLargerThanAnyWindowPaintsWithoutFault)
{
    for (const auto size : { StageSize { 100000, 100000, 247 }, StageSize { INT_MAX, INT_MAX, 247 } })
    {
        makeStage (size);
        play (30);

        juce::Image shown (juce::Image::RGB, 1240, 840, true);
        {
            juce::Graphics g (shown);
            stage->paintEntireComponent (g, true);
        }

        EXPECT_TRUE (shown.isValid());
        EXPECT_EQ (shown.getPixelAt (600, 400).getAlpha(), 255);
    }
}

TEST_F (StagePainting, ATinyOrEmptyStagePaintsWithoutFault)
{
    for (const auto size : { StageSize { 0, 0, 0 }, StageSize { 10, 10, 0 }, StageSize { 60, 40, 500 }, StageSize { 300, 120, 90 } })
    {
        makeStage (size);
        play (5);
        const auto image = fake::paint (*stage);
        EXPECT_TRUE (image.isValid());
        EXPECT_EQ (stage->findPartAt ({ 5.0f, 5.0f }), Hit {});
    }
}
} // namespace

