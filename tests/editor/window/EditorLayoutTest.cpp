// Where the window puts its children: tables at the opening, smallest and largest sizes worked
// out from the layout's rules by hand, the title and logo, and rules that hold at every size.
#include "tests/editor/window/EditorWindowRig.h"

#include "editor/window/EditorLayout.h"
#include "editor/window/HeaderLogo.h"
#include "toolkit/ui/Juce7Compat.h"

namespace
{
using namespace windowtest;
using R = juce::Rectangle<int>;

// Checks where the editor window puts its children. A parameterised test resizes the WindowRig
// window to each LayoutCase and compares every child's bounds with rectangles worked out by hand.
// Plain tests call lmr::layOutEditor directly, and it returns a value struct of rectangles that
// the window applies. They cover the width where the step buttons appear, the logo and title
// placement, title fitting and the built-in logo image. A sweep over every width from 1004 to
// 1860, with the height at 21/31 of the width, checks rules that hold at every size. Sizes far too
// small check that no rectangle gets a negative size.
struct LayoutCase
{
    WindowSize size;
    // header
    R routing, presetBox, previous, next, slotA, slotB, copy, undo, redo, bypass, options;
    bool wideHeader;
    R noticeSlot;
    // middle
    R stage;
    int stageInset;
    R bar;
    R columnA, columnB;   // in the bar
    // footer
    R footer;
    R knobs[8];           // SWING NUDGE AMT ATK REL MIX WIDTH OUTPUT
    R freeze, killDry, lock;
    R groups[4];          // GROOVE DUCK MIX OUT label rows
    int separators[3];
};

// GoogleTest uses this to name each parameter in failure output, so a case shows as its width and
// height.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.size.width << " x " << c.size.height; }

class WindowLayout : public WindowRig, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P (WindowLayout, PutsEveryChildWhereTheRulesSay)
{
    const auto& c = GetParam();
    // ASSERT stops the test if the window did not take the size, since every rectangle below would
    // then be off.
    resize (c.size);
    ASSERT_EQ (window->getWidth(), c.size.width);
    ASSERT_EQ (window->getHeight(), c.size.height);

    EXPECT_EQ (window->getHeaderArea(), R (0, 0, c.size.width, 46));
    EXPECT_EQ (window->getRoutingSelector()->getBounds(), c.routing);
    EXPECT_EQ (window->getPresetBox().getBounds(), c.presetBox);

    // An empty previous rectangle in a case means the step buttons are hidden. Their bounds are
    // only compared when they are shown.
    const auto stepButtons = ! c.previous.isEmpty();
    EXPECT_EQ (window->getHeaderButton (HeaderButton::previous).isVisible(), stepButtons);
    EXPECT_EQ (window->getHeaderButton (HeaderButton::next).isVisible(), stepButtons);

    if (stepButtons)
    {
        EXPECT_EQ (window->getHeaderButton (HeaderButton::previous).getBounds(), c.previous);
        EXPECT_EQ (window->getHeaderButton (HeaderButton::next).getBounds(), c.next);
    }

    EXPECT_EQ (window->getHeaderButton (HeaderButton::slotA).getBounds(), c.slotA);
    EXPECT_EQ (window->getHeaderButton (HeaderButton::slotB).getBounds(), c.slotB);
    EXPECT_EQ (window->getHeaderButton (HeaderButton::copy).getBounds(), c.copy);
    EXPECT_EQ (window->getHeaderButton (HeaderButton::undo).getBounds(), c.undo);
    EXPECT_EQ (window->getHeaderButton (HeaderButton::redo).getBounds(), c.redo);
    EXPECT_EQ (window->getHeaderButton (HeaderButton::bypass).getBounds(), c.bypass);
    EXPECT_EQ (window->getHeaderButton (HeaderButton::options).getBounds(), c.options);
    EXPECT_EQ (window->isHeaderWide(), c.wideHeader);
    EXPECT_EQ (window->getUpdateNoticeSlot(), c.noticeSlot);

    EXPECT_EQ (window->getStage().getBounds(), c.stage);
    EXPECT_EQ (StageTestAccess::getBottomInset (window->getStage()), c.stageInset);
    EXPECT_EQ (window->getBarArea(), c.bar);
    EXPECT_EQ (window->getFloatingBar().getBounds(), c.bar);

