// Where an engine column puts its controls: header row, time block, FEEDBACK, depth rail, page
// buttons, the three cells of each page and the hint line, at the column sizes of the default,
// the largest and the smallest window, and in columns too small to hold anything.
#include "tests/editor/column/EngineColumnRig.h"

namespace
{
using namespace columntest;
using Rect = juce::Rectangle<int>;

// Expected bounds of every control for one window size, in pixels local to the column; the test
// derives the page buttons' x itself, so only their shared y, width and height are stored.
struct LayoutCase
{
    // The only thing `operator<<` prints, so gtest's parameter output and failure messages show
    // this text instead of a dump of the struct.
    const char* label;
    juce::Point<int> window;
    // Must equal `columnSizeInWindow (window)`; for 1240 x 840 the middle is 840 - 46 - 98 = 696,
    // the bar 229, the inner width 1184, and the column (1184 - 16) / 2 = 584 wide and 229 - 20 =
    // 209 high.
    juce::Point<int> column;
    Rect engineButton, characterSelector, reverseButton;
    Rect timeBlock, feedbackKnob, depthRail;
    int separatorY;
    int pageButtonY, pageButtonWidth, pageButtonHeight;
    Rect hint;
    int knobAreaY, knobAreaHeight;
    // The three knob cells from left to right; NOISE and the two mode selectors take a cell's
    // place on the pages that have them.
    std::array<Rect, 3> cells;
    Rect noiseButton, filterTypeSelector, pitchModeSelector;
};

std::ostream& operator<< (std::ostream& os, const LayoutCase& c) { return os << c.label; }

// Combines the rig, which holds both columns on a real processor, with one table row as the
// parameter.
class ColumnLayout : public ColumnRig, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P (ColumnLayout, PlacesEveryControlOfEveryPage)
{
    const auto& c = GetParam();
    // An assertion rather than an expectation: if the rig's size formula disagreed with the table,
    // every bound below would be checked against a column size the row was not written for.
    ASSERT_EQ (columnSizeInWindow (c.window.x, c.window.y), c.column);

