// The product's look: the glass look with precision dials, hover glows and frameless labels.
#pragma once

#include "toolkit/glass/GlassLookAndFeel.h"

namespace lmr
{
/** The glass look and feel with two routines of its own. Rotary sliders carrying the property
    "tessalinePrecision" are drawn as finely scaled precision dials, other rotary sliders get a
    hover glow under the glass knob; labels draw only their text, and a slider's value box turns
    to the second accent while its slider is held. The window owns one, each engine column
    another for its own accent. */
class LumarestLookAndFeel : public halvorn::glass::GlassLookAndFeel
{
public:
    /** The component property that selects the precision dial. */
    static const juce::Identifier precisionProperty;

    LumarestLookAndFeel() = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** Radius of the precision dial's scale for a slider of that size. */
    static float getDialRadius (int width, int height) noexcept;

    /** Radius of the precision dial's body: the dial radius less 3.5, never below 8. */
    static float getDialBodyRadius (float dialRadius) noexcept;

private:
    void drawPrecisionDial (juce::Graphics&, int x, int y, int width, int height, float position,
                            float startAngle, float endAngle, juce::Slider&);
    void drawHoverGlow (juce::Graphics&, int x, int y, int width, int height);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumarestLookAndFeel)
};
} // namespace lmr
