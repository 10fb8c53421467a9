// The window's frame clock and what moves on it: the intro, the accent colours and the focus.
#include "editor/window/LumarestDelayAudioProcessorEditor.h"

#include "editor/controls/EngineCharacter.h"
#include "toolkit/ui/UiClock.h"

#include <cmath>

namespace
{
constexpr float accentGlideMs = 280.0f;

bool hasEnded (const halvorn::ui::ColourTransition& transition) noexcept
{
    return ! (transition.durationMs > 0.0f && transition.durationMs > transition.elapsedMs);
}

/** Steps a running transition by the frame's time; false when it had already ended. */
bool stepTransition (halvorn::ui::ColourTransition& transition, float dtMs) noexcept
{
    if (hasEnded (transition))
        return false;

    transition.elapsedMs = juce::jmin (transition.durationMs, transition.elapsedMs + juce::jmax (dtMs, 0.0f));
    return true;
}
} // namespace

//==============================================================================
int LumarestDelayAudioProcessorEditor::watchdogFrameIntervalMs() const noexcept
{
    return frameWatchdog.framesPerSecond > 0 ? 1000 / frameWatchdog.framesPerSecond : 0;
}

void LumarestDelayAudioProcessorEditor::startFrameClock()
{
    frameWatchdog.isEnabled = [this] { return isShowingForFrames(); };
    frameWatchdog.onFrame = [this] (float dtMs)
    {
        // Stalled: from now on the watchdog delivers the frames, at its own rate.
        if (frameWatchdog.getTimerInterval() != watchdogFrameIntervalMs())
            frameWatchdog.startTimer (watchdogFrameIntervalMs());

        advanceFrame (dtMs);
    };

    if (watchdogFrameIntervalMs() > 0)
        frameWatchdog.startTimer (watchdogFrameIntervalMs());
    else
        frameWatchdog.stopTimer();
}

bool LumarestDelayAudioProcessorEditor::isShowingForFrames() const
{
    // JUCE's own test is the rule: visible, on a showing parent or in an unminimised window.
    // Whether the native window is minimised is a round trip to the display server on Linux,
    // so the answer is kept for a tenth of a second, and dropped whenever the window's
    // visibility or its parents change.
    const auto now = halvorn::ui::UiClock::getMillisecondCounterHiRes();

    if (showingCheckedAtMs < 0.0 || now < showingCheckedAtMs || now - showingCheckedAtMs >= showingRecheckMs)
    {
        showingWhenChecked = isShowing();
        showingCheckedAtMs = now;
    }

    return showingWhenChecked;
}

void LumarestDelayAudioProcessorEditor::handleVerticalBlank (double t)
{
    if (! isShowingForFrames() || ! std::isfinite (t))
        return;

    // Also for the frames skipped below, so the watchdog stays quiet while blanks arrive.
    frameWatchdog.lastVsyncSeconds = t;

    // While blanks arrive the watchdog only has to notice when they stop: it looks twice per
    // stall gap instead of at its frame rate, which spares an idle window most of its wake-ups.
    const auto stallCheckMs = juce::jmax (1, (int) (frameWatchdog.stallSeconds * 500.0));

    if (watchdogFrameIntervalMs() > 0 && frameWatchdog.getTimerInterval() != stallCheckMs)
        frameWatchdog.startTimer (stallCheckMs);

    // A blank exactly one interval on (an 80 Hz display) counts despite the sum's rounding.
    if (lastAcceptedFrameTime >= 0.0 && t - lastAcceptedFrameTime < minFrameInterval - 1.0e-9)
        return;

    lastAcceptedFrameTime = t;
    const auto dtMs = previousFrameTime >= 0.0 ? juce::jlimit (0.0, 100.0, (t - previousFrameTime) * 1000.0) : 16.666666;
    previousFrameTime = t;
    advanceFrame ((float) dtMs);
}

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
    if (stepTransition (accentTransition, dtMs))
    {
        setAccentColour (accentTransition.getCurrentColour());
        floatingBar.repaintCorners();
    }

    // Hidden on the way: nothing should be left half-faded for the next showing.
    if (! isShowingForFrames() && (intro.mode != IntroAnimation::done || ! hasEnded (accentTransition)))
    {
        intro.mode = IntroAnimation::done;
        accentTransition.reset (accentTransition.target);
        applyIntroAnimation();
        setAccentColour (accentTransition.getCurrentColour());
    }

    stage.advanceAnimation (dtMs);

    if (safe == nullptr)
        return;

    for (auto& column : floatingBar.columns)
    {
        if (column != nullptr)
            column->advanceFrame (dtMs);

        if (safe == nullptr)
            return;
    }

    if (routingSelector != nullptr)
        routingSelector->advanceAnimation();

    advanceCharacters();
    pollProcessorState();
}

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
    const auto focused = juce::jlimit (0, 1, stage.getFocusedLane());
    const auto colour = lmr::characterColour (lastCharacter[focused]);
    const auto glide = animate && isShowingForFrames();

    if (glide)
        accentTransition.setTarget (colour, accentGlideMs);
    else
        accentTransition.reset (colour);

    stage.setAccentColour (colour, glide);
    floatingBar.repaintCorners();
    setAccentColour (accentTransition.getCurrentColour());
}

void LumarestDelayAudioProcessorEditor::setAccentColour (juce::uint32 colour)
{
    const auto tint = lmr::accentTint (colour);
    lookAndFeel.setAccentColours (colour, tint);

    if (routingSelector != nullptr)
    {
        routingSelector->accent = colour;
        routingSelector->accent2 = tint;
        routingSelector->repaint();
    }

    repaint();
}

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
    const auto look = intro.evaluate();

    const auto place = [] (juce::Component* c, float alpha, float offset)
    {
        if (c == nullptr)
            return;

        c->setAlpha (alpha);
        c->setTransform (offset != 0.0f ? juce::AffineTransform::translation (0.0f, offset) : juce::AffineTransform());
    };

    for (auto* c : headerGroup())
        place (c, look.headerAlpha, look.headerOffset);

    place (&updateNotice, look.headerAlpha, look.headerOffset);

    for (auto* c : footerGroup())
        place (c, look.footerAlpha, look.footerOffset);

    stage.setReveal (look.reveal);
    floatingBar.repaintCorners();
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::visibilityChanged()
{
    showingCheckedAtMs = -1.0;

    if (! isVisible() && ! cancelAllInteractions())
        return;

    rendererChoice.apply (*this);
}

void LumarestDelayAudioProcessorEditor::parentHierarchyChanged()
{
    showingCheckedAtMs = -1.0;
    rendererChoice.apply (*this);
}
