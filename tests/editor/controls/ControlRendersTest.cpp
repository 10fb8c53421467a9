// Renders of the controls at rest, hovered, dragged and disabled, saved for people to look at;
// the tests assert only structure: the 38 % layer, the value arc's end, the accent while dragging.
#include "editor/controls/DepthRail.h"
#include "editor/controls/LumarestLookAndFeel.h"
#include "editor/controls/PrecisionKnob.h"
#include "editor/controls/TimeBlock.h"

#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace palette = halvorn::glass::palette;
namespace ui = tessaline::test::ui;
using tessaline::test::editor::countColourPixels;
using tessaline::test::editor::maxLightness;
using tessaline::test::editor::render;
using tessaline::test::editor::setPlain;

// Renders a dark panel carrying the product's controls at twice their size, saves each image under
// a name for people to look at, and checks structural facts about the pixels. The fixture builds a
// Panel that installs the look-and-feel and its two accent colours. `place` hands each control to
// the panel, which deletes them when the fixture is destroyed. Tests turn control geometry (the
// dial radius and rotary angles, `depthToX`, readout bounds) into image rectangles by multiplying
// by `scale`, then count accent-hued pixels or read the highest alpha there. Drag, hover and scrub
// states are reached through synthetic mouse events, followed by `advanceAnimation` or `tick`
// before the render.
constexpr float scale = 2.0f;
// The first accent colour, given to the look-and-feel and to each control's `setAccent`;
// `accentPixels` finds it by hue alone, within 0.03.
constexpr juce::uint32 tapeOrange = 0xffffa94d;

/** A dark panel with the product look, the way the floating bar carries the controls. */
class Panel : public juce::Component
{
public:
    Panel() { setLookAndFeel (&lookAndFeel); }
    // Clearing the look-and-feel in the body matters because the `lookAndFeel` member is destroyed
    // right after this body and before the base Component destructor runs, so the component must
    // not still point at it then.
    ~Panel() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (palette::bgRaised)); }

    lmr::LumarestLookAndFeel lookAndFeel;
};

class ControlRenders : public ::testing::Test
{
protected:
    ControlRenders()
    {
        // A 300 x 140 panel renders to a 600 x 280 image at `scale` 2.
        panel.setBounds (0, 0, 300, 140);
        panel.setVisible (true);
        // The second accent colour is the one the knob's value arc is checked against, read back
        // through `getAccentColour2`.
        panel.lookAndFeel.setAccentColours (tapeOrange, 0xffffbf7b);
    }

    // The controls were released into the panel by `place` and are deleted here, while
    // `processor`, whose parameter tree they hold, is still alive.
    ~ControlRenders() override { panel.deleteAllChildren(); }

    // Takes ownership of a control, sets its bounds in panel coordinates and gives the raw pointer
    // to the panel. The returned reference stays valid until the fixture's destructor deletes the
    // panel's children.
    template <typename Control>
    Control& place (std::unique_ptr<Control> control, juce::Rectangle<int> bounds)
    {
        auto& c = *control;
        c.setBounds (bounds);
        panel.addAndMakeVisible (control.release());
        return c;
    }

    /** An area of a control, in the pixels of a panel render. */
    juce::Rectangle<int> areaOf (const juce::Component& c, juce::Rectangle<int> inside) const
    {
        // Maps a rectangle from the control's coordinates into the panel's, then scales it to
        // image pixels. For example, a readout at (10, 40) in a control placed at (40, 66) becomes
        // (50, 106) in the panel and (100, 212) in the image.
        return panel.getLocalArea (&c, inside) * (int) scale;
    }

    int accentPixels (const juce::Image& image, juce::Rectangle<int> area) const
    {
        return ui::countHuePixels (image, area, juce::Colour (tapeOrange).getHue(), 0.03f);
    }

    // Declared before `panel`, so it is built first and destroyed last, outliving every control
    // that refers to its parameters.
    LumarestDelayAudioProcessor processor;
    Panel panel;
};

