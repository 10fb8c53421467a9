// The echo stage's model: construction, the setters the window drives it with, the frame
// update that glides towards the engines' state, and the readout's content.
#include "editor/stage/EchoStageDisplay.h"

#include "editor/controls/EngineCharacter.h"
#include "editor/controls/ParameterSteps.h"
#include "editor/stage/EchoStageText.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/NoteDivisions.h"
#include "processor/ParamIDs.h"

#include <cmath>

namespace
{
constexpr float accentFadeMs = 280.0f;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float readMeter (const std::atomic<float>& meter, float fallback) noexcept
{
    return finiteOr (meter.load (std::memory_order_relaxed), fallback);
}
} // namespace

//==============================================================================
float EchoStageDisplay::RawValue::read() const noexcept
{
    return value != nullptr ? finiteOr (value->load (std::memory_order_relaxed), fallback) : fallback;
}

EchoStageDisplay::EchoStageDisplay (LumarestDelayAudioProcessor& p)
    : processor (p),
      steps (p.valueTreeState)
{
    setOpaque (true);
    setTooltip (juce::String::fromUTF8 ("ECHO STAGE \xe2\x80\x94 drag a head node: sideways = time, up/down = depth; "
                                        "last repeat or wheel = feedback. Cmd+wheel = time, Alt+wheel = depth, "
                                        "Shift = fine, right-click for the lane menu"));

    for (int i = 0; i < 2; ++i)
    {
        auto& lane = lanes[i];
        lane.colour = lmr::characterColour (lane.character);

        const auto bind = [this, i] (RawValue& raw, const char* suffix)
        {
            const auto id = engineParamId (i, suffix);
            raw.value = processor.valueTreeState.getRawParameterValue (id);
            const auto* parameter = processor.valueTreeState.getParameter (id);
            raw.fallback = parameter != nullptr ? lmr::defaultPlainValue (*parameter) : 0.0f;
        };

        bind (lane.rawCharacter, "character");
        bind (lane.rawFeedback, "feedback");
        bind (lane.rawDepth, "depth");
        bind (lane.rawOn, "on");
        bind (lane.rawReverse, "reverse");
        bind (lane.rawSync, "sync");
        bind (lane.rawTime, "time");
        bind (lane.rawDivision, "division");

        lane.timeParameter = engineParameter (i, "time");
        lane.divisionParameter = engineParameter (i, "division");
        lane.depthParameter = engineParameter (i, "depth");
        lane.feedbackParameter = engineParameter (i, "feedback");
    }

    // The burst ends from a timer or as another action begins; its changes go to its own step.
    lmr::useUndoSteps (wheelCoalescer, steps, StepNames::wheel);
}

EchoStageDisplay::~EchoStageDisplay()
{
    cancelInteraction();
}

juce::RangedAudioParameter* EchoStageDisplay::engineParameter (int lane, const char* suffix) const
{
    return processor.valueTreeState.getParameter (engineParamId (lane, suffix));
}

lmr::EchoStageGeometry EchoStageDisplay::getGeometry() const noexcept
{
    lmr::EchoStageGeometry geometry;
    geometry.stageArea = stageArea;
    geometry.componentHeight = (float) getHeight();
    geometry.timeSpanMs = timeSpanMs;
    return geometry;
}

juce::String EchoStageDisplay::resetEngineStepName (int lane)
{
    return juce::String ("Reset engine ") + (lane == 0 ? "A" : "B");
}

juce::String EchoStageDisplay::copyStepName (int fromLane)
{
    return fromLane == 0 ? "Copy A to B" : "Copy B to A";
}

//==============================================================================
void EchoStageDisplay::setFocusedLane (int lane)
{
    focusedLane = juce::jlimit (0, 1, lane);
    stillFrames = 0;
    repaint();
}

void EchoStageDisplay::setReducedVisualEffects (bool shouldBeReduced)
{
    if (shouldBeReduced == reducedEffects)
        return;

    reducedEffects = shouldBeReduced;
    stillFrames = 0;
    repaint();
}

