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
    stage after its children.

    Along the bar's straight edges the shadow is the same in every column (row) far enough from
    the corners, so it is blurred once for a bar just large enough to hold such a column and row,
    and that column and row are repeated across the middle: the same pixels as a blur around the
    whole bar, and a resize costs a copy instead of a blur. */
class BarShadow
{
public:
    /** Drops the image; the next draw renders it for the bar's size then. */
    void forget() noexcept { image = {}; }

    /** Draws the shadow of a bar lying at those bounds (in the graphics' coordinates). Nothing
        for an empty bar. */
    void draw (juce::Graphics&, juce::Rectangle<int> bar, float opacity);

    /** Bars up to this wide (high) are blurred whole; larger ones repeat the middle column (row)
        of this one. The blur reaches 44 pixels either way, a corner 17 and the offset 8, so its
        middle is far enough from all of them. */
    static constexpr int blurredSide = 160;

private:
    void render (int width, int height);

    juce::Image image;
    juce::Image blurred;   // around a bar of blurredSide, or of the bar's size when smaller
};
} // namespace lmr
