// The controls' test interface: what the time block, the depth rail and the knobs hold inside,
// which only tests look at.
#pragma once

#include "editor/controls/DepthRail.h"
#include "editor/controls/PrecisionKnob.h"
#include "editor/controls/TimeBlock.h"

/** The controls' friend in the tests. */
class ControlsTestAccess
{
public:
    // The time block: what its readout shows and where, its buttons and its wheel burst.
    static const juce::String& getPrimaryText (const TimeBlock& b) noexcept { return b.primaryText; }
    static const juce::String& getSecondaryText (const TimeBlock& b) noexcept { return b.secondaryText; }
    static float getShownEchoMs (const TimeBlock& b) noexcept { return b.shownEchoMs; }
    static bool isScrubArmed (const TimeBlock& b) noexcept { return b.scrubArmed; }
    static bool isScrubbing (const TimeBlock& b) noexcept { return b.scrubbing; }
    static bool isReadoutHovered (const TimeBlock& b) noexcept { return b.readoutHovered; }
    static juce::Rectangle<int> getReadoutArea (const TimeBlock& b) noexcept { return b.readoutArea; }
    static juce::TextButton& getSyncButton (TimeBlock& b) noexcept { return b.syncButton; }
    static juce::TextButton& getTimeModeButton (TimeBlock& b) noexcept { return b.timeModeButton; }
    static halvorn::ui::GestureCoalescer& getWheelGesture (TimeBlock& b) noexcept { return b.wheelGesture; }
    static juce::uint32 getAccent (const TimeBlock& b) noexcept { return b.accent; }

    // The depth rail: the parameter's depth, where the handle is drawn, its wheel burst.
    static float getTargetDepth (const DepthRail& r) noexcept { return r.targetDepth; }
    static float getShownDepth (const DepthRail& r) noexcept { return r.shownDepth; }
    static halvorn::ui::GestureCoalescer& getWheelGesture (DepthRail& r) noexcept { return r.wheelGesture; }
    static juce::uint32 getAccent (const DepthRail& r) noexcept { return r.accent; }

    // The knob: its layout, its caption and whether its slider holds a drag.
    static int getSizeVariant (const lmrui::PrecisionKnob& k) noexcept { return k.size; }
    static juce::Label& getCaption (lmrui::PrecisionKnob& k) noexcept { return k.label; }
    static bool isDragActive (const lmrui::PrecisionKnob::Slider& s) noexcept { return s.dragActive; }
};
