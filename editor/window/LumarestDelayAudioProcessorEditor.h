// The plug-in window: header, echo stage, floating bar with the engine columns, and footer.
#pragma once

#include "editor/column/EngineColumn.h"
#include "editor/controls/LumarestLookAndFeel.h"
#include "editor/controls/UndoSteps.h"
#include "editor/stage/EchoStageDisplay.h"
#include "editor/window/BarShadow.h"
#include "editor/window/Footer.h"
#include "editor/window/FrameClock.h"
#include "editor/window/HeaderBar.h"
#include "editor/window/IntroAnimation.h"
#include "editor/window/UpdateNotice.h"
#include "presets/PresetManager.h"
#include "toolkit/ui/controls/ShortcutSheet.h"
#include "toolkit/ui/controls/UiPreferences.h"
#include "toolkit/ui/ColourTransition.h"
#include "toolkit/ui/RendererChoice.h"
#include "toolkit/ui/ShortcutRegistry.h"
#include "updates/Checker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class LumarestDelayAudioProcessor;
class WindowTestAccess;

/** The window a host shows for the processor. A resizable 31:21 window, 1240 x 840 at first,
    with the header's preset and compare controls, the echo stage, the floating bar with the two
    engine columns, and the footer's knobs and toggles. One frame clock, the display's vertical
    blank backed by a watchdog timer, moves everything that animates. Before anything replaces
    the parameter state, the window ends every open gesture and value entry
    (cancelAllInteractions). Message thread only; it never owns the processor.

    The window's jobs have classes of their own, which it owns: the header bar and the footer
    (their controls, layout and painting), the frame clock (pacing and watchdog), the bar's
    shadow, and in its own files the header actions, keys, frames and painting. */
class LumarestDelayAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    /** The panel under the engine columns. Its children take the clicks; its own area passes
        them on to the stage beneath. Its drawing is kept in an image.

        It is opaque, so that nothing beneath it is painted in vain and its image is copied
        rather than blended: the few pixels its rounded corners leave open show what lies behind
        the bar, which the window paints into them (paintBackdrop) and renews when it changes
        (repaintCorners). Behind the corners lies only the stage's background below its lanes,
        which changes with the size, the accent and the intro's reveal. */
    class FloatingBar : public juce::Component
    {
    public:
        FloatingBar();
        ~FloatingBar() override;

        void paint (juce::Graphics&) override;

        /** Paints what lies behind the bar, in the bar's coordinates; the bar paints over it. */
        std::function<void (juce::Graphics&)> paintBackdrop;

        /** Marks the corners for painting again, after what lies behind them has changed. */
        void repaintCorners();

        /** Engine A, engine B; null until the window makes them. */
        std::array<std::unique_ptr<EngineColumn>, 2> columns;

        /** The side of the square at each corner that holds all of the bar outside its outline. */
        static constexpr int cornerSize = 17;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingBar)
    };

    /** Keeps the process's update checker alive while the window is open: configures it, reads
        its cached answer, starts due checks from a 333 ms timer and shows the notice while a
        newer version than this one is known. */
    class UpdateWatcher : private juce::ChangeListener,
                          private juce::Timer
    {
    public:
        explicit UpdateWatcher (LumarestDelayAudioProcessorEditor& owner);
        ~UpdateWatcher() override;

        void start();

        static constexpr int pollIntervalMs = 333;

    private:
        friend class ::WindowTestAccess;

        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        void timerCallback() override;
        void evaluate();

        LumarestDelayAudioProcessorEditor& editor;
        std::shared_ptr<sarvel::updates::Checker> checker;
        bool noticeVisible = false;

        JUCE_DECLARE_NON_COPYABLE (UpdateWatcher)
    };

    explicit LumarestDelayAudioProcessorEditor (LumarestDelayAudioProcessor&);
    ~LumarestDelayAudioProcessorEditor() override;

    /** Ends every open gesture and closes every exact-value entry of the window. False when a
        child's callback deleted the window on the way: the caller must then stop at once. */
    bool cancelAllInteractions();

    //==============================================================================
    /** One frame of every animation of the window: what the frame clock delivers. Virtual so
        that a test can watch the frames. */
    virtual void advanceFrame (float dtMs);

    /** The window accent from the focused engine's character, gliding when asked and shown. */
    void updateAccentColour (bool animate);

    /** Applies a window accent: the look and feel's accents and the routing selector's. */
    void setAccentColour (juce::uint32 colour);

    /** Marks the focused engine's column; the other one's page controls dim. */
    void updateEngineFocus();

    /** Makes an engine the focused one: the stage's lane, the accent and the columns. */
    void focusEngine (int engine);

    /** Puts the intro's alphas and offsets on the header and footer groups and its reveal on the
        stage. */
    void applyIntroAnimation();

    //==============================================================================
    /** Loads the previous (-1) or next (+1) programme, wrapping at the ends, as one undo step. */
    void stepPreset (int delta);

    /** The A and B buttons show the active slot. */
    void updateSlotButtons();

    /** Drops the name of a user preset that is no longer what is loaded; the box shows the
        current programme. */
    void forgetUserPreset();

    /** The "..." menu: the shared OPTIONS section, reduced visual effects and the guide. */
    void showOptionsMenu();

    //==============================================================================
    /** Fills the guide's rows and the window's own keys (once, by the constructor). */
    void registerShortcuts();

    /** Opens the guide sheet over the whole window. */
    void showShortcutSheet();

    bool keyPressed (const juce::KeyPress&) override;

    //==============================================================================
    /** A host's content scale: one that is no scale (0, negative, not a number, endless) is not
        taken; others are held to what a display can have. */
    void setScaleFactor (float newScale) override;
    static constexpr float minScaleFactor = 0.25f, maxScaleFactor = 8.0f;

    //==============================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The name of the window's own undo step for a programme or user preset loaded. */
    struct StepNames
    {
        static constexpr const char* loadPreset = "Load preset";
        static constexpr const char* previousPreset = "Previous preset";
        static constexpr const char* nextPreset = "Next preset";
        static constexpr const char* copySlot = "Copy slot";
    };

    /** How many frames pass between two looks at the processor's slot, undo history and
        programme. */
    static constexpr int framesPerPoll = 20;