void EchoStageDisplay::setReveal (float amount)
{
    if (! std::isfinite (amount))
        return;

    amount = juce::jlimit (0.0f, 1.0f, amount);

    if (std::abs (amount - reveal) > 0.002f)
        stillFrames = 0;

    reveal = amount;
}

void EchoStageDisplay::setAccentColour (juce::uint32 colour, bool animate)
{
    if (colour == accent && accentLayer.isValid())
        return;

    previousAccent = accent;
    accent = colour;

    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    if (animate && accentLayer.isValid())
    {
        // Swapped rather than shared, so redrawing the new layer leaves the old one intact.
        std::swap (previousAccentLayer, accentLayer);
        accentMix = 0.0f;
    }
    else
    {
        accentMix = 1.0f;
    }

    rebuildAccentLayer (accentLayer, accent);
    rebuildAccentSprites();
    repaint();
}

void EchoStageDisplay::setBottomInset (int pixels)
{
    if (pixels == bottomInset)
        return;

    bottomInset = pixels;
    resized();
    repaint();
}

void EchoStageDisplay::resized()
{
    stageArea = lmr::EchoStageGeometry::stageAreaFor (getWidth(), getHeight(), bottomInset);
    rebuildBackground();
    rebuildAccentSprites();

    for (auto& lane : lanes)
        lane.laidOut = false;

    previousAccentLayer = {};
    accentMix = 1.0f;

    if (getWidth() > 0 && getHeight() > 0)
        rebuildAccentLayer (accentLayer, accent);
    else
        accentLayer = {};

    invalidateComposite();
}

//==============================================================================
bool EchoStageDisplay::isDraggingLanePart (int lane, Part part) const noexcept
{
    return dragStarted && dragLane == lane && dragPart == part;
}

std::optional<lmr::RepeatTrain> EchoStageDisplay::layOutLane (LaneView& lane, const lmr::EchoStageGeometry& geometry) noexcept
{
    if (! geometry.hasArea() || lane.onLevel < 0.01f)
    {
        lane.laidOut = false;
        return std::nullopt;
    }

    const auto train = lmr::RepeatTrain::layOut (geometry, lane.displayTimeMs, lane.displayFeedback, lane.displayDepth);
    lane.laidOut = train.laidOut;
    lane.nodeX = train.nodeX;
    lane.nodeY = train.nodeY;
    lane.nodeRadius = train.nodeRadius;
    lane.lastX = train.lastX;
    lane.lastY = train.lastY;
    lane.lastRadius = train.lastRadius;
    return train;
}

