// Shared helpers of the editor tests: plain parameter values of the real processor, a settled
// undo history, the rig every control test starts from, the order of gestures a host needs,
// double-clicks, typed values and the renders of the controls.
#pragma once

#include "editor/controls/UndoSteps.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "toolkit/ui/controls/ParameterValueEntry.h"

#include "tests/editor/controls/ControlsTestAccess.h"
#include "tests/support/MessagePump.h"
#include "tests/support/UiTestFixtures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

namespace tessaline::test::editor
{
inline float plain (LumarestDelayAudioProcessor& p, const juce::String& id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

inline float defaultPlain (LumarestDelayAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

/** Sets a plain value as automation would, hands it to the tree and forgets the undo history,
    so a test starts from a known, settled state. */
inline void setPlain (LumarestDelayAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    p.valueTreeState.copyState();
    p.undoManager.clearUndoHistory();
}

/** The real processor with what a control's tests watch it through: a recorder of the host's
    calls, a manual timeline for the controls' timers and the window's undo steps. A fixture
    derives from it and adds its control as a member, which then goes before all of these. */
struct ControlRig
{
    /** The last undo step has that name, undoing it brings the parameter back to the plain value
        it had before, and nothing older is left to undo. */
    void expectOneUndoStep (const juce::String& id, const juce::String& name, float before)
    {
        EXPECT_EQ (processor.undoManager.getUndoDescription(), name);
        ASSERT_TRUE (steps.undo());
        EXPECT_NEAR (plain (processor, id), before, 1.0e-3f);
        EXPECT_FALSE (steps.canUndo());
    }

    /** Runs the edit while a host deletes the control as it hears that kind of call (on that
        parameter, or on any when the id is empty). A control still there afterwards gets a
        second on the timeline, so that a burst can end. */
    template <typename Control, typename Edit>
    void editWhileTheHostDeletes (std::unique_ptr<Control>& control, GestureRecorder::Kind deleteOn,
                                  const juce::String& id, Edit&& edit)
    {
        recorder.onEvent = [&control, deleteOn, id] (const GestureRecorder::Event& e)
        {
            if (e.kind == deleteOn && (id.isEmpty() || e.id == id))
                control.reset();
        };

        edit();
        recorder.onEvent = nullptr;

        if (control != nullptr)
            timeline.advanceMs (1000);
    }

    LumarestDelayAudioProcessor processor;
    GestureRecorder recorder { processor };
    ManualTimeline timeline;
    lmr::UndoSteps steps { processor.valueTreeState };
};

/** Per parameter, no begin while its gesture is open and no end while it is closed, as a host
    needs them; with allEnded, every gesture has ended too. Values may come outside gestures (a
    programme's do). */
inline bool beginsAndEndsAlternate (const GestureRecorder& recorder, bool allEnded)
{
    std::map<juce::String, bool> open;

    for (const auto& e : recorder.events)
        if (e.kind != GestureRecorder::Kind::value
            && std::exchange (open[e.id], e.kind == GestureRecorder::Kind::begin) == (e.kind == GestureRecorder::Kind::begin))
            return false;

    for (const auto& [id, isOpen] : open)
        if (isOpen && allEnded)
            return false;

    return true;
}

/** The count a text gives right before a noun ("44 factory presets", "six sections"), in
    figures or as a word up to twelve; -1 when the text names no count before it. */
inline int countBefore (const juce::String& text, const juce::String& noun)
{
    const auto at = text.indexOf (" " + noun);

    if (at < 0)
        return -1;

    const auto word = text.substring (0, at).fromLastOccurrenceOf (" ", false, false).trim();

    if (word.containsOnly ("0123456789") && word.isNotEmpty())
        return word.getIntValue();

    const juce::StringArray words { "zero", "one", "two", "three", "four", "five", "six",
                                    "seven", "eight", "nine", "ten", "eleven", "twelve" };
    return words.indexOf (word.toLowerCase());
}

/** Opens the entry's editor and types the text into it, as a user does before pressing Return. */
inline void typeInto (halvorn::ui::ParameterValueEntry& entry, const juce::String& text)
{
    entry.beginEditing();
    entry.getEditor().setText (text, true);
    tessaline::test::dispatchPendingMessages();
}

/** Press, release, second press, double-click and release, as a mouse delivers them. */
inline void doubleClick (juce::Component& c, juce::Point<float> at, double timeMs = 1000.0)
{
    namespace ui = tessaline::test::ui;
    const juce::Component::SafePointer<juce::Component> safe (&c);
    c.mouseDown (ui::mouseEvent (c, at, ui::leftButton, timeMs, at, 1));

    if (safe != nullptr)
        c.mouseUp (ui::mouseEvent (c, at, {}, timeMs + 40.0, at, 1));

    if (safe != nullptr)
        c.mouseDown (ui::mouseEvent (c, at, ui::leftButton, timeMs + 80.0, at, 2));

    if (safe != nullptr)
        c.mouseDoubleClick (ui::mouseEvent (c, at, ui::leftButton, timeMs + 80.0, at, 2));

    if (safe != nullptr)
        c.mouseUp (ui::mouseEvent (c, at, {}, timeMs + 120.0, at, 2));
}

/** Paints the component into an image and saves it under the renders folder. */
inline juce::Image render (juce::Component& c, const juce::String& name, float scale = 2.0f)
{
    auto image = tessaline::test::ui::paint (c, scale);
    tessaline::test::ui::saveRender (image, name);
    return image;
}

/** The brightest channel times alpha, the largest in the area: how light it looks over black. */
inline int maxLightness (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto channel = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
            best = juce::jmax (best, (int) channel * (int) c.getAlpha() / 255);
        }
    }

    return best;
}

/** Counts the pixels inside the area (in image pixels) whose colour passes the test. */
template <typename Test>
int countPixels (const juce::Image& image, juce::Rectangle<int> area, Test&& passes)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (image.getBounds());
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += passes (data.getPixelColour (x, y)) ? 1 : 0;

    return n;
}

/** Counts pixels of about that colour (each channel within the tolerance, alpha at least 64). */
inline int countColourPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    return countPixels (image, area, [colour, tolerance] (juce::Colour c)
    {
        return c.getAlpha() >= 64
            && std::abs (c.getRed() - colour.getRed()) <= tolerance
            && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
            && std::abs (c.getBlue() - colour.getBlue()) <= tolerance;
    });
}
} // namespace tessaline::test::editor
