// What the echo stage shows: both lanes, the meters' smoothed levels, the time span and the
// readout, moved towards the engines' state once per frame.
#include "editor/stage/StageModel.h"

#include "editor/controls/EngineCharacter.h"
#include "editor/controls/ParameterSteps.h"
#include "editor/stage/EchoStageText.h"
#include "processor/NoteDivisions.h"
#include "processor/ParamIDs.h"

#include <cmath>

namespace lmr
{
namespace
{
// Non-finite input (NaN or infinity) gives the fallback. The display values glide by adding to
// their previous value, so one NaN let through would stay in them for good.
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// A relaxed load is enough: the model needs only some recent meter value and no ordering with
// other data. Callers mostly pass the current display value as the fallback, so a bad reading
// leaves the display where it is.
float readMeter (const std::atomic<float>& meter, float fallback) noexcept
{
    return finiteOr (meter.load (std::memory_order_relaxed), fallback);
}
} // namespace

// Without a bound raw value (no parameter for the id) this always reads as the fallback.
float StageRawValue::read() const noexcept
{
    return value != nullptr ? finiteOr (value->load (std::memory_order_relaxed), fallback) : fallback;
}

// Binds each lane, 0 and 1, to its engine's parameters by index and suffix. The colour starts from
// the lane's default character until setCharacter changes it.
StageModel::StageModel (juce::AudioProcessorValueTreeState& state, const DualEngineCore::Meters& metersToRead)
    : meters (metersToRead)
{
    for (int i = 0; i < 2; ++i)
    {
        auto& lane = lanes[i];
        lane.colour = characterColour (lane.character);

        // The fallback is the parameter's default in plain units, or 0 when the id names no
        // parameter. The raw pointer is then null too, so read() returns that 0.
        const auto bind = [&state, i] (StageRawValue& raw, const char* suffix)
        {
            const auto id = engineParamId (i, suffix);
            raw.value = state.getRawParameterValue (id);
            const auto* parameter = state.getParameter (id);
            raw.fallback = parameter != nullptr ? defaultPlainValue (*parameter) : 0.0f;
        };

        bind (lane.rawCharacter, "character");
        bind (lane.rawFeedback, "feedback");
        bind (lane.rawDepth, "depth");
        bind (lane.rawOn, "on");
        bind (lane.rawReverse, "reverse");
        bind (lane.rawSync, "sync");
        bind (lane.rawTime, "time");
        bind (lane.rawDivision, "division");

        // Kept as the ranged parameters themselves; each is null when its id is unknown.
        lane.timeParameter = state.getParameter (engineParamId (i, "time"));
        lane.divisionParameter = state.getParameter (engineParamId (i, "division"));
        lane.depthParameter = state.getParameter (engineParamId (i, "depth"));
        lane.feedbackParameter = state.getParameter (engineParamId (i, "feedback"));
    }
}

//==============================================================================
void StageModel::setArea (int width, int height, int bottomInset) noexcept
{
    stageArea = EchoStageGeometry::stageAreaFor (width, height, bottomInset);
    componentHeight = (float) height;

    // Positions laid out for the old area would give wrong hits, so findPartAt ignores the lanes
    // until layOutLane runs again.
    for (auto& lane : lanes)
        lane.laidOut = false;
}

EchoStageGeometry StageModel::getGeometry() const noexcept
{
    EchoStageGeometry geometry;
    geometry.stageArea = stageArea;
    geometry.componentHeight = componentHeight;
    geometry.timeSpanMs = timeSpanMs;
    return geometry;
}

// The index is clamped to 0..1. A lane whose onLevel has faded below 0.01, or a stage without
// area, is marked not laid out. painting and findPartAt then skip it. The node and last repeat
// positions are kept so hit tests work between frames.
std::optional<RepeatTrain> StageModel::layOutLane (int index) noexcept
{
    auto& lane = lanes[juce::jlimit (0, 1, index)];
    const auto geometry = getGeometry();

    if (! geometry.hasArea() || lane.onLevel < 0.01f)
    {
        lane.laidOut = false;
        return std::nullopt;
    }

    const auto train = RepeatTrain::layOut (geometry, lane.displayTimeMs, lane.displayFeedback, lane.displayDepth);
    lane.laidOut = train.laidOut;
    lane.nodeX = train.nodeX;
    lane.nodeY = train.nodeY;
    lane.nodeRadius = train.nodeRadius;
    lane.lastX = train.lastX;
    lane.lastY = train.lastY;
    lane.lastRadius = train.lastRadius;
    return train;
}

// Each lane offers at most one part, tried in the order node, last repeat, rail. The nearest
// candidate over both lanes wins. A rail hit counts 1000 px farther, so any node or last repeat
// hit beats it. Example: 5 px from lane A's rail (1005) and 10 px from lane B's node (10) gives
// B's node. Nothing hit gives lane -1 and none.
StageHit StageModel::findPartAt (juce::Point<float> p) const noexcept
{
    StageHit result;
    auto best = 1.0e9f;
    const auto geometry = getGeometry();

    for (int i = 0; i < 2; ++i)
    {
        const auto& lane = lanes[i];

        // A lane fading off stops taking hits once it is less than halfway on.
        if (lane.onLevel < 0.5f || ! lane.laidOut)
            continue;

        StageHit candidate { i, StagePart::none };
        float distance = 0.0f;
        const auto toNode = p.getDistanceFrom ({ lane.nodeX, lane.nodeY });
        const auto toLast = p.getDistanceFrom ({ lane.lastX, lane.lastY });
        const auto toRail = std::abs (p.y - geometry.depthToRailY (lane.displayDepth));

        // Hit radius is the node radius plus 7, but never under 13: radius 4 gives 13, radius 10
        // gives 17.
        if (toNode < juce::jmax (lane.nodeRadius + 7.0f, 13.0f))
        {
            candidate.part = StagePart::node;
            distance = toNode;
        }
        else if (lane.lastRadius > 0.0f && toLast < juce::jmax (lane.lastRadius + 7.0f, 13.0f))
        {
            candidate.part = StagePart::lastRepeat;
            distance = toLast;
        }
        else if (p.x >= stageArea.getX() + 8.0f && p.x <= stageArea.getRight() - 8.0f
                 && toRail < juce::jmax (0.7f * lane.nodeRadius, 22.0f))
        {
            candidate.part = StagePart::rail;
            distance = toRail + 1000.0f;
        }
        else
        {
            continue;
        }

        // Engine B takes the point only when strictly nearer, so a tie goes to engine A.
        if (distance < best)
        {
            result = candidate;
            best = distance;
        }
    }

    return result;
}

//==============================================================================
void StageModel::setFocusedLane (int lane) noexcept
{
    focusedLane = juce::jlimit (0, 1, lane);
    // Restarts full-rate repainting (see shouldRepaint).
    stillFrames = 0;
}

// True only when the setting actually changed.
bool StageModel::setReducedEffects (bool shouldBeReduced) noexcept
{
    if (shouldBeReduced == reducedEffects)
        return false;

    reducedEffects = shouldBeReduced;
    stillFrames = 0;
    return true;
}

void StageModel::setReveal (float amount) noexcept
{
    // A non-finite amount is ignored. Changes under 0.002 are stored without waking the repaint
    // rate.
    if (! std::isfinite (amount))
        return;

    amount = juce::jlimit (0.0f, 1.0f, amount);

    if (std::abs (amount - reveal) > 0.002f)
        stillFrames = 0;

    reveal = amount;
}

void StageModel::setCharacter (int laneIndex, int character) noexcept
{
    auto& lane = lanes[juce::jlimit (0, 1, laneIndex)];
    lane.character = character;
    lane.colour = characterColour (character);
}

// The readout is rebuilt on the next glide for this lane and kind. The hold is only ever
// lengthened here, never cut short.
void StageModel::noteWheelEdit (int lane, StageWheelKind kind) noexcept
{
    wheelLane = lane;
    wheelKind = kind;
    touched = true;
    readout.holdMs = juce::jmax (readout.holdMs, readoutHoldMs);
}

//==============================================================================
bool StageModel::glide (float elapsedMs, const Pointer& pointer, const StageFonts& fonts)
{
    // `still` starts true, and any moving(true) clears it for the rest of the frame.
    bool still = true;
    const auto moving = [&still] (bool condition) { still = still && ! condition; };

    bpm = (double) readMeter (meters.bpm, (float) bpm);
    // Time differences are checked in pixels, so a change under 0.3 px on screen counts as still.
    const auto pxPerMs = std::abs (getGeometry().pixelsPerMs());
    // The span aims at the longest lane time × 3.2, or × 4.5 with feedback over 0.65, and at least
    // 200 ms. Example: 500 ms at 0.4 gives 1600 ms, at 0.8 gives 2250 ms.
    float reach = 200.0f;

    for (int i = 0; i < 2; ++i)
    {
        auto& lane = lanes[i];

        auto targetTime = readMeter (meters.echoMs[i], lane.displayTimeMs);
        // Feedback and depth are stored in percent; the lane keeps fractions.
        const auto targetFeedback = lane.rawFeedback.read() * 0.01f;
        const auto targetDepth = lane.rawDepth.read() * 0.01f;
        const auto targetOn = lane.rawOn.read() > 0.5f ? 1.0f : 0.0f;
        lane.reverse = lane.rawReverse.read() > 0.5f;
        lane.sync = lane.rawSync.read() > 0.5f;

        // While the user drags the node or rail, the node follows the parameters at once
        // rather than the engine's echo time, which moves only after the next audio block.
        const auto nodeDragged = pointer.isDragging (i, StagePart::node);
        const auto followsPointer = nodeDragged || pointer.isDragging (i, StagePart::rail);

        if (followsPointer)
        {
            if (lane.sync)
            {
                // The division index is rounded from the raw value and clamped to the table. 240 /
                // bpm seconds is one whole note. Example: 120 bpm and 0.25 whole notes give 240 /
                // 120 × 0.25 × 1000 = 500 ms. The result is capped at 8000 ms, and bpm is kept at
                // 1 or more.
                const auto index = juce::jlimit (0, numNoteDivisions - 1, (int) std::lround (juce::jlimit (0.0f, 20.0f, lane.rawDivision.read())));
                const auto wholeNotes = getNoteDivisions()[(size_t) index].wholeNotes;
                targetTime = (float) juce::jmin (240.0 / juce::jmax (bpm, 1.0) * wholeNotes * 1000.0, 8000.0);
            }
            else
            {
                targetTime = lane.rawTime.read();
            }
        }

        // Each frame covers a fraction of the remaining distance. Example, 500 to 1000 ms: one
        // frame reaches 800 while following the pointer, or 675 otherwise.
        lane.displayTimeMs += (targetTime - lane.displayTimeMs) * (followsPointer ? 0.6f : 0.35f);
        lane.displayFeedback += (targetFeedback - lane.displayFeedback) * 0.25f;
        // Depth snaps straight to the target while the node is dragged, so the node stays under
        // the pointer vertically.
        lane.displayDepth = nodeDragged ? targetDepth : lane.displayDepth + (targetDepth - lane.displayDepth) * 0.2f;
        lane.onLevel += (targetOn - lane.onLevel) * 0.2f;

        moving (std::abs (targetTime - lane.displayTimeMs) * pxPerMs > 0.3f);
        moving (std::abs (targetFeedback - lane.displayFeedback) > 0.0015f);
        moving (std::abs (targetDepth - lane.displayDepth) > 0.0015f);
        moving (std::abs (targetOn - lane.onLevel) > 0.004f);

        const auto hoverTarget = (nodeDragged || pointer.hover == StageHit { i, StagePart::node }) ? 1.0f : 0.0f;
        const auto dragTarget = nodeDragged ? 1.0f : 0.0f;
        // Glows rise faster than they fade: 0.45 versus 0.28 for hover.
        lane.hoverGlow += (hoverTarget - lane.hoverGlow) * (hoverTarget > 0.0f ? 0.45f : 0.28f);
        lane.dragGlow += (dragTarget - lane.dragGlow) * (dragTarget > 0.0f ? 0.5f : 0.3f);
        moving (std::abs (hoverTarget - lane.hoverGlow) > 0.006f || std::abs (dragTarget - lane.dragGlow) > 0.006f);

        const auto level = readMeter (meters.engineLevel[i], 0.0f);

        if (reducedEffects)
        {
            // The level is fixed and the pulse is off, but lastLevel is still tracked. Turning
            // effects back on therefore cannot fire a pulse from an old level.
            lane.displayLevel = 0.3f;
            lane.pulse = 0.0f;
            lane.lastLevel = level;
        }
        else
        {
            lane.displayLevel += (level - lane.displayLevel) * (level > lane.displayLevel ? 0.55f : 0.06f);

            // A rise of more than 0.04 since the last frame restarts the pulse at 1. It decays by
            // 0.9 a frame, about 0.35 after 10 frames, and counts as motion for about 44 frames.
            if (level > lane.lastLevel + 0.04f)
                lane.pulse = 1.0f;

            lane.pulse *= 0.9f;
            lane.lastLevel = level;
            moving (std::abs (level - lane.displayLevel) > 0.003f || lane.pulse > 0.01f);
        }

        // Laid out every frame so hit tests follow the gliding values.
        layOutLane (i);
        reach = juce::jmax (reach, lane.displayTimeMs * (lane.displayFeedback > 0.65f ? 4.5f : 3.2f));
    }

    const auto peak = readMeter (meters.inputPeak, 0.0f);
    const auto duck = readMeter (meters.duckGain, 1.0f);
    const auto freeze = readMeter (meters.freeze, 0.0f);
    inputLevel += (peak - inputLevel) * (peak > inputLevel ? 0.5f : 0.05f);
    duckLevel += (duck - duckLevel) * 0.3f;
    freezeLevel += (freeze - freezeLevel) * 0.15f;

    // The span stays within 400..16000 ms and glides a tenth of the way each frame.
    const auto spanTarget = juce::jlimit (400.0f, 16000.0f, reach);
    timeSpanMs += (spanTarget - timeSpanMs) * 0.1f;

    if (reducedEffects)
    {
        // With reduced effects the input meter is fixed, and only duck changes over 0.05 count as
        // motion.
        inputLevel = 0.25f;
        moving (std::abs (duck - duckLevel) > 0.05f);
    }
    else
    {
        moving (std::abs (peak - inputLevel) > 0.003f || std::abs (duck - duckLevel) > 0.002f);
    }

    moving (std::abs (freeze - freezeLevel) > 0.002f);
    moving (std::abs (spanTarget - timeSpanMs) * pxPerMs > 0.5f);
    // A tempo change moves the beat lines, so it counts as motion.
    moving (std::abs (bpm - previousBpm) > 0.01);
    previousBpm = bpm;

    if (touched)
    {
        // The readout is rebuilt once per edit. The wheel's lane is then cleared, so later
        // rebuilds fall back to the drag or the hover.
        touched = false;
        rebuildReadout (pointer, fonts);
        wheelLane = -1;
        wheelKind = StageWheelKind::none;
    }

    // Sampled before the countdown, so the frame on which the hold runs out still shows the
    // readout. The hold does not count down during a drag.
    const auto holding = readout.holdMs > 0.0f;

    if (! pointer.dragStarted)
        readout.holdMs = juce::jmax (readout.holdMs - elapsedMs, 0.0f);

    const auto shown = pointer.dragStarted || holding;
    readout.alpha += ((shown ? 1.0f : 0.0f) - readout.alpha) * (shown ? 0.3f : 0.16f);

    // Hovering over any lane keeps frames coming, so hover changes are painted promptly.
    moving (pointer.dragStarted || pointer.hover.lane >= 0 || readout.holdMs > 0.0f || readout.alpha > 0.004f);
    return ! still;
}

bool StageModel::shouldRepaint (bool moving) noexcept
{
    if (moving)
        stillFrames = 0;

    // stillFrames includes this frame and is clamped before the increment, so it never passes
    // maxStillFrames + 1. A moving frame leaves it at 1, and frames paint while it is 6 or less.
    // After that only every 120th frame, counted by skippedFrames, is painted.
    stillFrames = juce::jmin (stillFrames, maxStillFrames) + 1;

    if (stillFrames <= maxStillFrames)
    {
        skippedFrames = 0;
        return true;
    }

    if (++skippedFrames >= slowRepaintInterval)
    {
        skippedFrames = 0;
        return true;
    }

    return false;
}

//==============================================================================
void StageModel::rebuildReadout (const Pointer& pointer, const StageFonts& fonts)
{
    readout.rowCount = 0;
    readout.labelWidth = readout.valueWidth = 0.0f;

    int laneIndex = -1;
    StagePart role = StagePart::none;
    bool fromWheel = false;

    // Sources in order: an ongoing drag, then the last wheel edit, then the hover.
    if (pointer.dragLane >= 0)
    {
        laneIndex = pointer.dragLane;
        role = pointer.dragPart;
    }
    else if (wheelLane >= 0)
    {
        laneIndex = wheelLane;
        // The cast only makes role non-none for the check below; with a wheel source, the rows are
        // chosen from wheelKind itself.
        role = static_cast<StagePart> (static_cast<int> (wheelKind));
        fromWheel = true;
    }
    else
    {
        laneIndex = pointer.hover.lane;
        role = pointer.hover.part;
    }

    if (laneIndex < 0 || laneIndex > 1 || role == StagePart::none)
        return;

    readoutLane = laneIndex;
    const auto& view = lanes[laneIndex];
    // For a drag or hover: the node shows time and depth, the rail shows time only, and the last
    // repeat shows feedback.
    const auto showsTime = fromWheel ? wheelKind == StageWheelKind::time : (role == StagePart::node || role == StagePart::rail);
    const auto showsDepth = fromWheel ? wheelKind == StageWheelKind::depth : role == StagePart::node;
    const auto showsFeedback = fromWheel ? wheelKind == StageWheelKind::feedback : role == StagePart::lastRepeat;

    if (showsTime)
        addReadoutRow ("TIME", view.rawSync.read() > 0.5f ? lmrui::stageDivisionText (view.rawDivision.read())
                                                          : lmrui::stageTimeText (view.rawTime.read()),
                       fonts);

    if (showsDepth)
        addReadoutRow ("DEPTH", lmrui::stageDepthText (view.rawDepth.read()), fonts);

    if (showsFeedback)
        addReadoutRow ("FEEDBACK", lmrui::stageFeedbackText (view.rawFeedback.read()), fonts);

    // The readout points at the last repeat only for a feedback-only readout of a lane that has
    // one; otherwise it points at the node.
    const auto atLastRepeat = showsFeedback && ! showsTime && ! showsDepth && view.lastRadius > 0.0f;
    readout.anchorX = atLastRepeat ? view.lastX : view.nodeX;
    readout.anchorY = atLastRepeat ? view.lastY : view.nodeY;
    readout.holdMs = juce::jmax (readout.holdMs, readoutHoldMs);
}

void StageModel::addReadoutRow (const juce::String& label, const juce::String& value, const StageFonts& fonts)
{
    // At most three rows fit the arrays. The column widths are the widest row's, so labels and
    // values line up.
    if (readout.rowCount >= 3)
        return;

    readout.labels[readout.rowCount] = label;
    readout.values[readout.rowCount] = value;
    ++readout.rowCount;
    readout.labelWidth = juce::jmax (readout.labelWidth, fonts.readoutLabel.getStringWidthFloat (label));
    readout.valueWidth = juce::jmax (readout.valueWidth, fonts.readoutValue.getStringWidthFloat (value));
}
} // namespace lmr
