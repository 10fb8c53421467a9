// Both engine columns on the real processor at their size in a 1240 x 840 window, with a manual
// clock for their timers, a gesture recorder and helpers to set parameters and press controls.
#pragma once

#include "editor/column/EngineColumn.h"
#include "editor/controls/UndoSteps.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/ParamIDs.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/column/ColumnTestAccess.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>

namespace columntest
{
namespace ui = tessaline::test::ui;
using tessaline::test::GestureRecorder;
using tessaline::test::ManualTimeline;
using Kind = GestureRecorder::Kind;

enum KnobIndex
{
    age = 0, drive, freq, res, diffuse, pitch, pan, width, level
};

/** The column's size in a window of that size: the floating bar is a third of the middle
    (214..292 px high) less 10 px above and below, and each column half of the bar's width less
    14 px at both ends and a 16 px gap. */
inline juce::Point<int> columnSizeInWindow (int windowWidth, int windowHeight)
{
    const auto middle = windowHeight - 46 - juce::jlimit (98, 112, windowHeight * 95 / 1000);
    const auto bar = juce::jmin (juce::jlimit (214, 292, middle * 33 / 100), middle);
    const auto inner = windowWidth - 28 - 28;
    return { juce::jmin (inner, (inner - 16) / 2), bar - 20 };
}

/** Public throughout, so that tables of actions outside the fixture can drive it. */
class ColumnRig : public ::testing::Test
{
public:
    ColumnRig()
    {
        for (int e = 0; e < 2; ++e)
            makeColumn (e);

        processor.undoManager.clearUndoHistory();
    }

    ~ColumnRig() override
    {
        for (int e = 0; e < 2; ++e)
            destroyColumn (e);
    }

    void makeColumn (int e, int width = 584, int height = 209)
    {
        destroyColumn (e);
        auto& c = columns[(size_t) e];
        c = std::make_unique<EngineColumn> (processor, e);
        c->setSize (width, height);
        c->setVisible (true);

        for (auto* timer : timersOf (*c))
            timeline.watch (*timer);
    }

    /** What a host closing the window does to a column; the clock forgets its timers first. */
    void destroyColumn (int e)
    {
        auto& c = columns[(size_t) e];

        if (c == nullptr)
            return;

        for (auto* timer : timersOf (*c))
            timeline.forget (*timer);

        c.reset();
    }

    static std::vector<juce::Timer*> timersOf (EngineColumn& c)
    {
        std::vector<juce::Timer*> timers { &c.feedbackKnob->slider, &ControlsTestAccess::getWheelGesture (*c.depthRail).getIdleTimer(),
                                           &ControlsTestAccess::getWheelGesture (c.timeBlock).getIdleTimer() };

        for (auto& knob : c.pageKnobs)
            timers.push_back (&knob->slider);

        return timers;
    }

    EngineColumn& column (int e) { return *columns[(size_t) e]; }

    juce::String id (int e, const char* suffix) const { return engineParamId (e, suffix); }

    float plain (const juce::String& parameterId) { return tessaline::test::editor::plain (processor, parameterId); }

    void setPlain (const juce::String& parameterId, float value) { tessaline::test::editor::setPlain (processor, parameterId, value); }

    /** A damaged or stray raw value, as the column reads it, without going through the parameter. */
    void setRaw (const juce::String& parameterId, float value) { processor.valueTreeState.getRawParameterValue (parameterId)->store (value); }

    /** The recorder's check on one parameter's events only: a test's own settings from the
        host side are values outside any gesture. */
    bool wellFormed (const juce::String& parameterId) const
    {
        int depth = 0;

        for (const auto& e : recorder.events)
        {
            if (e.id != parameterId)
                continue;

            if ((e.kind == Kind::begin && depth++ != 0) || (e.kind == Kind::value && depth != 1) || (e.kind == Kind::end && --depth != 0))
                return false;
        }

        return depth == 0;
    }

    /** Every begun gesture ended, on every parameter (values are not looked at). */
    bool gesturesBalanced() const
    {
        std::map<juce::String, int> open;

        for (const auto& e : recorder.events)
        {
            auto& depth = open[e.id];

            if ((e.kind == Kind::begin && depth++ != 0) || (e.kind == Kind::end && --depth != 0))
                return false;
        }

        for (const auto& [parameterId, depth] : open)
            if (depth != 0)
                return false;

        return true;
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        tessaline::test::dispatchPendingMessages();
    }

    /** A press on segment i of a horizontal selector without a title. */
    static void pressSegment (halvorn::glass::SegmentSelector& selector, int segment, int count)
    {
        const auto x = ((float) segment + 0.5f) * (float) selector.getWidth() / (float) count;
        ui::click (selector, { x, (float) selector.getHeight() * 0.5f });
    }

    static juce::Point<float> centreOf (const juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); }

    /** A vertical drag of a knob's dial, upwards for a positive distance. */
    static void dragKnob (lmrui::PrecisionKnob& knob, float distance)
    {
        const auto from = centreOf (knob.slider);
        ui::drag (knob.slider, from, { from.translated (0, -distance * 0.5f), from.translated (0, -distance) });
    }

    LumarestDelayAudioProcessor processor;
    lmr::UndoSteps steps { processor.valueTreeState };
    ManualTimeline timeline;
    GestureRecorder recorder { processor };
    std::array<std::unique_ptr<EngineColumn>, 2> columns;
};
} // namespace columntest
