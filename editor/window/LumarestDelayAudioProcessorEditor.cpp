// The plug-in window: its children and their bindings, ending interactions, and teardown.
#include "editor/window/LumarestDelayAudioProcessorEditor.h"

#include "editor/controls/ParameterSelector.h"
#include "editor/controls/ParameterSteps.h"
#include "presets/gui/AlertWindowDialogLauncher.h"
#include "processor/FactoryPresets.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/ParamIDs.h"
#include "toolkit/ui/AccessibleText.h"
#include "toolkit/ui/Juce7Compat.h"
#include "toolkit/ui/SharedSettingsFile.h"

#include <cmath>

namespace
{
/** The processor's preset options, with every preset load made one undo step. */
sarvel::presets::PresetManagerOptions makeEditorPresetOptions (LumarestDelayAudioProcessor& processor, lmr::UndoSteps steps)
{
    auto options = processor.makePresetOptions();
    options.beforeApply = [steps] { steps.begin (LumarestDelayAudioProcessorEditor::StepNames::loadPreset); };
    options.afterApply = [steps] { steps.flush(); };
    return options;
}

halvorn::ui::FeelSettings makeFeel (int mode, double step, double fineStep, double origin,
                                    double snapGrid = 0.0, double snapPoint = 0.0, double snapRadius = 0.0)
{
    halvorn::ui::FeelSettings feel;
    feel.grid.mode = mode;
    feel.grid.step = step;
    feel.grid.fineStep = fineStep;
    feel.grid.origin = origin;
    feel.fineDragScale = 0.1;
    feel.snapGrid = snapGrid;
    feel.snapTolerance = 0.15;
    feel.snapPoint = snapPoint;
    feel.snapRadius = snapRadius;
    feel.resetOnDoubleClick = true;
    return feel;
}

std::function<juce::String (double)> oneDecimal (const char* suffix)
{
    return [suffix] (double value) { return juce::String (value, 1) + suffix; };
}

constexpr auto absoluteGrid = halvorn::ui::StepGrid::absolute;
constexpr auto ratioGrid = halvorn::ui::StepGrid::ratio;
} // namespace

