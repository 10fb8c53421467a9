// The window's footer: eight knobs and three toggles in four labelled groups.
#include "editor/window/Footer.h"

#include "editor/controls/ParameterSteps.h"
#include "processor/ParamIDs.h"
#include "toolkit/glass/Palette.h"
#include "toolkit/ui/Juce7Compat.h"

#include <cmath>

namespace lmr
{
namespace
{
namespace palette = halvorn::glass::palette;

// The snap arguments default to zero; only OUTPUT passes any.
halvorn::ui::FeelSettings makeFeel (int mode, double step, double fineStep, double origin,
                                    double snapGrid = 0.0, double snapPoint = 0.0, double snapRadius = 0.0)
{
    halvorn::ui::FeelSettings feel;
    feel.grid.mode = mode;
    feel.grid.step = step;
    feel.grid.fineStep = fineStep;
    feel.grid.origin = origin;
    feel.snapGrid = snapGrid;
    feel.snapPoint = snapPoint;
    feel.snapRadius = snapRadius;
    return feel;
}

// The suffix pointer is captured as is, so it must outlive the function. The string literals
// passed here do.
std::function<juce::String (double)> oneDecimal (const char* suffix)
{
    return [suffix] (double value) { return juce::String (value, 1) + suffix; };
}

constexpr auto absoluteGrid = halvorn::ui::StepGrid::absolute;
constexpr auto ratioGrid = halvorn::ui::StepGrid::ratio;
} // namespace

Footer::Footer (juce::AudioProcessorValueTreeState& state, const UndoSteps& steps)
{
    // Each knob resets to its parameter's default.
    const auto makeKnob = [&state] (const juce::String& id, const char* label, halvorn::ui::FeelSettings feel)
    {
        // Dereferences the parameter, so every id passed must exist in the state. The reset value
        // is read from the parameter's own default.
        return lmrui::makeUtilityKnob (state, id, label, defaultPlainValue (*state.getParameter (id)), std::move (feel));
    };

    // SWING, AMT, MIX and WIDTH share coarse step 5 and fine step 1 from origin 0. NUDGE steps by
    // 1 and 0.1.
    swingKnob = makeKnob (ParamIDs::swing, "SWING", makeFeel (absoluteGrid, 5.0, 1.0, 0.0));
    nudgeKnob = makeKnob (ParamIDs::nudge, "NUDGE", makeFeel (absoluteGrid, 1.0, 0.1, 0.0));
    duckAmountKnob = makeKnob (ParamIDs::duckAmount, "AMT", makeFeel (absoluteGrid, 5.0, 1.0, 0.0));
    // ATK and REL use the ratio grid, with steps 1.1 and 1.02 about origin 1, unlike the absolute
    // grids of the rest.
    duckAttackKnob = makeKnob (ParamIDs::duckAttack, "ATK", makeFeel (ratioGrid, 1.1, 1.02, 1.0));
    duckReleaseKnob = makeKnob (ParamIDs::duckRelease, "REL", makeFeel (ratioGrid, 1.1, 1.02, 1.0));
    mixKnob = makeKnob (ParamIDs::mix, "MIX", makeFeel (absoluteGrid, 5.0, 1.0, 0.0));
    widthKnob = makeKnob (ParamIDs::globalWidth, "WIDTH", makeFeel (absoluteGrid, 5.0, 1.0, 0.0));
    // OUTPUT is built directly with make_unique rather than through makeKnob. Its feel is the only
    // one with snap values: grid 1, point 0, radius 0.35.
    outputKnob = std::make_unique<lmrui::UtilityKnob> (state, ParamIDs::outTrim, "OUTPUT",
                                                       defaultPlainValue (*state.getParameter (ParamIDs::outTrim)),
                                                       makeFeel (absoluteGrid, 0.5, 0.1, 0.0, 1.0, 0.0, 0.35));

    // The text functions are set after construction, which is why each knob's text is refreshed in
    // the loop below.
    swingKnob->slider.textFromValueFunction = oneDecimal (" %");
    nudgeKnob->slider.textFromValueFunction = oneDecimal (" ms");
    duckAmountKnob->slider.textFromValueFunction = oneDecimal (" %");
    duckAttackKnob->slider.textFromValueFunction = oneDecimal (" ms");
    // Whole milliseconds, halves to even (the default rounding mode).
    duckReleaseKnob->slider.textFromValueFunction = [] (double value) { return juce::String ((juce::int64) std::nearbyint (value)) + " ms"; };
    mixKnob->slider.textFromValueFunction = oneDecimal (" %");
    widthKnob->slider.textFromValueFunction = oneDecimal (" %");
    outputKnob->slider.textFromValueFunction = oneDecimal (" dB");

    // The tooltips go through fromUTF8 because the literals carry non-ASCII UTF-8 bytes.
    swingKnob->slider.setTooltip (juce::String::fromUTF8 ("SWING \xe2\x80\x94 shuffles synced repeats; 50 % straight, 66.7 % triplet feel. Double-click resets"));
    nudgeKnob->slider.setTooltip (juce::String::fromUTF8 ("NUDGE \xe2\x80\x94 every repeat ahead of (-) or behind (+) the pocket; \xc2\xb1" "30 ms. Double-click resets"));
    duckAmountKnob->slider.setTooltip (juce::String::fromUTF8 ("DUCK \xe2\x80\x94 how far repeats dip under the dry signal; 0\xe2\x80\x93" "100 %. Double-click resets"));
    duckAttackKnob->slider.setTooltip (juce::String::fromUTF8 ("DUCK ATTACK \xe2\x80\x94 how fast the dip clamps on when the dry hits; 0.1\xe2\x80\x93" "100 ms. Double-click resets"));
    duckReleaseKnob->slider.setTooltip (juce::String::fromUTF8 ("DUCK RELEASE \xe2\x80\x94 how fast repeats bloom back after the dry drops; 20\xe2\x80\x93" "2000 ms. Double-click resets"));
    mixKnob->slider.setTooltip (juce::String::fromUTF8 ("MIX \xe2\x80\x94 dry is preserved to 50 %, wet reaches unity from 50 % (send-friendly). Double-click resets"));
    widthKnob->slider.setTooltip (juce::String::fromUTF8 ("WIDTH \xe2\x80\x94 stereo width of the whole wet output; 0\xe2\x80\x93" "200 %. Double-click resets"));
    outputKnob->slider.setTooltip (juce::String::fromUTF8 ("OUTPUT \xe2\x80\x94 final trim after the mix; \xc2\xb1" "24 dB. Double-click resets"));

    for (auto* knob : getKnobs())
    {
        // Re-renders the shown value with the format just installed.
        knob->slider.updateText();
        knob->slider.setRepaintsOnMouseActivity (true);
    }

    // Each click is one undo step named after its parameter ("Freeze", "Kill Dry", "Mix Lock").
    const struct
    {
        // References to this footer's own members, so the loop below stores each attachment
        // straight into its member.
        juce::TextButton& button;
        std::unique_ptr<lmrui::ToggleAttachment>& attachment;
        const juce::String& parameterId;
        const char* tooltip;
    } toggles[] {
        { freezeButton, freezeAttachment, ParamIDs::freeze,
          "FREEZE \xe2\x80\x94 holds the loops forever: input mutes, repeats sustain, click-free in and out" },
        { killDryButton, killDryAttachment, ParamIDs::killDry, "KILL DRY \xe2\x80\x94 mutes the dry path; for send/return use" },
        { lockButton, lockAttachment, ParamIDs::mixLock, "LOCK \xe2\x80\x94 keeps MIX where it is when presets or A/B load" },
    };

    for (const auto& toggle : toggles)
    {
        // The button flips its own state on a click, and the attachment carries that state to the
        // parameter and the undo steps. The parameter is dereferenced, so each id must exist.
        toggle.button.setClickingTogglesState (true);
        toggle.button.setTooltip (juce::String::fromUTF8 (toggle.tooltip));
        toggle.attachment = std::make_unique<lmrui::ToggleAttachment> (*state.getParameter (toggle.parameterId), toggle.button, steps);
    }
}

Footer::~Footer() = default;

void Footer::addTo (juce::Component& window)
{
    // Knobs first, then toggles: a later child stacks above earlier ones.
    for (auto* knob : getKnobs())
        window.addAndMakeVisible (*knob);

    for (auto* toggle : { &freezeButton, &killDryButton, &lockButton })
        window.addAndMakeVisible (toggle);
}

std::array<lmrui::UtilityKnob*, Footer::numKnobs> Footer::getKnobs() const noexcept
{
    // This order matches EditorLayout::knobs index for index, and layOut relies on it.
    return { swingKnob.get(), nudgeKnob.get(), duckAmountKnob.get(), duckAttackKnob.get(),
             duckReleaseKnob.get(), mixKnob.get(), widthKnob.get(), outputKnob.get() };
}

std::array<juce::Component*, Footer::numControls> Footer::getControls() noexcept
{
    // Three toggles then eight knobs, exactly numControls entries; unlike addTo, the toggles come
    // first here.
    return { &freezeButton, &killDryButton, &lockButton,
             swingKnob.get(), nudgeKnob.get(), duckAmountKnob.get(), duckAttackKnob.get(),
             duckReleaseKnob.get(), mixKnob.get(), widthKnob.get(), outputKnob.get() };
}

bool Footer::cancelInteractions (const juce::Component::SafePointer<juce::Component>& window)
{
    // From a copy of the list: a host may close the window, and this footer with it, as it
    // hears a gesture end.
    for (auto* knob : getKnobs())
    {
        // A knob that was never created is skipped.
        if (knob == nullptr)
            continue;

        knob->cancelInteraction();

        // The SafePointer turns null if the window was deleted during the cancel. Returning at
        // once touches no member of a footer that may be gone with it.
        if (window == nullptr)
            return false;
    }

    return true;
}

//==============================================================================
void Footer::layOut (const EditorLayout& l)
{
    // Copies what painting needs, so paint reads only this footer's own state.
    area = l.footer;
    groupAreas = l.groupAreas;
    groupSeparatorX = l.groupSeparatorX;

    // Label widths are measured once per layout instead of on every paint.
    for (size_t i = 0; i < groupLabelWidths.size(); ++i)
        groupLabelWidths[i] = halvorn::compat::getStringWidth (makeGroupLabelFont(), groupNames[i]);

    const auto knobs = getKnobs();

    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] != nullptr)
            knobs[i]->setBounds (l.knobs[i]);

    freezeButton.setBounds (l.freeze);
    killDryButton.setBounds (l.killDry);
    lockButton.setBounds (l.lock);
}

