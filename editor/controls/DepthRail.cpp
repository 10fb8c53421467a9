// One engine's depth: a front-to-back rail with a perspective handle and an exact entry.
#include "editor/controls/DepthRail.h"

#include "editor/controls/ParameterSteps.h"
#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/ui/AccessibleText.h"
#include "toolkit/ui/Juce7Compat.h"
#include "toolkit/ui/ModifierConvention.h"

#include <cmath>

namespace
{
namespace palette = halvorn::glass::palette;
using halvorn::glass::withAlphaByte;

// The step grid shared by the wheel, the arrow keys and the exact entry: 5 per plain step, 1 per
// fine step, in the parameter's -100..100 units.
constexpr halvorn::ui::StepGrid depthGrid { halvorn::ui::StepGrid::absolute, 5.0, 1.0, 0.0 };

// Turns a 0..1 opacity into a byte, rounded and clamped, so 0.62 becomes 158 and anything above 1
// stays 255.
int alphaByte (float alpha) noexcept
{
    return juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
}
} // namespace

DepthRail::DepthRail (juce::RangedAudioParameter* parameterToUse, juce::String railName, lmr::UndoSteps undoSteps)
    : parameter (parameterToUse),
      name (std::move (railName)),
      steps (undoSteps),
      valueEntry (*parameter, name + " exact value", {}, steps.getUndoManager())
{
    jassert (parameter != nullptr);

    // Stores only the target as -1..1 (plain 40 becomes 0.4); the drawn handle catches up frame by
    // frame in advanceAnimation.
    attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float value)
    {
        targetDepth = lmr::finitePlainValue (*parameter, value) * 0.01f;
        repaint();
    }, nullptr);

    // An empty name still gives assistive technology the name "Depth".
    halvorn::ui::setAccessibleText (*this, name.isNotEmpty() ? name : juce::String ("Depth"), "front to back stage position");
    setWantsKeyboardFocus (true);
    setTooltip (juce::String::fromUTF8 ("DEPTH \xe2\x80\x94" " stages repeats front to back; level, air, smear, arrival and width "
                                        "move together. Wheel or arrows step 5, Shift = fine, double-click for neutral"));

    // Wheel bursts and arrow-key steps go through this coalescer, so a burst opens and closes one
    // gesture and one undo step named "Depth".
    wheelGesture.setParameter (parameter);
    lmr::useUndoSteps (wheelGesture, steps, "Depth");

    // Runs the callback once with the current value; copying it into shownDepth makes the first
    // paint show the real depth instead of gliding in from 0.
    attachment->sendInitialUpdate();
    shownDepth = targetDepth;

    valueEntry.hideName();
    halvorn::ui::FeelSettings feel;
    feel.grid = depthGrid;
    valueEntry.setFeel (feel);
    valueEntry.setComponentID (parameter->getParameterID());
    valueEntry.setTextFunctions ([] (float value) { return juce::String (value, 1) + " %"; },
                                 [] (const juce::String& text) { return halvorn::ui::parseNumberWithSuffix (text, "%"); });
    // The entry is about to edit, so any drag or wheel gesture is closed first; the SafePointer
    // guards against ending a gesture deleting the rail.
    valueEntry.onBeforeInteraction = [this]
    {
        const SafePointer<DepthRail> safe (this);
        endDrag();

        if (safe != nullptr)
            callOnInteraction();
    };
    lmr::useUndoSteps (valueEntry, steps);
    addAndMakeVisible (valueEntry);
}

DepthRail::~DepthRail()
{
    // Leaves no gesture or undo step open on the parameter once the rail is gone.
    cancelInteraction();
}

//==============================================================================
float DepthRail::getRailLength() const noexcept
{
    // For a width of 260 the rail is 200 px long; a rail narrower than both insets gives 0.
    return juce::jmax ((float) getWidth() - 2.0f * railInset, 0.0f);
}

