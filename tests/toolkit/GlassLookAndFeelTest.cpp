// The glass look: fonts, the knob body cache, and coarse checks of painted controls. Renders are
// saved to the build folder's ui-renders for people to look at.
#include "toolkit/glass/GlassLookAndFeel.h"

#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

namespace
{
using halvorn::glass::GlassLookAndFeel;
namespace palette = halvorn::glass::palette;
namespace ui = tessaline::test::ui;

constexpr juce::uint32 green = 0xff00ff00;   // test accents with hues nothing else in the look has
constexpr juce::uint32 blue = 0xff0000ff;
// Pure green sits at one third of the hue circle in JUCE's 0 to 1 hue range; countHuePixels
// matches around it.
constexpr float greenHue = 1.0f / 3.0f;

TEST (GlassFonts, ComeFromTheFactoryWithTheirStylesAndSizes)
{
    GlassLookAndFeel lf;
    juce::TextButton button ("COPY");
    juce::ComboBox box;

    // The button height passed in is 24, yet the font is 10.5: the height does not follow the
    // button.
    const auto buttonFont = lf.getTextButtonFont (button, 24);
    EXPECT_FLOAT_EQ (buttonFont.getHeight(), 10.5f);
    EXPECT_EQ (buttonFont.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (buttonFont.getExtraKerningFactor(), 0.08f);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getExtraKerningFactor(), 0.06f);
    EXPECT_EQ (lf.getPopupMenuFont().getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 13.0f);
}

TEST (GlassFonts, SliderValueLabelsUseTheValueFontAndOtherLabelsKeepTheirs)
{
    GlassLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lf);

    juce::Label* valueLabel = nullptr;

    // The loop keeps the last Label child it finds. That is the slider's text box for a
    // TextBoxBelow slider with no other labels.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            valueLabel = label;

    ASSERT_NE (valueLabel, nullptr);
    EXPECT_FLOAT_EQ (lf.getLabelFont (*valueLabel).getHeight(), 13.5f);
    EXPECT_EQ (lf.getLabelFont (*valueLabel).getTypefaceStyle(), "Bold");

    // Setting this property on the owning slider shrinks its value label's font from 13.5 to 10.5.
    slider.getProperties().set ("hnTightValue", true);
    EXPECT_FLOAT_EQ (lf.getLabelFont (*valueLabel).getHeight(), 10.5f);

    juce::Label plain;
    plain.setFont (juce::Font (21.0f));
    // A label that belongs to no slider keeps its own font height of 21.
    EXPECT_FLOAT_EQ (lf.getLabelFont (plain).getHeight(), 21.0f);