TEST_F (ControlRenders, PrecisionKnobsInTheirThreeSizes)
{
    // Proportion 0.5 lies between the two arc probes below, at 0.45 and 0.56.
    setPlain (processor, "a_feedback", 60.0f);   // half of the range
    auto& page = place (std::make_unique<lmrui::PrecisionKnob> (processor.valueTreeState, "a_drive", "DRIVE", 12.0,
                                                                 halvorn::ui::FeelSettings(), 0), { 4, 4, 180, 56 });
    auto& feedback = place (std::make_unique<lmrui::PrecisionKnob> (processor.valueTreeState, "a_feedback", "FEEDBACK", 38.0,
                                                                     halvorn::ui::FeelSettings(), 1), { 190, 4, 100, 120 });
    // The footer knob comes from the utility factory. `place` deduces the control's type from the
    // pointer it returns.
    auto& footer = place (lmrui::makeUtilityKnob (processor.valueTreeState, "mix", "MIX", 22.0, {}), { 40, 66, 77, 70 });
    footer.slider.textFromValueFunction = [] (double v) { return juce::String (v, 1) + " %"; };
    // The readout is repainted after its text function is replaced, so the render shows text made
    // by the new function.
    footer.getReadout().repaint();

    const auto image = render (panel, "knobs-rest", scale);

    // the value arc ends at the value: accent2 before the pointer's angle, none after it
    const auto& dial = feedback.slider;
    const auto rotary = dial.getRotaryParameters();
    const auto R = lmr::LumarestLookAndFeel::getDialRadius (dial.getWidth(), dial.getHeight());
    // Maps a proportion of the rotary travel to a 5 x 5 image box on the dial's radius. The angle
    // runs from the start to the end angle, and x = R sin, y = -R cos places angle 0 straight up,
    // turning clockwise. The dial's bounds are in knob coordinates, so the knob's position is
    // added to reach panel coordinates before scaling.
    const auto arcSpot = [&] (float proportion)
    {
        const auto angle = rotary.startAngleRadians + proportion * (rotary.endAngleRadians - rotary.startAngleRadians);
        const auto centre = dial.getBounds().toFloat().getCentre() + feedback.getPosition().toFloat();
        const auto p = ((centre + juce::Point<float> (R * std::sin (angle), -R * std::cos (angle))) * scale).roundToInt();
        return juce::Rectangle<int> (p.x - 2, p.y - 2, 5, 5);
    };
    const auto accent2Hue = juce::Colour (panel.lookAndFeel.getAccentColour2()).getHue();
    EXPECT_GT (ui::countHuePixels (image, arcSpot (0.45f), accent2Hue, 0.03f), 0);
    // The value sits at half the range, so the arc must cover the spot at 0.45 and stop before the
    // one at 0.56.
    EXPECT_EQ (ui::countHuePixels (image, arcSpot (0.56f), accent2Hue, 0.03f), 0);

    // at rest a readout is its text with a hairline, not the entry's box
    EXPECT_GT (countColourPixels (image, areaOf (footer.getReadout(), footer.getReadout().getLocalBounds()),
                                  juce::Colour (palette::textBright), 40), 0);
    EXPECT_EQ (footer.getReadout().displayText (22.0f), "22 %");
    // The drive knob is placed only so that the saved render shows the third size.
    juce::ignoreUnused (page);
}

TEST_F (ControlRenders, ADisabledKnobIsDrawnAt38Percent)
{
    auto& knob = place (std::make_unique<lmrui::PrecisionKnob> (processor.valueTreeState, "a_feedback", "FEEDBACK", 38.0,
                                                                 halvorn::ui::FeelSettings(), 1), { 100, 4, 100, 120 });
    panel.setBounds (0, 0, 300, 140);
    // Rendering the knob alone gives a transparent background, so alpha reflects only what the
    // knob draws.
    const auto rest = render (knob, "knob-feedback-rest", scale);

    knob.setEnabled (false);
    const auto disabled = render (knob, "knob-feedback-disabled", scale);

    // The slider's bounds are in knob coordinates, which match the knob-only image once scaled.
    const auto dialArea = knob.slider.getBounds() * (int) scale;
    EXPECT_EQ (ui::maxAlpha (rest, dialArea), 255);
    // 38 % of 255 is about 96.9, so the disabled dial's strongest pixel must fall between 94 and
    // 98.
    EXPECT_GE (ui::maxAlpha (disabled, dialArea), 94);
    EXPECT_LE (ui::maxAlpha (disabled, dialArea), 98);
    EXPECT_LE (ui::maxAlpha (disabled, ControlsTestAccess::getCaption (knob).getBounds() * (int) scale), 128);   // caption at half
    // 0x66 is 102, about 40 % of full alpha, the ceiling for the disabled readout.
    EXPECT_LE (ui::maxAlpha (disabled, knob.getReadout().getBounds() * (int) scale), 0x66);
}