bool EchoStageDisplay::advanceAnimation (float elapsedMs)
{
    elapsedMs = finiteOr (elapsedMs, 0.0f);
    const auto& meters = processor.core.meters;
    bool still = true;
    const auto moving = [&still] (bool condition) { still = still && ! condition; };

    bpm = (double) readMeter (meters.bpm, (float) bpm);
    auto geometry = getGeometry();
    const auto pxPerMs = std::abs (geometry.pixelsPerMs());
    float reach = 200.0f;

    for (int i = 0; i < 2; ++i)
    {
        auto& lane = lanes[i];

        const auto character = lmr::characterIndex (lane.rawCharacter.read());

        if (character != lane.spriteCharacter || ! lane.sprites.isComplete())
        {
            lane.character = character;
            rebuildLaneSprites (i, character);
            moving (true);
        }

        auto targetTime = readMeter (meters.echoMs[i], lane.displayTimeMs);
        const auto targetFeedback = lane.rawFeedback.read() * 0.01f;
        const auto targetDepth = lane.rawDepth.read() * 0.01f;
        const auto targetOn = lane.rawOn.read() > 0.5f ? 1.0f : 0.0f;
        lane.reverse = lane.rawReverse.read() > 0.5f;
        lane.sync = lane.rawSync.read() > 0.5f;

        // While the user drags the node or rail, the node follows the parameters at once
        // rather than the engine's echo time, which moves only after the next audio block.
        const auto followsPointer = isDraggingLanePart (i, Part::node) || isDraggingLanePart (i, Part::rail);

        if (followsPointer)
        {
            if (lane.sync)
            {
                const auto index = juce::jlimit (0, numNoteDivisions - 1, (int) std::lround (juce::jlimit (0.0f, 20.0f, lane.rawDivision.read())));
                const auto wholeNotes = getNoteDivisions()[(size_t) index].wholeNotes;
                targetTime = (float) juce::jmin (240.0 / juce::jmax (bpm, 1.0) * wholeNotes * 1000.0, 8000.0);
            }
            else
            {
                targetTime = lane.rawTime.read();
            }
        }

        const auto nodeDragged = isDraggingLanePart (i, Part::node);
        lane.displayTimeMs += (targetTime - lane.displayTimeMs) * (followsPointer ? 0.6f : 0.35f);
        lane.displayFeedback += (targetFeedback - lane.displayFeedback) * 0.25f;
        lane.displayDepth = nodeDragged ? targetDepth : lane.displayDepth + (targetDepth - lane.displayDepth) * 0.2f;
        lane.onLevel += (targetOn - lane.onLevel) * 0.2f;

        moving (std::abs (targetTime - lane.displayTimeMs) * pxPerMs > 0.3f);
        moving (std::abs (targetFeedback - lane.displayFeedback) > 0.0015f);
        moving (std::abs (targetDepth - lane.displayDepth) > 0.0015f);
        moving (std::abs (targetOn - lane.onLevel) > 0.004f);

        const auto hoverTarget = (nodeDragged || hover == Hit { i, Part::node }) ? 1.0f : 0.0f;
        const auto dragTarget = nodeDragged ? 1.0f : 0.0f;
        lane.hoverGlow += (hoverTarget - lane.hoverGlow) * (hoverTarget > 0.0f ? 0.45f : 0.28f);
        lane.dragGlow += (dragTarget - lane.dragGlow) * (dragTarget > 0.0f ? 0.5f : 0.3f);
        moving (std::abs (hoverTarget - lane.hoverGlow) > 0.006f || std::abs (dragTarget - lane.dragGlow) > 0.006f);

        const auto level = readMeter (meters.engineLevel[i], 0.0f);

        if (reducedEffects)
        {
            lane.displayLevel = 0.3f;
            lane.pulse = 0.0f;
            lane.lastLevel = level;
        }
        else
        {
            lane.displayLevel += (level - lane.displayLevel) * (level > lane.displayLevel ? 0.55f : 0.06f);

            if (level > lane.lastLevel + 0.04f)
                lane.pulse = 1.0f;

            lane.pulse *= 0.9f;
            lane.lastLevel = level;
            moving (std::abs (level - lane.displayLevel) > 0.003f || lane.pulse > 0.01f);
        }

        layOutLane (lane, geometry);
        reach = juce::jmax (reach, lane.displayTimeMs * (lane.displayFeedback > 0.65f ? 4.5f : 3.2f));
    }

    const auto peak = readMeter (meters.inputPeak, 0.0f);
    const auto duck = readMeter (meters.duckGain, 1.0f);
    const auto freeze = readMeter (meters.freeze, 0.0f);
    inputLevel += (peak - inputLevel) * (peak > inputLevel ? 0.5f : 0.05f);
    duckLevel += (duck - duckLevel) * 0.3f;
    freezeLevel += (freeze - freezeLevel) * 0.15f;

    const auto spanTarget = juce::jlimit (400.0f, 16000.0f, reach);
    timeSpanMs += (spanTarget - timeSpanMs) * 0.1f;

    if (reducedEffects)
    {
        inputLevel = 0.25f;
        moving (std::abs (duck - duckLevel) > 0.05f);
    }
    else
    {
        moving (std::abs (peak - inputLevel) > 0.003f || std::abs (duck - duckLevel) > 0.002f);
    }

    moving (std::abs (freeze - freezeLevel) > 0.002f);
    moving (std::abs (spanTarget - timeSpanMs) * pxPerMs > 0.5f);
    moving (std::abs (bpm - previousBpm) > 0.01);
    previousBpm = bpm;

    if (touched)
    {
        touched = false;
        rebuildReadout();
        wheelLane = -1;
        wheelKind = WheelKind::none;
    }

    const auto holding = readout.holdMs > 0.0f;

    if (! dragStarted)
        readout.holdMs = juce::jmax (readout.holdMs - elapsedMs, 0.0f);

    readout.alpha += ((dragStarted || holding ? 1.0f : 0.0f) - readout.alpha) * (dragStarted || holding ? 0.3f : 0.16f);

    if (accentMix < 1.0f)
        accentMix = juce::jmin (accentMix + juce::jmax (elapsedMs, 0.0f) / accentFadeMs, 1.0f);

    moving (dragStarted || hover.lane >= 0 || readout.holdMs > 0.0f || readout.alpha > 0.004f || accentMix < 1.0f);

    if (! still)
        stillFrames = 0;

    stillFrames = juce::jmin (stillFrames, maxStillFrames) + 1;

    if (stillFrames <= maxStillFrames)
    {
        skippedFrames = 0;
        repaint();
        return true;
    }

    if (++skippedFrames >= slowRepaintInterval)
    {
        skippedFrames = 0;
        repaint();
        return true;
    }

    return false;
}

