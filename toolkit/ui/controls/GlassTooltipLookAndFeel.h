// The tooltip's glass panel: bold head, wrapped explanation, placed beside the pointer.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvorn::ui
{
/** Tooltips read "HEAD — explanation"; the head is drawn bold and bright, the rest regular. Its own
    look and feel, so the tooltip window does not depend on the editor's. */
class GlassTooltipLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float maxTextWidth = 316.0f;

    /** The layout both overrides share, wrapped to maxWidth. */
    static juce::TextLayout createTooltipLayout (const juce::String& text, float maxWidth);

    /** Width the text is laid out at when drawn in a window of this width: the width it was
        measured at, so it wraps exactly as measured. */
    static float getTextWidthForWindow (int windowWidth) noexcept;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;
};
} // namespace halvorn::ui
