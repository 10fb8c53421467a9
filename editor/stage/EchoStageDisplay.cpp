// The echo stage: both engines as lanes of repeats on a perspective stage, edited by hand.
#include "editor/stage/EchoStageDisplay.h"

#include "editor/controls/EngineCharacter.h"
#include "editor/controls/ParameterSteps.h"
#include "processor/LumarestDelayAudioProcessor.h"

#include <cmath>

// gestures takes a reference to model, which the header declares before gestures, so model is
// already built. Its undo handle is on the same processor's tree, so its steps go to that
// processor's history.
EchoStageDisplay::EchoStageDisplay (LumarestDelayAudioProcessor& p)
    : model (p.valueTreeState, p.core.meters),
      gestures (*this, model, p.valueTreeState, lmr::UndoSteps (p.valueTreeState))
{
    // An opaque component has nothing painted behind it, so paint must cover every pixel.
    setOpaque (true);
    setTooltip (juce::String::fromUTF8 ("ECHO STAGE \xe2\x80\x94 drag a head node: sideways = time, up/down = depth; "
                                        "last repeat or wheel = feedback. Cmd+wheel = time, Alt+wheel = depth, "
                                        "Shift = fine, right-click for the lane menu"));
}

EchoStageDisplay::~EchoStageDisplay()
{
    // Ends any open drag or wheel gesture before the members are destroyed.
    cancelInteraction();
}

juce::String EchoStageDisplay::resetEngineStepName (int lane)
{
    // Lane 0 is named A; any other value is named B.
    return juce::String ("Reset engine ") + (lane == 0 ? "A" : "B");
}

juce::String EchoStageDisplay::copyStepName (int fromLane)
{
    return fromLane == 0 ? "Copy A to B" : "Copy B to A";
}

//==============================================================================
void EchoStageDisplay::setFocusedLane (int lane)
{
    model.setFocusedLane (lane);
    repaint();
}

void EchoStageDisplay::setReducedVisualEffects (bool shouldBeReduced)
{
    // Repaints only when the model reports that the setting changed.
    if (model.setReducedEffects (shouldBeReduced))
        repaint();
}

void EchoStageDisplay::setReveal (float amount)
{
    model.setReveal (amount);
}

void EchoStageDisplay::setAccentColour (juce::uint32 colour, bool animate)
{
    // The renderer reports whether the accent change needs a repaint; with animate it may fade
    // over later frames instead.
    if (renderer.setAccentColour (colour, animate, getWidth(), getHeight(), model.getGeometry()))
        repaint();
}

void EchoStageDisplay::setBottomInset (int pixels)
{
    // An unchanged inset returns early, skipping a relayout.
    if (pixels == bottomInset)
        return;

    bottomInset = pixels;
    // Called by hand because the inset changes the layout without changing the component's size.
    resized();
    repaint();
}

void EchoStageDisplay::resized()
{
    model.setArea (getWidth(), getHeight(), bottomInset);
    renderer.resized (getWidth(), getHeight(), model.getGeometry());
}

//==============================================================================
bool EchoStageDisplay::advanceAnimation (float elapsedMs)
{
    // A non-finite frame time counts as zero, so glides and fades do not step by NaN or infinity.
    elapsedMs = std::isfinite (elapsedMs) ? elapsedMs : 0.0f;
    auto moving = false;

    for (int i = 0; i < 2; ++i)
    {
        // Each frame both lanes are checked, but sprites are rebuilt only when the renderer says
        // the lane's character changed. A rebuild counts as motion so the new sprites get painted.
        const auto character = lmr::characterIndex (model.lane (i).rawCharacter.read());

        if (renderer.needsLaneSprites (i, character))
        {
            model.setCharacter (i, character);
            renderer.renderLaneSprites (i, character, model.lane (i).colour);
            moving = true;
        }
    }

    // Each advance call sits left of the ||, so every one runs each frame even when an earlier one
    // already reported motion.
    moving = model.glide (elapsedMs, gestures.getPointer(), renderer.getFonts()) || moving;
    moving = renderer.advanceAccentFade (elapsedMs) || moving;
    moving = renderer.advanceLayers (elapsedMs, getWidth(), getHeight(), model.getGeometry()) || moving;

    // The model decides: the header says it repaints while anything moves and once every 120
    // frames otherwise.
    if (! model.shouldRepaint (moving))
        return false;

    repaint();
    return true;
}

void EchoStageDisplay::paint (juce::Graphics& g)
{
    renderer.paint (g, model, gestures.getPointer(), getWidth(), getHeight());
}

//==============================================================================
void EchoStageDisplay::cancelInteraction() { gestures.cancel(); }
void EchoStageDisplay::showLaneMenu (int lane) { gestures.showLaneMenu (lane); }
void EchoStageDisplay::handleLaneMenuResult (int lane, int itemId) { gestures.handleLaneMenuResult (lane, itemId); }

void EchoStageDisplay::mouseMove (const juce::MouseEvent& e) { gestures.mouseMove (e); }
void EchoStageDisplay::mouseExit (const juce::MouseEvent&) { gestures.mouseExit(); }
void EchoStageDisplay::mouseDown (const juce::MouseEvent& e) { gestures.mouseDown (e); }
void EchoStageDisplay::mouseDrag (const juce::MouseEvent& e) { gestures.mouseDrag (e); }
void EchoStageDisplay::mouseUp (const juce::MouseEvent& e) { gestures.mouseUp (e); }
void EchoStageDisplay::mouseDoubleClick (const juce::MouseEvent& e) { gestures.mouseDoubleClick (e); }

void EchoStageDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    gestures.mouseWheelMove (e, details);
}

void EchoStageDisplay::visibilityChanged()
{
    // Hiding and disabling go through the same helper, so either ends an interaction the view can
    // no longer finish.
    lmr::endInteractionWhenUnusable (*this);
}

void EchoStageDisplay::enablementChanged()
{
    lmr::endInteractionWhenUnusable (*this);
}
