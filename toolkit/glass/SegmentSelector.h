// A row (or column) of labelled segments for one choice parameter, with a gliding lit pill.
#pragma once

#include "toolkit/ui/WheelAccumulator.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace halvorn::glass
{
/** Segment i stands for the parameter's plain value i. A click, the arrows or the wheel select;
    every selection is one complete host gesture. The pill glides only while the owner calls
    advanceAnimation() once per frame. The host may delete the selector while it hears the
    gesture: the gesture still ends, and nothing of the selector is touched afterwards. */
class SegmentSelector : public juce::Component,
                        public juce::SettableTooltipClient
{
public:
    SegmentSelector (juce::RangedAudioParameter& parameter, const juce::StringArray& items, bool vertical, const juce::String& title);
    ~SegmentSelector() override;

    /** One frame of the pill's glide toward the selection. */
    void advanceAnimation();

    /** The segment under a point, -1 outside the trough (and over the title). */
    int getSegmentAt (juce::Point<int> point) const;

    int getSelectedIndex() const noexcept { return selected; }
    float getHighlightPosition() const noexcept { return highlightPosition; }

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheelDetails) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    juce::uint32 accent = 0xffff4a2b;   // the pill's two colours; the owner overwrites both
    juce::uint32 accent2 = 0xffff7d57;

protected:
    /** Sends the index to the parameter as one complete gesture (nothing when it already has
        that value). The last thing every click, key and wheel step does, so an owner that
        wraps it in its own undo step or gesture may even let the host delete the selector. */
    virtual void select (int index);

private:
    int clampIndex (int index) const noexcept;
    juce::Rectangle<float> getTroughBounds() const;
    juce::Rectangle<float> getSegmentBounds (float position) const;

    juce::RangedAudioParameter& parameter;
    juce::StringArray items;
    bool vertical;
    juce::String title;
    int selected = 0;
    int hover = -1;
    float highlightPosition = 0.0f;
    ui::WheelAccumulator wheel;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentSelector)
};
} // namespace halvorn::glass
