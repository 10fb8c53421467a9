// The plug-in window: header, echo stage, floating bar with the engine columns, and footer.
#pragma once

#include "editor/stage/EchoStageDisplay.h"
#include "editor/window/EditorLayout.h"
#include "editor/column/EngineColumn.h"
#include "editor/window/IntroAnimation.h"
#include "editor/controls/LumarestLookAndFeel.h"
#include "editor/controls/PrecisionKnob.h"
#include "editor/controls/ToggleAttachment.h"
#include "editor/controls/UndoSteps.h"
#include "editor/window/UpdateNotice.h"
#include "presets/gui/PresetComboBox.h"
#include "presets/PresetManager.h"
#include "toolkit/glass/SegmentSelector.h"
#include "toolkit/ui/ColourTransition.h"
#include "toolkit/ui/FrameWatchdog.h"
#include "toolkit/ui/RendererChoice.h"
#include "toolkit/ui/ShortcutRegistry.h"
#include "toolkit/controls/ShortcutSheet.h"
#include "toolkit/controls/UiPreferences.h"
#include "updates/Checker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class LumarestDelayAudioProcessor;

/** The window a host shows for the processor. A resizable 31:21 window, 1240 x 840 at first,
    with the header's preset and compare controls, the echo stage, the floating bar with the two
    engine columns, and the footer's knobs and toggles. One frame clock, the display's vertical
    blank backed by a watchdog timer, moves everything that animates. Before anything replaces
    the parameter state, the window ends every open gesture and value entry
    (cancelAllInteractions). Message thread only; it never owns the processor. */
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

        /** Paints what lies behind the bar, in the bar's coordinates; clipped to its corners. */
        std::function<void (juce::Graphics&)> paintBackdrop;

        /** Marks the corners for painting again, after what lies behind them has changed. */
        void repaintCorners();

        /** Engine A, engine B; null until the window makes them. */
        std::array<std::unique_ptr<EngineColumn>, 2> columns;

        /** The rounded outline of a bar of that size, which the window's shadow falls around. */
        static juce::Path makeOutline (int width, int height);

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

        bool isNoticeVisible() const noexcept { return noticeVisible; }
        bool isHoldingChecker() const noexcept { return checker != nullptr; }

        static constexpr int pollIntervalMs = 333;

    private:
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
    /** The display's vertical blank at that time (seconds, the toolkit clock's counter): paced
        to one frame per 12.5 ms (30 ms with reduced visual effects), with the frame's time
        limited to 0..100 ms. */
    void handleVerticalBlank (double timestampSeconds);

    /** One frame of every animation of the window. Also what the watchdog delivers while the
        vertical blanks have stopped. Virtual so that a test can watch the frames. */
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

    /** Makes slot A or B the live one; the undo history starts afresh with the slot. */
    void selectSlot (bool toB);

    /** The live state replaces the waiting slot, as one undo step that gives the old one back. */
    void copySlot();

    void undo();
    void redo();

    /** Toggles "bypass" as one gesture and one undo step, "Bypass". */
    void toggleBypass();

    /** The A and B buttons show the active slot. */
    void updateSlotButtons();

    /** Drops the name of a user preset that is no longer what is loaded; the box shows the
        current programme. */
    void forgetUserPreset();

    /** What the preset box shows: a programme, or the name of the user preset loaded over it. */
    struct ShownPreset
    {
        int programme = 0;
        juce::String userPreset;
    };

    /** The "..." menu: the shared OPTIONS section, reduced visual effects and the guide. */
    juce::PopupMenu makeOptionsMenu();
    void showOptionsMenu();

    /** Slower frames and a calmer stage, or the full ones. */
    void setReducedVisualEffects (bool on);

    //==============================================================================
    /** Fills the guide's rows and the window's own keys (once, by the constructor). */
    void registerShortcuts();

    /** Opens the guide sheet over the whole window. */
    void showShortcutSheet();

    bool keyPressed (const juce::KeyPress&) override;

    const halvorn::ui::ShortcutRegistry& getShortcuts() const noexcept { return shortcuts; }
    halvorn::ui::ShortcutSheet* getShortcutSheet() noexcept { return shortcutSheet.get(); }
    UpdateNotice& getUpdateNotice() noexcept { return updateNotice; }
    const UpdateWatcher& getUpdateWatcher() const noexcept { return updateWatcher; }

    //==============================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    enum class HeaderButton { previous, next, slotA, slotB, copy, undo, redo, bypass, options };
    enum class FooterToggle { freeze, killDry, lock };
    static constexpr int numFooterKnobs = lmr::EditorLayout::numFooterKnobs;

    juce::TextButton& getHeaderButton (HeaderButton which) noexcept;
    juce::TextButton& getFooterToggle (FooterToggle which) noexcept;
    /** SWING, NUDGE, AMT, ATK, REL, MIX, WIDTH, OUTPUT. */
    lmrui::UtilityKnob* getFooterKnob (int index) noexcept;
    halvorn::glass::SegmentSelector* getRoutingSelector() noexcept { return routingSelector.get(); }
    EngineColumn* getColumn (int engine) noexcept;
    sarvel::presets::PresetComboBox& getPresetBox() noexcept { return presetBox; }
    sarvel::presets::PresetManager& getPresetManager() noexcept { return presetManager; }
    EchoStageDisplay& getStage() noexcept { return stage; }
    FloatingBar& getFloatingBar() noexcept { return floatingBar; }
    halvorn::ui::FrameWatchdog& getFrameWatchdog() noexcept { return frameWatchdog; }
    halvorn::ui::UiPreferences& getUiPreferences() noexcept { return uiPreferences; }
    const IntroAnimation& getIntro() const noexcept { return intro; }
    const halvorn::ui::ColourTransition& getAccentTransition() const noexcept { return accentTransition; }
    double getMinFrameInterval() const noexcept { return minFrameInterval; }

    juce::Rectangle<int> getHeaderArea() const noexcept { return headerArea; }
    juce::Rectangle<int> getFooterArea() const noexcept { return footerArea; }
    juce::Rectangle<int> getBarArea() const noexcept { return barArea; }
    juce::Rectangle<int> getGroupArea (int group) const noexcept;
    int getGroupSeparatorX (int index) const noexcept;
    bool isHeaderWide() const noexcept { return wideHeader; }
    /** Where a notice of a newer version goes: in the header when it is wide, else under it. */
    juce::Rectangle<int> getUpdateNoticeSlot() const noexcept { return noticeSlot; }
    juce::Rectangle<float> getTitleArea() const noexcept { return titleArea; }
    float getTitleFontHeight() const noexcept { return titleFontHeight; }
    float getTitleKerning() const noexcept { return titleKerning; }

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
    //==============================================================================
    LumarestDelayAudioProcessor& audioProcessor;
    lmr::UndoSteps steps;
    lmr::LumarestLookAndFeel lookAndFeel;
    halvorn::ui::RendererChoice rendererChoice;
    std::unique_ptr<halvorn::glass::SegmentSelector> routingSelector;
    sarvel::presets::PresetManager presetManager;
    sarvel::presets::PresetComboBox presetBox;
    juce::TextButton previousButton { "<" }, nextButton { ">" };
    juce::TextButton slotAButton { "A" }, slotBButton { "B" };
    juce::TextButton copyButton { "COPY" }, undoButton { "UNDO" }, redoButton { "REDO" };
    juce::TextButton bypassButton { "BYPASS" };
    juce::TextButton optionsButton { "..." };
    std::unique_ptr<lmrui::ToggleAttachment> bypassAttachment;
    EchoStageDisplay stage;
    FloatingBar floatingBar;
    std::unique_ptr<lmrui::UtilityKnob> swingKnob, nudgeKnob, duckAmountKnob, duckAttackKnob, duckReleaseKnob,
                                        mixKnob, widthKnob, outputKnob;
    juce::TextButton freezeButton { "FREEZE" }, killDryButton { "KILL DRY" }, lockButton { "LOCK" };
    std::unique_ptr<lmrui::ToggleAttachment> freezeAttachment, killDryAttachment, lockAttachment;
    int lastCharacter[2] { -1, -1 };
    std::atomic<float>* characterValues[2] {};
    int pollCounter = 0;
    int lastShownProgramme = 0;
    juce::String lastShownUserPreset;
    int lastSeenReplacements = 0;
    IntroAnimation intro;
    halvorn::ui::ColourTransition accentTransition;
    double previousFrameTime = -1.0;
    double minFrameInterval = 0.0125;
    double lastAcceptedFrameTime = -1.0;
    juce::Rectangle<int> headerArea, footerArea, barArea;
    juce::Rectangle<int> groupAreas[lmr::EditorLayout::numGroups];
    float groupLabelWidths[lmr::EditorLayout::numGroups] {};
    int groupSeparatorX[lmr::EditorLayout::numGroups - 1] {};
    bool wideHeader = false;
    juce::Rectangle<float> titleArea;
    float titleFontHeight = 11.0f;
    float titleKerning = 0.24f;
    juce::Rectangle<int> noticeSlot;
    juce::Rectangle<float> logoArea;
    juce::Image barShadow;   // the bar's drop shadow at its size, outside its outline only
    bool optionsMenuOpen = false;
    mutable bool showingWhenChecked = false;
    mutable double showingCheckedAtMs = -1.0;   // toolkit clock; -1: ask again
    static constexpr double showingRecheckMs = 100.0;
    UpdateNotice updateNotice;
    UpdateWatcher updateWatcher { *this };
    halvorn::ui::ShortcutRegistry shortcuts;
    std::unique_ptr<halvorn::ui::ShortcutSheet> shortcutSheet;
    halvorn::ui::UiPreferences uiPreferences { *this };
    halvorn::ui::FrameWatchdog frameWatchdog;
    std::unique_ptr<juce::VBlankAttachment> vblank;

    //==============================================================================
    std::array<lmrui::UtilityKnob*, numFooterKnobs> footerKnobs() const noexcept;
    std::array<juce::Component*, 11> headerGroup() noexcept;
    std::array<juce::Component*, 12> footerGroup() noexcept;

    std::unique_ptr<lmrui::ToggleAttachment> makeToggleAttachment (juce::Button&, const juce::String& parameterId);
    void buildColumns();
    void wireColumns();
    void buildHeader();
    void buildFooter();
    void startFrameClock();
    int watchdogFrameIntervalMs() const noexcept;

    void presetBoxChanged();
    /** Loads the programme as one undo step of that name that also gives back the index and
        what the box showed. */
    void loadProgramme (int programme, const char* stepName);
    void userPresetLoaded (const juce::String& name);
    /** Joins what the box showed before and after a load to the open undo step. */
    void performPresetShown (const ShownPreset& before, const ShownPreset& after);
    void refreshPresetBoxText();
    ShownPreset getShownPreset() const;
    void showPreset (const ShownPreset&);
    void showInPresetBox (const ShownPreset&);
    void advanceCharacters();
    void pollProcessorState();
    void showProgramme (int programme);
    void updateUndoButtons();
    void moveThroughHistory (bool forward);
    void pageOfFocusedEngine (int page);

    void renderBarShadow();
    juce::Point<int> barShadowOrigin() const;
    void paintTitle (juce::Graphics&, float alpha);
    void paintFooter (juce::Graphics&, float alpha);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumarestDelayAudioProcessorEditor)
};