float DepthRail::depthToX (float depth) const noexcept
{
    // Maps -1 to the left inset, 0 to the middle and 1 to the right end; with length 200, depth
    // 0.5 sits at 30 + 0.75 * 200 = 180.
    return railInset + (depth + 1.0f) * 0.5f * getRailLength();
}

void DepthRail::setAccent (juce::uint32 newAccent)
{
    accent = newAccent;
    repaint();
}

void DepthRail::callOnInteraction()
{
    // Calls a copy, so the callback may replace or clear onInteraction while it runs.
    if (auto callback = onInteraction)
        callback();
}

void DepthRail::cancelInteraction()
{
    const SafePointer<DepthRail> safe (this);
    // The entry is closed before the drag ends; the drag is ended only if closing the entry left
    // the rail alive.
    valueEntry.cancelEditing();
    valueEntry.endInteraction();

    if (safe != nullptr)
        endDrag();
}

void DepthRail::endDragGesture()
{
    // The flag makes repeated calls from mouseUp, focusLost and cancelInteraction end the gesture
    // once.
    if (! dragging)
        return;

    // the flag first: the host may delete the rail as it hears the end
    dragging = false;
    lmr::endGestures (steps, { parameter });
}

void DepthRail::endDrag()
{
    const SafePointer<DepthRail> safe (this);
    // The wheel burst ends before the drag gesture, and the drag is touched only if the rail
    // survived.
    wheelGesture.endGesture();

    if (safe != nullptr)
        endDragGesture();
}

void DepthRail::advanceAnimation()
{
    // Each frame covers 30 % of the remaining gap (0 towards 1 gives 0.3, 0.51, 0.657 ...);
    // repainting stops once it is within 0.0015.
    if (std::abs (targetDepth - shownDepth) <= 0.0015f)
        return;

    shownDepth += (targetDepth - shownDepth) * 0.3f;
    repaint();
}

//==============================================================================
void DepthRail::mouseDown (const juce::MouseEvent& e)
{
    // Only an enabled rail reacts, and only to a press of the left button alone.
    if (! isEnabled() || ! halvorn::ui::isLeftPressOnly (e.mods))
        return;

    const SafePointer<DepthRail> safe (this);

    if (! lmr::startAction (*this))
        return;

    // A running wheel burst is closed so that it does not merge into the drag's undo step.
    wheelGesture.endGesture();

    if (safe == nullptr)
        return;

    // a press on or near the handle keeps it under the pointer; elsewhere it jumps there
    const auto handleX = depthToX (juce::jlimit (-1.0f, 1.0f, targetDepth));
    // Worked case, length 200: the handle is at 180 and a press at 186 keeps offset 6, so the
    // value stays 50; a press at 100 has offset 0 and the handle jumps there.
    grabOffset = std::abs (e.position.x - handleX) <= 12.0f ? e.position.x - handleX : 0.0f;
    dragX = lastMouseX = e.position.x;

    // The undo step opens before the gesture begins, so the whole drag becomes one step named
    // "Depth".
    steps.begin ("Depth");

    if (safe == nullptr)
        return;

    // The flag is raised before beginGesture, so endDragGesture can close the gesture even if the
    // host reacts at once.
    dragging = true;
    attachment->beginGesture();

    if (safe != nullptr)
        dragTo (e);
}

void DepthRail::dragTo (const juce::MouseEvent& e)
{
    // With the fine modifier, 10 px of pointer movement moves the virtual position 1 px, which is
    // 1 unit on a 200 px rail.
    const auto fine = e.mods.testFlags (halvorn::ui::getModifierConvention().fineModifiers);
    dragX += (e.position.x - lastMouseX) * (fine ? 0.1f : 1.0f);
    lastMouseX = e.position.x;

    // Example, length 200: dragX 186 and offset 6 give (186 - 6 - 30) / 200 * 200 - 100 = 50; the
    // jmax avoids dividing by a zero-length rail.
    const auto value = (dragX - grabOffset - railInset) / juce::jmax (getRailLength(), 1.0f) * 200.0f - 100.0f;
    attachment->setValueAsPartOfGesture (juce::jlimit (-100.0f, 100.0f, value));
}

