// What moves on the window's frames: the intro, the accent colours, the focus and the columns.
#include "editor/window/LumarestDelayAudioProcessorEditor.h"

#include "editor/controls/EngineCharacter.h"

#include <cmath>

namespace
{
// Length of the accent's glide, handed to accentTransition.setTarget whenever updateAccentColour
// is asked to animate while the window shows.
constexpr float accentGlideMs = 280.0f;
} // namespace

//==============================================================================
bool LumarestDelayAudioProcessorEditor::isShowingForFrames() const
{
    return frameClock.isWindowShowing();
}

// Each step below may run code that closes the window, so the SafePointer is checked after the
// stage's step and after every column's, and nothing of this window is touched once it is gone.
// The poll comes last and does its own counting, working only every framesPerPoll frames.
void LumarestDelayAudioProcessorEditor::advanceFrame (float dtMs)
{
    if (! isShowingForFrames())
        return;

    const SafePointer<LumarestDelayAudioProcessorEditor> safe (this);

    if (intro.mode != IntroAnimation::done)
    {
        intro.advance (dtMs);
        applyIntroAnimation();
        repaint();
    }

    // The stage's haze, behind the bar's corners too, fades along with the accent.
    if (accentTransition.advance (dtMs))
    {
        setAccentColour (accentTransition.getCurrentColour());
        floatingBar.repaintCorners();
    }

    // Hidden on the way: nothing should be left half-faded for the next showing.
    if (! isShowingForFrames() && (intro.mode != IntroAnimation::done || ! accentTransition.hasEnded()))
    {
        // Marking the intro done and then applying it puts every part where intro.evaluate()
        // places it for that mode, and resetting the transition to its target snaps the colour
        // instead of leaving it mid-glide.
        intro.mode = IntroAnimation::done;
        accentTransition.reset (accentTransition.target);
        applyIntroAnimation();
        setAccentColour (accentTransition.getCurrentColour());
    }

    // Read before the stage advances, so the bar is repainted only on the frame where stale
    // pictures become settled, not on every frame.
    const auto stageWasStale = stage.hasStalePictures();
    stage.advanceAnimation (dtMs);

    if (safe == nullptr)
        return;

    // The bar's edges and corners show the stage behind them: its pictures rendered anew for a
    // settled size are drawn there too.
    if (stageWasStale && ! stage.hasStalePictures())
        floatingBar.repaint();

    // A column slot may be empty; each one that exists gets the frame.
    for (auto& column : floatingBar.columns)
    {
        if (column != nullptr)
            column->advanceFrame (dtMs);

        if (safe == nullptr)
            return;
    }

    header.getRoutingSelector().advanceAnimation();

    advanceCharacters();
    pollProcessorState();
}

// For both engines, reads the character value, maps it with characterIndex and compares it with
// lastCharacter. A negative lastCharacter means no character has been seen yet: that first
// sighting jumps rather than glides. With lastCharacter at { -1, -1 } after opening, both engines
// are first, so updateAccentColour (false) snaps the accent.
void LumarestDelayAudioProcessorEditor::advanceCharacters()
{
    bool changed = false, anyFirst = false;

    for (int engine = 0; engine < 2; ++engine)
    {
        if (characterValues[engine] == nullptr)
            continue;

        const auto c = lmr::characterIndex (characterValues[engine]->load());

        if (c == lastCharacter[engine])
            continue;

        const auto first = lastCharacter[engine] < 0;
        anyFirst = anyFirst || first;
        lastCharacter[engine] = c;
        changed = true;

        // A hidden column jumps: nobody would see its glide.
        if (auto* column = getColumn (engine))
            column->setCharacterAccent (lmr::characterColour (c), ! first && isShowingForFrames() && column->isVisible());
    }

    if (changed)
        updateAccentColour (! anyFirst);
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::updateAccentColour (bool animate)
{
    // Clamped so the lane indexes lastCharacter within its two entries: a lane of 2 reads entry 1,
    // a lane of -1 reads entry 0.
    const auto focused = juce::jlimit (0, 1, stage.getFocusedLane());
    const auto colour = lmr::characterColour (lastCharacter[focused]);
    // A glide only when asked for and the window shows; otherwise the transition and the stage are
    // set at once.
    const auto glide = animate && isShowingForFrames();

    if (glide)
        accentTransition.setTarget (colour, accentGlideMs);
    else
        accentTransition.reset (colour);

    stage.setAccentColour (colour, glide);
    floatingBar.repaintCorners();
    // Applies what the transition holds now; during a glide the following frames of advanceFrame
    // carry it on toward the target.
    setAccentColour (accentTransition.getCurrentColour());
}

void LumarestDelayAudioProcessorEditor::setAccentColour (juce::uint32 colour)
{
    // The tint is derived once, so the look and the header always get the same pair.
    const auto tint = lmr::accentTint (colour);
    lookAndFeel.setAccentColours (colour, tint);
    header.setAccentColours (colour, tint);
    repaint();
}

// Choosing the lane already focused does nothing, so a running glide is not restarted.
void LumarestDelayAudioProcessorEditor::focusEngine (int engine)
{
    if (engine == stage.getFocusedLane())
        return;

    stage.setFocusedLane (engine);
    updateAccentColour (true);
    updateEngineFocus();
}

void LumarestDelayAudioProcessorEditor::updateEngineFocus()
{
    for (int engine = 0; engine < 2; ++engine)
        if (auto* column = getColumn (engine))
            column->setFocused (engine == stage.getFocusedLane());
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::applyIntroAnimation()
{
    // The look is evaluated once: its header values go to the header's controls and the update
    // notice, its footer values to the floating bar and the footer's controls. An offset of zero
    // gives an identity transform rather than a zero translation.
    const auto look = intro.evaluate();

    const auto place = [] (juce::Component* c, float alpha, float offset)
    {
        if (c == nullptr)
            return;

        c->setAlpha (alpha);
        c->setTransform (offset != 0.0f ? juce::AffineTransform::translation (0.0f, offset) : juce::AffineTransform());
    };

    for (auto* c : header.getControls())
        place (c, look.headerAlpha, look.headerOffset);

    place (&updateNotice, look.headerAlpha, look.headerOffset);
    place (&floatingBar, look.footerAlpha, look.footerOffset);

    for (auto* c : footer.getControls())
        place (c, look.footerAlpha, look.footerOffset);

    stage.setReveal (look.reveal);
    floatingBar.repaintCorners();
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::visibilityChanged()
{
    // The clock's cached showing state is dropped so the next frame asks anew. When the window is
    // hidden, held interactions are cancelled first, and if that fails the renderer choice is not
    // applied again.
    frameClock.forgetWhetherShowing();

    if (! isVisible() && ! cancelAllInteractions())
        return;

    rendererChoice.apply (*this);
}

void LumarestDelayAudioProcessorEditor::parentHierarchyChanged()
{
    // Same reason as for visibility, without a cancel: a new parent can change whether the window
    // shows.
    frameClock.forgetWhetherShowing();
    rendererChoice.apply (*this);
}
