// The plug-in window: its children and their bindings, ending interactions, and teardown.
#include "editor/window/LumarestDelayAudioProcessorEditor.h"

#include "presets/gui/AlertWindowDialogLauncher.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "toolkit/ui/AccessibleText.h"
#include "toolkit/ui/SharedSettingsFile.h"

#include <cmath>

namespace
{
/** The processor's preset options, with every preset load made one undo step. */
sarvel::presets::PresetManagerOptions makeEditorPresetOptions (LumarestDelayAudioProcessor& processor, lmr::UndoSteps steps)
{
    auto options = processor.makePresetOptions();
    options.beforeApply = [steps] { steps.beginLoad (LumarestDelayAudioProcessorEditor::StepNames::loadPreset); };
    options.afterApply = [steps] { steps.flush(); };
    return options;
}
} // namespace

//==============================================================================
LumarestDelayAudioProcessorEditor::LumarestDelayAudioProcessorEditor (LumarestDelayAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      steps (p.valueTreeState),
      presetManager (makeEditorPresetOptions (p, steps), std::make_unique<sarvel::presets::AlertWindowDialogLauncher> (this)),
      header (p.valueTreeState, steps),
      stage (p),
      footer (p.valueTreeState, steps),
      frameClock (*this, [this] { return isShowingForFrames(); }, [this] (float dtMs) { advanceFrame (dtMs); })
{
    setLookAndFeel (&lookAndFeel);
    lastSeenReplacements = audioProcessor.getStateReplacementCount();

    characterValues[0] = audioProcessor.valueTreeState.getRawParameterValue (engineParamId (0, "character"));
    characterValues[1] = audioProcessor.valueTreeState.getRawParameterValue (engineParamId (1, "character"));

    wireHeader();
    header.addTo (*this);

    if (halvorn::ui::getReduceVisualEffects (uiPreferences.getSettings()))
        setReducedVisualEffects (true);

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

    footer.addTo (*this);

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

    frameClock.start();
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
}

void LumarestDelayAudioProcessorEditor::setScaleFactor (float newScale)
{
    // Nothing, a negative or an endless scale would shrink the window to nothing or turn it
    // inside out, and the host's next factor would start from there.
    if (! (std::isfinite (newScale) && newScale > 0.0f))
        return;

    juce::AudioProcessorEditor::setScaleFactor (juce::jlimit (minScaleFactor, maxScaleFactor, newScale));
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::wireHeader()
{
    using Button = lmr::HeaderBar::Button;
    auto& box = header.getPresetBox();
    box.onChange = [this] { presetBoxChanged(); };
    box.manager = &presetManager;
    box.beforeMenuAction = [this] { return cancelAllInteractions(); };

    // A save or rename finishes in a dialog after the menu has closed, so the box shows its
    // outcome only when the manager reports it.
    presetManager.onPresetsChanged = [this] { refreshPresetBoxText(); };
    presetManager.onCurrentPresetChanged = [this] (const juce::String& name) { userPresetLoaded (name); };

    header.getButton (Button::previous).onClick = [this] { stepPreset (-1); };
    header.getButton (Button::next).onClick = [this] { stepPreset (1); };
    header.getButton (Button::slotA).onClick = [this] { selectSlot (false); };
    header.getButton (Button::slotB).onClick = [this] { selectSlot (true); };
    header.getButton (Button::copy).onClick = [this] { copySlot(); };
    header.getButton (Button::undo).onClick = [this] { undo(); };
    header.getButton (Button::redo).onClick = [this] { redo(); };
    header.getButton (Button::options).onClick = [this] { showOptionsMenu(); };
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

    // And whatever starts on a lane ends what that engine's time, depth and feedback controls
    // have open. The page knobs are left alone: the stage's drags, wheel and double-clicks never
    // move them, and the lane menu's reset and copy, which do, begin their step by ending every
    // open burst, while no drag of a knob can be under way as the menu is used.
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
    const SafePointer<juce::Component> safe (this);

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

    return footer.cancelInteractions (safe);
}
