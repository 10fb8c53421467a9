// Renders of both engine columns at their size in a 1240 x 840 window, on every page, focused and
// unfocused, in every character, saved for people to look at. The tests assert structure only:
// the character's light on its selector, the hint line's text, the separator and the dimming.
#include "editor/controls/EngineCharacter.h"
#include "toolkit/glass/Palette.h"

#include "tests/editor/column/EngineColumnRig.h"

namespace
{
using namespace columntest;
using tessaline::test::editor::maxLightness;
namespace palette = halvorn::glass::palette;

// Renders are made at twice the size; `areaOf` multiplies bounds by the same factor, so they map
// to image pixels.
constexpr float scale = 2.0f;
// Indexed by page number; used only in the names of saved renders.
const char* const pageNames[] { "machine", "filter", "space", "out" };

/** The floating bar's fill behind a column, as the window paints it. */
class Bar : public juce::Component
{
public:
    // Fills with the raised background colour, so the column is judged over the same colour it
    // normally sits on.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (palette::bgRaised)); }
};

class ColumnRenders : public ColumnRig
{
public:
    // Each column gets a bar of the default column size as its parent, and the accent of the
    // character its parameter holds now.
    ColumnRenders()
    {
        for (int e = 0; e < 2; ++e)
        {
            bars[(size_t) e].setSize (584, 209);
            bars[(size_t) e].addAndMakeVisible (column (e));
            column (e).setCharacterAccent (lmr::characterColour ((int) plain (id (e, "character"))), false);
        }
    }

    // Runs before the `bars` member is destroyed, and the rig's own destructor runs only after
    // that, so the columns are detached while both they and the bars still exist. A slot can be
    // empty, hence the null check.
    ~ColumnRenders() override
    {
        for (int e = 0; e < 2; ++e)
            if (columns[(size_t) e] != nullptr)
                bars[(size_t) e].removeChildComponent (columns[(size_t) e].get());
    }

    // Each render first advances one 16 ms frame, then paints the bar with its column and saves
    // the image under a name that starts with the engine's letter.
    juce::Image renderColumn (int e, const juce::String& name)
    {
        column (e).advanceFrame (16.0f);
        auto image = ui::paint (bars[(size_t) e], scale);
        ui::saveRender (image, "engine-column-" + juce::String (e == 0 ? "a-" : "b-") + name);
        return image;
    }

    // The column sits at the bar's origin, so a child's bounds in the column are also its position
    // in the bar before scaling.
    juce::Rectangle<int> areaOf (const juce::Component& c) const { return c.getBoundsInParent() * (int) scale; }

