// The shortcut guide: token classes, list height, panel layout by window size, and closing.
#include "toolkit/ui/controls/ShortcutSheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using halvorn::ui::ShortcutEntry;
using halvorn::ui::ShortcutSheet;
using List = ShortcutSheet::ListComponent;

// Builds rows section by section. Each row shares the given keys text and has description "Row 0",
// "Row 1", and so on. The last two fields (presses and action) are left empty, so the rows are
// text only.
std::vector<ShortcutEntry> makeRows (std::initializer_list<std::pair<const char*, int>> sections, const char* keysText = "CTRL Z")
{
    std::vector<ShortcutEntry> rows;

    for (const auto& [name, count] : sections)
        for (int i = 0; i < count; ++i)
            rows.push_back ({ keysText, "Row " + juce::String (i), name, {}, {} });

    return rows;
}

// splitKeyTokens splits on single spaces. Only SHIFT becomes a key cap; the "+" joiner and the
// lower-case word are drawn plain.
TEST (ShortcutSheetTokens, ShiftPlusDragIsACapAPlainPlusAndAPlainWord)
{
    const auto tokens = List::splitKeyTokens ("SHIFT + drag");
    ASSERT_EQ (tokens.size(), 3);
    EXPECT_TRUE (List::isKeyCap (tokens[0]));
    EXPECT_FALSE (List::isKeyCap (tokens[1]));
    EXPECT_FALSE (List::isKeyCap (tokens[2]));
}

// A double blank yields an empty middle token. It is plain and has no width, yet it still adds a
// gap. The total is the token widths plus one tokenGap per token after the first: CTRL + 0 + Z + 2
// gaps.
TEST (ShortcutSheetTokens, DoubledBlanksGiveEmptyPlainWords)
{
    const auto tokens = List::splitKeyTokens ("CTRL  Z");
    ASSERT_EQ (tokens.size(), 3);
    EXPECT_EQ (tokens[1], "");
    EXPECT_FALSE (List::isKeyCap (tokens[1]));
    EXPECT_FLOAT_EQ (List::getKeysTextWidth ("CTRL  Z"),
                     List::getTokenWidth ("CTRL") + List::getTokenWidth ("Z") + 2.0f * List::tokenGap);
}

// Capital-only tokens such as "1/8D" and "?" are caps, while a mixed-case word stays plain. Caps
// are padded, so even a single Z is wider than 12 px, and an empty token measures 0.
TEST (ShortcutSheetTokens, KeyCapsArePaddedAndMixedCaseWordsArePlain)
{
    EXPECT_TRUE (List::isKeyCap ("1/8D"));
    EXPECT_TRUE (List::isKeyCap ("?"));
    EXPECT_FALSE (List::isKeyCap ("Double-click"));
    EXPECT_GT (List::getTokenWidth ("Z"), 12.0f);
    EXPECT_FLOAT_EQ (List::getTokenWidth (""), 0.0f);
}

struct HeightCase
{
    const char* label;
    std::vector<ShortcutEntry> rows;
    int expected;
};

class ShortcutListHeight : public ::testing::TestWithParam<HeightCase> {};