void Footer::paintBackground (juce::Graphics& g, float alpha) const
{
    g.setColour (fadedColour (palette::bgDeep, alpha));
    // Fills only the footer's own rectangle with the deep background, faded by the intro's alpha.
    g.fillRect (area);
}

void Footer::paintLabels (juce::Graphics& g, float alpha) const
{
    g.setColour (fadedColour (palette::edge, alpha));
    // A 1-pixel rule across the footer's top row, from x 0.
    g.fillRect (0, area.getY(), area.getWidth(), 1);

    g.setFont (makeGroupLabelFont());

    for (size_t i = 0; i < groupAreas.size(); ++i)
    {
        const auto row = groupAreas[i];

        // A group squeezed to nothing in a tiny window gets neither label nor rule.
        if (row.getWidth() <= 0 || row.getHeight() <= 0)
            continue;

        g.setColour (fadedColour (palette::textMuted, 0.95f * alpha));
        g.drawText (groupNames[i], row.withTrimmedLeft (2), juce::Justification::centredLeft, true);

        // The rule starts 8 after the label text (which is inset 2) and ends 4 before the group's
        // end. Example: a group at x 100, 200 wide, with a label 40 wide runs its rule from 150 to
        // 296. It is drawn half a pixel below the centre row.
        const auto ruleStart = (float) row.getX() + 2.0f + groupLabelWidths[i] + 8.0f;
        const auto ruleEnd = (float) row.getRight() - 4.0f;

        if (ruleEnd > ruleStart)
        {
            g.setColour (fadedColour (palette::edge, 0.55f * alpha));
            g.fillRect (juce::Rectangle<float> (ruleStart, (float) row.getCentreY() + 0.5f, ruleEnd - ruleStart, 1.0f));
        }
    }

    g.setColour (fadedColour (palette::edge, 0.5f * alpha));

    for (const auto x : groupSeparatorX)
        if (x > 0)
            g.fillRect (x, area.getY() + 12, 1, juce::jmax (0, area.getHeight() - 20));
}
} // namespace lmr
