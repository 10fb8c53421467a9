// The window's header actions: programme steps, A/B compare, COPY, UNDO, REDO, bypass, the
// options menu, and the poll that keeps the header in step with changes made elsewhere.
#include "editor/window/LumarestDelayAudioProcessorEditor.h"

#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/ParamIDs.h"

//==============================================================================
void LumarestDelayAudioProcessorEditor::stepPreset (int delta)
{
    if (! cancelAllInteractions())
        return;

    auto& owner = audioProcessor;
    const auto n = owner.getNumPrograms();

    if (n <= 0)
        return;

    const auto current = owner.getCurrentProgram();
    loadProgramme ((n + (current + delta) % n) % n, delta < 0 ? StepNames::previousPreset : StepNames::nextPreset);
}

void LumarestDelayAudioProcessorEditor::presetBoxChanged()
{
    auto& presetBox = header.getPresetBox();
    const auto id = presetBox.getSelectedId();
    const auto reselect = presetBox.reselectFactoryItem;
    presetBox.reselectFactoryItem = false;

    if (id - 1 < 0)
        return;

    if (id == audioProcessor.getCurrentProgram() + 1 && ! reselect)
        return;

    if (cancelAllInteractions())
        loadProgramme (id - 1, StepNames::loadPreset);
}

void LumarestDelayAudioProcessorEditor::loadProgramme (int programme, const char* stepName)
{
    // The host hears every value and may close the window meanwhile: locals only from here.
    const SafePointer<LumarestDelayAudioProcessorEditor> safe (this);
    auto& owner = audioProcessor;
    const auto s = steps;
    const auto shownBefore = getShownPreset();
    s.beginLoad (stepName);

    // The values with their index in one write, which a save on the host's thread sees whole.
    owner.changeProgramme (programme);
    performPresetShown (s, owner, safe, shownBefore, { programme, {} });
    s.flush();

    if (safe != nullptr)
        showProgramme (programme);
}

void LumarestDelayAudioProcessorEditor::userPresetLoaded (const juce::String& name)
{
    // The load's values are in the step the manager's hooks opened and handed over; what the
    // box shows joins them there.
    performPresetShown (steps, audioProcessor, this, getShownPreset(), { audioProcessor.getCurrentProgram(), name });
}

void LumarestDelayAudioProcessorEditor::performPresetShown (const lmr::UndoSteps& steps, LumarestDelayAudioProcessor& owner,
                                                            const SafePointer<LumarestDelayAudioProcessorEditor>& window,
                                                            const ShownPreset& before, const ShownPreset& after)
{
    // The recorder undoes a load's values; the programme index, which lives outside them, and
    // what the box shows come back with them through this, so that the host and the box name
    // what is loaded, and choosing the same entry again loads it. The window may have closed
    // meanwhile: the index still follows.
    const auto show = [&owner, window] (const ShownPreset& shown)
    {
        owner.setCurrentProgramIndex (shown.programme);

        if (auto* w = window.getComponent())
            w->showPreset (shown);
    };

    steps.perform ([show, after] { show (after); }, [show, before] { show (before); }, 1);
}

void LumarestDelayAudioProcessorEditor::refreshPresetBoxText()
{
    showInPresetBox ({ audioProcessor.getCurrentProgram(), presetManager.currentPresetName });
}

void LumarestDelayAudioProcessorEditor::selectSlot (bool toB)
{
    if (! cancelAllInteractions())
        return;

    const SafePointer<LumarestDelayAudioProcessorEditor> safe (this);
    auto& owner = audioProcessor;
    const auto s = steps;
    const auto wasB = owner.slotIsB.load();

    s.flush();
    owner.switchToSlot (toB);

    // The other slot's state replaced everything, so older steps would undo into a state that
    // no longer exists; and MIX put back under LOCK is part of the switch, not a step.
    if (owner.slotIsB.load() != wasB)
        s.clearHistory();

    if (safe == nullptr)
        return;

    updateSlotButtons();
    updateUndoButtons();
    showProgramme (owner.getCurrentProgram());
}

void LumarestDelayAudioProcessorEditor::copySlot()
{
    if (! cancelAllInteractions())
        return;

    // COPY overwrites the waiting slot; undoing it gives the old contents back.
    auto& owner = audioProcessor;
    const auto overwritten = std::make_shared<juce::ValueTree>();
    const auto s = steps;
    s.begin (StepNames::copySlot);
    s.perform ([&owner, overwritten]
               {
                   *overwritten = owner.getWaitingSlot();
                   owner.copyActiveSlotToOther();
               },
               [&owner, overwritten] { owner.setWaitingSlot (*overwritten); },
               100);
    s.flush();
    updateUndoButtons();
}