    slider.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (GlassKnobCache, ASecondRequestIsServedFromTheCache)
{
    GlassLookAndFeel lf;
    // juce::Image equality compares shared pixel data, so an equal second result means the cached
    // image was returned rather than a new render.
    const auto first = lf.getKnobImage (4, 1.0f);
    EXPECT_EQ (first.getWidth(), 14);   // an 8 px body with its 3 px margin
    EXPECT_EQ (lf.getKnobImage (4, 1.0f), first);

    // The scale is part of the cache key: scale 2 doubles the width to 28 and is cached separately
    // from scale 1.
    const auto doubled = lf.getKnobImage (4, 2.0f);
    EXPECT_EQ (doubled.getWidth(), 28);
    EXPECT_FALSE (doubled == first);
    EXPECT_EQ (lf.getKnobImage (4, 2.0f), doubled);
}

TEST (GlassKnobCache, OnlyAnAccentChangeBeyondItsQuantisationRendersAgain)
{
    GlassLookAndFeel lf;
    lf.setAccentColours (juce::Colour::fromHSV (0.5f, 0.8f, 0.8f, 1.0f).getARGB(), palette::accentLight);
    const auto body = lf.getKnobImage (40, 1.0f);

    // A hue shift of 0.3/48 stays within the accent's quantisation, so the cached body is reused.
    // The shift of 1/24 below does not, so a new body is rendered.
    lf.setAccentColours (juce::Colour::fromHSV (0.5f + 0.3f / 48.0f, 0.8f, 0.8f, 1.0f).getARGB(), palette::accentLight);
    EXPECT_EQ (lf.getKnobImage (40, 1.0f), body);

    lf.setAccentColours (juce::Colour::fromHSV (0.5f + 1.0f / 24.0f, 0.8f, 0.8f, 1.0f).getARGB(), palette::accentLight);
    EXPECT_FALSE (lf.getKnobImage (40, 1.0f) == body);
}

TEST (GlassKnobCache, EvictsTheLeastRecentlyUsedSize)
{
    GlassLookAndFeel lf;
    std::vector<juce::Image> bodies;

    // Sizes 10 to 33 are 24 distinct keys, which fill the cache exactly.
    for (int size = 10; size < 34; ++size)    // fills all 24 entries
        bodies.push_back (lf.getKnobImage (size, 1.0f));

    EXPECT_EQ (lf.getKnobImage (10, 1.0f), bodies[0]);   // 10 is now the most recent; 11 the oldest

    // Adding size 50 evicts the oldest key, 11. 10 was just used and 12 is newer, so both survive,
    // and 11 comes back as a fresh render.
    lf.getKnobImage (50, 1.0f);
    EXPECT_EQ (lf.getKnobImage (10, 1.0f), bodies[0]);
    EXPECT_EQ (lf.getKnobImage (12, 1.0f), bodies[2]);
    EXPECT_FALSE (lf.getKnobImage (11, 1.0f) == bodies[1]);
}

//==============================================================================
/** A control painted with the glass look. */
class GlassPaintTest : public ::testing::Test
{
protected:
    // Green and blue accents let the tests find accent-coloured pixels by hue alone.
    GlassPaintTest() { lf.setAccentColours (green, blue); }

    GlassLookAndFeel lf;
};

class GlassRotary : public GlassPaintTest
{
protected:
    GlassRotary()
    {
        slider.setLookAndFeel (&lf);
        slider.setRange (0.0, 1.0);
        slider.setBounds (0, 0, 120, 120);
    }

    ~GlassRotary() override { slider.setLookAndFeel (nullptr); }

    int valueArcPixels (double value)
    {
        slider.setValue (value, juce::dontSendNotification);
        const auto image = ui::paint (slider);
        // Counts pixels within 0.08 of green's hue over the whole render, so any drawn value arc
        // shows up as a non-zero count.
        return ui::countHuePixels (image, image.getBounds(), greenHue, 0.08f);
    }

    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
};

TEST_F (GlassRotary, ShowsTheValueArcOnlyAboveItsThreshold)
{
    EXPECT_EQ (valueArcPixels (0.0), 0);
    // 0.004 is still below the arc's threshold, while 0.5 draws more than 20 arc pixels.
    EXPECT_EQ (valueArcPixels (0.004), 0);
    EXPECT_GT (valueArcPixels (0.5), 20);

    ui::saveRender (ui::paint (slider, 2.0f), "rotary-half-2x");
}

TEST_F (GlassRotary, DisabledIsDrawnThroughA38PercentLayer)
{
    slider.setValue (0.6, juce::dontSendNotification);
    const auto centre = juce::Rectangle<int> (50, 50, 20, 20);
    const auto enabled = ui::paint (slider);
    // The 20 by 20 square at the knob's centre is fully opaque when enabled.
    EXPECT_GE (ui::maxAlpha (enabled, centre), 250);

    slider.setEnabled (false);
    const auto disabled = ui::paint (slider);
    // Disabled, the same square peaks near 0.38 × 255 ≈ 97, with a tolerance of ±3.
    EXPECT_NEAR (ui::maxAlpha (disabled, centre), 0.38 * 255.0, 3.0);

    ui::saveRender (enabled, "rotary-enabled");
    ui::saveRender (disabled, "rotary-disabled");
}

TEST_F (GlassRotary, ADisabledParentDimsItToo)
{
    juce::Component parent;
    parent.addAndMakeVisible (slider);
    parent.setEnabled (false);
    // The slider's own enabled flag is untouched; the disabled parent alone dims it, to at most
    // 100 alpha.
    EXPECT_LE (ui::maxAlpha (ui::paint (slider), { 50, 50, 20, 20 }), 100);
}

/** Brightest premultiplied channel sum on the vertical line between knob and track at 12 o'clock,
    where the middle tick sits; value 0 keeps the pointer and value arc away from it. */
int brightnessAboveTheKnob (GlassLookAndFeel& lf, int side)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    slider.setBounds (0, 0, side, side);
    slider.setValue (0.0, juce::dontSendNotification);
    const auto image = ui::paint (slider);
    slider.setLookAndFeel (nullptr);

