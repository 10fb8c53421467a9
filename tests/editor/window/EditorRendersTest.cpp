// The whole window painted into images at its three sizes and during its intro, saved for
// people to look at; the tests check the bands, the logo, the bar and its shadow by their pixels.
#include "tests/editor/window/EditorWindowRig.h"

#include "toolkit/glass/Palette.h"

#include <vector>

namespace
{
using namespace windowtest;
namespace palette = halvorn::glass::palette;
using tessaline::test::editor::countColourPixels;
using tessaline::test::editor::maxLightness;

/** Mean brightness of the pixels of a row segment, 0..255. */
float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    double sum = 0.0;
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++n)
            sum += image.getPixelAt (x, y).getBrightness() * 255.0;

    return n > 0 ? (float) (sum / n) : 0.0f;
}

struct RenderCase
{
    const char* name;
    WindowSize size;
};

void PrintTo (const RenderCase& c, std::ostream* os) { *os << c.name; }

class WindowRenders : public WindowRig, public ::testing::WithParamInterface<RenderCase> {};

TEST_P (WindowRenders, PaintTheBandsTheLogoTheBarAndItsShadow)
{
    const auto& c = GetParam();
    resize (c.size);
    finishIntro();
    const auto image = fake::paint (*window);
    fake::saveRender (image, juce::String ("window-") + c.name);
    fake::saveRender (fake::paint (*window, 2.0f), juce::String ("window-") + c.name + "-2x");

    const auto header = window->getHeaderArea();
    const auto footer = window->getFooterArea();
    const auto bar = window->getBarArea();

    // The header and footer bands in their fill, the rule under the header.
    EXPECT_EQ (image.getPixelAt (header.getX() + 4, header.getCentreY()), juce::Colour (palette::bgDeep));
    EXPECT_EQ (image.getPixelAt (header.getX() + 4, header.getBottom() - 1), juce::Colour (palette::edge));
    EXPECT_EQ (image.getPixelAt (4, footer.getBottom() - 2), juce::Colour (palette::bgDeep));
    EXPECT_EQ (image.getPixelAt (4, footer.getY()), juce::Colour (palette::edge));

    // The logo's orange and the title's text at the left of the header.
    EXPECT_GT (countColourPixels (image, { 14, 9, 80, 28 }, juce::Colour (0xffff4a2b), 40), 60);
    const auto title = window->getTitleArea().toNearestInt();
    EXPECT_GT (countColourPixels (image, title, juce::Colour (palette::textMuted), 30), 40);

    // The bar: its fill inside, and the shadow it throws on the stage just beneath it, fading
    // farther down.
    EXPECT_EQ (image.getPixelAt (bar.getCentreX(), bar.getY() + 5), juce::Colour (palette::bgRaised));
    const auto justBelow = meanBrightness (image, { bar.getX() + 100, bar.getBottom() + 2, 200, 2 });
    const auto reference = meanBrightness (image, { bar.getX() + 100, bar.getY() - 60, 200, 2 });
    EXPECT_LT (justBelow, reference) << "no shadow under the bar";

    // The footer's group labels are drawn.
    for (int group = 0; group < 4; ++group)
        EXPECT_GT (maxLightness (image, window->getGroupArea (group)), 90) << group;

    // Nothing of the window is left unpainted.
    EXPECT_EQ (tessaline::test::ui::maxAlpha (image, image.getBounds()), 255);
    EXPECT_EQ (image.getPixelAt (c.size.width - 1, c.size.height / 2).getAlpha(), 255);
}

INSTANTIATE_TEST_SUITE_P (Sizes, WindowRenders, ::testing::Values (
    RenderCase { "1240x840", openingSize },
    RenderCase { "smallest-1004x680", smallestSize },
    RenderCase { "largest-1860x1260", largestSize }));

/** The largest difference of a colour channel between two pixels. */
int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