void DepthRail::mouseDrag (const juce::MouseEvent& e)
{
    // Only a press that opened a gesture moves the value; presses refused in mouseDown leave
    // dragging false.
    if (dragging)
        dragTo (e);
}

void DepthRail::mouseUp (const juce::MouseEvent&)
{
    endDragGesture();
}

void DepthRail::focusLost (FocusChangeType)
{
    // Losing focus closes both a drag and a wheel burst, so neither gesture is left hanging.
    endDrag();
}

void DepthRail::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The reset goes to plain 0, normalised through the parameter's own range, as one undo step
    // named "Reset depth".
    if (! isEnabled() || ! halvorn::ui::isLeftPressOnly (e.mods))
        return;

    // the neutral depth, not the parameter's default (which differs per engine)
    if (lmr::startAction (*this))
        lmr::setParameterAsStep (steps, "Reset depth", *parameter, parameter->convertTo0to1 (0.0f), *this);
}

// Runs before every wheel or key step: it closes the entry and any drag, announces the
// interaction, and returns false if any of these deleted the rail.
bool DepthRail::prepareStep()
{
    const SafePointer<DepthRail> safe (this);
    valueEntry.cancelEditing();
    valueEntry.endInteraction();

    if (safe == nullptr)
        return false;

    endDragGesture();

    if (safe == nullptr)
        return false;

    callOnInteraction();
    return safe != nullptr;
}

void DepthRail::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (! isEnabled() || ! prepareStep())
        return;

    // The accumulator gathers scroll deltas into whole grid steps, and the coalescer keeps the
    // whole burst as one gesture.
    lmr::stepByWheel (wheel, wheelGesture, e, details, depthGrid);
}

bool DepthRail::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers().withoutMouseButtons();
    // Only plain or Shift-modified Left and Right are handled; any other key or modifier
    // combination returns false and passes up.
    const auto plainOrShift = mods == juce::ModifierKeys() || mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto code = key.getKeyCode();
    const auto direction = code == juce::KeyPress::rightKey ? 1 : (code == juce::KeyPress::leftKey ? -1 : 0);

    if (! plainOrShift || direction == 0 || ! isEnabled())
        return false;

    // Shift selects the fine step of 1 instead of 5; the key counts as used even when prepareStep
    // stops the step.
    if (prepareStep())
        wheelGesture.step (direction, depthGrid, mods.isShiftDown());

    return true;
}

void DepthRail::visibilityChanged()
{
    // Hiding or disabling the rail (or a parent) ends its open interactions.
    lmr::endInteractionWhenUnusable (*this);
}

void DepthRail::enablementChanged()
{
    lmr::endInteractionWhenUnusable (*this);
}

//==============================================================================
void DepthRail::resized()
{
    // The exact entry sits in the top-right corner, 2 px from the edge; the title is kept 88 px
    // short of the right edge so it never runs underneath.
    valueEntry.setBounds (getWidth() - 86, 0, 84, 24);
}