    const auto centre = static_cast<float> (side) * 0.5f;
    // t and u bound the gap between knob and track. For side 70: centre 35, t = (70 − 12) × 0.5 −
    // 4.5 = 24.5, u = 16.17, so the gap is 8.3 px. For side 160: t = 69.5 and u = 45.87, a gap of
    // 23.6 px.
    const auto t = (static_cast<float> (side) - 12.0f) * 0.5f - 4.5f;
    const auto u = 0.66f * t;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int best = 0;

    // The scan stays 3 px clear of the knob edge and 2.5 px clear of the track, stepping 0.5 px.
    // For side 70 it covers r from 19.17 to 21.67.
    for (auto r = u + 3.0f; r < t - 2.5f; r += 0.5f)
    {
        // x stays at the centre column and y moves upward, so the samples lie on the straight line
        // to 12 o'clock.
        const auto c = data.getPixelColour (juce::roundToInt (centre), juce::roundToInt (centre - r));
        // getPixelARGB is premultiplied, so faint or transparent pixels add little to the channel
        // sum.
        const auto premultiplied = c.getPixelARGB();
        best = juce::jmax (best, premultiplied.getRed() + premultiplied.getGreen() + premultiplied.getBlue());
    }

    return best;
}

TEST_F (GlassPaintTest, TicksNeedRoomBetweenKnobAndTrack)
{
    EXPECT_LT (brightnessAboveTheKnob (lf, 70), 30);    // 8.3 px between knob and track
    EXPECT_GT (brightnessAboveTheKnob (lf, 160), 60);   // 23.6 px
}

TEST_F (GlassPaintTest, LinearSliderFillsFromTheStartToTheThumb)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    slider.setRange (0.0, 1.0);
    slider.setBounds (0, 0, 200, 24);
    slider.setValue (0.5, juce::dontSendNotification);

    const auto image = ui::paint (slider);
    // The fill shows as green in the first 60 px. From x = 130, beyond the thumb near the middle,
    // no pixel is within even a loose 0.2 of green.
    EXPECT_GT (ui::countHuePixels (image, { 0, 0, 60, 24 }, greenHue, 0.08f), 10);   // the fill's start
    EXPECT_EQ (ui::countHuePixels (image, { 130, 0, 70, 24 }, greenHue, 0.2f), 0);   // no fill past the thumb

    ui::saveRender (image, "linear-half");
    slider.setLookAndFeel (nullptr);
}

TEST_F (GlassPaintTest, BarAndTwoValueSlidersAreLeftToJuce)
{
    for (const auto style : { juce::Slider::LinearBar, juce::Slider::TwoValueHorizontal })
    {
        juce::Slider slider (style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lf);
        slider.setRange (0.0, 1.0);
        slider.setBounds (0, 0, 200, 24);

        if (style == juce::Slider::TwoValueHorizontal)
            slider.setMinAndMaxValues (0.2, 0.8, juce::dontSendNotification);
        else
            slider.setValue (0.5, juce::dontSendNotification);

        const auto image = ui::paint (slider);
        // Both styles still paint something opaque, but without the accent fill, which shows the
        // glass look leaves their drawing to JUCE.
        EXPECT_GT (ui::maxAlpha (image, image.getBounds()), 200) << style;
        EXPECT_EQ (ui::countHuePixels (image, image.getBounds(), greenHue, 0.2f), 0) << style;   // no accent fill
        slider.setLookAndFeel (nullptr);
    }
}

