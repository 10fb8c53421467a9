// One engine's control strip: header row, time, feedback and depth, four pages of knobs, a hint.
#pragma once

#include "editor/controls/DepthRail.h"
#include "editor/controls/LumarestLookAndFeel.h"
#include "editor/controls/PrecisionKnob.h"
#include "editor/controls/TimeBlock.h"
#include "editor/controls/ToggleAttachment.h"
#include "editor/controls/UndoSteps.h"
#include "toolkit/glass/SegmentSelector.h"
#include "toolkit/ui/ColourTransition.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class LumarestDelayAudioProcessor;

/** The controls of engine A (index 0) or B (1), bound to its "a_" or "b_" parameters: the
    engine button, CHARACTER and REVERSE on top; the time block, FEEDBACK and the depth rail;
    the MACHINE, FILTER, SPACE and OUT pages with their knobs and NOISE, FILTER type or PITCH
    MODE; and a hint line about what the current settings do. The column carries its own look
    and feel, so its accent can follow the engine's character apart from the window's.

    Every action on a button or selector is one undo step named after its parameter; the knobs,
    the time block and the depth rail name their own. The window drives the column once per
    frame (advanceFrame) and ends its interactions before it replaces parameter values
    (cancelInteraction). Message thread only; the processor must outlive the column. */
class EngineColumn : public juce::Component
{
public:
    static constexpr int numPages = 4;
    static constexpr int numPageKnobs = 9;

    /** The page buttons of engine A share this radio group, engine B's the next one. */
    static constexpr int pageRadioGroup = 9100;

    EngineColumn (LumarestDelayAudioProcessor& processor, int engineIndex);
    ~EngineColumn() override;

    /** Shows a page (clamped to MACHINE..OUT) after ending every open interaction. */
    void setPage (int page);

    /** Enables the knobs the routing, filter type and short-echo state leave meaningful and
        rewrites the hint line. False when a callback deleted the column meanwhile. */
    bool updateHints();

    /** Applies an accent and its tint to the column and everything in it. */
    void setAccentColour (juce::uint32 accent);

    /** Ends every open gesture and closes every exact-value entry of the column. */
    void cancelInteraction();

    /** One frame: the selectors' pills glide, the depth handle and time readout follow, the hints
        are brought up to date and a running accent glide moves on by dtMs. False when a callback
        deleted the column meanwhile. */
    bool advanceFrame (float dtMs);

    /** Makes the colour the engine's accent (baseAccent): a 280 ms glide from the current colour,
        or a jump. */
    void setCharacterAccent (juce::uint32 colour, bool glide);

    /** Marks the column as the focused engine's or not; the unfocused one dims its pages. */
    void setFocused (bool shouldBeFocused);

    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Called on every press inside the column, on itself or any of its nested children. */
    std::function<void()> onActivate;

    /** Called (on a copy) whenever the time block, FEEDBACK, the depth rail or a page knob
        begins an interaction. */
    std::function<void()> onInteraction;

private:
    std::atomic<float>* filterTypeValue = nullptr;
    std::atomic<float>* routingValue = nullptr;
    std::atomic<float>* characterValue = nullptr;
    juce::Label hintLabel;
    LumarestDelayAudioProcessor& processor;
    int engineIndex;
    lmr::UndoSteps steps;

public:
    /** The accent of the engine's character; TAPE's until the window first sets it. */
    juce::uint32 baseAccent = 0xffffa94d;

private:
    lmr::LumarestLookAndFeel columnLookAndFeel;

public:
    /** The animated accent; advanceFrame moves it on. */
    halvorn::ui::ColourTransition accentTransition;

    juce::TextButton engineButton, noiseButton, reverseButton;

private:
    std::unique_ptr<lmrui::ToggleAttachment> onAttachment, noiseAttachment, reverseAttachment;

public:
    std::unique_ptr<halvorn::glass::SegmentSelector> characterSelector, filterTypeSelector, pitchModeSelector;
    TimeBlock timeBlock;
    std::unique_ptr<lmrui::PrecisionKnob> feedbackKnob;
    std::unique_ptr<DepthRail> depthRail;

    /** AGE, DRIVE (MACHINE); FREQ, RES (FILTER); DIFFUSE, PITCH (SPACE); PAN, WIDTH, LEVEL (OUT). */
    std::array<std::unique_ptr<lmrui::PrecisionKnob>, numPageKnobs> pageKnobs;

private:
    std::array<int, numPageKnobs> knobPage {};

public:
    /** MACHINE, FILTER, SPACE, OUT. */
    std::array<juce::TextButton, numPages> pageButtons;

private:
    int currentPage = 0;
    int knobAreaY = 0;
    int knobAreaHeight = 0;
    int separatorY = 0;

public:
    /** True for the focused engine's column; set through setFocused. */
    bool focused = true;

private:
    // Tests look inside through it (tests/editor/column/ColumnTestAccess.h).
    friend class ColumnTestAccess;

    void callOnInteraction();
    void layOutPage (const std::array<juce::Rectangle<int>, 3>& cells, int cellWidth, int knobHeight);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineColumn)
};