    // Columns are children of the floating bar, so their bounds are relative to the bar, not to
    // the window.
    EXPECT_EQ (window->getColumn (0)->getBounds(), c.columnA);
    EXPECT_EQ (window->getColumn (1)->getBounds(), c.columnB);
    EXPECT_EQ (window->getColumn (0)->getParentComponent(), &window->getFloatingBar());

    EXPECT_EQ (window->getFooterArea(), c.footer);

    for (int i = 0; i < numFooterKnobs; ++i)
        EXPECT_EQ (window->getFooterKnob (i)->getBounds(), c.knobs[i]) << "knob " << i;

    EXPECT_EQ (window->getFooterToggle (FooterToggle::freeze).getBounds(), c.freeze);
    EXPECT_EQ (window->getFooterToggle (FooterToggle::killDry).getBounds(), c.killDry);
    EXPECT_EQ (window->getFooterToggle (FooterToggle::lock).getBounds(), c.lock);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (window->getGroupArea (i), c.groups[i]) << "group " << i;

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (window->getGroupSeparatorX (i), c.separators[i]) << "separator " << i;
}

// Worked check on the opening case. The stage's 46 + 696 = 742 is the footer's top. The bar ends
// at 501 + 229 = 730, 12 px above the footer. The inset is 229 + 18 = 247. Columns run 14 + 584 =
// 598, then a 16 px gap to 614. Knobs are 2 px apart (92 + 121 = 213, next at 215), and OUTPUT
// ends at 1089 + 137 = 1226, which is 14 px from the right edge. The GROOVE label spans 92 to 336,
// two knobs plus a gap.
INSTANTIATE_TEST_SUITE_P (Sizes, WindowLayout, ::testing::Values (
    // As it opens: the knob unit is 121 (ATK and REL 103), OUTPUT takes the 137 px left.
    LayoutCase { openingSize,
                 R (220, 9, 300, 28), R (532, 9, 182, 28), R(), R(),
                 R (856, 9, 34, 28), R (894, 9, 34, 28), R (932, 9, 54, 28), R (998, 9, 54, 28), R (1056, 9, 54, 28),
                 R (1118, 9, 76, 28), R (1200, 9, 30, 28), true, R (726, 11, 118, 24),
                 R (0, 46, 1240, 696), 247, R (14, 501, 1212, 229), R (14, 10, 584, 209), R (614, 10, 584, 209),
                 R (0, 742, 1240, 98),
                 { R (92, 760, 121, 74), R (215, 760, 121, 74), R (352, 760, 121, 74), R (475, 760, 103, 74),
                   R (580, 760, 103, 74), R (781, 760, 121, 74), R (966, 760, 121, 74), R (1089, 760, 137, 74) },
                 R (14, 783, 70, 28), R (699, 783, 78, 28), R (904, 783, 46, 28),
                 { R (92, 746, 244, 14), R (352, 746, 331, 14), R (699, 746, 251, 14), R (966, 746, 260, 14) },
                 { 344, 691, 958 } },
    // The smallest: narrow header (notice slot under it), every knob 77 wide, group gap 48.
    LayoutCase { smallestSize,
                 R (220, 9, 258, 28), R (490, 9, 118, 28), R(), R(),
                 R (620, 9, 34, 28), R (658, 9, 34, 28), R (696, 9, 54, 28), R (762, 9, 54, 28), R (820, 9, 54, 28),
                 R (882, 9, 76, 28), R (964, 9, 30, 28), false, R (872, 54, 118, 24),
                 R (0, 46, 1004, 536), 232, R (14, 356, 976, 214), R (14, 10, 466, 194), R (496, 10, 466, 194),
                 R (0, 582, 1004, 98),
                 { R (92, 600, 77, 74), R (171, 600, 77, 74), R (296, 600, 77, 74), R (375, 600, 77, 74),
                   R (454, 600, 77, 74), R (661, 600, 77, 74), R (834, 600, 77, 74), R (913, 600, 77, 74) },
                 R (14, 623, 70, 28), R (579, 623, 78, 28), R (740, 623, 46, 28),
                 { R (92, 586, 156, 14), R (296, 586, 235, 14), R (579, 586, 207, 14), R (834, 586, 156, 14) },
                 { 272, 555, 810 } },
    // The largest: 308 px of preset controls with both step buttons, footer 112, bar 292.
    LayoutCase { largestSize,
                 R (220, 9, 300, 28), R (559, 9, 254, 28), R (532, 9, 24, 28), R (816, 9, 24, 28),
                 R (1476, 9, 34, 28), R (1514, 9, 34, 28), R (1552, 9, 54, 28), R (1618, 9, 54, 28), R (1676, 9, 54, 28),
                 R (1738, 9, 76, 28), R (1820, 9, 30, 28), true, R (1346, 11, 118, 24),
                 R (0, 46, 1860, 1102), 310, R (14, 844, 1832, 292), R (14, 10, 894, 272), R (924, 10, 894, 272),
                 R (0, 1148, 1860, 112),
                 { R (92, 1166, 199, 88), R (293, 1166, 199, 88), R (508, 1166, 199, 88), R (709, 1166, 181, 88),
                   R (892, 1166, 181, 88), R (1171, 1166, 199, 88), R (1434, 1166, 199, 88), R (1635, 1166, 211, 88) },
                 R (14, 1196, 70, 28), R (1089, 1196, 78, 28), R (1372, 1196, 46, 28),
                 { R (92, 1152, 400, 14), R (508, 1152, 565, 14), R (1089, 1152, 329, 14), R (1434, 1152, 412, 14) },
                 { 500, 1081, 1426 } }));

//==============================================================================
TEST (EditorLayout, TheStepButtonsFirstAppearAtAWidthOf1268)
{
    // At 1268 the preset controls are 210 wide: 24 for previous, a 3 px gap, the 156 px box, a 3
    // px gap and 24 for next. That runs from 532 to 742.
    EXPECT_FALSE (lmr::layOutEditor (1267, 859, true).stepButtonsVisible);
    const auto l = lmr::layOutEditor (1268, 859, true);
    EXPECT_TRUE (l.stepButtonsVisible);
    EXPECT_EQ (l.presetControls.getWidth(), 210);
    EXPECT_EQ (l.previous, R (532, 9, 24, 28));
    EXPECT_EQ (l.next, R (718, 9, 24, 28));
    EXPECT_EQ (l.presetBox, R (559, 9, 156, 28));
}

TEST (EditorLayout, TheTitleFollowsTheLogoAndEndsBeforeTheRoutingSelector)
{
    // The logo box is 22 px tall, with width 22 × 3.4375 = 75.625. The title starts 14 px past the
    // logo's right edge, at 103.625. It ends at 212, which is 8 px before the routing selector at
    // 220.
    const auto withLogo = lmr::layOutEditor (1240, 840, true);
    EXPECT_FLOAT_EQ (withLogo.logoBox.getX(), 14.0f);
    EXPECT_FLOAT_EQ (withLogo.logoBox.getY(), 12.0f);
    EXPECT_FLOAT_EQ (withLogo.logoBox.getWidth(), 22.0f * 3.4375f);
    EXPECT_FLOAT_EQ (withLogo.logoBox.getHeight(), 22.0f);
    EXPECT_FLOAT_EQ (withLogo.titleArea.getX(), 14.0f + 75.625f + 14.0f);
    EXPECT_FLOAT_EQ (withLogo.titleArea.getRight(), 212.0f);
    EXPECT_FLOAT_EQ (withLogo.titleArea.getY(), 9.0f);
    EXPECT_FLOAT_EQ (withLogo.titleArea.getHeight(), 28.0f);

    // Without a logo the title starts 14 px in.
    const auto withoutLogo = lmr::layOutEditor (1240, 840, false);
    EXPECT_TRUE (withoutLogo.logoBox.isEmpty());
    EXPECT_FLOAT_EQ (withoutLogo.titleArea.getX(), 14.0f);
    EXPECT_FLOAT_EQ (withoutLogo.titleArea.getRight(), 212.0f);

    // The 394 x 96 logo fits the box by its width and sits in its middle.
    const auto drawn = lmr::placeLogo (withLogo.logoBox, 394, 96);
    EXPECT_FLOAT_EQ (drawn.getX(), 14.0f);
    EXPECT_FLOAT_EQ (drawn.getWidth(), 75.625f);
    EXPECT_NEAR (drawn.getHeight(), 96.0f * 75.625f / 394.0f, 1.0e-4f);
    EXPECT_NEAR (drawn.getCentreY(), 23.0f, 1.0e-4f);
}

TEST (EditorLayout, ATitleThatDoesNotFitTightensThenShrinksToNoLessThan8AndAHalf)
{
    // With room to spare the title uses 11 px and the wider 0.24 kerning.
    const auto roomy = lmr::fitTitle (500.0f);
    EXPECT_FLOAT_EQ (roomy.fontHeight, 11.0f);
    EXPECT_FLOAT_EQ (roomy.kerning, 0.24f);

    // The width is measured at 11 px with the tight 0.12 kerning. Half a pixel more fits only the
    // tight setting, and 3 px less forces a smaller font.
    const auto fullWidth = halvorn::compat::getStringWidth (lmr::makeTitleFont ({ 11.0f, 0.12f }), lmr::titleText);
    const auto tight = lmr::fitTitle (fullWidth + 0.5f);
    EXPECT_FLOAT_EQ (tight.fontHeight, 11.0f);
    EXPECT_FLOAT_EQ (tight.kerning, 0.12f);

    const auto shrunk = lmr::fitTitle (fullWidth - 3.0f);
    EXPECT_LT (shrunk.fontHeight, 11.0f);
    EXPECT_LE (halvorn::compat::getStringWidth (lmr::makeTitleFont (shrunk), lmr::titleText), fullWidth - 3.0f);

    // Far too little room still floors the height at 8.5 with tight kerning, even though the title
    // then overflows.
    const auto tiny = lmr::fitTitle (10.0f);
    EXPECT_FLOAT_EQ (tiny.fontHeight, 8.5f);
    EXPECT_FLOAT_EQ (tiny.kerning, 0.12f);
}

TEST_F (WindowRig, TheTitleKeepsItsFullSizeAtEveryWindowSize)
{
    // At the opening, smallest and largest sizes the title area is wide enough for the roomy
    // full-size setting.
    for (const auto size : { openingSize, smallestSize, largestSize })
    {
        resize (size);
        EXPECT_FLOAT_EQ (window->getTitleFontHeight(), 11.0f) << size.width;
        EXPECT_FLOAT_EQ (window->getTitleKerning(), 0.24f) << size.width;
    }
}

TEST (HeaderLogo, IsBuiltInAndDecodesOnce)
{
    const auto& logo = lmr::getHeaderLogo();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 394);
    EXPECT_EQ (logo.getHeight(), 96);
    EXPECT_EQ (logo.getFormat(), juce::Image::ARGB);
    // A second call returns the very same image object, so the decoded logo is kept and reused.
    EXPECT_EQ (&lmr::getHeaderLogo(), &logo);