TEST_F (WindowRig, TheBarsCornersShowTheStageBehindThemAlsoAfterTheAccentChanges)
{
    finishIntro();

    for (const auto character : { 1.0f, 3.0f, 0.0f })
    {
        setPlain ("a_character", character);

        for (int i = 0; i < 40; ++i)
            window->advanceFrame (10.0f);

        const auto image = fake::paint (*window);
        const auto bar = window->getBarArea();

        // Just inside each corner of the bar's bounds and just outside them: the same stage,
        // under the same shadow, and nothing of the bar's own fill.
        const juce::Point<int> corners[] { { bar.getX() + 1, bar.getY() + 1 }, { bar.getRight() - 2, bar.getY() + 1 },
                                           { bar.getX() + 1, bar.getBottom() - 2 }, { bar.getRight() - 2, bar.getBottom() - 2 } };

        for (const auto corner : corners)
        {
            const auto outside = corner.translated (corner.x < bar.getCentreX() ? -2 : 2, 0);
            EXPECT_LE (channelDistance (image.getPixelAt (corner.x, corner.y), image.getPixelAt (outside.x, outside.y)), 3)
                << corner.toString() << ", character " << character;
            EXPECT_NE (image.getPixelAt (corner.x, corner.y), juce::Colour (palette::bgRaised)) << corner.toString();
        }
    }
}

// A host's drag that ends at a size: once the window has settled there it shows what a window
// opened at that size shows, to the pixel, the bar's soft edge over the stage included (which
// blended with whatever the bar's kept picture held before it was painted).
TEST_F (WindowRig, AWindowDraggedToASizePaintsAsOneOpenedAtIt)
{
    const auto settle = [this]
    {
        for (int i = 0; i < 80; ++i)
        {
            window->advanceFrame (12.5f);
            fake::paint (*window);
        }
    };

    finishIntro();
    settle();

    for (int width = 1240; width >= smallestSize.width; width -= 30)
    {
        resize ({ width, width * 21 / 31 });
        window->advanceFrame (12.5f);
        fake::paint (*window);
    }

    resize (smallestSize);
    settle();
    const auto dragged = fake::paint (*window);
    fake::saveRender (dragged, "window-dragged-smallest");

    makeWindow();
    resize (smallestSize);
    finishIntro();
    settle();
    const auto opened = fake::paint (*window);
    fake::saveRender (opened, "window-opened-smallest");


    // The time axis's labels follow a span that glides for a while yet after any change of the
    // stage; the rest must match to the pixel.
    auto stageArea = StageTestAccess::model (window->getStage()).getStageArea() + window->getStage().getPosition().toFloat();
    const auto labels = stageArea.removeFromBottom (22.0f).toNearestInt();
    const juce::Image::BitmapData a (dragged, juce::Image::BitmapData::readOnly), b (opened, juce::Image::BitmapData::readOnly);
    std::vector<juce::Point<int>> differing;

    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.getPixelColour (x, y) != b.getPixelColour (x, y) && ! labels.contains (x, y))
                differing.push_back ({ x, y });

    EXPECT_TRUE (differing.empty()) << differing.size() << " pixels differ, first at " << differing.front().toString();
}

TEST_F (WindowRig, DuringTheIntroTheBandsFadeInWithTheirGroups)
{
    window->advanceFrame (16.0f);

    for (int i = 0; i < 10; ++i)
        window->advanceFrame (10.0f);   // 100 ms: the header well on its way, the footer just begun

    const auto image = fake::paint (*window);
    fake::saveRender (image, "window-intro-100ms");

    const auto headerFill = image.getPixelAt (4, 30);
    const auto footerFill = image.getPixelAt (4, window->getFooterArea().getBottom() - 2);
    const auto bgDeep = juce::Colour (palette::bgDeep);

    // The header has come further than the footer, and neither is there yet.
    EXPECT_LT (headerFill.getBrightness(), bgDeep.getBrightness() + 0.001f);
    EXPECT_GT (headerFill.getBrightness(), footerFill.getBrightness());
    EXPECT_NE (footerFill, bgDeep);
    EXPECT_LT (StageTestAccess::getReveal (window->getStage()), 0.01f);
}
} // namespace