//==============================================================================
LumarestDelayAudioProcessorEditor::LumarestDelayAudioProcessorEditor (LumarestDelayAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      steps (p.valueTreeState),
      presetManager (makeEditorPresetOptions (p, steps), std::make_unique<sarvel::presets::AlertWindowDialogLauncher> (this)),
      stage (p),
      vblank (halvorn::compat::makeVBlankAttachment (this, [this] (double seconds) { handleVerticalBlank (seconds); }))
{
    setLookAndFeel (&lookAndFeel);
    lastSeenReplacements = audioProcessor.getStateReplacementCount();

    characterValues[0] = audioProcessor.valueTreeState.getRawParameterValue (engineParamId (0, "character"));
    characterValues[1] = audioProcessor.valueTreeState.getRawParameterValue (engineParamId (1, "character"));

    buildHeader();

    if (halvorn::ui::getReduceVisualEffects (uiPreferences.getSettings()))
    {
        minFrameInterval = 0.03;
        stage.setReducedVisualEffects (true);
    }

    addAndMakeVisible (stage);
    stage.onLaneFocused = [this] (int)
    {
        updateAccentColour (true);
        updateEngineFocus();
    };

    addAndMakeVisible (floatingBar);
    floatingBar.paintBackdrop = [this] (juce::Graphics& g)
    {
        // Where the bar is drawn, so that its corners follow the intro's slide.
        g.setOrigin (stage.getBoundsInParent().getPosition() - floatingBar.getBoundsInParent().getPosition());
        stage.paintEntireComponent (g, true);
    };
    buildColumns();
    updateEngineFocus();

    buildFooter();

    addChildComponent (updateNotice);
    updateWatcher.start();

    wireColumns();

    updateSlotButtons();
    updateUndoButtons();

    updateAccentColour (true);
    registerShortcuts();

    setWantsKeyboardFocus (true);
    halvorn::ui::setAccessibleText (*this, "Sarvel Tessaline Delay", "Dual-engine character delay with depth staging");

    setResizable (true, true);
    setResizeLimits (1000, 680, 1860, 1260);
    setSize (1240, 840);
    getConstrainer()->setFixedAspectRatio (1240.0 / 840.0);

    intro.mode = IntroAnimation::pending;
    intro.groupCount = 3;
    intro.elapsedMs = 0.0f;
    applyIntroAnimation();

    startFrameClock();
}

LumarestDelayAudioProcessorEditor::~LumarestDelayAudioProcessorEditor()
{
    // JUCE closes a menu whose window went only when the mouse next moves over it; a host may
    // unload the plug-in's code before then.
    if (optionsMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    cancelAllInteractions();

    // No child may reach the window's look and feel while the members go.
    setLookAndFeel (nullptr);
    presetBox.beforeMenuAction = nullptr;
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::buildHeader()
{
    auto& state = audioProcessor.valueTreeState;

    routingSelector = makeSegmentSelector (state.getParameter (ParamIDs::routing),
                                           juce::StringArray { "DUAL", "PING-PONG", "SERIAL", "MID/SIDE" }, false, steps);
    routingSelector->setTooltip (juce::String::fromUTF8 ("ROUTING \xe2\x80\x94 how the engines connect: DUAL parallel, PING-PONG alternating, "
                                                         "SERIAL A into B, MID/SIDE centre and sides"));
    addAndMakeVisible (*routingSelector);

    // The box's ids are the programme indexes plus one, under a heading per category.
    presetBox.setTextWhenNothingSelected ("Default");
    presetBox.addItem ("Default", 1);
    juce::String category;
    int id = 2;

    for (const auto& preset : getFactoryPresets())
    {
        const auto presetCategory = juce::String::fromUTF8 (preset.category);

        if (id == 2 || presetCategory != category)
        {
            category = presetCategory;
            presetBox.addSectionHeading (category);
        }

        presetBox.addItem (juce::String::fromUTF8 (preset.name), id++);
    }

    presetBox.onChange = [this] { presetBoxChanged(); };
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.setTooltip (juce::String::fromUTF8 ("PRESETS \xe2\x80\x94 44 factory presets in six sections; < and > walk the bank. "
                                                  "MIX holds if LOCK is on. Save, recall, rename and delete your own presets from this menu"));
    presetBox.manager = &presetManager;
    presetBox.firstUserItemId = 10000;
    presetBox.beforeMenuAction = [this] { return cancelAllInteractions(); };
    addAndMakeVisible (presetBox);

    // A save or rename finishes in a dialog after the menu has closed, so the box shows its
    // outcome only when the manager reports it.
    presetManager.onPresetsChanged = [this] { refreshPresetBoxText(); };
    presetManager.onCurrentPresetChanged = [this] (const juce::String& name) { userPresetLoaded (name); };

    previousButton.setTooltip (juce::String::fromUTF8 ("PREVIOUS \xe2\x80\x94 step back through the preset bank; wraps at the ends"));
    nextButton.setTooltip (juce::String::fromUTF8 ("NEXT \xe2\x80\x94 step forward through the preset bank; wraps at the ends"));
    halvorn::ui::setAccessibleText (previousButton, "Previous preset", "load the previous factory preset");
    halvorn::ui::setAccessibleText (nextButton, "Next preset", "load the next factory preset");
    previousButton.setWantsKeyboardFocus (true);
    nextButton.setWantsKeyboardFocus (true);
    previousButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);

    slotAButton.setClickingTogglesState (false);
    slotBButton.setClickingTogglesState (false);
    slotAButton.setTooltip (juce::String::fromUTF8 ("SLOT A \xe2\x80\x94 switch to comparison slot A; both slots persist with the session"));
    slotBButton.setTooltip (juce::String::fromUTF8 ("SLOT B \xe2\x80\x94 switch to comparison slot B; both slots persist with the session"));
    copyButton.setTooltip (juce::String::fromUTF8 ("COPY \xe2\x80\x94 copy the active slot's state to the other slot"));
    undoButton.setTooltip (juce::String::fromUTF8 ("UNDO \xe2\x80\x94 step back through parameter edits"));
    redoButton.setTooltip (juce::String::fromUTF8 ("REDO \xe2\x80\x94 reapply an undone edit"));
    slotAButton.onClick = [this] { selectSlot (false); };
    slotBButton.onClick = [this] { selectSlot (true); };
    copyButton.onClick = [this] { copySlot(); };
    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };

    for (auto* button : { &slotAButton, &slotBButton, &copyButton, &undoButton, &redoButton })
        addAndMakeVisible (button);

    bypassButton.setClickingTogglesState (true);
    bypassButton.setTooltip (juce::String::fromUTF8 ("BYPASS \xe2\x80\x94 true bypass with a click-free crossfade; hosts can automate it"));
    bypassAttachment = makeToggleAttachment (bypassButton, ParamIDs::bypass);
    addAndMakeVisible (bypassButton);

    optionsButton.setTooltip (juce::String::fromUTF8 ("OPTIONS \xe2\x80\x94 UI preferences; tooltips and reduced effects, saved across all Sarvel plugins"));
    halvorn::ui::setAccessibleText (optionsButton, "Options", "open the UI options menu");
    optionsButton.setWantsKeyboardFocus (true);
    optionsButton.onClick = [this] { showOptionsMenu(); };
    addAndMakeVisible (optionsButton);
}

void LumarestDelayAudioProcessorEditor::buildFooter()
{
    auto& state = audioProcessor.valueTreeState;

    // Each knob resets to its parameter's default.
    const auto makeKnob = [&state] (const juce::String& id, const char* label, halvorn::ui::FeelSettings feel)
    {
        return lmrui::makeUtilityKnob (state, id, label, lmr::defaultPlainValue (*state.getParameter (id)), std::move (feel));
    };

    swingKnob = makeKnob (ParamIDs::swing, "SWING", makeFeel (absoluteGrid, 5.0, 1.0, 0.0));
    nudgeKnob = makeKnob (ParamIDs::nudge, "NUDGE", makeFeel (absoluteGrid, 1.0, 0.1, 0.0));
    duckAmountKnob = makeKnob (ParamIDs::duckAmount, "AMT", makeFeel (absoluteGrid, 5.0, 1.0, 0.0));
    duckAttackKnob = makeKnob (ParamIDs::duckAttack, "ATK", makeFeel (ratioGrid, 1.1, 1.02, 1.0));
    duckReleaseKnob = makeKnob (ParamIDs::duckRelease, "REL", makeFeel (ratioGrid, 1.1, 1.02, 1.0));
    mixKnob = makeKnob (ParamIDs::mix, "MIX", makeFeel (absoluteGrid, 5.0, 1.0, 0.0));
    widthKnob = makeKnob (ParamIDs::globalWidth, "WIDTH", makeFeel (absoluteGrid, 5.0, 1.0, 0.0));
    outputKnob = std::make_unique<lmrui::UtilityKnob> (state, ParamIDs::outTrim, "OUTPUT",
                                                       lmr::defaultPlainValue (*state.getParameter (ParamIDs::outTrim)),
                                                       makeFeel (absoluteGrid, 0.5, 0.1, 0.0, 1.0, 0.0, 0.35));

    swingKnob->slider.textFromValueFunction = oneDecimal (" %");
    nudgeKnob->slider.textFromValueFunction = oneDecimal (" ms");
    duckAmountKnob->slider.textFromValueFunction = oneDecimal (" %");
    duckAttackKnob->slider.textFromValueFunction = oneDecimal (" ms");
    // Whole milliseconds, halves to even (the default rounding mode).
    duckReleaseKnob->slider.textFromValueFunction = [] (double value) { return juce::String ((juce::int64) std::nearbyint (value)) + " ms"; };
    mixKnob->slider.textFromValueFunction = oneDecimal (" %");
    widthKnob->slider.textFromValueFunction = oneDecimal (" %");
    outputKnob->slider.textFromValueFunction = oneDecimal (" dB");

    swingKnob->slider.setTooltip (juce::String::fromUTF8 ("SWING \xe2\x80\x94 shuffles synced repeats; 50 % straight, 66.7 % triplet feel. Double-click resets"));
    nudgeKnob->slider.setTooltip (juce::String::fromUTF8 ("NUDGE \xe2\x80\x94 every repeat ahead of (-) or behind (+) the pocket; \xc2\xb1" "30 ms. Double-click resets"));
    duckAmountKnob->slider.setTooltip (juce::String::fromUTF8 ("DUCK \xe2\x80\x94 how far repeats dip under the dry signal; 0\xe2\x80\x93" "100 %. Double-click resets"));
    duckAttackKnob->slider.setTooltip (juce::String::fromUTF8 ("DUCK ATTACK \xe2\x80\x94 how fast the dip clamps on when the dry hits; 0.1\xe2\x80\x93" "100 ms. Double-click resets"));
    duckReleaseKnob->slider.setTooltip (juce::String::fromUTF8 ("DUCK RELEASE \xe2\x80\x94 how fast repeats bloom back after the dry drops; 20\xe2\x80\x93" "2000 ms. Double-click resets"));
    mixKnob->slider.setTooltip (juce::String::fromUTF8 ("MIX \xe2\x80\x94 dry is preserved to 50 %, wet reaches unity from 50 % (send-friendly). Double-click resets"));
    widthKnob->slider.setTooltip (juce::String::fromUTF8 ("WIDTH \xe2\x80\x94 stereo width of the whole wet output; 0\xe2\x80\x93" "200 %. Double-click resets"));
    outputKnob->slider.setTooltip (juce::String::fromUTF8 ("OUTPUT \xe2\x80\x94 final trim after the mix; \xc2\xb1" "24 dB. Double-click resets"));

    for (auto* knob : footerKnobs())
    {
        knob->slider.updateText();
        knob->slider.setRepaintsOnMouseActivity (true);
        addAndMakeVisible (*knob);
    }

    const struct
    {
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
        toggle.button.setClickingTogglesState (true);
        toggle.button.setTooltip (juce::String::fromUTF8 (toggle.tooltip));
        toggle.attachment = makeToggleAttachment (toggle.button, toggle.parameterId);
    }

    for (const auto& toggle : toggles)
        addAndMakeVisible (toggle.button);

}

std::unique_ptr<lmrui::ToggleAttachment> LumarestDelayAudioProcessorEditor::makeToggleAttachment (juce::Button& button,
                                                                                               const juce::String& parameterId)
{
    // Each click is one undo step named after its parameter ("Bypass", "Freeze", ...).
    return std::make_unique<lmrui::ToggleAttachment> (*audioProcessor.valueTreeState.getParameter (parameterId), button, steps);
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::buildColumns()
{
    for (int engine = 0; engine < 2; ++engine)
    {
        auto& column = floatingBar.columns[(size_t) engine];
        column = std::make_unique<EngineColumn> (audioProcessor, engine);
        column->onActivate = [this, engine] { focusEngine (engine); };
        floatingBar.addAndMakeVisible (*column);
    }
}

void LumarestDelayAudioProcessorEditor::wireColumns()
{
    // Whatever starts in a column ends the stage's open drag or wheel burst first.
    for (auto& column : floatingBar.columns)
        if (column != nullptr)
            column->onInteraction = [this] { stage.cancelInteraction(); };

    // And whatever starts on a lane ends what that engine's column has open (its page knobs
    // are left alone: nothing on the stage edits them).
    stage.onBeforeLaneInteraction = [this] (int lane)
    {
        auto* column = getColumn (lane);

        if (column == nullptr)
            return;

        const SafePointer<EngineColumn> safe (column);
        column->timeBlock.cancelInteraction();

        if (safe != nullptr)
            safe->depthRail->cancelInteraction();

        if (safe != nullptr)
            safe->feedbackKnob->cancelInteraction();
    };
}

EngineColumn* LumarestDelayAudioProcessorEditor::getColumn (int engine) noexcept
{
    return juce::isPositiveAndBelow (engine, 2) ? floatingBar.columns[(size_t) engine].get() : nullptr;
}

//==============================================================================
bool LumarestDelayAudioProcessorEditor::cancelAllInteractions()
{
    const SafePointer<LumarestDelayAudioProcessorEditor> safe (this);

    stage.cancelInteraction();

    if (safe == nullptr)
        return false;

    for (auto& column : floatingBar.columns)
    {
        if (column == nullptr)
            continue;

        column->cancelInteraction();

        if (safe == nullptr)
            return false;
    }

    for (auto* knob : footerKnobs())
    {
        if (knob == nullptr)
            continue;

        knob->cancelInteraction();

        if (safe == nullptr)
            return false;
    }

    return true;
}

//==============================================================================
std::array<lmrui::UtilityKnob*, LumarestDelayAudioProcessorEditor::numFooterKnobs> LumarestDelayAudioProcessorEditor::footerKnobs() const noexcept
{
    return { swingKnob.get(), nudgeKnob.get(), duckAmountKnob.get(), duckAttackKnob.get(),
             duckReleaseKnob.get(), mixKnob.get(), widthKnob.get(), outputKnob.get() };
}

std::array<juce::Component*, 11> LumarestDelayAudioProcessorEditor::headerGroup() noexcept
{
    return { routingSelector.get(), &presetBox, &previousButton, &nextButton, &slotAButton, &slotBButton,
             &copyButton, &undoButton, &redoButton, &bypassButton, &optionsButton };
}

std::array<juce::Component*, 12> LumarestDelayAudioProcessorEditor::footerGroup() noexcept
{
    return { &floatingBar, &freezeButton, &killDryButton, &lockButton,
             swingKnob.get(), nudgeKnob.get(), duckAmountKnob.get(), duckAttackKnob.get(),
             duckReleaseKnob.get(), mixKnob.get(), widthKnob.get(), outputKnob.get() };
}

juce::TextButton& LumarestDelayAudioProcessorEditor::getHeaderButton (HeaderButton which) noexcept
{
    switch (which)
    {
        case HeaderButton::previous: return previousButton;
        case HeaderButton::next:     return nextButton;
        case HeaderButton::slotA:    return slotAButton;
        case HeaderButton::slotB:    return slotBButton;
        case HeaderButton::copy:     return copyButton;
        case HeaderButton::undo:     return undoButton;
        case HeaderButton::redo:     return redoButton;
        case HeaderButton::bypass:   return bypassButton;
        case HeaderButton::options:  break;
    }

    return optionsButton;
}

juce::TextButton& LumarestDelayAudioProcessorEditor::getFooterToggle (FooterToggle which) noexcept
{
    switch (which)
    {
        case FooterToggle::freeze:  return freezeButton;
        case FooterToggle::killDry: return killDryButton;
        case FooterToggle::lock:    break;
    }

    return lockButton;
}

lmrui::UtilityKnob* LumarestDelayAudioProcessorEditor::getFooterKnob (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numFooterKnobs) ? footerKnobs()[(size_t) index] : nullptr;
}

juce::Rectangle<int> LumarestDelayAudioProcessorEditor::getGroupArea (int group) const noexcept
{
    return juce::isPositiveAndBelow (group, lmr::EditorLayout::numGroups) ? groupAreas[group] : juce::Rectangle<int>();
}

int LumarestDelayAudioProcessorEditor::getGroupSeparatorX (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, lmr::EditorLayout::numGroups - 1) ? groupSeparatorX[index] : 0;
}
