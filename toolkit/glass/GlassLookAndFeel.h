// The glass look and feel through which JUCE's own controls take the toolkit's look.
#pragma once

#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/glass/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace halvorn::glass
{
/** Dark lit glass for buttons, combo boxes, labels, menus, sliders and text boxes. Active
    parts glow in an accent the product sets at run time. Knob bodies are rendered once per
    size, quantised accent and pixel scale and kept in a small cache. Message thread only. */
class GlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    struct KnobImageEntry
    {
        int size = 0;                 // logical body diameter in px
        juce::uint32 colourKey = 0;   // ARGB of the quantised accent it was rendered with
        juce::Image image;
        float scale = 0.0f;           // pixel scale it was rendered for
        juce::int64 lastUse = 0;
    };

    GlassLookAndFeel();
    ~GlassLookAndFeel() override;

    /** The editor calls this whenever its accent changes. */
    void setAccentColours (juce::uint32 newAccent, juce::uint32 newAccent2);

    juce::uint32 getAccentColour() const noexcept { return accent; }
    juce::uint32 getAccentColour2() const noexcept { return accent2; }

    /** The knob body for this diameter and pixel scale, rendered with its shadow margin. The
        reference stays valid until the next call. */
    const juce::Image& getKnobImage (int size, float scale);

    /** Logical side of the square image getKnobImage() renders for a diameter. */
    static float getKnobImageSide (int size) noexcept;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

protected:
    juce::uint32 accent = palette::accent;
    juce::uint32 accent2 = palette::accentLight;

private:
    std::array<KnobImageEntry, 24> knobImages;
    juce::int64 useCounter = 0;

    juce::Colour getQuantisedAccent() const;
    void renderKnobImage (KnobImageEntry& entry, int size, float scale, juce::Colour quantisedAccent) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassLookAndFeel)
};
} // namespace halvorn::glass
