// The tooltip look: head and body styling, window size and placement, and wrapping as measured.
#include "toolkit/ui/controls/GlassTooltipLookAndFeel.h"
#include "toolkit/ui/controls/GlassTooltipWindow.h"

#include "toolkit/glass/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using halvorn::ui::GlassTooltipLookAndFeel;
namespace palette = halvorn::glass::palette;

// The separator the look searches for between a tooltip's head and its body.
const juce::String dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");

struct StyledRun
{
    juce::String text;
    bool bold;
    juce::uint32 colour;
};

// The layout is given a 1e6 width so nothing wraps. Adjacent runs with the same boldness and
// colour are merged, so the result shows only where the styling changes, not how the layout split
// runs.
std::vector<StyledRun> collectRuns (const juce::String& text)
{
    const auto layout = GlassTooltipLookAndFeel::createTooltipLayout (text, 1.0e6f);
    std::vector<StyledRun> runs;

    for (int l = 0; l < layout.getNumLines(); ++l)
        for (auto* run : layout.getLine (l).runs)
        {
            const auto piece = text.substring (run->stringRange.getStart(), run->stringRange.getEnd());
            const auto bold = run->font.isBold();
            const auto colour = run->colour.getARGB();

            if (! runs.empty() && runs.back().bold == bold && runs.back().colour == colour)
                runs.back().text += piece;
            else
                runs.push_back ({ piece, bold, colour });
        }

    return runs;
}

TEST (GlassTooltipLookAndFeel, TheHeadBeforeTheDashIsBoldAndBrightAndTheRestRegular)
{
    const auto text = "SWING" + dash + "delays every second repeat";
    const auto runs = collectRuns (text);

    ASSERT_EQ (runs.size(), 2u);
    EXPECT_EQ (runs[0].text, "SWING");
    EXPECT_TRUE (runs[0].bold);
    EXPECT_EQ (runs[0].colour, palette::textBright);
    // The dash belongs to the body and is drawn regular in the plain text colour.
    EXPECT_EQ (runs[1].text, dash + "delays every second repeat");
    EXPECT_FALSE (runs[1].bold);
    EXPECT_EQ (runs[1].colour, palette::text);
}

struct PlainCase
{
    const char* label;
    juce::String text;
};

class TooltipWithoutHead : public ::testing::TestWithParam<PlainCase> {};

TEST_P (TooltipWithoutHead, IsDrawnEntirelyRegular)
{
    const auto runs = collectRuns (GetParam().text);
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_FALSE (runs[0].bold);
    EXPECT_EQ (runs[0].colour, palette::text);
}

// Cases: no separator; a separator at index 0, which leaves an empty head; a separator at 48, past
// the head's length limit; and a plain hyphen. The name generator swaps spaces and commas for
// underscores so each label is a valid test name.
INSTANTIATE_TEST_SUITE_P (Texts, TooltipWithoutHead,
                          ::testing::Values (PlainCase { "no dash", "Plain explanation without a head" },
                                             PlainCase { "dash at index 0", dash + "starts with the dash" },
                                             PlainCase { "dash at index 48", juce::String::repeatedString ("H", 48) + dash + "late" },
                                             PlainCase { "hyphen, not em dash", "HEAD - hyphen only" }),
                          [] (const auto& testInfo) { return juce::String (testInfo.param.label).replaceCharacters (" ,", "__").toStdString(); });

TEST (GlassTooltipLookAndFeel, DashAtIndex47StillEndsTheHead)
{
    // A 47-character head still counts as a head, while 48 does not, which puts the limit between
    // the two.
    const auto runs = collectRuns (juce::String::repeatedString ("H", 47) + dash + "body");
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_TRUE (runs[0].bold);
}

const juce::String longTip = "ROUTING" + dash + "DUAL runs the engines side by side, PING-PONG bounces the repeats between "
                             "the sides, SERIAL feeds engine A into engine B, MID/SIDE puts engine A on the middle "
                             "and engine B on the sides of the stereo image.";

TEST (GlassTooltipLookAndFeel, WindowIsTheTextPlusPaddingAndWrapsAt316)
{
    GlassTooltipLookAndFeel lookAndFeel;
    const auto layout = GlassTooltipLookAndFeel::createTooltipLayout (longTip, 316.0f);
    ASSERT_GT (layout.getNumLines(), 2);
    EXPECT_LE (layout.getWidth(), 316.0f);

    const juce::Rectangle<int> parent (0, 0, 4000, 4000);
    const auto bounds = lookAndFeel.getTooltipBounds (longTip, { 100, 100 }, parent);
    // The window is the measured text rounded up plus 24 px of width and 18 px of height.
    EXPECT_EQ (bounds.getWidth(), (int) std::ceil (layout.getWidth()) + 24);
    EXPECT_EQ (bounds.getHeight(), (int) std::ceil (layout.getHeight()) + 18);
}

