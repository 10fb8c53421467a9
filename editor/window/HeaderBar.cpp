// The window's header: its controls, where they go, and the band with the logo and title.
#include "editor/window/HeaderBar.h"

#include "editor/controls/ParameterSelector.h"
#include "editor/window/HeaderLogo.h"
#include "processor/FactoryPresets.h"
#include "processor/ParamIDs.h"
#include "toolkit/glass/Palette.h"
#include "toolkit/ui/AccessibleText.h"

namespace lmr
{
namespace palette = halvorn::glass::palette;

HeaderBar::HeaderBar (juce::AudioProcessorValueTreeState& state, const UndoSteps& steps)
{
    // Four segments, in the order DUAL, PING-PONG, SERIAL, MID/SIDE.
    routingSelector = makeSegmentSelector (state.getParameter (ParamIDs::routing),
                                           juce::StringArray { "DUAL", "PING-PONG", "SERIAL", "MID/SIDE" }, false, steps);
    routingSelector->setTooltip (juce::String::fromUTF8 ("ROUTING \xe2\x80\x94 how the engines connect: DUAL parallel, PING-PONG alternating, "
                                                         "SERIAL A into B, MID/SIDE centre and sides"));

    // The box's ids are the programme indexes plus one, under a heading per category.
    presetBox.setTextWhenNothingSelected ("Default");
    // Default is id 1, so the factory presets take ids from 2 in list order: preset i gets i + 2.
    presetBox.addItem ("Default", 1);
    juce::String category;
    int id = 2;

    for (const auto& preset : getFactoryPresets())
    {
        const auto presetCategory = juce::String::fromUTF8 (preset.category);

        // A heading goes before the first preset whatever its category, then at each change.
        // Presets of one category must therefore be adjacent, or the category gets a second
        // heading.
        if (id == 2 || presetCategory != category)
        {
            category = presetCategory;
            presetBox.addSectionHeading (category);
        }

        presetBox.addItem (juce::String::fromUTF8 (preset.name), id++);
    }

    // Shows Default without telling listeners, so nothing loads at construction.
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.setTooltip (juce::String::fromUTF8 ("PRESETS \xe2\x80\x94 44 factory presets in six sections; < and > walk the bank. "
                                                  "MIX holds if LOCK is on. Save, recall, rename and delete your own presets from this menu"));
    // User items are numbered from 10000, above the factory ids, which end at the preset count
    // plus one.
    presetBox.firstUserItemId = 10000;

    previousButton.setTooltip (juce::String::fromUTF8 ("PREVIOUS \xe2\x80\x94 step back through the preset bank; wraps at the ends"));
    nextButton.setTooltip (juce::String::fromUTF8 ("NEXT \xe2\x80\x94 step forward through the preset bank; wraps at the ends"));
    // The step buttons get spoken names and keyboard focus.
    halvorn::ui::setAccessibleText (previousButton, "Previous preset", "load the previous factory preset");
    halvorn::ui::setAccessibleText (nextButton, "Next preset", "load the next factory preset");
    previousButton.setWantsKeyboardFocus (true);
    nextButton.setWantsKeyboardFocus (true);

    // The slot buttons do not flip on a click; their lit state comes only from showSlot.
    slotAButton.setClickingTogglesState (false);
    slotBButton.setClickingTogglesState (false);
    slotAButton.setTooltip (juce::String::fromUTF8 ("SLOT A \xe2\x80\x94 switch to comparison slot A; both slots persist with the session"));
    slotBButton.setTooltip (juce::String::fromUTF8 ("SLOT B \xe2\x80\x94 switch to comparison slot B; both slots persist with the session"));
    copyButton.setTooltip (juce::String::fromUTF8 ("COPY \xe2\x80\x94 copy the active slot's state to the other slot"));
    undoButton.setTooltip (juce::String::fromUTF8 ("UNDO \xe2\x80\x94 step back through parameter edits"));
    redoButton.setTooltip (juce::String::fromUTF8 ("REDO \xe2\x80\x94 reapply an undone edit"));

    // Each click is one undo step named after the parameter ("Bypass").
    bypassButton.setClickingTogglesState (true);
    bypassButton.setTooltip (juce::String::fromUTF8 ("BYPASS \xe2\x80\x94 true bypass with a click-free crossfade; hosts can automate it"));
    // Dereferences the bypass parameter, so it must exist in the state.
    bypassAttachment = std::make_unique<lmrui::ToggleAttachment> (*state.getParameter (ParamIDs::bypass), bypassButton, steps);

    optionsButton.setTooltip (juce::String::fromUTF8 ("OPTIONS \xe2\x80\x94 UI preferences; tooltips and reduced effects, saved across all Sarvel plugins"));
    halvorn::ui::setAccessibleText (optionsButton, "Options", "open the UI options menu");
    optionsButton.setWantsKeyboardFocus (true);
}

HeaderBar::~HeaderBar()
{
    // Clears the box's beforeMenuAction so no stored callback outlives this header.
    presetBox.beforeMenuAction = nullptr;
}

void HeaderBar::addTo (juce::Component& window)
{
    // Same order as getControls; the routing selector built in the constructor must be non-null
    // here.
    for (auto* control : getControls())
        window.addAndMakeVisible (control);
}

std::array<juce::Component*, HeaderBar::numControls> HeaderBar::getControls() noexcept
{
    return { routingSelector.get(), &presetBox, &previousButton, &nextButton, &slotAButton, &slotBButton,
             &copyButton, &undoButton, &redoButton, &bypassButton, &optionsButton };
}

juce::TextButton& HeaderBar::getButton (Button which) noexcept
{
    // Options, and any value not listed, fall through to the final return, so every path returns a
    // button.
    switch (which)
    {
        case Button::previous: return previousButton;
        case Button::next:     return nextButton;
        case Button::slotA:    return slotAButton;
        case Button::slotB:    return slotBButton;
        case Button::copy:     return copyButton;
        case Button::undo:     return undoButton;
        case Button::redo:     return redoButton;
        case Button::bypass:   return bypassButton;
        case Button::options:  break;
    }

    return optionsButton;
}

//==============================================================================
void HeaderBar::layOut (const EditorLayout& l)
{
    const auto& logo = getHeaderLogo();
    area = l.header;
    wide = l.wideHeader;
    noticeSlot = l.noticeSlot;
    titleArea = l.titleArea;
    // The logo is placed for the image's own size, and the title is refitted to the new title
    // width on each layout rather than on each paint.
    logoArea = placeLogo (l.logoBox, logo.getWidth(), logo.getHeight());
    titleFit = fitTitle (titleArea.getWidth());

    routingSelector->setBounds (l.routing);
    presetBox.setBounds (l.presetBox);
    previousButton.setBounds (l.previous);
    nextButton.setBounds (l.next);
    // The step buttons are hidden as well as given empty bounds when the preset controls are under
    // 210 wide.
    previousButton.setVisible (l.stepButtonsVisible);
    nextButton.setVisible (l.stepButtonsVisible);
    slotAButton.setBounds (l.slotA);
    slotBButton.setBounds (l.slotB);
    copyButton.setBounds (l.copy);
    undoButton.setBounds (l.undo);
    redoButton.setBounds (l.redo);
    bypassButton.setBounds (l.bypass);
    optionsButton.setBounds (l.options);
}

void HeaderBar::paint (juce::Graphics& g, float alpha, float offset) const
{
    {
        // The band, logo and title are shifted down by offset inside the saved state. The rule
        // below is drawn after the restore, so it stays put.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation (0.0f, offset));
        g.setColour (fadedColour (palette::bgDeep, alpha));
        g.fillRect (area);

        const auto& logo = getHeaderLogo();

        if (logo.isValid() && ! logoArea.isEmpty())
        {
            // The logo fades with alpha, and opacity goes back to 1 so later drawing is not faded
            // twice.
            g.setOpacity (alpha);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (logo, logoArea, juce::RectanglePlacement::stretchToFit);
            g.setOpacity (1.0f);
        }

        g.setColour (fadedColour (palette::textMuted, alpha));
        g.setFont (makeTitleFont (titleFit));
        // No ellipsis: the title keeps the fitted font, and text that still does not fit is
        // clipped.
        g.drawText (titleText, titleArea, juce::Justification::centredLeft, false);
    }

    // The header's bottom row carries its rule; the stage begins right under it.
    g.setColour (fadedColour (palette::edge, alpha));
    g.fillRect (0, area.getBottom() - 1, area.getWidth(), 1);
}

//==============================================================================
void HeaderBar::setAccentColours (juce::uint32 accent, juce::uint32 tint)
{
    // The selector's colour fields are set directly, so it is repainted here.
    routingSelector->accent = accent;
    routingSelector->accent2 = tint;
    routingSelector->repaint();
}

void HeaderBar::showSlot (bool isB)
{
    // Exactly one slot shows lit. No notification is sent, so no click logic runs.
    slotAButton.setToggleState (! isB, juce::dontSendNotification);
    slotBButton.setToggleState (isB, juce::dontSendNotification);
}

void HeaderBar::showUndoHistory (bool canUndo, bool canRedo)
{
    // Each button is enabled only while its direction of history has a step.
    undoButton.setEnabled (canUndo);
    redoButton.setEnabled (canRedo);
}
} // namespace lmr
