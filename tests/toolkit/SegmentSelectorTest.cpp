// The segment selector: hit areas, keys, wheel, the pill's glide, and one gesture per selection.
#include "toolkit/glass/SegmentSelector.h"

#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using halvorn::glass::SegmentSelector;
using tessaline::test::GestureRecorder;
using tessaline::test::UiTestProcessor;
namespace fake = tessaline::test::ui;

// Four items, so a 200-pixel-wide horizontal selector gives each segment 50 pixels.
const juce::StringArray routings { "DUAL", "PING-PONG", "SERIAL", "MID/SIDE" };

class SegmentSelectorTest : public ::testing::Test
{
protected:
    // Builds a selector bound to the parameter with the given id, sized 200 by 40 unless a test
    // resizes it.
    std::unique_ptr<SegmentSelector> makeSelector (const juce::StringArray& items = routings, bool vertical = false,
                                                   const juce::String& title = {}, const juce::String& id = "routing")
    {
        auto selector = std::make_unique<SegmentSelector> (processor.parameter (id), items, vertical, title);
        selector->setSize (200, 40);
        return selector;
    }

    // Moves the parameter to a plain index through setValueNotifyingHost, then clears the recorder
    // so that gesture counts cover only what the selector does afterwards.
    void setRouting (int index)
    {
        auto& p = processor.parameter ("routing");
        p.setValueNotifyingHost (p.convertTo0to1 ((float) index));
        recorder.clear();
    }

    UiTestProcessor processor;
    // Declared after the processor, so it is built from an already constructed processor and
    // destroyed before it.
    GestureRecorder recorder { processor };
};

// One hit test: the orientation, whether a title is shown, a size of which only width and height
// are used, and a point with the segment expected under it, where -1 means none.
struct HitCase
{
    const char* label;
    bool vertical;
    bool titled;
    juce::Rectangle<int> size;
    juce::Point<int> point;
    int expected;
};

class SegmentSelectorHits : public SegmentSelectorTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P (SegmentSelectorHits, MapsPointsToSegments)
{
    const auto& c = GetParam();
    auto selector = makeSelector (routings, c.vertical, c.titled ? "ROUTING" : "");
    selector->setSize (c.size.getWidth(), c.size.getHeight());
    EXPECT_EQ (selector->getSegmentAt (c.point), c.expected);
}