//==============================================================================
void EchoStageDisplay::rebuildReadout()
{
    readout.rowCount = 0;
    readout.labelWidth = readout.valueWidth = 0.0f;

    int lane = -1;
    Part role = Part::none;
    bool fromWheel = false;

    if (dragLane >= 0)
    {
        lane = dragLane;
        role = dragPart;
    }
    else if (wheelLane >= 0)
    {
        lane = wheelLane;
        role = static_cast<Part> (static_cast<int> (wheelKind));
        fromWheel = true;
    }
    else
    {
        lane = hover.lane;
        role = hover.part;
    }

    if (lane < 0 || lane > 1 || role == Part::none)
        return;

    readoutLane = lane;
    const auto& view = lanes[lane];
    const auto showsTime = fromWheel ? wheelKind == WheelKind::time : (role == Part::node || role == Part::rail);
    const auto showsDepth = fromWheel ? wheelKind == WheelKind::depth : role == Part::node;
    const auto showsFeedback = fromWheel ? wheelKind == WheelKind::feedback : role == Part::lastRepeat;

    if (showsTime)
        addReadoutRow ("TIME", view.rawSync.read() > 0.5f ? lmrui::stageDivisionText (view.rawDivision.read())
                                                          : lmrui::stageTimeText (view.rawTime.read()));

    if (showsDepth)
        addReadoutRow ("DEPTH", lmrui::stageDepthText (view.rawDepth.read()));

    if (showsFeedback)
        addReadoutRow ("FEEDBACK", lmrui::stageFeedbackText (view.rawFeedback.read()));

    const auto atLastRepeat = showsFeedback && ! showsTime && ! showsDepth && view.lastRadius > 0.0f;
    readout.anchorX = atLastRepeat ? view.lastX : view.nodeX;
    readout.anchorY = atLastRepeat ? view.lastY : view.nodeY;
    readout.holdMs = juce::jmax (readout.holdMs, readoutHoldMs);
}

void EchoStageDisplay::addReadoutRow (const juce::String& label, const juce::String& value)
{
    if (readout.rowCount >= 3)
        return;

    readout.labels[readout.rowCount] = label;
    readout.values[readout.rowCount] = value;
    ++readout.rowCount;
    readout.labelWidth = juce::jmax (readout.labelWidth, fonts.readoutLabel.getStringWidthFloat (label));
    readout.valueWidth = juce::jmax (readout.valueWidth, fonts.readoutValue.getStringWidthFloat (value));
}
