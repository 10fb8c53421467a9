// The window's header: its controls, where they go, and the band with the logo and title.
#pragma once

#include "editor/controls/ToggleAttachment.h"
#include "editor/controls/UndoSteps.h"
#include "editor/window/EditorLayout.h"
#include "presets/gui/PresetComboBox.h"
#include "toolkit/glass/SegmentSelector.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class WindowTestAccess;

namespace lmr
{
/** The header's controls: the routing selector, the preset box with its step buttons "<" and
    ">", the compare buttons "A" and "B", COPY, UNDO, REDO, BYPASS and "...", with their texts,
    tooltips and accessible texts, the preset box's factory items and BYPASS bound to its
    parameter. It places them at each size and paints the band under them: background, logo,
    the title fitted to its room, and the rule along its bottom. The window makes the controls
    its children and gives them their actions. Message thread only. */
class HeaderBar
{
public:
    enum class Button { previous, next, slotA, slotB, copy, undo, redo, bypass, options };

    /** The header's controls in their stacking order, for the intro's fade. */
    static constexpr int numControls = 11;

    HeaderBar (juce::AudioProcessorValueTreeState& state, const UndoSteps& steps);
    ~HeaderBar();

    /** Makes every control a visible child of the window, in stacking order. */
    void addTo (juce::Component& window);

    /** Places the controls and fits the title for the window's layout. */
    void layOut (const EditorLayout& layout);

    /** The band under the controls, as the intro shows it: its alpha and its offset. */
    void paint (juce::Graphics&, float alpha, float offset) const;

    /** The routing selector's two accents; it repaints. */
    void setAccentColours (juce::uint32 accent, juce::uint32 tint);

    /** A and B show which slot is live; UNDO and REDO whether there is anything to take. */
    void showSlot (bool isB);
    void showUndoHistory (bool canUndo, bool canRedo);

    std::array<juce::Component*, numControls> getControls() noexcept;

    juce::TextButton& getButton (Button which) noexcept;
    halvorn::glass::SegmentSelector& getRoutingSelector() noexcept { return *routingSelector; }
    sarvel::presets::PresetComboBox& getPresetBox() noexcept { return presetBox; }

    /** Where a notice of a newer version goes: in the header when it is wide, else under it. */
    juce::Rectangle<int> getNoticeSlot() const noexcept { return noticeSlot; }

private:
    // Tests look inside through it (tests/editor/window/WindowTestAccess.h).
    friend class ::WindowTestAccess;

    std::unique_ptr<halvorn::glass::SegmentSelector> routingSelector;
    sarvel::presets::PresetComboBox presetBox;
    juce::TextButton previousButton { "<" }, nextButton { ">" };
    juce::TextButton slotAButton { "A" }, slotBButton { "B" };
    juce::TextButton copyButton { "COPY" }, undoButton { "UNDO" }, redoButton { "REDO" };
    juce::TextButton bypassButton { "BYPASS" };
    juce::TextButton optionsButton { "..." };
    std::unique_ptr<lmrui::ToggleAttachment> bypassAttachment;

    juce::Rectangle<int> area, noticeSlot;
    bool wide = false;
    juce::Rectangle<float> titleArea, logoArea;
    TitleFit titleFit;

    JUCE_DECLARE_NON_COPYABLE (HeaderBar)
};
} // namespace lmr
