// The product look: the precision dial's scale, value arc, pointer and disabled layer, and the
// label rules, checked on painted images.
#include "editor/controls/LumarestLookAndFeel.h"

#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace palette = halvorn::glass::palette;
namespace ui = tessaline::test::ui;
using lmr::LumarestLookAndFeel;
using tessaline::test::editor::countColourPixels;
using tessaline::test::editor::maxLightness;
using tessaline::test::editor::render;

// Factor spot() uses to turn component points into image pixels, also passed to render and paint
// in the tests that name it.
constexpr float scale = 2.0f;

/** A bare rotary slider on the product look, 0..1, drawn as a precision dial when asked. */
class DialTest : public ::testing::Test
{
protected:
    // An 80 x 80 rotary slider from 0 to 1 with no text box; the precision property asks the look
    // for the precision dial instead of the ordinary knob.
    DialTest()
    {
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.getProperties().set (LumarestLookAndFeel::precisionProperty, true);
        slider.setBounds (0, 0, 80, 80);
    }

    // Takes the look off the slider before the members are destroyed.
    ~DialTest() override { slider.setLookAndFeel (nullptr); }

    /** The pixel square around a point of the dial at that radius and angle. */
    juce::Rectangle<int> spot (float radius, float angle, int halfSide = 2) const
    {
        // Angles run clockwise from 12 o'clock, so at radius 28.5 and angle 0 the point is (40,
        // 11.5), pixel (80, 23), and the default square covers x 78 to 82 and y 21 to 25.
        const auto centre = slider.getLocalBounds().toFloat().getCentre();
        const juce::Point<float> p (centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle));
        const auto px = (p * scale).roundToInt();
        return { px.x - halfSide, px.y - halfSide, 2 * halfSide + 1, 2 * halfSide + 1 };
    }

    // Maps a proportion of the range linearly between the slider's rotary start and end angles.
    float angleAt (float proportion) const
    {
        const auto r = slider.getRotaryParameters();
        return r.startAngleRadians + proportion * (r.endAngleRadians - r.startAngleRadians);
    }

    float dialRadius() const { return LumarestLookAndFeel::getDialRadius (slider.getWidth(), slider.getHeight()); }

    // Counts pixels whose hue lies within 0.03 of the second accent colour, the hue the value arc
    // is checked for.
    int accent2Pixels (const juce::Image& image, juce::Rectangle<int> area) const
    {
        return ui::countHuePixels (image, area, juce::Colour (lookAndFeel.getAccentColour2()).getHue(), 0.03f);
    }

    LumarestLookAndFeel lookAndFeel;
    juce::Slider slider;
};

TEST_F (DialTest, ASmallDialKeepsItsMinimumBody)
{
    EXPECT_FLOAT_EQ (LumarestLookAndFeel::getDialRadius (20, 20), 8.5f);
    EXPECT_FLOAT_EQ (LumarestLookAndFeel::getDialBodyRadius (8.5f), 8.0f);
    EXPECT_FLOAT_EQ (LumarestLookAndFeel::getDialRadius (80, 60), 28.5f);
    EXPECT_FLOAT_EQ (LumarestLookAndFeel::getDialBodyRadius (28.5f), 25.0f);

    slider.setBounds (0, 0, 20, 20);
    const auto image = render (slider, "precision-dial-20px", scale);
    // At scale 2 the 20 px dial becomes 40 px, so the 4 x 4 square at 18, 18 is its centre.
    EXPECT_EQ (ui::maxAlpha (image, { 18, 18, 4, 4 }), 255);   // the body covers the centre
}

TEST_F (DialTest, ValueArcEndsAtTheValueAndThePointerPointsThere)
{
    slider.setValue (0.5, juce::dontSendNotification);
    const auto image = render (slider, "precision-dial-half");
    const auto R = dialRadius();
    const auto b = LumarestLookAndFeel::getDialBodyRadius (R);

    EXPECT_GT (accent2Pixels (image, spot (R, angleAt (0.1f))), 0);
    EXPECT_GT (accent2Pixels (image, spot (R, angleAt (0.47f))), 0);
    EXPECT_EQ (accent2Pixels (image, spot (R, angleAt (0.56f))), 0);
    EXPECT_EQ (accent2Pixels (image, spot (R, angleAt (0.9f))), 0);

    const juce::Colour bright (palette::textBright);
    EXPECT_GT (countColourPixels (image, spot (0.66f * b, angleAt (0.5f), 1), bright, 40), 0);
    EXPECT_EQ (countColourPixels (image, spot (0.66f * b, angleAt (0.0f), 1), bright, 40), 0);
}

TEST_F (DialTest, AtZeroThereIsNoArcAndThePointerSitsAtTheStart)
{
    slider.setValue (0.0, juce::dontSendNotification);
    const auto image = render (slider, "precision-dial-zero");
    const auto R = dialRadius();
    const auto b = LumarestLookAndFeel::getDialBodyRadius (R);

    // With the value at zero no accent-coloured pixel appears anywhere in the image.
    EXPECT_EQ (accent2Pixels (image, image.getBounds()), 0);
    EXPECT_GT (countColourPixels (image, spot (0.66f * b, angleAt (0.0f), 1), juce::Colour (palette::textBright), 40), 0);
}