TEST_F (ControlRenders, AKnobReadoutBeingEditedIsTheEntryBox)
{
    auto& knob = place (std::make_unique<lmrui::PrecisionKnob> (processor.valueTreeState, "a_pan", "PAN", 0.0,
                                                                 halvorn::ui::FeelSettings(), 0), { 4, 4, 200, 60 });
    knob.setAccent (tapeOrange);
    // Opening the readout for editing is what switches it from text with a hairline to the entry
    // box.
    knob.getReadout().beginEditing();
    const auto image = render (panel, "knob-readout-editing", scale);

    const auto box = areaOf (knob, knob.getReadout().getBounds());
    // More than 100 pixels within 6 of the box's fill colour show that a filled box is drawn
    // behind the readout.
    EXPECT_GT (countColourPixels (image, box, juce::Colour (0xff171b20), 6), 100);
}

TEST_F (ControlRenders, DepthRailAtRestDraggedAndDisabled)
{
    auto rail = std::make_unique<DepthRail> (processor.valueTreeState.getParameter ("a_depth"), "DEPTH",
                                             lmr::UndoSteps (processor.valueTreeState));
    rail->setAccent (tapeOrange);
    auto& r = place (std::move (rail), { 10, 20, 280, 64 });

    const auto rest = render (panel, "depth-rail-rest", scale);
    // Maps a depth to a 9 x 9 image box round the handle's centre. The vertical centre is (64 -
    // 24) * 0.5 + 24 = 44, the middle of the rail's lower 40 rows. The rail's position is added to
    // move into panel coordinates, then the result is scaled.
    const auto handleSpot = [&] (float depth)
    {
        const auto p = ((juce::Point<float> (r.depthToX (depth), (64.0f - 24.0f) * 0.5f + 24.0f) + r.getPosition().toFloat()) * scale).roundToInt();
        return juce::Rectangle<int> (p.x - 4, p.y - 4, 9, 9);
    };
    // At rest the handle sits at depth 0.25, and nothing accent-hued appears where depth -0.8
    // would be drawn.
    EXPECT_GT (accentPixels (rest, handleSpot (0.25f)), 0);
    EXPECT_EQ (accentPixels (rest, handleSpot (-0.8f)), 0);

    // The press starts on the handle at y 44 and drags it to depth -0.8.
    ui::drag (r, { r.depthToX (0.25f), 44.0f }, { { r.depthToX (-0.8f), 44.0f } });
    // 40 animation steps let the drawn depth catch up with the dragged target before rendering.
    for (int i = 0; i < 40; ++i)
        r.advanceAnimation();

    const auto dragged = render (panel, "depth-rail-front", scale);
    EXPECT_GT (accentPixels (dragged, handleSpot (-0.8f)), 0);
    EXPECT_EQ (accentPixels (dragged, handleSpot (0.25f)), 0);

    // the handle is larger and brighter at the front than at the back
    setPlain (processor, "a_depth", 100.0f);
    for (int i = 0; i < 40; ++i)
        r.advanceAnimation();

    const auto back = render (panel, "depth-rail-back", scale);
    // The boxes are grown by 12 pixels on each side so the whole handle is counted in both
    // renders, whatever its size.
    EXPECT_LT (accentPixels (back, handleSpot (1.0f).expanded (12)), accentPixels (dragged, handleSpot (-0.8f).expanded (12)));

    r.setEnabled (false);
    render (panel, "depth-rail-disabled", scale);
    const auto alone = ui::paint (r, scale);
    // The area covers rail rows 24 to 64 and the first 180 columns. Its highest alpha must stay at
    // or below 98, about 38 % of 255.
    EXPECT_LE (ui::maxAlpha (alone, { 0, 24 * (int) scale, 180 * (int) scale, 40 * (int) scale }), 98);
}