    std::array<Bar, 2> bars;
};

TEST_F (ColumnRenders, EveryPageFocusedAndUnfocused)
{
    for (int e = 0; e < 2; ++e)
    {
        auto& col = column (e);

        for (int page = 0; page < EngineColumn::numPages; ++page)
        {
            col.setPage (page);
            col.setFocused (true);
            const auto focused = renderColumn (e, juce::String (pageNames[page]) + "-focused");
            col.setFocused (false);
            const auto unfocused = renderColumn (e, juce::String (pageNames[page]) + "-unfocused");

            // the separator under the time row: lighter over the bar when focused
            const auto separator = juce::Rectangle<int> (40, ColumnTestAccess::getSeparatorY (col), 400, 1) * (int) scale;
            EXPECT_GT (maxLightness (focused, separator), maxLightness (unfocused, separator)) << page;
            EXPECT_GT (maxLightness (unfocused, separator), 28) << page;

            // the page buttons and page controls dim, the time block does not
            const auto buttons = areaOf (col.pageButtons[(size_t) page]);
            // Unfocused must be below 90% of focused in integer arithmetic: with 200 focused,
            // anything under 180 passes.
            EXPECT_LT (maxLightness (unfocused, buttons), maxLightness (focused, buttons) * 9 / 10) << page;
            const auto block = areaOf (col.timeBlock);
            // The time block must look exactly the same whether the column is focused or not.
            EXPECT_EQ (maxLightness (unfocused, block), maxLightness (focused, block)) << page;

            // text on the hint line only when there is a hint
            const auto hint = areaOf (ColumnTestAccess::getHintLabel (col));
            // With no hint text the area must stay dark, at 40 or below; with a hint there must be
            // text brighter than 120.
            if (ColumnTestAccess::getHintLabel (col).getText().isEmpty())
            {
                EXPECT_LE (maxLightness (focused, hint), 40) << page;
            }
            else
            {
                EXPECT_GT (maxLightness (focused, hint), 120) << page;
            }
        }

        col.setFocused (true);
    }
}

TEST_F (ColumnRenders, EveryCharacterLightsItsSelector)
{
    for (int e = 0; e < 2; ++e)
    {
        auto& col = column (e);

        for (int character = 0; character < lmr::numCharacters; ++character)
        {
            // The parameter and the accent are both set, so the selector's selection and its
            // colour agree.
            setPlain (id (e, "character"), (float) character);
            col.setCharacterAccent (lmr::characterColour (character), false);

            // 30 frames of 16 ms, 480 ms in all, run before the render, so the selector's
            // frame-driven drawing has had time to reach the new segment.
            for (int frame = 0; frame < 30; ++frame)
                col.advanceFrame (16.0f);

            const auto image = renderColumn (e, juce::String ("character-") + juce::String (lmr::characterName (character)).toLowerCase());
            const juce::Colour accent (lmr::characterColour (character));
            const auto selector = areaOf (*col.characterSelector);
            // The scaled selector is split into four equal parts; at the default size 454 * 2 =
            // 908 px gives segments of 227 px.
            const auto segmentWidth = selector.getWidth() / 4;

            // the pill sits on the selected segment, in the character's colour
            for (int s = 0; s < 4; ++s)
            {
                const auto segment = selector.withX (selector.getX() + s * segmentWidth).withWidth (segmentWidth);
                const auto lit = tessaline::test::editor::countColourPixels (image, segment, accent, 40);

                // Only the selected segment may hold a substantial number of pixels in the accent
                // colour: more than 200 there, fewer than 20 on each of the others.
                if (s == character)
                {
                    EXPECT_GT (lit, 200) << lmr::characterName (character);
                }
                else
                {
                    EXPECT_LT (lit, 20) << lmr::characterName (character) << " segment " << s;
                }
            }
        }
    }
}

// The existing bars and columns are resized rather than rebuilt, so the layout is checked after a
// resize. The selected page's button must keep light content at both sizes.
TEST_F (ColumnRenders, AtTheLargestAndTheSmallestWindowsSize)
{
    for (auto size : { juce::Point<int> (894, 272), juce::Point<int> (466, 194) })
    {
        for (int e = 0; e < 2; ++e)
        {
            bars[(size_t) e].setSize (size.x, size.y);
            column (e).setSize (size.x, size.y);

            for (int page = 0; page < EngineColumn::numPages; ++page)
            {
                column (e).setPage (page);
                const auto image = renderColumn (e, juce::String (pageNames[page]) + "-" + juce::String (size.x) + "x" + juce::String (size.y));
                EXPECT_GT (maxLightness (image, areaOf (column (e).pageButtons[(size_t) page])), 120);
            }
        }
    }
}

TEST_F (ColumnRenders, StatesThatDisableKnobsAndSpeakOnTheHintLine)
{
    // Routing value 3 and a full short-echo meter for engine B are both set before any render.
    // Each of them applies to every render that follows.
    setPlain (ParamIDs::routing, 3.0f);
    processor.core.meters.shortEcho[1].store (1.0f);

    for (int e = 0; e < 2; ++e)
    {
        auto& col = column (e);
        // Page 3 is the out page; both engines must show a lit hint line with this routing.
        col.setPage (3);
        const auto midSide = renderColumn (e, "out-mid-side");
        EXPECT_GT (maxLightness (midSide, areaOf (ColumnTestAccess::getHintLabel (col))), 120);
    }

    column (1).setPage (2);
    const auto shortEcho = renderColumn (1, "space-short-echo");
    // With the short-echo meter set, engine B's DIFFUSE knob on the space page is disabled.
    EXPECT_FALSE (column (1).pageKnobs[diffuse]->isEnabled());

    // a disabled dial is drawn faintly beside an enabled one
    const auto& knobs = column (1).pageKnobs;
    // The disabled DIFFUSE dial must render with less lightness than the enabled PITCH dial next
    // to it.
    EXPECT_LT (maxLightness (shortEcho, areaOf (*knobs[diffuse])),
               maxLightness (shortEcho, areaOf (*knobs[pitch])));
}
} // namespace
