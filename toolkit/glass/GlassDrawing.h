// Glass drawing primitives shared by the look and feel and the product's views.
#pragma once

#include "toolkit/glass/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace halvorn::glass
{
/** A palette colour with its alpha byte replaced. */
inline juce::Colour withAlphaByte (juce::uint32 argb, int alpha) noexcept
{
    return juce::Colour (argb).withAlpha (static_cast<juce::uint8> (juce::jlimit (0, 255, alpha)));
}

/** The point at that radius and angle from the centre. Angles run clockwise from twelve
    o'clock, as JUCE's arcs do. */
inline juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle) noexcept
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

/** The arc of that radius around the centre, from one angle to the other (as pointOnCircle's). */
inline juce::Path arc (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return p;
}

/** Height of a slider's value text: 10.5 when the slider's "hnTightValue" property is true. */
float getSliderValueFontHeight (const juce::Slider& slider);

/** While alive, draws everything at 38 % opacity if the component (or an ancestor) is disabled. */
class ScopedDisabledLayer
{
public:
    ScopedDisabledLayer (juce::Graphics& g, const juce::Component& component);
    ~ScopedDisabledLayer();

    ScopedDisabledLayer (const ScopedDisabledLayer&) = delete;
    ScopedDisabledLayer& operator= (const ScopedDisabledLayer&) = delete;

private:
    juce::Graphics& graphics;
    bool active;
};

/** A rounded glass panel: soft shadow, vertical body gradient, top highlight and outline. */
void drawGlassPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius,
                     bool highlighted, bool pressed);

/** A glowing accent pill for selected segments and toggled-on buttons. */
void drawLitPill (juce::Graphics& g, juce::Rectangle<float> area, juce::uint32 colour,
                  juce::uint32 colour2, float cornerRadius, bool pressed);

/** Film grain over the area at a very low opacity; the same tile on every call. */
void drawGrain (juce::Graphics& g, juce::Rectangle<float> area, float opacity);
} // namespace halvorn::glass