// Ticks sit at each sixteenth of the range, so indices 0 to 16 give 17 ticks with majors at 0, 4,
// 8, 12 and 16, covering both ends; the lightness limits of 50, 40 and 30 separate tick pixels
// from the dark gaps.
TEST_F (DialTest, TicksSpanTheScaleWithMajorTicksAtBothEnds)
{
    slider.setValue (0.0, juce::dontSendNotification);
    const auto image = render (slider, "precision-dial-ticks");
    const auto R = dialRadius();

    // between body and track, only the longer major ticks (every fourth) reach 2.2 px in
    for (int i = 0; i <= 16; ++i)
    {
        const auto lightness = maxLightness (image, spot (R - 2.2f, angleAt ((float) i / 16.0f), 1));

        if (i % 4 == 0)
            EXPECT_GT (lightness, 50) << "tick " << i;
        else
            EXPECT_LT (lightness, 40) << "tick " << i;
    }

    // all 17 reach the track
    for (int i = 0; i <= 16; ++i)
        EXPECT_GT (maxLightness (image, spot (R - 0.9f, angleAt ((float) i / 16.0f), 1)), 30) << "tick " << i;
}

// Enabled, some pixel is fully opaque; disabled, the peak alpha must be 94 to 98, about 0.38 x 255
// = 96.9, which holds only if the dial is faded as one layer rather than part by part.
TEST_F (DialTest, ADisabledDialIsOneLayerAt38Percent)
{
    slider.setValue (0.7, juce::dontSendNotification);
    const auto enabled = render (slider, "precision-dial-enabled");
    EXPECT_EQ (ui::maxAlpha (enabled, enabled.getBounds()), 255);

    juce::Component panel;
    panel.addAndMakeVisible (slider);
    panel.setEnabled (false);
    const auto disabled = render (slider, "precision-dial-disabled");
    const auto top = ui::maxAlpha (disabled, disabled.getBounds());
    EXPECT_GE (top, 94);
    EXPECT_LE (top, 98);   // 0.38 of full, and no part drawn outside the layer
    // Detaches the slider, a fixture member, from the local panel before the panel is destroyed.
    panel.removeChildComponent (&slider);
}

// Without the precision property and with no hover, the product look must paint exactly the pixels
// the glass look paints at the same scale.
TEST_F (DialTest, AnOrdinaryKnobIsTheGlassKnobWhenNotHovered)
{
    slider.getProperties().remove (LumarestLookAndFeel::precisionProperty);
    slider.setValue (0.5, juce::dontSendNotification);
    const auto image = render (slider, "ordinary-knob-rest");

    halvorn::glass::GlassLookAndFeel glass;
    slider.setLookAndFeel (&glass);
    const auto reference = ui::paint (slider, scale);
    // Puts the product look back so the destructor's reset finds the slider as set up.
    slider.setLookAndFeel (&lookAndFeel);

    int differing = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            differing += image.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
}

//==============================================================================
struct LabelCase
{
    const char* label;
    bool parentEnabled;
    int expectedAlpha;
};

class PlainLabels : public ::testing::TestWithParam<LabelCase> {};

// Red background and outline colours are set so any drawn box would show up; only the white text
// may appear, at full alpha when enabled and at half (128) under a disabled parent, with the
// corner pixel left transparent.
TEST_P (PlainLabels, DrawOnlyTheirTextAtHalfAlphaWhenDisabled)
{
    const auto& c = GetParam();
    LumarestLookAndFeel lookAndFeel;
    juce::Component panel;
    juce::Label label ({}, "DUCK");
    // The look is set on the panel, so the label, as its child, picks it up.
    panel.setLookAndFeel (&lookAndFeel);
    panel.setBounds (0, 0, 80, 20);
    label.setBounds (0, 0, 80, 20);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    label.setFont (juce::Font (16.0f, juce::Font::bold));
    panel.addAndMakeVisible (label);
    panel.setEnabled (c.parentEnabled);

    const auto image = render (panel, juce::String ("label-") + c.label, 1.0f);
    EXPECT_NEAR (ui::maxAlpha (image, image.getBounds()), c.expectedAlpha, 2) << c.label;
    EXPECT_EQ (countColourPixels (image, image.getBounds(), juce::Colours::red, 60), 0) << c.label;
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << c.label;   // no background, no outline
    panel.setLookAndFeel (nullptr);
}

INSTANTIATE_TEST_SUITE_P (States, PlainLabels, ::testing::Values (
    LabelCase { "enabled", true, 255 },
    LabelCase { "disabled", false, 128 }));

// A horizontal slider with its text box below; its value box, painted at rest, must use the bright
// text colour and no pixel of the second accent's hue.
TEST (SliderValueBoxes, AtRestUseTheGlassValueText)
{
    LumarestLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setRange (0.0, 100.0);
    slider.setValue (42.0);
    slider.setBounds (0, 0, 120, 60);

    // The slider's first child is taken as the Label that shows its value; the test stops if it is
    // not one.
    auto* box = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    const auto image = render (*box, "slider-value-box-rest", 2.0f);

    // the value in bright text, never in the accent while no button is held on the slider
    EXPECT_GT (countColourPixels (image, image.getBounds(), juce::Colour (palette::textBright), 30), 0);
    EXPECT_EQ (ui::countHuePixels (image, image.getBounds(), juce::Colour (lookAndFeel.getAccentColour2()).getHue()), 0);
    slider.setLookAndFeel (nullptr);
}
} // namespace
