// The echo stage's interaction: hit testing, hover, drags, the wheel, double-clicks, the lane
// menu, and ending every gesture however an interaction stops.
#include "editor/stage/EchoStageDisplay.h"

#include "editor/controls/EngineCharacter.h"
#include "editor/controls/ParameterSteps.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/NoteDivisions.h"
#include "processor/ParamIDs.h"
#include "toolkit/ui/StepGrid.h"

#include <cmath>

namespace
{
// A press must move more than 3 px on some axis before a drag opens any gesture, so a plain click
// edits nothing.
constexpr float armingDistance = 3.0f;
// When synced, every 36 px of horizontal travel moves the note division by one.
constexpr float pixelsPerNoteValue = 36.0f;
constexpr float fineDragScale = 0.25f;
// With no shift, 100 px of travel changes feedback by 22 percentage points.
constexpr float feedbackPercentPerPixel = 0.22f;
constexpr float maxFeedbackPercent = 120.0f;

// Calls a copy of the callback, so the callback may clear or replace the member, or delete the
// stage, without destroying the function that is running. An empty callback is skipped.
template <typename Function, typename... Args>
void callOut (const Function& callback, Args... args)
{
    if (auto copy = callback)
        copy (args...);
}
} // namespace

//==============================================================================
EchoStageDisplay::Hit EchoStageDisplay::findPartAt (juce::Point<float> p) const noexcept
{
    Hit result;
    auto best = 1.0e9f;
    const auto geometry = getGeometry();

    for (int i = 0; i < 2; ++i)
    {
        const auto& lane = lanes[i];

        // A lane that is off (onLevel under 0.5) or not yet laid out cannot be hit.
        if (lane.onLevel < 0.5f || ! lane.laidOut)
            continue;

        Hit candidate { i, Part::none };
        float distance = 0.0f;
        const auto toNode = p.getDistanceFrom ({ lane.nodeX, lane.nodeY });
        const auto toLast = p.getDistanceFrom ({ lane.lastX, lane.lastY });
        const auto toRail = std::abs (p.y - geometry.depthToRailY (lane.displayDepth));

        // The catch radius is the node radius plus 7 px, but at least 13 px. A node radius of 4
        // catches within 13 px; a radius of 10 catches within 17 px. The node is tested before the
        // last repeat, and that before the rail.
        if (toNode < juce::jmax (lane.nodeRadius + 7.0f, 13.0f))
        {
            candidate.part = Part::node;
            distance = toNode;
        }
        else if (lane.lastRadius > 0.0f && toLast < juce::jmax (lane.lastRadius + 7.0f, 13.0f))
        {
            candidate.part = Part::lastRepeat;
            distance = toLast;
        }
        else if (p.x >= stageArea.getX() + 8.0f && p.x <= stageArea.getRight() - 8.0f
                 && toRail < juce::jmax (0.7f * lane.nodeRadius, 22.0f))
        {
            candidate.part = Part::rail;
            // Adding 1000 makes a node or last-repeat hit on the other lane win over any rail hit,
            // since their catch distances stay far below that.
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

void EchoStageDisplay::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = findPartAt (e.position);

    // An unchanged hover skips the cursor change and the repaint.
    if (hit == hover)
        return;

    setHover (hit);
    repaint();
}

void EchoStageDisplay::setHover (Hit hit)
{
    hover = hit;
    // A node shows the four-way cursor, a rail or last repeat the left-right cursor, and empty
    // space the normal one.
    setMouseCursor (hit.part == Part::node ? juce::MouseCursor::UpDownLeftRightResizeCursor
                    : hit.part == Part::none ? juce::MouseCursor::NormalCursor
                                             : juce::MouseCursor::LeftRightResizeCursor);
}

void EchoStageDisplay::mouseExit (const juce::MouseEvent&)
{
    setHover ({});
    repaint();
}

void EchoStageDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Only left or right presses on an enabled stage begin anything.
    if (! isEnabled() || ! (e.mods.isLeftButtonDown() || e.mods.isRightButtonDown()))
        return;

    // Each call below may reach the host or the window's callbacks, and any of them may delete the
    // stage, so it is checked after every one.
    SafePointer<EchoStageDisplay> safe (this);
    cancelInteraction();

    if (safe == nullptr)
        return;

    const auto hit = findPartAt (e.position);
    // Recorded before the callbacks run. A callback that cancels the interaction resets dragLane,
    // which the check below then sees.
    dragLane = hit.lane;
    dragPart = hit.part;

    if (hit.lane < 0)
        return;

    const auto lane = hit.lane;
    callOut (onBeforeLaneInteraction, lane);

    if (safe == nullptr)
        return;

    wheelCoalescer.endGesture();

    if (safe == nullptr)
        return;

    setFocusedLane (lane);
    callOut (onLaneFocused, lane);

    if (safe == nullptr)
        return;

    if (e.mods.isRightButtonDown())
    {
        // A right press clears the drag state, so the following drag and release edit nothing,
        // then opens the menu.
        dragLane = -1;
        dragPart = Part::none;
        showLaneMenu (lane);
        return;
    }

    // A press can only begin a drag on the lane it hit; a callback may have changed that.
    if (dragLane != lane)
        return;

    // Alt turns a press anywhere on the lane into a feedback drag, as if the last repeat had been
    // hit.
    if (e.mods.isAltDown())
        dragPart = Part::lastRepeat;

    beginDrag (e);
}

void EchoStageDisplay::beginDrag (const juce::MouseEvent& e)
{
    const auto& lane = lanes[dragLane];
    dragStartX = e.position.x;
    dragStartY = e.position.y;
    accumulatedX = accumulatedY = lastDx = lastDy = 0.0f;
    dragStarted = false;
    // The values at the press are kept, and each drag event works from them plus the whole travel,
    // so errors do not build up between events.
    startTimeMs = lane.rawTime.read();
    startFeedback = lane.rawFeedback.read();
    startDepth = lane.rawDepth.read();
    // The raw division is clamped into the table and rounded: a raw 3.6 starts the drag at index
    // 4.
    startDivision = (int) std::lround (juce::jlimit (0.0f, (float) (numNoteDivisions - 1), lane.rawDivision.read()));
}

void EchoStageDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragLane < 0 || dragLane > 1 || dragPart == Part::none)
        return;

    const auto dx = e.position.x - dragStartX;
    const auto dy = e.position.y - dragStartY;
    SafePointer<EchoStageDisplay> safe (this);

    // Non-finite travel is ignored rather than written to a parameter.
    if (! std::isfinite (dx) || ! std::isfinite (dy))
        return;

    if (! dragStarted)
    {
        // A move of (2, 3) px is still a click; a move of (4, 0) arms the drag.
        if (std::abs (dx) <= armingDistance && std::abs (dy) <= armingDistance)
            return;

        const auto laneIndex = dragLane;
        const auto& lane = lanes[laneIndex];

        // A wheel burst begun while the button was held ends first: the drag may open a gesture
        // on the very parameter the burst holds open.
        wheelCoalescer.endGesture();

        if (safe == nullptr || dragLane != laneIndex)
            return;

        dragStarted = true;
        // A node drag edits time and depth, a rail drag time only, and a last-repeat drag feedback
        // only.
        dragsTime = dragPart == Part::node || dragPart == Part::rail;
        dragsDepth = dragPart == Part::node;
        dragsFeedback = dragPart == Part::lastRepeat;

        // Opening the step ends the window's open bursts, which the host hears and may answer by
        // closing the window, hence the checks after it.
        steps.begin (dragsDepth ? StepNames::nodeDrag : dragsTime ? StepNames::railDrag : StepNames::feedbackDrag);

        if (safe == nullptr || ! dragStarted || dragLane != laneIndex)
            return;

        // The bit goes up before the host hears of the gesture, so that a cancel reached from
        // inside beginChangeGesture ends it; a cancel meanwhile stops the opening.
        const auto open = [this, &safe, laneIndex] (juce::RangedAudioParameter* parameter, juce::uint32 bit)
        {
            if (parameter == nullptr)
                return true;

            gestureFlags |= bit;
            parameter->beginChangeGesture();
            return safe != nullptr && dragStarted && dragLane == laneIndex && (gestureFlags & bit) != 0;
        };

        // A time drag opens both time and division, because sync, read on each event, decides
        // which one it moves. A failed opening stops the rest, and no value is written.
        if (dragsTime && ! (open (lane.timeParameter, gestureTime) && open (lane.divisionParameter, gestureDivision)))
            return;

        if (dragsDepth && ! open (lane.depthParameter, gestureDepth))
            return;

        if (dragsFeedback && ! open (lane.feedbackParameter, gestureFeedback))
            return;
    }

    // Also runs on the arming event, so the first value written already reflects the whole travel
    // so far.
    applyDrag (e);
}