protected:
    /** Whether frames run: the window is visible and on a showing parent, or, on its own, in a
        native window that is not minimised. A test without a display says so itself. */
    virtual bool isShowingForFrames() const;

private:
    /** What the preset box shows: a programme, or the name of the user preset loaded over it. */
    struct ShownPreset
    {
        int programme = 0;
        juce::String userPreset;
    };

    //==============================================================================
    LumarestDelayAudioProcessor& audioProcessor;
    lmr::UndoSteps steps;
    lmr::LumarestLookAndFeel lookAndFeel;
    halvorn::ui::RendererChoice rendererChoice;
    sarvel::presets::PresetManager presetManager;
    lmr::HeaderBar header;
    EchoStageDisplay stage;
    FloatingBar floatingBar;
    lmr::Footer footer;
    int lastCharacter[2] { -1, -1 };
    std::atomic<float>* characterValues[2] {};
    int pollCounter = 0;
    int lastShownProgramme = 0;
    juce::String lastShownUserPreset;
    int lastSeenReplacements = 0;
    IntroAnimation intro;
    halvorn::ui::ColourTransition accentTransition;
    lmr::BarShadow barShadow;
    bool optionsMenuOpen = false;
    UpdateNotice updateNotice;
    UpdateWatcher updateWatcher { *this };
    halvorn::ui::ShortcutRegistry shortcuts;
    std::unique_ptr<halvorn::ui::ShortcutSheet> shortcutSheet;
    halvorn::ui::UiPreferences uiPreferences { *this };
    lmr::FrameClock frameClock;

    // Tests look inside through it (tests/editor/window/WindowTestAccess.h).
    friend class WindowTestAccess;

    //==============================================================================
    EngineColumn* getColumn (int engine) noexcept;
    void wireHeader();
    void buildColumns();
    void wireColumns();

    void selectSlot (bool toB);
    /** The live state replaces the waiting slot, as one undo step that gives the old one back. */
    void copySlot();
    void undo();
    void redo();
    /** Toggles "bypass" as one gesture and one undo step, "Bypass". */
    void toggleBypass();
    void presetBoxChanged();
    /** Loads the programme as one undo step of that name that also gives back the index and
        what the box showed. */
    void loadProgramme (int programme, const char* stepName);
    void userPresetLoaded (const juce::String& name);
    /** Joins what the box showed before and after a load to the open undo step of those steps.
        The host may close the window as it hears the load's values, so the window comes in as a
        pointer that may be gone. */
    static void performPresetShown (const lmr::UndoSteps& steps, LumarestDelayAudioProcessor& owner,
                                    const SafePointer<LumarestDelayAudioProcessorEditor>& window,
                                    const ShownPreset& before, const ShownPreset& after);
    void refreshPresetBoxText();
    ShownPreset getShownPreset() const;
    void showPreset (const ShownPreset&);
    void showInPresetBox (const ShownPreset&);
    void pollProcessorState();
    void showProgramme (int programme);
    void updateUndoButtons();
    void moveThroughHistory (bool forward);

    juce::PopupMenu makeOptionsMenu();
    /** Slower frames and a calmer stage, or the full ones. */
    void setReducedVisualEffects (bool on);

    void advanceCharacters();
    void pageOfFocusedEngine (int page);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumarestDelayAudioProcessorEditor)
};