TEST_F (GlassPaintTest, ButtonsDrawTheirTextHeadlessAndLightUpWhenOn)
{
    juce::TextButton button ("COPY");
    button.setLookAndFeel (&lf);
    button.setBounds (0, 0, 90, 28);
    const auto textArea = juce::Rectangle<int> (25, 6, 40, 16);

    const auto off = ui::paint (button);
    int brightPixels = 0;
    {
        const juce::Image::BitmapData data (off, juce::Image::BitmapData::readOnly);

        for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
            for (int x = textArea.getX(); x < textArea.getRight(); ++x)
                brightPixels += data.getPixelColour (x, y).getBrightness() > 0.5f ? 1 : 0;
    }
    // More than 10 pixels brighter than 0.5 inside the text area shows the label text is drawn
    // even without a window on screen.
    EXPECT_GT (brightPixels, 10);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = ui::paint (button);
    EXPECT_GT (ui::countHuePixels (on, on.getBounds(), greenHue, 0.1f), 100);

    button.setEnabled (false);
    // This strip left of the text falls to at most 100 alpha once disabled.
    EXPECT_LE (ui::maxAlpha (ui::paint (button), { 14, 4, 10, 20 }), 100);   // left of the text

    ui::saveRender (off, "button-off");
    ui::saveRender (on, "button-on");
    button.setLookAndFeel (nullptr);
}

TEST_F (GlassPaintTest, ComboBoxAndPanelsRender)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lf);
    box.addItem ("Factory / Tape Wash", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setBounds (0, 0, 220, 30);
    const auto image = ui::paint (box);
    // The strip where the item text sits must be fully opaque.
    EXPECT_GE (ui::maxAlpha (image, { 20, 10, 100, 10 }), 250);
    ui::saveRender (image, "combo-box");
    box.setLookAndFeel (nullptr);

    juce::Image panels (juce::Image::ARGB, 240, 60, true);
    {
        juce::Graphics g (panels);
        g.fillAll (juce::Colour (palette::window));
        halvorn::glass::drawGlassPanel (g, { 10, 10, 60, 30 }, 8.0f, false, false);
        halvorn::glass::drawGlassPanel (g, { 90, 10, 60, 30 }, 8.0f, true, true);
        halvorn::glass::drawLitPill (g, { 170, 10, 60, 30 }, palette::accent, palette::accentLight, 15.0f, false);
    }
    ui::saveRender (panels, "glass-panels");
}

TEST (GlassGrain, IsFaintRepeatableAndSkipsNothingToDo)
{
    const auto render = [] (juce::Rectangle<float> area, float opacity)
    {
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (image);
        halvorn::glass::drawGrain (g, area, opacity);
        return image;
    };

    const auto full = juce::Rectangle<float> (0, 0, 64, 64);
    // Zero opacity or an empty area draw nothing at all. Full opacity is capped so low that alpha
    // never exceeds 4.
    EXPECT_EQ (ui::maxAlpha (render (full, 0.0f), { 0, 0, 64, 64 }), 0);
    EXPECT_EQ (ui::maxAlpha (render ({}, 1.0f), { 0, 0, 64, 64 }), 0);
    EXPECT_LE (ui::maxAlpha (render (full, 1.0f), { 0, 0, 64, 64 }), 4);   // capped at 0.012

    const auto a = render (full, 0.01f);
    const auto b = render (full, 0.01f);
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    // Comparing only 64 × pixelStride bytes per row checks the pixels and skips any row padding.
    // Equal rows show the grain is the same on every render.
    for (int y = 0; y < 64; ++y)
        ASSERT_EQ (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), static_cast<size_t> (64 * da.pixelStride)), 0);
}
} // namespace