void EchoStageDisplay::applyDrag (const juce::MouseEvent& e)
{
    SafePointer<EchoStageDisplay> safe (this);
    const auto laneIndex = dragLane;
    const auto& lane = lanes[laneIndex];
    const auto dx = e.position.x - dragStartX;
    const auto dy = e.position.y - dragStartY;

    // Only the increments are scaled, so pressing or releasing shift mid-drag never jumps.
    const auto fine = e.mods.isShiftDown() ? fineDragScale : 1.0f;
    // Only the change since the last event is scaled. With shift held, dx going from 40 to 60 adds
    // 20 * 0.25 = 5.
    accumulatedX += (dx - lastDx) * fine;
    accumulatedY += (dy - lastDy) * fine;
    lastDx = dx;
    lastDy = dy;

    const auto stillDragging = [this, &safe, laneIndex]
    {
        return safe != nullptr && dragStarted && dragLane == laneIndex;
    };

    if (dragsTime)
    {
        if (lane.sync)
        {
            auto* division = lane.divisionParameter;

            if (division != nullptr && (gestureFlags & gestureDivision) != 0)
            {
                // Truncates toward zero, so 71 px moves one division right and -71 px one left.
                const auto notes = (int) (accumulatedX / pixelsPerNoteValue);
                const auto index = juce::jlimit (0, numNoteDivisions - 1, startDivision + notes);
                const auto normalised = division->convertTo0to1 ((float) index);

                // Writes only a change above 0.001 in normalised value, so events within the same
                // division do not notify the host again.
                if (std::abs (division->getValue() - normalised) > 0.001f)
                    division->setValueNotifyingHost (normalised);
            }
        }
        else if (auto* time = lane.timeParameter; time != nullptr && (gestureFlags & gestureTime) != 0)
        {
            // Travel across the whole width (at least 120 px) multiplies the time by 8. On a 600
            // px stage, 200 px right from 250 ms gives 250 * 2 = 500 ms. The result is kept within
            // 1..4000 ms.
            const auto width = (float) juce::jmax (getWidth(), 120);
            const auto ms = juce::jlimit (1.0f, 4000.0f, startTimeMs * std::exp2 (3.0f * accumulatedX / width));
            time->setValueNotifyingHost (time->convertTo0to1 (ms));
        }

        // Writing a value notifies the host, which may cancel the drag or delete the stage, so
        // each group checks before the next.
        if (! stillDragging())
            return;
    }

    if (dragsDepth)
    {
        if (auto* depth = lane.depthParameter; depth != nullptr && (gestureFlags & gestureDepth) != 0)
        {
            const auto geometry = getGeometry();
            // The start depth is turned into a rail height, the travel is added, and the height is
            // turned back into depth. The value thus follows the pointer through the stage's
            // perspective, then is clamped to ±100 %.
            const auto y = geometry.depthToRailY (startDepth * 0.01f) + accumulatedY;
            const auto percent = juce::jlimit (-100.0f, 100.0f, geometry.railYToDepth (y) * 100.0f);
            depth->setValueNotifyingHost (depth->convertTo0to1 (percent));
        }

        if (! stillDragging())
            return;
    }

    if (dragsFeedback)
    {
        if (auto* feedback = lane.feedbackParameter; feedback != nullptr && (gestureFlags & gestureFeedback) != 0)
        {
            // Moving right or up raises feedback. From 40 %, with 50 px right and 50 px up, it
            // becomes 40 + 100 * 0.22 = 62 %, within 0..120 %.
            const auto percent = juce::jlimit (0.0f, maxFeedbackPercent,
                                               startFeedback + (accumulatedX - accumulatedY) * feedbackPercentPerPixel);
            feedback->setValueNotifyingHost (feedback->convertTo0to1 (percent));
        }

        if (! stillDragging())
            return;
    }

    // Set only when every group ran and the stage is still dragging the same lane.
    touched = true;
}

