// Where the window puts its header, stage, floating bar and footer at a given size.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace lmr
{
/** Every rectangle of the window at one size, in the window's logical pixels (the engine
    columns in the floating bar's). Rectangles are cut the way juce::Rectangle cuts them, so no
    width or height is ever negative and a window too small for something gives it less. */
struct EditorLayout
{
    static constexpr int headerHeight = 46;
    static constexpr int titleStart = 14;             // of the logo, or of the title without one
    static constexpr float logoAspect = 3.4375f;       // logo box width per unit of its height
    static constexpr int numFooterKnobs = 8;           // SWING NUDGE AMT ATK REL MIX WIDTH OUTPUT
    static constexpr int numGroups = 4;                // GROOVE DUCK MIX OUT
    static constexpr int noticeWidth = 118, noticeHeight = 24;

    int width = 0, height = 0;

    juce::Rectangle<int> header;
    juce::Rectangle<int> routing;
    juce::Rectangle<int> presetControls;   // the box with its step buttons
    juce::Rectangle<int> presetBox, previous, next;
    bool stepButtonsVisible = false;
    juce::Rectangle<int> slotA, slotB, copy, undo, redo, bypass, options;
    bool wideHeader = false;
    juce::Rectangle<int> noticeSlot;       // in the header when wide, else just under it at the right

    juce::Rectangle<float> logoBox;        // empty without a logo
    juce::Rectangle<float> titleArea;

    juce::Rectangle<int> stage;
    int stageBottomInset = 0;
    juce::Rectangle<int> bar;
    std::array<juce::Rectangle<int>, 2> columns;   // inside the bar

    juce::Rectangle<int> footer;
    int knobUnit = 0;                      // (width left after FREEZE - 160) / 8
    std::array<juce::Rectangle<int>, numFooterKnobs> knobs;
    juce::Rectangle<int> freeze, killDry, lock;
    std::array<juce::Rectangle<int>, numGroups> groupAreas;
    std::array<int, numGroups - 1> groupSeparatorX {};
};

/** The layout of a window of that size; the logo's box is left out when there is no logo. */
EditorLayout layOutEditor (int width, int height, bool hasLogo);

/** The title's font height and extra kerning, fitted to the width it has: kerning 0.24, or 0.12
    when that is too wide, then half-pixel steps down from 11 to no less than 8.5. */
struct TitleFit
{
    float fontHeight = 11.0f;
    float kerning = 0.24f;
};

TitleFit fitTitle (float availableWidth);

inline constexpr const char* titleText = "TESSALINE";
inline constexpr std::array<const char*, EditorLayout::numGroups> groupNames { "GROOVE", "DUCK", "MIX", "OUT" };

juce::Font makeTitleFont (TitleFit fit);
juce::Font makeGroupLabelFont();

/** A palette colour with its alpha multiplied by a fade (kept within 0..1), as the intro fades
    the header's and footer's bands. */
inline juce::Colour fadedColour (juce::uint32 colour, float fade)
{
    return juce::Colour (colour).withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, fade));
}

/** Where an image of that size is drawn in the logo box: scaled to fit with its aspect kept and
    centred vertically, from the box's left edge. */
juce::Rectangle<float> placeLogo (juce::Rectangle<float> logoBox, int imageWidth, int imageHeight);
} // namespace lmr
