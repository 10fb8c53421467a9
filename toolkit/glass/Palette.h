// The dark glass colour palette and the one font factory every view draws text with.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvorn::glass
{
namespace palette
{
    inline constexpr juce::uint32 window      = 0xff050608;
    inline constexpr juce::uint32 bgDeep      = 0xff0b0d11;
    inline constexpr juce::uint32 bgRaised    = 0xff14161c;
    inline constexpr juce::uint32 panel       = 0xff1b1f26;
    inline constexpr juce::uint32 panelRaised = 0xff242933;
    inline constexpr juce::uint32 edge        = 0xff272c35;
    inline constexpr juce::uint32 faint       = 0xff4e555f;
    inline constexpr juce::uint32 textMuted   = 0xff79818c;
    inline constexpr juce::uint32 text        = 0xffc4cad3;
    inline constexpr juce::uint32 textBright  = 0xfff2f5f8;
    inline constexpr juce::uint32 white       = 0xffffffff;   // only ever with a low alpha
    inline constexpr juce::uint32 black       = 0xff000000;   // only ever with an alpha
    inline constexpr juce::uint32 transparent = 0x00000000;
    inline constexpr juce::uint32 accent      = 0xffff4a2b;
    inline constexpr juce::uint32 accentLight = 0xffff7861;
} // namespace palette

/** Every toolkit and editor font comes from here: the default typeface at the given height,
    in its "Bold" or "Regular" style. */
juce::Font makeFont (float height, bool bold);
} // namespace halvorn::glass