    for (int e = 0; e < 2; ++e)
    {
        SCOPED_TRACE (e == 0 ? "engine A" : "engine B");
        // Recreates the column at this row's size, so the layout is computed fresh at that size
        // for each engine.
        makeColumn (e, c.column.x, c.column.y);
        auto& col = column (e);

        EXPECT_EQ (col.engineButton.getBounds(), c.engineButton);
        EXPECT_EQ (col.characterSelector->getBounds(), c.characterSelector);
        EXPECT_EQ (col.reverseButton.getBounds(), c.reverseButton);
        EXPECT_EQ (col.timeBlock.getBounds(), c.timeBlock);
        EXPECT_EQ (col.feedbackKnob->getBounds(), c.feedbackKnob);
        EXPECT_EQ (col.depthRail->getBounds(), c.depthRail);
        EXPECT_EQ (ColumnTestAccess::getSeparatorY (col), c.separatorY);

        // With the default row's width of 84, the four buttons start at x 4, 92, 180 and 268, 4 px
        // apart.
        for (int i = 0; i < EngineColumn::numPages; ++i)
            EXPECT_EQ (col.pageButtons[(size_t) i].getBounds(),
                       Rect (4 + i * (c.pageButtonWidth + 4), c.pageButtonY, c.pageButtonWidth, c.pageButtonHeight)) << i;

        EXPECT_EQ (ColumnTestAccess::getHintLabel (col).getBounds(), c.hint);
        EXPECT_EQ (ColumnTestAccess::getKnobAreaY (col), c.knobAreaY);
        EXPECT_EQ (ColumnTestAccess::getKnobAreaHeight (col), c.knobAreaHeight);

        // each page places only its own controls; the others keep their last bounds
        const std::array<std::array<juce::Component*, 3>, 4> pages { {
            { col.pageKnobs[age].get(), col.pageKnobs[drive].get(), &col.noiseButton },
            { col.filterTypeSelector.get(), col.pageKnobs[freq].get(), col.pageKnobs[res].get() },
            { col.pageKnobs[diffuse].get(), col.pageKnobs[pitch].get(), col.pitchModeSelector.get() },
            { col.pageKnobs[pan].get(), col.pageKnobs[width].get(), col.pageKnobs[level].get() },
        } };
        // NOISE and the selectors are centred in their cell: at 1240 x 840 cell 2 is 156 x 44 at
        // (406, 151), so the 96 x 28 NOISE button sits at 406 + 30 = 436, 151 + 8 = 159, and a 30
        // px high selector at y 151 + 7 = 158.
        const std::array<std::array<Rect, 3>, 4> expected { {
            { c.cells[0], c.cells[1], c.noiseButton },
            { c.filterTypeSelector, c.cells[1], c.cells[2] },
            { c.cells[0], c.cells[1], c.pitchModeSelector },
            { c.cells[0], c.cells[1], c.cells[2] },
        } };

        // Page 0 comes last, so it is checked only after the column has switched away from it and
        // back. Only the controls of the page just shown are compared.
        for (int page : { 1, 2, 3, 0 })
        {
            col.setPage (page);

            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ (pages[(size_t) page][k]->getBounds(), expected[(size_t) page][k]) << "page " << page << ", cell " << k;
        }
    }
}

// The default window, the largest, and two of the smallest. 1004 and 1000 px wide give columns of
// (948 - 16) / 2 = 466 and (944 - 16) / 2 = 464. The 2 px difference reaches only the CHARACTER
// selector, the depth rail and the hint line; the 152 px cells stay the same.
INSTANTIATE_TEST_SUITE_P (WindowSizes, ColumnLayout, ::testing::Values (
    LayoutCase { "1240 x 840 (column 584 x 209)", { 1240, 840 }, { 584, 209 },
                 { 4, 0, 30, 26 }, { 42, 0, 454, 26 }, { 504, 0, 76, 26 },
                 { 4, 34, 167, 82 }, { 177, 34, 96, 82 }, { 283, 47, 297, 56 }, 119,
                 123, 84, 22,
                 { 4, 195, 576, 14 }, 151, 44,
                 { { { 22, 151, 156, 44 }, { 214, 151, 156, 44 }, { 406, 151, 156, 44 } } },
                 { 436, 159, 96, 28 }, { 22, 158, 156, 30 }, { 406, 158, 156, 30 } },
    LayoutCase { "1860 x 1260 (column 894 x 272)", { 1860, 1260 }, { 894, 272 },
                 { 4, 0, 30, 26 }, { 42, 0, 764, 26 }, { 814, 0, 76, 26 },
                 { 4, 34, 256, 124 }, { 266, 34, 96, 124 }, { 372, 68, 518, 56 }, 161,
                 165, 84, 26,
                 { 4, 258, 886, 14 }, 197, 61,
                 { { { 73, 197, 156, 61 }, { 368, 197, 156, 61 }, { 663, 197, 156, 61 } } },
                 { 693, 213, 96, 28 }, { 73, 212, 156, 30 }, { 663, 212, 156, 30 } },
    LayoutCase { "1004 x 680 (column 466 x 194)", { 1004, 680 }, { 466, 194 },
                 { 4, 0, 30, 26 }, { 42, 0, 336, 26 }, { 386, 0, 76, 26 },
                 { 4, 34, 150, 68 }, { 160, 34, 76, 68 }, { 246, 40, 216, 56 }, 105,
                 109, 84, 21,
                 { 4, 180, 458, 14 }, 136, 44,
                 { { { 4, 136, 152, 44 }, { 156, 136, 152, 44 }, { 308, 136, 152, 44 } } },
                 { 336, 144, 96, 28 }, { 4, 143, 152, 30 }, { 308, 143, 152, 30 } },
    LayoutCase { "1000 x 680 (column 464 x 194)", { 1000, 680 }, { 464, 194 },
                 { 4, 0, 30, 26 }, { 42, 0, 334, 26 }, { 384, 0, 76, 26 },
                 { 4, 34, 150, 68 }, { 160, 34, 76, 68 }, { 246, 40, 214, 56 }, 105,
                 109, 84, 21,
                 { 4, 180, 456, 14 }, 136, 44,
                 { { { 4, 136, 152, 44 }, { 156, 136, 152, 44 }, { 308, 136, 152, 44 } } },
                 { 336, 144, 96, 28 }, { 4, 143, 152, 30 }, { 308, 143, 152, 30 } }));

// Takes the column size directly, not a window size.
class ColumnSizes : public ColumnRig, public ::testing::WithParamInterface<juce::Point<int>> {};

// Every control shown on any page must lie inside the column less a 4 px margin at each side, must
// have an area, and must not overlap another shown control.
TEST_P (ColumnSizes, VisibleControlsStayInsideAndApart)
{
    const auto size = GetParam();

    for (int e = 0; e < 2; ++e)
    {
        makeColumn (e, size.x, size.y);
        auto& col = column (e);

        for (int page = 0; page < EngineColumn::numPages; ++page)
        {
            col.setPage (page);
            std::vector<juce::Component*> shown;

            // Only visible children are collected, so the controls of other pages, which keep
            // their last bounds, are not checked.
            for (auto* child : col.getChildren())
                if (child->isVisible())
                    shown.push_back (child);

            for (size_t i = 0; i < shown.size(); ++i)
            {
                // At 584 px wide the allowed x range is 4..580, exactly where the engine button
                // starts and where the reverse button (504 + 76) ends.
                EXPECT_TRUE (col.getLocalBounds().reduced (4, 0).contains (shown[i]->getBounds())) << page << " " << shown[i]->getBounds().toString();
                EXPECT_FALSE (shown[i]->getBounds().isEmpty()) << page;

                // Each pair is compared once. Rectangles that only share an edge, like the 152 px
                // cells at 4, 156 and 308, do not count as intersecting in JUCE.
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                        << page << ": " << shown[i]->getBounds().toString() << " and " << shown[j]->getBounds().toString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (WindowSizes, ColumnSizes, ::testing::Values (juce::Point<int> (584, 209), juce::Point<int> (894, 272),
                                                                       juce::Point<int> (466, 194), juce::Point<int> (464, 194)));

//==============================================================================
TEST_F (ColumnRig, PageKnobsLayTheirDialBesideCaptionAndReadout)
{
    // a 156 x 44 cell: the dial as high as the cell, caption and readout to its right
    auto& knob = *column (0).pageKnobs[age];
    // The AGE knob in the default column's 156 x 44 cell. Its 44 px dial leaves 3 px before the
    // text column at x 47, which is 156 - 47 = 109 wide; the readout starts at 2 + 14 = 16, just
    // under the caption.
    EXPECT_EQ (ControlsTestAccess::getSizeVariant (knob), 0);
    EXPECT_EQ (knob.slider.getBounds(), Rect (0, 0, 44, 44));
    EXPECT_EQ (ControlsTestAccess::getCaption (knob).getBounds(), Rect (47, 2, 109, 14));
    EXPECT_EQ (knob.getReadout().getBounds(), Rect (47, 16, 109, 26));
    // FEEDBACK uses the other size variant, in its 96 x 82 area.
    EXPECT_EQ (ControlsTestAccess::getSizeVariant (*column (0).feedbackKnob), 1);
}

TEST_F (ColumnRig, TooNarrowOrFlatColumnsLayNothingOut)
{
    // At 8 px wide the two 4 px margins leave no inner width, 3 px is less than the margins, and a
    // height of 0 leaves no rows at all.
    for (auto size : { juce::Point<int> (8, 209), juce::Point<int> (3, 209), juce::Point<int> (584, 0) })
    {
        makeColumn (0, size.x, size.y);
        auto& col = column (0);

        for (auto* child : col.getChildren())
            EXPECT_TRUE (child->getBounds().isEmpty()) << size.toString() << " " << child->getTitle() << child->getName();

        EXPECT_EQ (ColumnTestAccess::getKnobAreaHeight (col), 0);
    }
}

// Twenty pixels are less than the 26 px header row, so the header row takes all of them.
TEST_F (ColumnRig, ATwentyPixelColumnHasOnlyItsHeaderRow)
{
    makeColumn (1, 584, 20);
    auto& col = column (1);
    EXPECT_EQ (col.engineButton.getBounds(), Rect (4, 0, 30, 20));
    EXPECT_EQ (col.reverseButton.getBounds(), Rect (504, 0, 76, 20));
    EXPECT_EQ (col.characterSelector->getBounds(), Rect (42, 0, 454, 20));

    // The casts give the initializer list a single element type.
    for (juce::Component* c : { (juce::Component*) &col.timeBlock, (juce::Component*) col.feedbackKnob.get(),
                                (juce::Component*) col.depthRail.get(), (juce::Component*) &col.pageButtons[0],
                                (juce::Component*) &col.pageButtons[3], (juce::Component*) &ColumnTestAccess::getHintLabel (col),
                                (juce::Component*) col.pageKnobs[age].get() })
    {
        EXPECT_EQ (c->getHeight(), 0) << c->getBounds().toString();
        // Collapsed controls must sit at or below the header row, not on top of it.
        EXPECT_GE (c->getY(), 20);
    }

    EXPECT_EQ (ColumnTestAccess::getKnobAreaHeight (col), 0);
}

TEST_F (ColumnRig, NarrowColumnsShareTheirWidthWithoutOverlap)
{
    // 120 px: the header row's parts and the page buttons run out of room from the right
    makeColumn (0, 120, 209);
    auto& col = column (0);
    EXPECT_EQ (col.engineButton.getBounds(), Rect (4, 0, 30, 26));
    // Of the 112 px inner width, the engine button takes 4..34 and the 8 px gap after it. The
    // reverse button gets what is left, 116 - 42 = 74 of its usual 76, and the CHARACTER selector
    // gets none.
    EXPECT_EQ (col.reverseButton.getBounds(), Rect (42, 0, 74, 26));
    EXPECT_EQ (col.characterSelector->getBounds(), Rect (42, 0, 0, 26));
    EXPECT_EQ (col.timeBlock.getBounds(), Rect (4, 34, 112, 82));
    EXPECT_EQ (col.feedbackKnob->getWidth(), 0);
    EXPECT_EQ (col.depthRail->getWidth(), 0);

    // Two 54 px buttons with a 4 px gap fill 4..116, and the last two collapse to zero width at
    // the right edge.
    const std::array<Rect, 4> buttons { Rect (4, 123, 54, 22), Rect (62, 123, 54, 22), Rect (116, 123, 0, 22), Rect (116, 123, 0, 22) };

    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ (col.pageButtons[i].getBounds(), buttons[i]) << i;
}
} // namespace