    // Bytes that are not an image, and a null pointer with zero size, both give an invalid image.
    const char garbage[] = "not an image at all";
    EXPECT_FALSE (lmr::decodeLogoImage (garbage, sizeof (garbage)).isValid());
    EXPECT_FALSE (lmr::decodeLogoImage (nullptr, 0).isValid());
}

//==============================================================================
/** Rules that hold at every size the window can take: nothing overlaps, nothing leaves its
    band, and the bands keep their limits. */
TEST (EditorLayout, HoldsItsRulesAtEveryReachableSize)
{
    for (int width = 1004; width <= 1860; ++width)
    {
        // The height keeps the 21:31 ratio. 1004 gives 680.13, which rounds to 680, and 1860 gives
        // exactly 1260, matching the smallest and largest sizes.
        const auto height = juce::roundToInt (width * 21.0 / 31.0);
        const auto l = lmr::layOutEditor (width, height, true);
        // This is the header row, 10 px in from each side and 28 tall at y = 9.
        const auto row = R (10, 9, width - 20, 28);
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));

        // Header: left to right, inside the row, without overlaps.
        const R header[] { l.routing, l.presetControls, l.slotA, l.slotB, l.copy, l.undo, l.redo, l.bypass, l.options };

        for (size_t i = 0; i < std::size (header); ++i)
        {
            EXPECT_TRUE (row.contains (header[i])) << i;

            if (i > 0)
            {
                EXPECT_LE (header[i - 1].getRight(), header[i].getX()) << i;
            }
        }

        // The step buttons show exactly when the preset controls reach the 210 px found at width
        // 1268.
        EXPECT_EQ (l.stepButtonsVisible, l.presetControls.getWidth() >= 210);
        EXPECT_FALSE (l.noticeSlot.intersects (l.presetControls));
        EXPECT_FALSE (l.noticeSlot.intersects (l.slotA));
        // The title must end at least 8 px left of the routing selector.
        EXPECT_LE (l.titleArea.getRight(), (float) l.routing.getX() - 8.0f);

        // Bands: footer 98..112, bar 214..292 floating 12 px above the footer.
        EXPECT_GE (l.footer.getHeight(), 98);
        EXPECT_LE (l.footer.getHeight(), 112);
        EXPECT_EQ (l.footer.getBottom(), height);
        EXPECT_EQ (l.stage.getBottom(), l.footer.getY());
        EXPECT_GE (l.bar.getHeight(), 214);
        EXPECT_LE (l.bar.getHeight(), 292);
        EXPECT_EQ (l.bar.getBottom(), l.footer.getY() - 12);
        EXPECT_GT (l.bar.getY(), l.stage.getY());
        // The stage's bottom inset is always the bar's height plus 18.
        EXPECT_EQ (l.stageBottomInset, l.bar.getHeight() + 18);

        // Columns side by side inside the bar.
        const auto barInside = l.bar.withZeroOrigin();
        EXPECT_TRUE (barInside.contains (l.columns[0]));
        EXPECT_TRUE (barInside.contains (l.columns[1]));
        EXPECT_EQ (l.columns[1].getX() - l.columns[0].getRight(), 16);

        // Footer: left to right inside the footer, toggles centred on the knob row.
        const R footer[] { l.freeze, l.knobs[0], l.knobs[1], l.knobs[2], l.knobs[3], l.knobs[4],
                           l.killDry, l.knobs[5], l.lock, l.knobs[6], l.knobs[7] };

        for (size_t i = 0; i < std::size (footer); ++i)
        {
            EXPECT_TRUE (l.footer.contains (footer[i])) << i;
            EXPECT_GT (footer[i].getWidth(), 0) << i;

            if (i > 0)
            {
                EXPECT_LE (footer[i - 1].getRight(), footer[i].getX()) << i;
            }
        }

        // The freeze toggle's centre matches the first knob's. At the opening size that is 783 +
        // 14 = 760 + 37 = 797.
        EXPECT_EQ (l.freeze.getCentreY(), l.knobs[0].getCentreY());

        for (int i = 0; i < 3; ++i)
        {
            // Each separator lies strictly between the group areas on either side of it. At the
            // opening size, GROOVE ends at 336, the separator is at 344 and the next group starts
            // at 352.
            EXPECT_LT (l.groupAreas[(size_t) i].getRight(), l.groupSeparatorX[(size_t) i]);
            EXPECT_LT (l.groupSeparatorX[(size_t) i], l.groupAreas[(size_t) i + 1].getX());
        }
    }
}

TEST (EditorLayout, AWindowTooSmallForItsPartsGivesThemNothingNegative)
{
    // These sizes run down to zero and are far below any size the window can take. They show that
    // the layout clamps rather than producing negative sizes.
    for (const auto size : { WindowSize { 0, 0 }, WindowSize { 30, 20 }, WindowSize { 300, 120 }, WindowSize { 700, 300 } })
    {
        const auto l = lmr::layOutEditor (size.width, size.height, true);
        const R all[] { l.header, l.routing, l.presetBox, l.slotA, l.options, l.stage, l.bar, l.columns[0], l.columns[1],
                        l.footer, l.knobs[0], l.knobs[7], l.freeze, l.killDry, l.lock, l.groupAreas[3] };

        for (const auto& r : all)
        {
            EXPECT_GE (r.getWidth(), 0) << size.width << " x " << size.height;
            EXPECT_GE (r.getHeight(), 0) << size.width << " x " << size.height;
        }

        EXPECT_GE (l.titleArea.getWidth(), 0.0f);
        // Even with fixed-height bands, the footer never grows taller than the window itself.
        EXPECT_LE (l.footer.getHeight(), size.height);
    }
}
} // namespace