void DepthRail::paint (juce::Graphics& g)
{
    // Dims everything drawn below while the rail or a parent is disabled.
    const halvorn::glass::ScopedDisabledLayer disabledLayer (g, *this);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto titleHeight = juce::jmin (h, 24.0f);

    g.setColour (juce::Colour (palette::textMuted));
    g.setFont (halvorn::glass::makeFont (9.5f, true).withExtraKerningFactor (0.12f));
    g.drawText (name, juce::Rectangle<float> (0.0f, 0.0f, juce::jmax (w - 88.0f, 0.0f), titleHeight),
                juce::Justification::centred, true);

    // The rail is centred in the space under the title: a height of 60 gives 18 + 24 = 42.
    const auto cy = juce::jmax (h - titleHeight, 0.0f) * 0.5f + titleHeight;
    const auto length = getRailLength();

    // the end labels keep 2 px clear of the track, narrowed when a typeface writes them wider
    const auto labelFont = halvorn::glass::makeFont (8.5f, true).withExtraKerningFactor (0.1f);
    // The 24.8 px left for each end label: a 31 px wide "FRONT" is squeezed to 0.8 of its width.
    const auto labelRoom = railInset - 1.2f - 2.0f - 2.0f;
    const auto drawEndLabel = [&g, &labelFont, labelRoom] (const juce::String& text, juce::Rectangle<float> area,
                                                           juce::Justification justification)
    {
        auto font = labelFont;
        const auto width = halvorn::compat::getStringWidth (font, text);

        if (width > labelRoom)
            font.setHorizontalScale (labelRoom / width);

        g.setFont (font);
        g.drawText (text, area, justification, false);
    };

    g.setColour (juce::Colour (palette::faint));
    drawEndLabel ("FRONT", { 2.0f, cy - 7.0f, 34.0f, 14.0f }, juce::Justification::centredLeft);
    drawEndLabel ("BACK", { w - 34.0f, cy - 7.0f, 32.0f, 14.0f }, juce::Justification::centredRight);

    g.setColour (juce::Colour (0xff10141au));
    // The dark groove overhangs the rail by 1.2 px at each end, which labelRoom allows for.
    g.fillRoundedRectangle (juce::Rectangle<float> (28.8f, cy - 3.0f, juce::jmax (length + 2.4f, 0.0f), 6.0f), 3.0f);
    g.setColour (withAlphaByte (palette::black, 115));
    g.fillRect (juce::Rectangle<float> (30.3f, cy - 2.6f, juce::jmax (length - 0.6f, 0.0f), 1.0f));
    g.setColour (withAlphaByte (palette::white, 15));
    g.fillRect (juce::Rectangle<float> (30.3f, cy + 3.4f, juce::jmax (length - 0.6f, 0.0f), 1.0f));

    // A rail of zero length skips its gradient stripe.
    if (length > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (withAlphaByte (palette::faint, 51), railInset, cy,
                                                 withAlphaByte (palette::text, 178), railInset + length, cy, false));
        g.fillRoundedRectangle (juce::Rectangle<float> (railInset, cy - 1.6f, length, 3.2f), 1.6f);
    }

    // ticks crowd towards FRONT and shorten towards BACK, as a floor seen in perspective
    g.setColour (withAlphaByte (palette::edge, 230));

    for (int i = 1; i <= 6; ++i)
    {
        // Example: tick 1 sits at t = 0.089 with half-height 4.28, tick 6 at the back end with
        // half-height 2.
        const auto t = std::pow ((float) i / 6.0f, 1.35f);
        const auto x = railInset + t * length;
        const auto half = 4.5f - 2.5f * t;
        g.drawLine (x, cy - half, x, cy + half, 1.0f);
    }

    const auto centreX = railInset + length * 0.5f;
    g.setColour (withAlphaByte (palette::textMuted, 204));
    g.drawLine (centreX, cy - 6.0f, centreX, cy + 6.0f, 1.2f);

    // At the front (u = 0) the handle has radius 7.5 and full opacity; at the back (u = 1) it has
    // radius 4.6, 158 opacity and a 102-opacity core, inside a halo 2.2 times its size.
    const auto u = (juce::jlimit (-1.0f, 1.0f, shownDepth) + 1.0f) * 0.5f;
    const juce::Point<float> handle (railInset + u * length, cy);
    const auto r = 7.5f - 2.9f * u;
    const auto circle = [handle] (float radius) { return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (handle); };

    g.setColour (withAlphaByte (accent, 71));
    g.fillEllipse (circle (2.2f * r));
    g.setColour (withAlphaByte (accent, alphaByte (1.0f - 0.38f * u)));
    g.fillEllipse (circle (r));
    g.setColour (withAlphaByte (palette::textBright, alphaByte (0.9f - 0.5f * u)));
    g.fillEllipse (circle (0.34f * r));

    // A rounded accent frame around the whole rail shows keyboard focus.
    if (hasKeyboardFocus (false))
    {
        g.setColour (withAlphaByte (accent, 166));
        g.drawRoundedRectangle (juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f)), 6.0f, 1.0f);
    }
}