void EchoStageDisplay::mouseUp (const juce::MouseEvent& e)
{
    SafePointer<EchoStageDisplay> safe (this);
    // Releasing ends every gesture and the wheel burst.
    cancelInteraction();

    // The frame update repaints; the cursor already shows what is under the pointer now.
    if (safe != nullptr)
        setHover (findPartAt (e.position));
}

// Returns whether the stage survived both the cancel and the before-interaction callback.
bool EchoStageDisplay::startLaneAction (int lane)
{
    SafePointer<EchoStageDisplay> safe (this);
    cancelInteraction();

    if (safe == nullptr)
        return false;

    callOut (onBeforeLaneInteraction, lane);
    return safe != nullptr;
}

void EchoStageDisplay::cancelInteraction()
{
    // Collects the parameters whose gestures are open while the lane is still known. They are
    // ended only after the state below is reset.
    juce::RangedAudioParameter* toEnd[4] {};

    if (dragLane >= 0 && dragLane <= 1)
    {
        const auto& lane = lanes[dragLane];
        const std::pair<juce::uint32, juce::RangedAudioParameter*> open[] {
            { gestureTime, lane.timeParameter }, { gestureDivision, lane.divisionParameter },
            { gestureDepth, lane.depthParameter }, { gestureFeedback, lane.feedbackParameter } };

        for (size_t k = 0; k < 4; ++k)
            if ((gestureFlags & open[k].first) != 0)
                toEnd[k] = open[k].second;
    }

    // Idle before any gesture ends: whatever a host call reaches from here finds nothing open.
    dragLane = -1;
    dragPart = Part::none;
    gestureFlags = 0;
    dragStarted = false;
    dragsTime = dragsDepth = dragsFeedback = false;

    // Copied to a local, since ending a gesture may delete the stage and this handle with it.
    const auto undoSteps = steps;
    wheelCoalescer.endGesture();
    // Slots of gestures that were not open stay null.
    lmr::endGestures (undoSteps, { toEnd[0], toEnd[1], toEnd[2], toEnd[3] });
}

void EchoStageDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = findPartAt (e.position);

    if (hit.lane < 0)
        return;

    SafePointer<EchoStageDisplay> safe (this);

    // A double-click on a node resets depth; one on a rail or last repeat resets feedback.
    if (! startLaneAction (hit.lane))
        return;

    wheelCoalescer.endGesture();

    if (safe == nullptr)
        return;

    const auto resetsDepth = hit.part == Part::node;

    // A false result returns at once without touching any member.
    if (auto* parameter = engineParameter (hit.lane, resetsDepth ? "depth" : "feedback"))
        if (! lmr::setParameterAsStep (steps, resetsDepth ? StepNames::resetDepth : StepNames::resetFeedback,
                                       *parameter, parameter->getDefaultValue(), *this))
            return;

    // Clears drag state the double-click's press may have left.
    dragLane = -1;
    dragPart = Part::none;
    dragStarted = false;
}

void EchoStageDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    const auto hit = findPartAt (e.position);

    if (hit.lane < 0)
        return;

    SafePointer<EchoStageDisplay> safe (this);

    // A wheel turn during a started drag ends the drag first.
    if (dragStarted)
    {
        cancelInteraction();

        if (safe == nullptr)
            return;
    }

    callOut (onBeforeLaneInteraction, hit.lane);

    if (safe == nullptr)
        return;

    const auto& lane = lanes[hit.lane];
    const auto command = e.mods.isCommandDown();
    // Command wins over Alt, so Command+Alt steps time, not depth.
    const auto alt = e.mods.isAltDown() && ! command;
    const auto synced = lane.rawSync.read() > 0.5f;

    using halvorn::ui::StepGrid;
    juce::RangedAudioParameter* target = nullptr;
    StepGrid grid;

    if (alt)
    {
        target = lane.depthParameter;
        grid = { StepGrid::absolute, 5.0, 1.0, 0.0 };
    }
    else if (command && synced)
    {
        target = lane.divisionParameter;
        grid = { StepGrid::absolute, 1.0, 1.0, 0.0 };
    }
    else if (command)
    {
        target = lane.timeParameter;
        // Time steps by ratios, 2^(1/12) and 2^(1/120), not by fixed amounts.
        grid = { StepGrid::ratio, std::exp2 (1.0 / 12.0), std::exp2 (1.0 / 120.0), 1.0 };
    }
    else
    {
        target = lane.feedbackParameter;
        grid = { StepGrid::absolute, 5.0, 1.0, 0.0 };
    }

    // A lane without the chosen parameter ignores the wheel.
    if (target == nullptr)
        return;

    // A new target ends the old burst first.
    wheelCoalescer.setParameter (target);

    if (safe == nullptr)
        return;

    // When stepByWheel returns 0, nothing about the wheel is recorded.
    if (lmr::stepByWheel (wheel, wheelCoalescer, e, details, grid) == 0 || safe == nullptr)
        return;

    wheelLane = hit.lane;
    // A Command turn counts as time whether it stepped time or the synced division.
    wheelKind = command ? WheelKind::time : alt ? WheelKind::depth : WheelKind::feedback;
    wheelAlt = alt;
    touched = true;
    // The readout is held for at least readoutHoldMs, never for less than it already had.
    readout.holdMs = juce::jmax (readout.holdMs, readoutHoldMs);
}

