// One engine's delay time: a scrubbable readout with SYNC, TAP, the time-change mode and EDIT.
#pragma once

#include "editor/controls/UndoSteps.h"
#include "toolkit/ui/GestureCoalescer.h"
#include "toolkit/ui/controls/ParameterValueEntry.h"
#include "toolkit/ui/WheelAccumulator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class LumarestDelayAudioProcessor;

/** Shows the note value (synced) or the time (free) with a second line for the length at the
    tempo or the engine's actual echo time. Dragging the readout scrubs the time: 24 px per note
    value synced, 150 px per octave free, a quarter of that with SHIFT; the wheel steps one note
    value or one semitone (a tenth with SHIFT); a double-click resets what the readout shows.
    TAP sets a free time from the tapped tempo and switches SYNC off; EDIT (or Return) types a
    free time or picks a note value from a menu. Every action is one named undo step.
    Parameter changes may arrive on any thread; the readout follows on the next tick(). */
class TimeBlock : public juce::Component,
                  public juce::SettableTooltipClient,
                  public juce::AudioProcessorValueTreeState::Listener
{
public:
    TimeBlock (LumarestDelayAudioProcessor& processor, int engineIndex);
    ~TimeBlock() override;

    /** Once per frame: hides a finished exact entry, follows the echo-time meter and refreshes
        the readout after parameter changes. */
    void tick();

    /** Closes the exact entry without change and ends every open gesture of the block. */
    void cancelInteraction();

    /** What EDIT and Return do: the exact entry for a free time, the note menu when synced. */
    void showTimeEditor();

    /** Recomputes both readout lines and the mode button's text from the parameters. */
    void refreshReadout();

    /** Only marks the readout for the next tick(); may run on any thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The 21 note values, the current one ticked; item id = note index + 1. */
    juce::PopupMenu createDivisionMenu() const;

    /** The note menu's result: ids 1 to 21 choose that note value, anything else (a dismissed
        menu) nothing. */
    void chooseDivision (int itemId);

    /** TAP's action: a tempo from the taps (3 s apart or more starts over), which switches
        SYNC off and sets the free time. */
    void tapTempo();

    /** The mode button's action: REPITCH and FADE swap. */
    void toggleTimeMode();

    void setAccent (juce::uint32 newAccent);

    /** The exact free-time entry; null when the engine has no time parameter. */
    halvorn::ui::ParameterValueEntry* getTimeEntry() noexcept { return timeEntry.get(); }

    /** Called (on a copy) whenever the block begins an interaction. */
    std::function<void()> onInteraction;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;
    void resized() override;

private:
    // Tests look inside through it (tests/editor/controls/ControlsTestAccess.h).
    friend class ControlsTestAccess;

    /** A toggle bound by a parameter attachment, which also "clicks" it when the parameter
        changed elsewhere; a click that disagrees with the parameter is the user's. */
    class SyncButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        using juce::Button::clicked;

        juce::RangedAudioParameter* parameter = nullptr;
        std::function<void()> beforeUserClick;
        bool lastClickWasUser = false;

        void clicked() override;
    };

    juce::TextButton editButton;
    std::unique_ptr<halvorn::ui::ParameterValueEntry> timeEntry;
    float scrubAccumulated = 0.0f;
    float scrubLastDiff = 0.0f;
    bool timeGestureOpen = false;
    bool divisionGestureOpen = false;
    LumarestDelayAudioProcessor& processor;
    int engineIndex;
    lmr::UndoSteps steps;
    juce::String timeId, syncId, divisionId, timeModeId;
    juce::RangedAudioParameter* timeParameter = nullptr;
    juce::RangedAudioParameter* divisionParameter = nullptr;
    juce::RangedAudioParameter* timeModeParameter = nullptr;
    juce::RangedAudioParameter* syncParameter = nullptr;
    std::atomic<float>* syncValue = nullptr;
    std::atomic<float>* timeValue = nullptr;
    std::atomic<float>* divisionValue = nullptr;
    halvorn::ui::WheelAccumulator wheel;
    halvorn::ui::GestureCoalescer wheelGesture;
    SyncButton syncButton;
    juce::TextButton tapButton;
    juce::TextButton timeModeButton;
    std::unique_ptr<juce::ButtonParameterAttachment> syncAttachment;
    juce::String primaryText { "1/4" };
    juce::String secondaryText;
    juce::uint32 accent = 0xffffa94d;
    float shownEchoMs = 500.0f;
    float scrubStartMs = 500.0f;
    int scrubStartDivision = 13;
    bool scrubArmed = false;
    bool scrubbing = false;
    bool readoutHovered = false;
    double lastTapMs = -1.0;
    double tapIntervalMs = 0.0;
    std::atomic<bool> readoutDirty { true };
    juce::Rectangle<int> readoutArea;
    int labelHeight = 12;
    int readoutHeight = 34;
    int subHeight = 13;
    int buttonRowHeight = 26;
    float readoutFontHeight = 32.0f;

    bool isSynced() const noexcept;
    float currentTimeMs() const noexcept;
    int currentDivision() const noexcept;
    void callOnInteraction();
    bool closeTimeEntry();   // false when the block went away meanwhile
    void endScrub();
    void endTimeGestures();
    void scrubTo();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeBlock)
};