TEST_F (ControlRenders, TimeBlockAtRestHoveredScrubbedAndDisabled)
{
    auto& block = place (std::make_unique<TimeBlock> (processor, 0), { 10, 8, 260, 120 });
    block.setAccent (tapeOrange);
    // `tick` pulls the processor's current state into the block before the first render.
    block.tick();

    const auto synced = render (panel, "time-block-synced", scale);
    // The second line is rows 66 to 79 of the block, directly under the 54-row primary readout
    // that starts at row 12.
    const auto secondLine = areaOf (block, { 0, 12 + 54, 260, 13 });
    const auto primary = areaOf (block, { 0, 12, 200, 54 });
    EXPECT_EQ (accentPixels (synced, secondLine), 0);

    // hovering brings the readout text to full strength
    block.mouseMove (ui::mouseEvent (block, { 100.0f, 40.0f }, {}, 1000, { 100.0f, 40.0f }));
    ASSERT_TRUE (ControlsTestAccess::isReadoutHovered (block));
    const auto hovered = render (panel, "time-block-hovered", scale);
    EXPECT_GT (maxLightness (hovered, primary), maxLightness (synced, primary));

    // Setting sync to 0 switches the block to free time, and `tick` redraws it that way before the
    // scrub starts.
    setPlain (processor, "a_sync", 0.0f);
    block.tick();
    const juce::Point<float> down (100.0f, 40.0f);
    block.mouseDown (ui::mouseEvent (block, down, ui::leftButton, 1000, down));
    // The drag moves 60 right and 20 up, 10 ms after the press.
    block.mouseDrag (ui::mouseEvent (block, down.translated (60, -20), ui::leftButton, 1010, down, 1, true));
    ASSERT_TRUE (ControlsTestAccess::isScrubbing (block));
    // A meter value is stored, and the `tick` that follows shows it on the second line during the
    // scrub.
    processor.core.meters.echoMs[0].store (812.3f);
    block.tick();

    // the second line takes the accent while the scrub runs, and gives it back after
    const auto scrubbing = render (panel, "time-block-scrubbing", scale);
    EXPECT_GT (accentPixels (scrubbing, secondLine), 10);

    // Releasing the button ends the scrub, and the second line must lose the accent.
    block.mouseUp (ui::mouseEvent (block, down.translated (60, -20), {}, 1020, down, 1, true));
    const auto released = render (panel, "time-block-free", scale);
    EXPECT_EQ (accentPixels (released, secondLine), 0);

    block.setEnabled (false);
    render (panel, "time-block-disabled", scale);
    const auto alone = ui::paint (block, scale);
    // The top 200 x 80 of the disabled block must stay at or below alpha 98.
    EXPECT_LE (ui::maxAlpha (alone, { 0, 0, 200 * (int) scale, 80 * (int) scale }), 98);
}

TEST_F (ControlRenders, TimeBlockWithItsExactEntryOpen)
{
    // The exact entry is opened in free time, so `showTimeEditor` shows the text entry.
    setPlain (processor, "a_sync", 0.0f);
    auto& block = place (std::make_unique<TimeBlock> (processor, 0), { 10, 8, 260, 120 });
    block.tick();
    block.showTimeEditor();
    const auto image = render (panel, "time-block-entry", scale);
    EXPECT_TRUE (block.getTimeEntry()->isVisible());
    // An alpha above 200 inside the entry's bounds shows that the entry is drawn close to opaque.
    EXPECT_GT (ui::maxAlpha (image, areaOf (*block.getTimeEntry(), block.getTimeEntry()->getLocalBounds())), 200);
}
} // namespace