void EchoStageDisplay::visibilityChanged()
{
    lmr::endInteractionWhenUnusable (*this);
}

void EchoStageDisplay::enablementChanged()
{
    lmr::endInteractionWhenUnusable (*this);
}

//==============================================================================
juce::PopupMenu EchoStageDisplay::createLaneMenu (int lane) const
{
    juce::PopupMenu menu;
    // The lane is clamped only to pick the view; the header text still names A only for lane 0.
    const auto& view = lanes[juce::jlimit (0, 1, lane)];
    menu.addSectionHeader (juce::String ("Engine ") + (lane == 0 ? "A" : "B") + "  "
                           + lmr::characterName (lmr::characterIndex (view.rawCharacter.read())));
    // The item ids must match the cases of handleLaneMenuResult: 1 to 4 reset, 5 to 7 toggle, 8
    // copies.
    menu.addItem (7, "Engine on", true, view.rawOn.read() > 0.5f);
    menu.addItem (5, "Sync to host", true, view.rawSync.read() > 0.5f);
    menu.addItem (6, "Reverse repeats", true, view.rawReverse.read() > 0.5f);
    menu.addSeparator();
    menu.addItem (1, "Reset time");
    menu.addItem (2, "Reset feedback");
    menu.addItem (3, "Reset depth");
    menu.addItem (4, "Reset this engine");
    menu.addSeparator();
    menu.addItem (8, juce::String ("Copy ") + (lane == 0 ? "A to B" : "B to A"));
    return menu;
}