// From the cases: each row is 25 px, and the first section header adds 24 px. Each later change of
// section adds 34 px, even when the section returns to an earlier name. An empty section name gets
// no header, and 4 px close the list. Example: two sections of three rows give 24 + 75 + 34 + 75 +
// 4 = 212.
TEST_P (ShortcutListHeight, CountsRowsHeadersAndTheEndPadding)
{
    List list;
    list.entries = GetParam().rows;
    EXPECT_EQ (list.getContentHeight(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Lists, ShortcutListHeight, ::testing::Values (
    HeightCase { "empty", {}, 4 },
    HeightCase { "twoSectionsOfThree", makeRows ({ { "CONTROLS", 3 }, { "EDIT", 3 } }), 24 + 75 + 34 + 75 + 4 },
    HeightCase { "noSectionName", makeRows ({ { "", 2 } }), 50 + 4 },
    HeightCase { "sectionComingBack", makeRows ({ { "A", 1 }, { "B", 1 }, { "A", 1 } }), 24 + 25 + 34 + 25 + 34 + 25 + 4 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// Window size, number of CONTROLS rows, and the panel rectangle expected for that window.
struct LayoutCase
{
    const char* label;
    int width, height, rows;
    juce::Rectangle<int> panel;
};

class ShortcutSheetLayout : public ::testing::TestWithParam<LayoutCase> {};

// The cases fit this rule: panel width is the window width minus 60, kept within 280..620. Panel
// height is the list height plus 72, capped at the window height minus 80 but never below 97. The
// panel is centred, with half pixels rounded up. Example "medium", 500×400: width 440, height
// min(278 + 72, 320) = 320, placed at (30, 40).
TEST_P (ShortcutSheetLayout, SizesThePanelAndTheListForTheWindow)
{
    const auto& c = GetParam();
    ShortcutSheet sheet;
    sheet.setRows (makeRows ({ { "CONTROLS", c.rows } }));
    sheet.setSize (c.width, c.height);

    EXPECT_EQ (sheet.getPanelBounds(), c.panel);

    const auto& viewport = sheet.getViewport();
    // The viewport is inset 22 px at the sides and 40 px at the top, and is 72 px shorter than the
    // panel. Its width never goes negative on a tiny panel.
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (c.panel.getX() + 22, c.panel.getY() + 40,
                                                           juce::jmax (c.panel.getWidth() - 44, 0), c.panel.getHeight() - 72));

    const auto& list = sheet.getList();
    // The list leaves 8 px for the vertical scroll bar plus 2 px, is never narrower than 50 px,
    // and is exactly as tall as its content.
    EXPECT_EQ (list.getWidth(), juce::jmax (viewport.getWidth() - 8 - 2, 50));
    EXPECT_EQ (list.getHeight(), list.getContentHeight());
}

// Ten rows: 24 + 250 + 4 = 278 px of list, so 350 px of panel when the window is tall enough.
INSTANTIATE_TEST_SUITE_P (Windows, ShortcutSheetLayout, ::testing::Values (
    LayoutCase { "tiny", 100, 100, 10, { -90, 2, 280, 97 } },
    LayoutCase { "narrow", 300, 1000, 10, { 10, 325, 280, 350 } },
    LayoutCase { "wide", 1200, 1000, 10, { 290, 325, 620, 350 } },
    LayoutCase { "medium", 500, 400, 10, { 30, 40, 440, 320 } },
    LayoutCase { "emptyList", 800, 600, 0, { 90, 252, 620, 97 } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// The key column is the ceiling of the widest keys text, kept within 110..240. resized() is called
// after each setRows so the column is worked out again before it is read.
TEST (ShortcutSheet, KeyColumnFollowsTheWidestKeyTextWithinItsLimits)
{
    ShortcutSheet sheet;

    sheet.setRows (makeRows ({ { "X", 1 } }, "Z"));
    sheet.setSize (800, 600);
    EXPECT_EQ (sheet.getList().keyColumnWidth, 110);

    sheet.setRows (makeRows ({ { "X", 1 } }, "CTRL ALT SHIFT PAGE-DOWN + some long trailing words"));
    sheet.resized();
    EXPECT_EQ (sheet.getList().keyColumnWidth, 240);

    const auto mid = "CTRL SHIFT Z or Y";
    // The middle text is measured first and asserted to lie strictly between the limits, so the
    // expected column width is that text's own width rather than a clamp.
    const auto width = (int) std::ceil (List::getKeysTextWidth (mid));
    ASSERT_GT (width, 110);
    ASSERT_LT (width, 240);
    sheet.setRows (makeRows ({ { "X", 1 } }, mid));
    sheet.resized();
    EXPECT_EQ (sheet.getList().keyColumnWidth, width);
}

// The sheet is added hidden. Once parentSizeChanged runs it takes the parent's whole bounds; the
// other checks cover its accessible texts, focus and scroll bar settings.
TEST (ShortcutSheet, CarriesItsTextsAndFillsItsParent)
{
    juce::Component editor;
    editor.setSize (640, 480);
    ShortcutSheet sheet;
    editor.addChildComponent (sheet);
    sheet.parentSizeChanged();

    EXPECT_EQ (sheet.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (sheet.getTitle(), "Keyboard shortcuts");
    EXPECT_EQ (sheet.getDescription(), "The plugin's shortcut and gesture guide");
    EXPECT_EQ (sheet.getTooltip(), juce::String::fromUTF8 ("KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes"));
    EXPECT_TRUE (sheet.getWantsKeyboardFocus());
    EXPECT_EQ (sheet.getViewport().getScrollBarThickness(), 8);
    EXPECT_FALSE (sheet.getViewport().isHorizontalScrollBarShown());
}

// A visible 800×600 sheet whose onClose counts the calls, so each test can check both hiding and
// the callback.
class ShortcutSheetClosing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sheet.setRows (makeRows ({ { "CONTROLS", 3 } }));
        sheet.setSize (800, 600);
        sheet.setVisible (true);
        sheet.onClose = [this] { ++closed; };
    }

    // Builds a left-button mouse-down at a point in the sheet's own coordinates. It is passed
    // straight to mouseDown, bypassing the desktop's event dispatch.
    void click (juce::Point<float> position)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        sheet.mouseDown (juce::MouseEvent (source, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                           &sheet, &sheet, now, position, now, 1, false));
    }

    ShortcutSheet sheet;
    int closed = 0;
};

// Escape hides the sheet, calls onClose once and returns true. Other keys return false, which lets
// JUCE offer them to other key listeners and parent components.
TEST_F (ShortcutSheetClosing, EscapeClosesAndIsConsumedOtherKeysAreNot)
{
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress ('a', {}, 'a')));
    EXPECT_TRUE (sheet.isVisible());

    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closed, 1);
}

// Clicks at the panel centre and one pixel inside its top-left corner leave the sheet open. One
// pixel left of the panel closes it, with exactly one callback.
TEST_F (ShortcutSheetClosing, ClickOutsideThePanelClosesAndInsideDoesNot)
{
    const auto panel = sheet.getPanelBounds().toFloat();

    click (panel.getCentre());
    click ({ panel.getX() + 1.0f, panel.getY() + 1.0f });
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (closed, 0);

    click ({ panel.getX() - 1.0f, panel.getCentreY() });
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closed, 1);
}

TEST_F (ShortcutSheetClosing, CloseWithoutCallbackOnlyHides)
{
    sheet.onClose = nullptr;
    sheet.close();
    EXPECT_FALSE (sheet.isVisible());
}

// An owner that tears the overlay down as soon as it hides, before close() has finished.
TEST (ShortcutSheet, DeletedByItsOwnHidingIsNotToldItClosed)
{
    // The listener drops its unique_ptr as soon as the sheet turns invisible. The sheet is
    // therefore destroyed from inside its own close().
    struct DeleteOnHide : public juce::ComponentListener
    {
        void componentVisibilityChanged (juce::Component& component) override
        {
            if (! component.isVisible())
                sheet.reset();
        }

        std::unique_ptr<ShortcutSheet> sheet = std::make_unique<ShortcutSheet>();
    };

    DeleteOnHide owner;
    int closed = 0;
    owner.sheet->setVisible (true);
    owner.sheet->onClose = [&closed] { ++closed; };
    owner.sheet->addComponentListener (&owner);

    // Escape is still reported as consumed, the sheet is gone, and onClose is never called on the
    // destroyed object.
    EXPECT_TRUE (owner.sheet->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (owner.sheet, nullptr);
    EXPECT_EQ (closed, 0);
}

TEST (ShortcutSheet, PaintsAtAnySizeWithoutTouchingItsLayout)
{
    ShortcutSheet sheet;
    sheet.setRows (makeRows ({ { "CONTROLS", 7 }, { "EDIT", 4 } }));

    // Painting at a size smaller than the panel's minimum must not shift the panel rectangle, nor
    // may painting at the two larger sizes. Layout stays as setSize left it.
    for (const auto& size : { juce::Point<int> (1, 1), juce::Point<int> (320, 200), juce::Point<int> (1000, 800) })
    {
        sheet.setSize (size.x, size.y);
        const auto panel = sheet.getPanelBounds();
        juce::Image image (juce::Image::ARGB, size.x, size.y, true);
        juce::Graphics g (image);
        sheet.paintEntireComponent (g, true);
        EXPECT_EQ (sheet.getPanelBounds(), panel);
    }
}
} // namespace