void LumarestDelayAudioProcessorEditor::undo() { moveThroughHistory (false); }
void LumarestDelayAudioProcessorEditor::redo() { moveThroughHistory (true); }

void LumarestDelayAudioProcessorEditor::moveThroughHistory (bool forward)
{
    if (! cancelAllInteractions())
        return;

    const SafePointer<LumarestDelayAudioProcessorEditor> safe (this);

    if (forward)
        steps.redo();
    else
        steps.undo();

    if (safe != nullptr)
        updateUndoButtons();
}

void LumarestDelayAudioProcessorEditor::toggleBypass()
{
    // Locals only: the host may close the window while it hears the gesture.
    auto* parameter = audioProcessor.valueTreeState.getParameter (ParamIDs::bypass);

    if (parameter == nullptr)
        return;

    const auto s = steps;
    s.begin (parameter->getName (32));
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    parameter->endChangeGesture();
    s.flush();
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::updateSlotButtons()
{
    header.showSlot (audioProcessor.slotIsB.load());
}

void LumarestDelayAudioProcessorEditor::updateUndoButtons()
{
    header.showUndoHistory (steps.canUndo(), steps.canRedo());
}

void LumarestDelayAudioProcessorEditor::forgetUserPreset()
{
    if (presetManager.currentPresetName.isEmpty())
        return;

    presetManager.currentPresetName.clear();
    showInPresetBox ({ audioProcessor.getCurrentProgram(), {} });
}

void LumarestDelayAudioProcessorEditor::showProgramme (int programme)
{
    showPreset ({ programme, {} });
}

LumarestDelayAudioProcessorEditor::ShownPreset LumarestDelayAudioProcessorEditor::getShownPreset() const
{
    // The box forgets a user preset's name as soon as a programme is chosen in it, before the
    // window hears of the choice; the window still knows what the box showed.
    return { audioProcessor.getCurrentProgram(), lastShownUserPreset };
}

void LumarestDelayAudioProcessorEditor::showPreset (const ShownPreset& shown)
{
    lastShownProgramme = shown.programme;
    lastSeenReplacements = audioProcessor.getStateReplacementCount();
    presetManager.currentPresetName = shown.userPreset;
    showInPresetBox (shown);
}

void LumarestDelayAudioProcessorEditor::showInPresetBox (const ShownPreset& shown)
{
    lastShownUserPreset = shown.userPreset;
    auto& presetBox = header.getPresetBox();

    if (shown.userPreset.isNotEmpty())
        presetBox.setText (shown.userPreset, juce::dontSendNotification);
    else
        presetBox.setSelectedId (shown.programme + 1, juce::dontSendNotification);
}

void LumarestDelayAudioProcessorEditor::pollProcessorState()
{
    if (++pollCounter < framesPerPoll)
        return;

    pollCounter = 0;
    updateSlotButtons();
    updateUndoButtons();

    // A programme chosen by the host, an undone step or a loaded state. A state the host loaded
    // or a programme it chose again changes the values under a held control even when the
    // programme's number stays: the window lets go of it too.
    const auto programme = audioProcessor.getCurrentProgram();
    const auto replacements = audioProcessor.getStateReplacementCount();

    if (programme == lastShownProgramme && replacements == lastSeenReplacements)
        return;

    if (! cancelAllInteractions())
        return;

    if (programme != lastShownProgramme)
        showProgramme (programme);

    lastSeenReplacements = replacements;
}

//==============================================================================
juce::PopupMenu LumarestDelayAudioProcessorEditor::makeOptionsMenu()
{
    // Each item carries its own action, which runs only while this window exists. A menu takes
    // no look from its target; the window's look is held weakly, so it may go first.
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    uiPreferences.addOptionsToMenu (menu);
    uiPreferences.addReduceVisualEffectsItem (menu, [this] (bool on) { setReducedVisualEffects (on); });
    uiPreferences.addKeyboardShortcutsItem (menu, [this] { showShortcutSheet(); });
    return menu;
}

void LumarestDelayAudioProcessorEditor::showOptionsMenu()
{
    // The result arrives when the menu closes; each item runs its own action.
    optionsMenuOpen = true;
    const SafePointer<LumarestDelayAudioProcessorEditor> safe (this);
    auto& target = header.getButton (lmr::HeaderBar::Button::options);
    makeOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withMinimumWidth (160),
                                     [safe] (int)
                                     {
                                         if (safe != nullptr)
                                             safe->optionsMenuOpen = false;
                                     });
}

void LumarestDelayAudioProcessorEditor::setReducedVisualEffects (bool on)
{
    frameClock.setMinFrameInterval (on ? lmr::FrameClock::reducedFrameInterval : lmr::FrameClock::normalFrameInterval);
    stage.setReducedVisualEffects (on);
}