void EchoStageDisplay::showLaneMenu (int lane)
{
    if (lane < 0 || lane > 1)
        return;

    if (! startLaneAction (lane))
        return;

    // The menu is asynchronous. Its callback holds a SafePointer, so a result that arrives after
    // the stage is gone is dropped.
    createLaneMenu (lane).showMenuAsync (juce::PopupMenu::Options().withParentComponent (getTopLevelComponent()),
                                         [safe = SafePointer<EchoStageDisplay> (this), lane] (int result)
                                         {
                                             if (auto* stage = safe.getComponent())
                                                 stage->handleLaneMenuResult (lane, result);
                                         });
}

void EchoStageDisplay::handleLaneMenuResult (int lane, int itemId)
{
    // A dismissed menu gives 0, which does nothing.
    if (itemId <= 0 || lane < 0 || lane > 1)
        return;

    // Everything below runs on locals: the processor outlives the stage, so a host call that
    // deletes the stage ends the action without leaving a gesture open. Opening the step (which
    // ends the window's open bursts) and each gesture report whether the stage is still there,
    // and nothing follows one that found it gone.
    const SafePointer<EchoStageDisplay> safe (this);
    auto& state = processor.valueTreeState;
    const auto undoSteps = steps;
    const auto parameter = [&state] (int engine, const char* suffix)
    {
        return state.getParameter (engineParamId (engine, suffix));
    };
    const auto beginStep = [&undoSteps, &safe] (const juce::String& stepName)
    {
        undoSteps.begin (stepName);
        return safe != nullptr;
    };
    // A missing parameter counts as done, so loops over suffixes carry on past it.
    const auto reset = [&] (const char* suffix)
    {
        if (auto* p = parameter (lane, suffix))
            return lmr::setParameterInOneGesture (undoSteps, *p, p->getDefaultValue(), *this);

        return true;
    };
    const auto resetAsStep = [&] (const char* stepName, const char* suffix)
    {
        if (beginStep (stepName))
            reset (suffix);
    };
    const auto toggleAsStep = [&] (const char* stepName, const char* suffix)
    {
        if (! beginStep (stepName))
            return;

        if (auto* p = parameter (lane, suffix))
            lmr::setParameterInOneGesture (undoSteps, *p, p->getValue() > 0.5f ? 0.0f : 1.0f, *this);
    };

    switch (itemId)
    {
        case 1:
            // Time and division are reset in one step; division only when resetting time reports
            // the stage still there.
            if (beginStep (StepNames::resetTime) && reset ("time"))
                reset ("division");
            break;

        case 2: resetAsStep (StepNames::resetFeedback, "feedback"); break;
        case 3: resetAsStep (StepNames::resetDepth, "depth"); break;

        case 4:
            if (! beginStep (resetEngineStepName (lane)))
                break;

            // Stops at the first reset that reports the stage gone.
            for (const auto* suffix : engineParamSuffixes)
                if (! reset (suffix))
                    break;
            break;

        case 5: toggleAsStep (StepNames::syncToHost, "sync"); break;
        case 6: toggleAsStep (StepNames::reverseRepeats, "reverse"); break;
        case 7: toggleAsStep (StepNames::engineOn, "on"); break;

        case 8:
        {
            // The step is named after the source lane.
            if (! beginStep (copyStepName (lane)))
                break;

            for (const auto* suffix : engineParamSuffixes)
            {
                auto* source = parameter (lane, suffix);
                auto* destination = parameter (1 - lane, suffix);

                // A suffix missing on either engine is skipped without ending the copy.
                if (source == nullptr || destination == nullptr)
                    continue;

                // The normalised value is copied as it stands; a non-finite source value is
                // replaced by the source's default.
                const auto value = std::isfinite (source->getValue()) ? source->getValue() : source->getDefaultValue();

                if (! lmr::setParameterInOneGesture (undoSteps, *destination, value, *this))
                    break;
            }
            break;
        }

        default:
            break;
    }
}
