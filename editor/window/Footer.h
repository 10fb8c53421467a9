// The window's footer: eight knobs and three toggles in four labelled groups.
#pragma once

#include "editor/controls/PrecisionKnob.h"
#include "editor/controls/ToggleAttachment.h"
#include "editor/controls/UndoSteps.h"
#include "editor/window/EditorLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class WindowTestAccess;

namespace lmr
{
/** The footer's knobs SWING, NUDGE, AMT, ATK, REL, MIX, WIDTH and OUTPUT with their feel,
    texts and tooltips, and the toggles FREEZE, KILL DRY and LOCK bound to their parameters. It
    places them at each size and paints the band under them: background, the rule along its top,
    and the group labels GROOVE, DUCK, MIX and OUT with their rules and separators. The window
    makes the controls its children. Message thread only. */
class Footer
{
public:
    enum class Toggle { freeze, killDry, lock };

    static constexpr int numKnobs = EditorLayout::numFooterKnobs;
    static constexpr int numGroups = EditorLayout::numGroups;

    /** The footer's controls in their stacking order, for the intro's fade. */
    static constexpr int numControls = 3 + numKnobs;

    Footer (juce::AudioProcessorValueTreeState& state, const UndoSteps& steps);
    ~Footer();

    /** Makes every control a visible child of the window: the knobs, then the toggles. */
    void addTo (juce::Component& window);

    void layOut (const EditorLayout& layout);

    /** The band's background; what the window draws over it comes before paintLabels. */
    void paintBackground (juce::Graphics&, float alpha) const;

    /** The rule along the top, the group labels with their rules, and the separators. */
    void paintLabels (juce::Graphics&, float alpha) const;

    /** Ends what every knob has open. False when the window went away on the way (a host may
        close it as it hears a gesture end): the caller must then stop at once. */
    bool cancelInteractions (const juce::Component::SafePointer<juce::Component>& window);

    /** SWING, NUDGE, AMT, ATK, REL, MIX, WIDTH, OUTPUT. */
    std::array<lmrui::UtilityKnob*, numKnobs> getKnobs() const noexcept;
    std::array<juce::Component*, numControls> getControls() noexcept;

    juce::Rectangle<int> getArea() const noexcept { return area; }

private:
    // Tests look inside through it (tests/editor/window/WindowTestAccess.h).
    friend class ::WindowTestAccess;

    std::unique_ptr<lmrui::UtilityKnob> swingKnob, nudgeKnob, duckAmountKnob, duckAttackKnob, duckReleaseKnob,
                                        mixKnob, widthKnob, outputKnob;
    juce::TextButton freezeButton { "FREEZE" }, killDryButton { "KILL DRY" }, lockButton { "LOCK" };
    std::unique_ptr<lmrui::ToggleAttachment> freezeAttachment, killDryAttachment, lockAttachment;

    juce::Rectangle<int> area;
    std::array<juce::Rectangle<int>, numGroups> groupAreas;
    std::array<float, numGroups> groupLabelWidths {};
    std::array<int, numGroups - 1> groupSeparatorX {};

    JUCE_DECLARE_NON_COPYABLE (Footer)
};
} // namespace lmr