// With a title, the top 17 rows are a band that hits nothing. In the vertical 117-row cases the
// remaining 100 rows split 25 each, so row 41 ends segment 0 and row 42 starts segment 1. A 12-row
// titled selector has no segment at all, and points on the right or bottom edge are already
// outside.
INSTANTIATE_TEST_SUITE_P (Points, SegmentSelectorHits, ::testing::Values (
    HitCase { "leftEdge", false, false, { 200, 40 }, { 0, 0 }, 0 },
    HitCase { "rightmostQuarter", false, false, { 200, 40 }, { 150, 20 }, 3 },
    HitCase { "lastPixel", false, false, { 200, 40 }, { 199, 39 }, 3 },
    HitCase { "justBeforeSecond", false, false, { 200, 40 }, { 49, 20 }, 0 },
    HitCase { "rightEdge", false, false, { 200, 40 }, { 200, 20 }, -1 },
    HitCase { "bottomEdge", false, false, { 200, 40 }, { 100, 40 }, -1 },
    HitCase { "leftOfIt", false, false, { 200, 40 }, { -1, 20 }, -1 },
    HitCase { "titleBand", false, true, { 200, 40 }, { 10, 16 }, -1 },
    HitCase { "belowTitleBand", false, true, { 200, 40 }, { 10, 17 }, 0 },
    HitCase { "verticalFirst", true, true, { 60, 117 }, { 30, 41 }, 0 },
    HitCase { "verticalSecond", true, true, { 60, 117 }, { 30, 42 }, 1 },
    HitCase { "verticalLast", true, false, { 60, 100 }, { 30, 99 }, 3 },
    HitCase { "shortTitled", false, true, { 200, 12 }, { 10, 11 }, -1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// With no items, any point inside maps to index zero, and some pixel is still painted with
// non-zero alpha.
TEST_F (SegmentSelectorTest, WithoutItemsClicksInsideReportIndexZeroAndTheTroughStillDraws)
{
    auto selector = makeSelector ({});
    EXPECT_EQ (selector->getSegmentAt ({ 150, 20 }), 0);
    EXPECT_EQ (selector->getSelectedIndex(), 0);
    EXPECT_GT (fake::maxAlpha (fake::paint (*selector), { 0, 0, 200, 40 }), 0);
}

TEST_F (SegmentSelectorTest, AClickIsOneCompleteGesture)
{
    // x = 160 falls in the fourth 50-pixel segment, so the parameter becomes 3 with exactly one
    // begin and one end.
    auto selector = makeSelector();
    fake::click (*selector, { 160.0f, 20.0f });

    EXPECT_EQ (processor.plainValue ("routing"), 3.0f);
    EXPECT_EQ (selector->getSelectedIndex(), 3);
    EXPECT_EQ (recorder.begins ("routing"), 1);
    EXPECT_EQ (recorder.ends ("routing"), 1);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());

    // A click on the segment already selected, and one at x = 200 just past the last pixel, must
    // send nothing at all.
    recorder.clear();
    fake::click (*selector, { 160.0f, 20.0f });   // already selected
    fake::click (*selector, { 200.0f, 20.0f });   // on the right edge: no segment
    EXPECT_TRUE (recorder.events.empty());
}

struct DeletionCase
{
    const char* label;
    GestureRecorder::Kind moment;
};

class SegmentSelectorDeletedByTheHost : public SegmentSelectorTest, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P (SegmentSelectorDeletedByTheHost, StillEndsTheGestureOnce)
{
    const auto& c = GetParam();
    auto selector = makeSelector();
    // Captures the unique_ptr by reference, so reset destroys the selector in the middle of the
    // click, at the chosen moment of the gesture.
    recorder.onEvent = [&selector, &c] (const GestureRecorder::Event& e)
    {
        if (e.kind == c.moment)
            selector.reset();
    };

    fake::click (*selector, { 160.0f, 20.0f });

    EXPECT_EQ (selector, nullptr) << c.label;
    // Whichever moment the selector goes away at, the gesture still has exactly one begin and one
    // end.
    EXPECT_EQ (recorder.begins ("routing"), 1) << c.label;
    EXPECT_EQ (recorder.ends ("routing"), 1) << c.label;
    EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
}

// Drops the leading "at the " (7 characters), leaving begin, value and end as the test names.
INSTANTIATE_TEST_SUITE_P (Moments, SegmentSelectorDeletedByTheHost, ::testing::Values (
    DeletionCase { "at the begin", GestureRecorder::Kind::begin },
    DeletionCase { "at the value", GestureRecorder::Kind::value },
    DeletionCase { "at the end", GestureRecorder::Kind::end }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label).substr (7); });

struct KeyCase
{
    const char* label;
    int start;
    int keyCode;
    int mods;
    bool consumed;
    int expected;
};

class SegmentSelectorKeys : public SegmentSelectorTest, public ::testing::WithParamInterface<KeyCase> {};

// A gesture is expected only when the index actually changes. On the first or last segment, an
// arrow pointing outward is still consumed but sends nothing.
TEST_P (SegmentSelectorKeys, ArrowsWithoutModifiersMoveOneSegment)
{
    const auto& c = GetParam();
    setRouting (c.start);
    auto selector = makeSelector();

    EXPECT_EQ (fake::key (*selector, c.keyCode, juce::ModifierKeys (c.mods)), c.consumed);
    EXPECT_EQ (selector->getSelectedIndex(), c.expected);
    EXPECT_EQ (recorder.begins ("routing"), c.expected != c.start ? 1 : 0);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

// Left and up move toward the first segment, right and down toward the last. Any modifier, or a
// key that is not an arrow, leaves the key unconsumed and the index unchanged.
INSTANTIATE_TEST_SUITE_P (Keys, SegmentSelectorKeys, ::testing::Values (
    KeyCase { "leftOnFirst", 0, juce::KeyPress::leftKey, 0, true, 0 },
    KeyCase { "rightOnLast", 3, juce::KeyPress::rightKey, 0, true, 3 },
    KeyCase { "left", 2, juce::KeyPress::leftKey, 0, true, 1 },
    KeyCase { "up", 2, juce::KeyPress::upKey, 0, true, 1 },
    KeyCase { "right", 1, juce::KeyPress::rightKey, 0, true, 2 },
    KeyCase { "down", 1, juce::KeyPress::downKey, 0, true, 2 },
    KeyCase { "shiftLeft", 2, juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, false, 2 },
    KeyCase { "ctrlRight", 1, juce::KeyPress::rightKey, juce::ModifierKeys::commandModifier, false, 1 },
    KeyCase { "altDown", 1, juce::KeyPress::downKey, juce::ModifierKeys::altModifier, false, 1 },
    KeyCase { "otherKey", 1, 'x', 0, false, 1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (SegmentSelectorTest, WheelUpMovesTowardTheFirstSegment)
{
    setRouting (2);
    auto selector = makeSelector();

    fake::wheel (*selector, 0.5f, 1000.0);   // one notch up
    EXPECT_EQ (selector->getSelectedIndex(), 1);

    // From index 1, three notches down would pass the last segment, so the index stops at 3.
    fake::wheel (*selector, -1.3f, 1100.0);   // three notches' worth down
    EXPECT_EQ (selector->getSelectedIndex(), 3);

    fake::wheel (*selector, -0.5f, 1200.0);   // past the end: nothing sent
    // Only the two moves that changed the index produced gestures.
    EXPECT_EQ (recorder.begins ("routing"), 2);
    EXPECT_EQ (recorder.ends ("routing"), 2);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

// The parameter's plain value is rounded and clamped into the item range: 5 with four items gives
// 3, one item gives 0, and NaN gives 0.
TEST_F (SegmentSelectorTest, FollowsTheParameterRoundedAndClampedToItsItems)
{
    auto& division = processor.parameter ("division");
    division.setValueNotifyingHost (division.convertTo0to1 (5.0f));
    auto selector = makeSelector (routings, false, {}, "division");
    EXPECT_EQ (selector->getSelectedIndex(), 3);
    EXPECT_EQ (selector->getHighlightPosition(), 3.0f);   // no glide on opening

    division.setValueNotifyingHost (division.convertTo0to1 (1.0f));
    EXPECT_EQ (selector->getSelectedIndex(), 1);

    auto single = makeSelector ({ "ONLY" }, false, {}, "division");
    EXPECT_EQ (single->getSelectedIndex(), 0);

    division.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (selector->getSelectedIndex(), 0);
}

// The pill moves only when advanceAnimation is called. The loop counts frames until the pill is
// within 0.002 of segment 1, capped at 100 so that a pill which never arrives fails the test
// instead of hanging it.
TEST_F (SegmentSelectorTest, ThePillGlidesInSeventeenFramesAndThenRests)
{
    auto selector = makeSelector();
    setRouting (1);
    ASSERT_EQ (selector->getSelectedIndex(), 1);
    EXPECT_EQ (selector->getHighlightPosition(), 0.0f);   // moves only with frames

    int frames = 0;

    while (std::abs (1.0f - selector->getHighlightPosition()) > 0.002f && frames < 100)
    {
        selector->advanceAnimation();
        ++frames;
    }

    EXPECT_EQ (frames, 17);

    // Once the pill is at rest, a further frame must leave the position exactly where it was.
    const auto rested = selector->getHighlightPosition();
    selector->advanceAnimation();
    EXPECT_EQ (selector->getHighlightPosition(), rested);
}

// Without a title, the accessible title falls back to "Selector", and the description joins the
// items with a comma and a space.
TEST_F (SegmentSelectorTest, AccessibleTextNamesTheSelectorAndItsItems)
{
    auto untitled = makeSelector();
    EXPECT_EQ (untitled->getTitle(), "Selector");
    EXPECT_EQ (untitled->getDescription(), "DUAL, PING-PONG, SERIAL, MID/SIDE");
    EXPECT_TRUE (untitled->getWantsKeyboardFocus());

    auto titled = makeSelector (routings, false, "ROUTING");
    EXPECT_EQ (titled->getTitle(), "ROUTING");
}

// Segment 2 spans x 100 to 150 of the 200-pixel width, so the accent hue must fill more than 100
// pixels there and appear nowhere in x 0 to 90, which lies over segments 0 and 1.
TEST_F (SegmentSelectorTest, PaintsThePillUnderTheSelectedSegmentInTheAccent)
{
    setRouting (2);
    auto selector = makeSelector();
    selector->accent = 0xff2bd1ff;   // a hue nothing else in the selector has
    selector->accent2 = 0xff2bd1ff;
    const auto image = fake::paint (*selector);
    const auto hue = juce::Colour (0xff2bd1ff).getHue();

    EXPECT_GT (fake::countHuePixels (image, { 100, 0, 50, 40 }, hue), 100);
    EXPECT_EQ (fake::countHuePixels (image, { 0, 0, 90, 40 }, hue), 0);
}
} // namespace
