// Where the window puts its header, stage, floating bar and footer at a given size.
#include "editor/window/EditorLayout.h"

#include "toolkit/glass/Palette.h"
#include "toolkit/ui/Juce7Compat.h"

namespace lmr
{
namespace
{
/** A button of at most its natural width, centred in the space it was given. */
juce::Rectangle<int> centredIn (juce::Rectangle<int> space, int naturalWidth)
{
    // The width is capped at the space, so a space narrower than the button gives it all of that
    // space. The leftover is halved with the odd pixel going right. Example: space at x 100, 90
    // wide, natural width 70 gives w 70 and x 100 + 10 = 110.
    const auto w = juce::jmin (naturalWidth, space.getWidth());
    return space.withX (space.getX() + (space.getWidth() - w) / 2).withWidth (w);
}

// Needs l.header and l.width set first. The row is built in window coordinates, which equal the
// header's because the header sits at the origin.
void layOutHeader (EditorLayout& l, bool hasLogo)
{
    // Inset 10 at each side and 9 at top and bottom, never negative. A 46-high header gives a row
    // 28 high.
    auto row = juce::Rectangle<int> (10, 9, juce::jmax (0, l.header.getWidth() - 20), juce::jmax (0, l.header.getHeight() - 18));

    // This 210 is reserved whether or not there is a logo.
    row.removeFromLeft (210);   // the logo and the title
    // A third of what is left, at most 300. Example: a 1200-wide window leaves 1180 - 210 = 970, a
    // third is 323, so routing gets 300.
    l.routing = row.removeFromLeft (juce::jmin (300, row.getWidth() / 3));

    // The right-hand controls are cut from right to left: options is the rightmost and slot A the
    // leftmost. With their gaps and the 12 taken on the left they use 398 pixels. In a narrow
    // window juce::Rectangle clamps each cut, so the later ones shrink towards zero width.
    l.options = row.removeFromRight (30);
    row.removeFromRight (6);
    l.bypass = row.removeFromRight (76);
    row.removeFromRight (8);
    l.redo = row.removeFromRight (54);
    row.removeFromRight (4);
    l.undo = row.removeFromRight (54);
    row.removeFromRight (12);
    l.copy = row.removeFromRight (54);
    row.removeFromRight (4);
    l.slotB = row.removeFromRight (34);
    row.removeFromRight (4);
    l.slotA = row.removeFromRight (34);
    row.removeFromRight (12);
    row.removeFromLeft (12);

    const auto presetArea = row;
    const auto p = presetArea.getWidth();
    // When wide, the controls stop 130 short of the area's right end. The notice slot placed below
    // starts at slotA.x - 130 and is 118 wide, so it ends at the 12-pixel gap before slot A and
    // keeps 12 clear of the controls. Example: p 500 gives min(308, 370) = 308; p 350 gives 220; a
    // narrow p 250 gives all 250.
    l.wideHeader = p >= 300;
    const auto controlsWidth = juce::jmin (p, juce::jmax (0, juce::jmin (308, l.wideHeader ? p - 130 : p)));
    l.presetControls = presetArea.withWidth (controlsWidth);

    // Wide: the notice is centred in the header, (46 - 24) / 2 = 11 down. Narrow: it sits 8 below
    // the header, with its right edge 14 in from the window's right.
    l.noticeSlot = l.wideHeader
        ? juce::Rectangle<int> (l.slotA.getX() - 130, l.header.getY() + (l.header.getHeight() - EditorLayout::noticeHeight) / 2,
                                EditorLayout::noticeWidth, EditorLayout::noticeHeight)
        : juce::Rectangle<int> (l.width - 132, l.header.getBottom() + 8, EditorLayout::noticeWidth, EditorLayout::noticeHeight);

    auto controls = l.presetControls;
    // The step buttons need 210. Each takes 24 plus a 3 gap, so the box keeps controlsWidth - 54.
    l.stepButtonsVisible = controlsWidth >= 210;

    if (l.stepButtonsVisible)
    {
        l.previous = controls.removeFromLeft (24);
        controls.removeFromLeft (3);
        l.next = controls.removeFromRight (24);
        controls.removeFromRight (3);
    }
    else
    {
        // Empty bounds when hidden, so nothing stale stays where the buttons were.
        l.previous = l.next = {};
    }

    l.presetBox = controls;

    // The title follows the logo and ends before the routing selector.
    const auto x0 = (float) (l.header.getX() + EditorLayout::titleStart);
    // The same top and height as the controls' row (9 and header height - 18), so the title lines
    // up with them.
    const auto y0 = (float) (l.header.getY() + 9);
    const auto titleWidth = (float) juce::jmax (0, l.header.getWidth() - 2 * EditorLayout::titleStart);
    const auto h0 = (float) juce::jmax (0, l.header.getHeight() - 18);
    auto textX = x0;

    if (hasLogo)
    {
        // The logo is the row's height capped at 22, centred vertically, and its width follows
        // from the aspect. Example: h0 28 gives b 22, y 9 + 14 - 11 = 12, width 75.625, and the
        // text starts at 14 + 75.625 + 14 = 103.625.
        const auto b = juce::jmin (h0, 22.0f);
        l.logoBox = { x0, y0 + h0 * 0.5f - b * 0.5f, b * EditorLayout::logoAspect, b };
        textX = x0 + l.logoBox.getWidth() + 14.0f;
    }
    else
    {
        l.logoBox = {};
    }

    // The title ends 8 before the routing selector, but never past the header's right inset. The
    // left edge is clamped to the right one, so a crowded header gives a zero-width title area
    // rather than a negative one.
    const auto right = juce::jmin ((float) (l.routing.getX() - 8), x0 + titleWidth);
    const auto left = juce::jmin (textX, right);
    l.titleArea = { left, y0, juce::jmax (0.0f, right - left), h0 };
}

void layOutFooter (EditorLayout& l)
{
    // 14 in at each side, then a 4 margin, the 14-high label row, and 6 off the bottom. Example: a
    // 98-high footer leaves a 74-high knob row, and the 28-high toggles sit (74 - 28) / 2 = 23
    // down it.
    auto rows = l.footer.reduced (14, 0);
    rows.removeFromTop (4);
    const auto labelRow = rows.removeFromTop (14);
    rows.removeFromBottom (6);
    const auto knobRow = rows;
    const auto toggleY = knobRow.getY() + (knobRow.getHeight() - 28) / 2;
    const auto toggle = [toggleY] (juce::Rectangle<int> r) { return r.withY (toggleY).withHeight (28); };

    auto cols = knobRow;
    l.freeze = toggle (centredIn (cols.removeFromLeft (70), 70));
    cols.removeFromLeft (8);

    const auto r = cols.getWidth();
    // The narrow layout is 8 × 77 for the knobs, 10 for the 2-gaps, 78 + 4 for KILL DRY, 46 for
    // LOCK and three gaps: 754 + 3 × 16 = 802. Beyond 802, a third of the surplus widens each gap.
    // It turns wide once u reaches 114, that is r ≥ 1072. Then knobs take u, ATK and REL u - 18,
    // and OUTPUT the rest.
    const auto u = (r - 160) / 8;
    const auto wide = u >= 114;
    const auto knobWidth = wide ? u : 77;
    const auto timingWidth = wide ? u - 18 : 77;
    const auto gap = wide ? 16 : 16 + juce::jmax (0, r - 802) / 3;
    l.knobUnit = u;

    // A label strip between two x positions of the label row, zero wide if right is left of left.
    const auto labelRowFrom = [&labelRow] (int left, int right)
    {
        return juce::Rectangle<int> (left, labelRow.getY(), juce::jmax (0, right - left), labelRow.getHeight());
    };

    auto& k = l.knobs;
    k[0] = cols.removeFromLeft (knobWidth);                         // SWING
    cols.removeFromLeft (2);
    k[1] = cols.removeFromLeft (knobWidth);                         // NUDGE
    l.groupAreas[0] = labelRowFrom (k[0].getX(), k[1].getRight());
    // Each separator sits in the middle of the gap that follows its group.
    l.groupSeparatorX[0] = k[1].getRight() + gap / 2;

    cols.removeFromLeft (gap);
    k[2] = cols.removeFromLeft (knobWidth);                         // AMT
    cols.removeFromLeft (2);
    k[3] = cols.removeFromLeft (timingWidth);                       // ATK
    cols.removeFromLeft (2);
    k[4] = cols.removeFromLeft (timingWidth);                       // REL
    l.groupAreas[1] = labelRowFrom (k[2].getX(), k[4].getRight());
    l.groupSeparatorX[1] = k[4].getRight() + gap / 2;

    cols.removeFromLeft (gap);
    const auto killDrySpace = cols.removeFromLeft (78);
    l.killDry = toggle (centredIn (killDrySpace, 78));
    cols.removeFromLeft (4);
    k[5] = cols.removeFromLeft (knobWidth);                         // MIX
    cols.removeFromLeft (2);
    l.lock = toggle (centredIn (cols.removeFromLeft (46), 46));
    // The MIX group's label runs from KILL DRY's space to LOCK, since the group holds both toggles
    // as well as the knob.
    l.groupAreas[2] = labelRowFrom (killDrySpace.getX(), l.lock.getRight());
    l.groupSeparatorX[2] = l.lock.getRight() + gap / 2;

    cols.removeFromLeft (gap);
    k[6] = cols.removeFromLeft (knobWidth);                         // WIDTH
    cols.removeFromLeft (2);
    // Wide, OUTPUT absorbs whatever integer division left over; narrow, it keeps 77 like the rest.
    k[7] = cols.removeFromLeft (wide ? cols.getWidth() : 77);       // OUTPUT
    l.groupAreas[3] = labelRowFrom (k[6].getX(), wide ? l.footer.getRight() - 14 : k[7].getRight());
}
} // namespace

EditorLayout layOutEditor (int width, int height, bool hasLogo)
{
    // Order matters: the header is laid out before the footer and stage, which are placed from its
    // height. Negative sizes count as zero.
    EditorLayout l;
    l.width = juce::jmax (0, width);
    l.height = juce::jmax (0, height);
    const auto w = l.width;
    const auto h = l.height;

    l.header = { 0, 0, w, juce::jmin (EditorLayout::headerHeight, h) };
    const auto rest = h - l.header.getHeight();
    layOutHeader (l, hasLogo);

    // 9.5 % of the height, kept within 98..112, and never more than is left under the header. The
    // product is taken in 64 bits so a huge height cannot overflow. Examples: 800 high gives 76,
    // so 98; 1200 high gives 114, so 112.
    const auto footerHeight = juce::jmin (rest, juce::jlimit (98, 112, (int) ((juce::int64) h * 95 / 1000)));
    l.footer = { 0, l.header.getHeight() + rest - footerHeight, w, footerHeight };
    layOutFooter (l);

    const auto middle = rest - footerHeight;
    l.stage = { 0, l.header.getHeight(), w, middle };

    // 33 % of the stage, kept within 214..292. The inset uses this height even when a short stage
    // shows less of the bar. Example: stage 700 gives 231, and the bar's y is 46 + 700 - 12 - 231
    // = 503.
    const auto barHeight = juce::jlimit (214, 292, (int) ((juce::int64) middle * 33 / 100));
    l.stageBottomInset = barHeight + 18;
    const auto shownBarHeight = juce::jmin (barHeight, middle);
    l.bar = { 14, l.header.getHeight() + middle - 12 - shownBarHeight, juce::jmax (0, w - 28), shownBarHeight };

    // The columns are in the bar's coordinates: 14 in at each side, 10 at top and bottom, with 16
    // between them. The first column gets the rounded-down half, the second the rest. Example: a
    // bar 972 wide has 944 inside, columns 464 each, the second starting at 494.
    const auto innerWidth = juce::jmax (0, l.bar.getWidth() - 28);
    const auto innerHeight = juce::jmax (0, l.bar.getHeight() - 20);
    const auto columnWidth = juce::jmin (innerWidth, juce::jmax (0, (innerWidth - 16) / 2));
    l.columns[0] = { 14, 10, columnWidth, innerHeight };
    l.columns[1] = { 14 + columnWidth + 16, 10, juce::jmax (0, innerWidth - columnWidth - 16), innerHeight };
    return l;
}

juce::Font makeTitleFont (TitleFit fit)
{
    return halvorn::glass::makeFont (fit.fontHeight, true).withExtraKerningFactor (fit.kerning);
}

juce::Font makeGroupLabelFont()
{
    return halvorn::glass::makeFont (8.5f, true).withExtraKerningFactor (0.18f);
}

// Tries 11 px at 0.24 kerning first. If too wide, kerning drops to 0.12 once, then the height
// falls in 0.5 steps. At 8.5 the loop stops even if the title still does not fit.
TitleFit fitTitle (float availableWidth)
{
    TitleFit fit;
    const auto widthAt = [] (TitleFit f) { return halvorn::compat::getStringWidth (makeTitleFont (f), titleText); };

    if (widthAt (fit) > availableWidth)
        fit.kerning = 0.12f;

    while (fit.fontHeight > 8.5f && widthAt (fit) > availableWidth)
        fit.fontHeight -= 0.5f;

    return fit;
}

juce::Rectangle<float> placeLogo (juce::Rectangle<float> logoBox, int imageWidth, int imageHeight)
{
    // An empty rectangle when there is no image or no room.
    if (imageWidth <= 0 || imageHeight <= 0 || logoBox.isEmpty())
        return {};

    // The smaller of the two ratios keeps the whole image inside the box. Example: a 400 × 50
    // image in a 70 × 22 box scales by min(0.44, 0.175) = 0.175, giving 70 × 8.75, placed (22 -
    // 8.75) / 2 = 6.625 down.
    const auto scale = juce::jmin (logoBox.getHeight() / (float) imageHeight, logoBox.getWidth() / (float) imageWidth);
    const auto drawnHeight = (float) imageHeight * scale;
    return { logoBox.getX(), logoBox.getY() + (logoBox.getHeight() - drawnHeight) * 0.5f, (float) imageWidth * scale, drawnHeight };
}
} // namespace lmr