struct PlacementCase
{
    juce::Point<int> pointer;
    bool expectLeft, expectAbove;
};

class TooltipPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P (TooltipPlacement, OpensOnTheSideWithMoreRoom)
{
    const auto& c = GetParam();
    GlassTooltipLookAndFeel lookAndFeel;
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    // Bounds in a huge parent give the window's natural size, unaffected by any clamping into the
    // real parent.
    const auto unconstrained = lookAndFeel.getTooltipBounds ("SHORT" + dash + "tip", c.pointer, { -10000, -10000, 20000, 20000 });
    const auto bounds = lookAndFeel.getTooltipBounds ("SHORT" + dash + "tip", c.pointer, parent);
    const auto w = unconstrained.getWidth();
    const auto h = unconstrained.getHeight();

    // The window opens 18 px right of the pointer or w + 12 px left of it, and 22 px below or h +
    // 8 px above.
    EXPECT_EQ (bounds.getX(), c.expectLeft ? c.pointer.x - w - 12 : c.pointer.x + 18);
    EXPECT_EQ (bounds.getY(), c.expectAbove ? c.pointer.y - h - 8 : c.pointer.y + 22);
    EXPECT_TRUE (parent.contains (bounds));
}

INSTANTIATE_TEST_SUITE_P (Quadrants, TooltipPlacement,
                          ::testing::Values (PlacementCase { { 100, 100 }, false, false },
                                             PlacementCase { { 900, 700 }, true, true },
                                             PlacementCase { { 900, 100 }, true, false },
                                             PlacementCase { { 500, 400 }, false, false }));   // the centre itself is not right of it

TEST (GlassTooltipLookAndFeel, IsMovedAndShrunkIntoTheParentArea)
{
    GlassTooltipLookAndFeel lookAndFeel;
    const juce::Rectangle<int> small (0, 0, 120, 40);
    // A 120 by 40 parent is smaller than the long tip's natural size, so the bounds are moved and
    // shrunk to exactly the parent.
    const auto bounds = lookAndFeel.getTooltipBounds (longTip, { 10, 10 }, small);
    EXPECT_EQ (bounds, small);
}

// Drawing lays the text out again inside the window; it must break into the same lines as the
// text that sized the window, or the last line falls outside it.
class TooltipWrapping : public ::testing::TestWithParam<int> {};

TEST_P (TooltipWrapping, DrawnLineCountEqualsMeasuredLineCount)
{
    static const juce::StringArray words { "the", "repeats", "glide", "between", "A", "and", "B", "while", "tape",
                                           "wear", "softens", "every", "pass;", "MID/SIDE", "width", "ms", "1/8D", "feedback" };
    // Seeding Random with the parameter makes each seed's 40 texts reproducible.
    juce::Random random (GetParam());

    for (int t = 0; t < 40; ++t)
    {
        auto text = juce::String ("HEAD") + dash;

        // nextInt with a range excludes its end, so each text gets 3 to 59 words after the head.
        for (int i = random.nextInt ({ 3, 60 }); --i >= 0;)
            text << words[random.nextInt (words.size())] << " ";

        text = text.trimEnd();

        GlassTooltipLookAndFeel lookAndFeel;
        const auto bounds = lookAndFeel.getTooltipBounds (text, { 0, 0 }, { 0, 0, 10000, 10000 });
        const auto measured = GlassTooltipLookAndFeel::createTooltipLayout (text, GlassTooltipLookAndFeel::maxTextWidth);
        // The drawing width is derived back from the window width. It must give the same line
        // count as the measuring width and fit in the window's height minus its 18 px padding.
        const auto drawn = GlassTooltipLookAndFeel::createTooltipLayout (text, GlassTooltipLookAndFeel::getTextWidthForWindow (bounds.getWidth()));

        EXPECT_EQ (drawn.getNumLines(), measured.getNumLines()) << text;
        EXPECT_LE (drawn.getHeight(), (float) bounds.getHeight() - 18.0f) << text;
    }
}

INSTANTIATE_TEST_SUITE_P (Seeds, TooltipWrapping, ::testing::Values (1, 2, 3, 4, 5));

TEST (GlassTooltipWindow, IsATransparentChildOfItsParentWithTheGlassLook)
{
    juce::Component editor;
    editor.setSize (400, 300);

    {
        // The window adds itself to the given parent. Leaving the scope destroys it, and the
        // editor is then left with no children.
        halvorn::ui::GlassTooltipWindow window (&editor, 700);
        EXPECT_EQ (window.getParentComponent(), &editor);
        EXPECT_FALSE (window.isOpaque());
        EXPECT_NE (dynamic_cast<GlassTooltipLookAndFeel*> (&window.getLookAndFeel()), nullptr);
        EXPECT_EQ (window.getName(), "tooltip");
    }

    EXPECT_EQ (editor.getNumChildComponents(), 0);
}
} // namespace
