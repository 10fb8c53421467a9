// The floating bar's drop shadow, drawn once per size and blitted where the bar lies.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lmr
{
/** The floating bar's rounded outline at a size: the bar fills it, its shadow falls around it. */
juce::Path makeFloatingBarOutline (int width, int height);

/** Black at alpha 140, 22 pixels soft and 8 down, around the bar's rounded outline and never
    inside it, so that the bar's open corners stay clear. Kept as an image until the bar's size
    changes. The window draws it in two parts: over the footer under its labels, and over the
    stage after its children. */
class BarShadow
{
public:
    /** Drops the image; the next draw renders it for the bar's size then. */
    void forget() noexcept { image = {}; }

    /** Draws the shadow of a bar lying at those bounds (in the graphics' coordinates). Nothing
        for an empty bar. */
    void draw (juce::Graphics&, juce::Rectangle<int> bar, float opacity);

private:
    void render (int width, int height);

    juce::Image image;
};
} // namespace lmr
