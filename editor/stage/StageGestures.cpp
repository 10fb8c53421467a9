// The echo stage's gestures: hover, drags, the wheel, double-clicks and the lane menu, each
// turned into host gestures on the lane's parameters and named undo steps.
#include "editor/stage/StageGestures.h"

#include "editor/controls/EngineCharacter.h"
#include "editor/controls/ParameterSteps.h"
#include "editor/stage/EchoStageDisplay.h"
#include "processor/NoteDivisions.h"
#include "processor/ParamIDs.h"
#include "toolkit/ui/StepGrid.h"

#include <cmath>

namespace lmr
{
namespace
{
// The pointer must move more than 3 px on either axis before a press becomes a drag; until then no
// undo step or host gesture opens.
constexpr float armingDistance = 3.0f;
// Synced time drags move one note division per 36 px of accumulated travel, truncated towards
// zero: 80 px gives 2, -40 px gives -1.
constexpr float pixelsPerNoteValue = 36.0f;
// With shift held, new pointer movement counts at a quarter of its size.
constexpr float fineDragScale = 0.25f;
// Feedback follows accumulated X minus accumulated Y, so moving right or up raises it: 50 px right
// and 50 px up adds 100 * 0.22 = 22 %.
constexpr float feedbackPercentPerPixel = 0.22f;
constexpr float maxFeedbackPercent = 120.0f;

// The callback is copied before the call, so the call still runs on its own copy if the member is
// reassigned meanwhile; a copy that tests false is skipped.
template <typename Function, typename... Args>
void callOut (const Function& callback, Args... args)
{
    if (auto copy = callback)
        copy (args...);
}
} // namespace

StageGestures::StageGestures (EchoStageDisplay& stageToServe, StageModel& modelToEdit, juce::AudioProcessorValueTreeState& stateToUse,
                              const UndoSteps& undoSteps)
    : stage (stageToServe),
      model (modelToEdit),
      state (stateToUse),
      steps (undoSteps)
{
    // The burst ends from a timer or as another action begins; its changes go to its own step.
    useUndoSteps (wheelCoalescer, steps, EchoStageDisplay::StepNames::wheel);
}

juce::RangedAudioParameter* StageGestures::engineParameter (int lane, const char* suffix) const
{
    return state.getParameter (engineParamId (lane, suffix));
}

//==============================================================================
void StageGestures::mouseMove (const juce::MouseEvent& e)
{
    // The stage repaints only when the hovered lane or part changes, not on every motion event.
    const auto hit = model.findPartAt (e.position);

    if (hit == hover)
        return;

    setHover (hit);
    stage.repaint();
}

void StageGestures::setHover (StageHit hit)
{
    hover = hit;
    // A node moves time and depth, so it gets the four-way cursor; any other hit part gets the
    // left-right cursor.
    stage.setMouseCursor (hit.part == StagePart::node ? juce::MouseCursor::UpDownLeftRightResizeCursor
                          : hit.part == StagePart::none ? juce::MouseCursor::NormalCursor
                                                        : juce::MouseCursor::LeftRightResizeCursor);
}

void StageGestures::mouseExit()
{
    setHover ({});
    stage.repaint();
}

void StageGestures::mouseDown (const juce::MouseEvent& e)
{
    // Only left and right presses on an enabled stage start anything.
    if (! stage.isEnabled() || ! (e.mods.isLeftButtonDown() || e.mods.isRightButtonDown()))
        return;

    // Cancel, the callbacks and the wheel burst can all reach outside code that may delete the
    // stage, so it is checked after each of them.
    const juce::Component::SafePointer<EchoStageDisplay> safe (&stage);
    // This ends any previous drag's gestures and undo step before the new press is examined.
    cancel();

    if (safe == nullptr)
        return;

    const auto hit = model.findPartAt (e.position);
    // These are stored before the miss check, so a press on empty space leaves dragLane at -1 and
    // mouseDrag ignores what follows.
    dragLane = hit.lane;
    dragPart = hit.part;

    if (hit.lane < 0)
        return;

    const auto lane = hit.lane;
    callOut (stage.onBeforeLaneInteraction, lane);

    if (safe == nullptr)
        return;

    wheelCoalescer.endGesture();

    if (safe == nullptr)
        return;

    stage.setFocusedLane (lane);
    callOut (stage.onLaneFocused, lane);

    if (safe == nullptr)
        return;

    // A right click clears the drag state, so a drag after it does nothing, and then opens the
    // lane menu.
    if (e.mods.isRightButtonDown())
    {
        dragLane = -1;
        dragPart = StagePart::none;
        showLaneMenu (lane);
        return;
    }

    // A press can only begin a drag on the lane it hit; a callback may have changed that.
    if (dragLane != lane)
        return;

    // Alt turns a press on any part of the lane into a feedback drag.
    if (e.mods.isAltDown())
        dragPart = StagePart::lastRepeat;

    beginDrag (e);
}

void StageGestures::beginDrag (const juce::MouseEvent& e)
{
    const auto& lane = model.lane (dragLane);
    dragStartX = e.position.x;
    dragStartY = e.position.y;
    accumulatedX = accumulatedY = lastDx = lastDy = 0.0f;
    dragStarted = false;
    startTimeMs = lane.rawTime.read();
    startFeedback = lane.rawFeedback.read();
    startDepth = lane.rawDepth.read();
    startDivision = (int) std::lround (juce::jlimit (0.0f, (float) (numNoteDivisions - 1), lane.rawDivision.read()));
}

void StageGestures::mouseDrag (const juce::MouseEvent& e)
{
    // Only lanes 0 and 1 can be dragged.
    if (dragLane < 0 || dragLane > 1 || dragPart == StagePart::none)
        return;

    const auto dx = e.position.x - dragStartX;
    const auto dy = e.position.y - dragStartY;
    const juce::Component::SafePointer<EchoStageDisplay> safe (&stage);

    if (! std::isfinite (dx) || ! std::isfinite (dy))
        return;

    if (! dragStarted)
    {
        if (std::abs (dx) <= armingDistance && std::abs (dy) <= armingDistance)
            return;

        const auto laneIndex = dragLane;
        const auto& lane = model.lane (laneIndex);

        // A wheel burst begun while the button was held ends first: the drag may open a gesture
        // on the very parameter the burst holds open.
        wheelCoalescer.endGesture();

        // Ending the burst reaches outside code, which may delete the stage or start another
        // press.
        if (safe == nullptr || dragLane != laneIndex)
            return;

        dragStarted = true;
        // A node drag edits time and depth, a rail drag edits time only, and a last-repeat drag
        // edits feedback.
        dragsTime = dragPart == StagePart::node || dragPart == StagePart::rail;
        dragsDepth = dragPart == StagePart::node;
        dragsFeedback = dragPart == StagePart::lastRepeat;

        using Names = EchoStageDisplay::StepNames;
        steps.begin (dragsDepth ? Names::nodeDrag : dragsTime ? Names::railDrag : Names::feedbackDrag);

        // Opening the step can reach outside code, which may cancel this drag or delete the stage.
        if (safe == nullptr || ! dragStarted || dragLane != laneIndex)
            return;

        // The bit goes up before the host hears of the gesture, so that a cancel reached from
        // inside beginChangeGesture ends it; a cancel meanwhile stops the opening.
        const auto open = [this, &safe, laneIndex] (juce::RangedAudioParameter* parameter, juce::uint32 bit)
        {
            // A missing parameter counts as opened, so the other gestures still go ahead.
            if (parameter == nullptr)
                return true;

            gestureFlags |= bit;
            parameter->beginChangeGesture();
            // False when the stage is gone, the drag was cancelled or moved to another lane, or a
            // cancel cleared this bit during beginChangeGesture.
            return safe != nullptr && dragStarted && dragLane == laneIndex && (gestureFlags & bit) != 0;
        };

        // Time drags open both the time and the division gesture, because the sync state read
        // while applying decides which of the two is written.
        if (dragsTime && ! (open (lane.timeParameter, gestureTime) && open (lane.divisionParameter, gestureDivision)))
            return;

        if (dragsDepth && ! open (lane.depthParameter, gestureDepth))
            return;

        if (dragsFeedback && ! open (lane.feedbackParameter, gestureFeedback))
            return;
    }

    // This runs on the arming move too, so the value jumps straight to where the pointer is.
    applyDrag (e);
}

void StageGestures::applyDrag (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<EchoStageDisplay> safe (&stage);
    const auto laneIndex = dragLane;
    const auto& lane = model.lane (laneIndex);
    const auto dx = e.position.x - dragStartX;
    const auto dy = e.position.y - dragStartY;

    // Only the increments are scaled, so pressing or releasing shift mid-drag never jumps.
    const auto fine = e.mods.isShiftDown() ? fineDragScale : 1.0f;
    // With shift held, dx going from 40 to 60 adds (60 - 40) * 0.25 = 5 to accumulatedX.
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
                // With a start division of 4 and 80 px of travel, this gives index 6, clamped to
                // the table.
                const auto notes = (int) (accumulatedX / pixelsPerNoteValue);
                const auto index = juce::jlimit (0, numNoteDivisions - 1, startDivision + notes);
                const auto normalised = division->convertTo0to1 ((float) index);

                // The value is written only when the index changes, so each move at the same index
                // does not notify the host again.
                if (std::abs (division->getValue() - normalised) > 0.001f)
                    division->setValueNotifyingHost (normalised);
            }
        }
        else if (auto* time = lane.timeParameter; time != nullptr && (gestureFlags & gestureTime) != 0)
        {
            // The time doubles for every third of the stage width (at least 120 px). On a 600 px
            // stage, 200 px to the right turns 250 ms into 500 ms, clamped to 1–4000 ms.
            const auto width = (float) juce::jmax (stage.getWidth(), 120);
            const auto ms = juce::jlimit (1.0f, 4000.0f, startTimeMs * std::exp2 (3.0f * accumulatedX / width));
            time->setValueNotifyingHost (time->convertTo0to1 (ms));
        }

        // A host notification may cancel the drag or delete the stage; nothing further is written
        // if it did.
        if (! stillDragging())
            return;
    }

    if (dragsDepth)
    {
        if (auto* depth = lane.depthParameter; depth != nullptr && (gestureFlags & gestureDepth) != 0)
        {
            const auto geometry = model.getGeometry();
            // The start depth percent becomes a fraction and then a rail Y, the vertical travel is
            // added, and the result is mapped back, so depth follows the pointer through the
            // rail's own mapping.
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
            const auto percent = juce::jlimit (0.0f, maxFeedbackPercent,
                                               startFeedback + (accumulatedX - accumulatedY) * feedbackPercentPerPixel);
            feedback->setValueNotifyingHost (feedback->convertTo0to1 (percent));
        }

        if (! stillDragging())
            return;
    }

    // This is reached only when every write in this event left the drag intact.
    model.noteDragEdit();
}

void StageGestures::mouseUp (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<EchoStageDisplay> safe (&stage);
    // The release ends the drag's gestures, the wheel burst and the undo step through cancel.
    cancel();

    // The frame update repaints; the cursor already shows what is under the pointer now.
    if (safe != nullptr)
        setHover (model.findPartAt (e.position));
}

// Returns false when cancel or the before-interaction callback deleted the stage.
bool StageGestures::startLaneAction (int lane)
{
    const juce::Component::SafePointer<EchoStageDisplay> safe (&stage);
    cancel();

    if (safe == nullptr)
        return false;

    callOut (stage.onBeforeLaneInteraction, lane);
    return safe != nullptr;
}

void StageGestures::cancel()
{
    // The open parameters are collected before the state is reset, because the end calls happen
    // after the reset.
    juce::RangedAudioParameter* toEnd[4] {};

    if (dragLane >= 0 && dragLane <= 1)
    {
        const auto& lane = model.lane (dragLane);
        const std::pair<juce::uint32, juce::RangedAudioParameter*> open[] {
            { gestureTime, lane.timeParameter }, { gestureDivision, lane.divisionParameter },
            { gestureDepth, lane.depthParameter }, { gestureFeedback, lane.feedbackParameter } };

        // Only parameters whose bit is set get an end call, so a gesture that never opened is
        // never ended.
        for (size_t k = 0; k < 4; ++k)
            if ((gestureFlags & open[k].first) != 0)
                toEnd[k] = open[k].second;
    }

    // Idle before any gesture ends: whatever a host call reaches from here finds nothing open.
    dragLane = -1;
    dragPart = StagePart::none;
    gestureFlags = 0;
    dragStarted = false;
    dragsTime = dragsDepth = dragsFeedback = false;

    // The end calls work from a local copy of the undo steps, not from this object's member, after
    // the burst has been closed.
    const auto undoSteps = steps;
    wheelCoalescer.endGesture();
    lmr::endGestures (undoSteps, { toEnd[0], toEnd[1], toEnd[2], toEnd[3] });
}

void StageGestures::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = model.findPartAt (e.position);

    if (hit.lane < 0)
        return;

    const juce::Component::SafePointer<EchoStageDisplay> safe (&stage);

    if (! startLaneAction (hit.lane))
        return;

    wheelCoalescer.endGesture();

    if (safe == nullptr)
        return;

    // A double-click on a node resets depth; on any other part of the lane it resets feedback.
    const auto resetsDepth = hit.part == StagePart::node;

    using Names = EchoStageDisplay::StepNames;

    // A false result means the stage is gone, so no member is touched after it.
    if (auto* parameter = engineParameter (hit.lane, resetsDepth ? "depth" : "feedback"))
        if (! lmr::setParameterAsStep (steps, resetsDepth ? Names::resetDepth : Names::resetFeedback,
                                       *parameter, parameter->getDefaultValue(), stage))
            return;

    dragLane = -1;
    dragPart = StagePart::none;
    dragStarted = false;
}

void StageGestures::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    const auto hit = model.findPartAt (e.position);

    if (hit.lane < 0)
        return;

    const juce::Component::SafePointer<EchoStageDisplay> safe (&stage);

    // Turning the wheel during a drag cancels the drag first, closing its gestures and step.
    if (dragStarted)
    {
        cancel();

        if (safe == nullptr)
            return;
    }

    callOut (stage.onBeforeLaneInteraction, hit.lane);

    if (safe == nullptr)
        return;

    const auto& lane = model.lane (hit.lane);
    // Command takes precedence over alt. Alt alone steps depth, command steps the division when
    // the lane is synced and the time otherwise, and with no modifier the wheel steps feedback.
    const auto command = e.mods.isCommandDown();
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
        // Time steps multiply rather than add.
        grid = { StepGrid::ratio, std::exp2 (1.0 / 12.0), std::exp2 (1.0 / 120.0), 1.0 };
    }
    else
    {
        target = lane.feedbackParameter;
        grid = { StepGrid::absolute, 5.0, 1.0, 0.0 };
    }

    if (target == nullptr)
        return;

    // A new target ends the old burst first.
    wheelCoalescer.setParameter (target);

    if (safe == nullptr)
        return;

    // When the wheel produced no step, or the stage went away, the model is not told of an edit.
    if (lmr::stepByWheel (wheel, wheelCoalescer, e, details, grid) == 0 || safe == nullptr)
        return;

    // Command wheels report as time edits even when they stepped the division.
    model.noteWheelEdit (hit.lane, command ? StageWheelKind::time : alt ? StageWheelKind::depth : StageWheelKind::feedback);
}

// The item IDs are the cases handled in handleLaneMenuResult. Toggles show as ticked when their
// raw value is above 0.5.
juce::PopupMenu StageGestures::createLaneMenu (int lane) const
{
    juce::PopupMenu menu;
    const auto& view = model.lane (lane);
    menu.addSectionHeader (juce::String ("Engine ") + (lane == 0 ? "A" : "B") + "  "
                           + lmr::characterName (lmr::characterIndex (view.rawCharacter.read())));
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

void StageGestures::showLaneMenu (int lane)
{
    if (lane < 0 || lane > 1)
        return;

    if (! startLaneAction (lane))
        return;

    // The menu answers later, so the stage is held by a SafePointer; if the stage is deleted
    // first, the result is dropped.
    createLaneMenu (lane).showMenuAsync (juce::PopupMenu::Options().withParentComponent (stage.getTopLevelComponent()),
                                         [safe = juce::Component::SafePointer<EchoStageDisplay> (&stage), lane] (int result)
                                         {
                                             if (auto* s = safe.getComponent())
                                                 s->handleLaneMenuResult (lane, result);
                                         });
}

void StageGestures::handleLaneMenuResult (int lane, int itemId)
{
    // An ID of 0 is what JUCE reports when the menu is dismissed without a choice.
    if (itemId <= 0 || lane < 0 || lane > 1)
        return;

    // Everything below runs on locals: the processor outlives the stage, so a host call that
    // deletes the stage ends the action without leaving a gesture open. Opening the step (which
    // ends the window's open bursts) and each gesture report whether the stage is still there,
    // and nothing follows one that found it gone.
    const juce::Component::SafePointer<EchoStageDisplay> safe (&stage);
    auto& tree = state;
    juce::Component& caller = stage;
    const auto undoSteps = steps;
    using Names = EchoStageDisplay::StepNames;
    const auto parameter = [&tree] (int engine, const char* suffix)
    {
        return tree.getParameter (engineParamId (engine, suffix));
    };
    const auto beginStep = [&undoSteps, &safe] (const juce::String& stepName)
    {
        undoSteps.begin (stepName);
        return safe != nullptr;
    };
    // Returns whether the stage survived the gesture; a missing parameter counts as success.
    const auto reset = [&] (const char* suffix)
    {
        if (auto* p = parameter (lane, suffix))
            return lmr::setParameterInOneGesture (undoSteps, *p, p->getDefaultValue(), caller);

        return true;
    };
    const auto resetAsStep = [&] (const char* stepName, const char* suffix)
    {
        if (beginStep (stepName))
            reset (suffix);
    };
    // The toggle flips from the current normalised value: above 0.5 becomes 0, anything else
    // becomes 1.
    const auto toggleAsStep = [&] (const char* stepName, const char* suffix)
    {
        if (! beginStep (stepName))
            return;

        if (auto* p = parameter (lane, suffix))
            lmr::setParameterInOneGesture (undoSteps, *p, p->getValue() > 0.5f ? 0.0f : 1.0f, caller);
    };

    switch (itemId)
    {
        case 1:
            // Resetting time also resets the division inside the same step, but only if the time
            // reset left the stage in place.
            if (beginStep (Names::resetTime) && reset ("time"))
                reset ("division");
            break;

        case 2: resetAsStep (Names::resetFeedback, "feedback"); break;
        case 3: resetAsStep (Names::resetDepth, "depth"); break;

        case 4:
            if (! beginStep (EchoStageDisplay::resetEngineStepName (lane)))
                break;

            // Every engine parameter is reset inside one step, stopping at the first reset that
            // finds the stage gone.
            for (const auto* suffix : engineParamSuffixes)
                if (! reset (suffix))
                    break;
            break;

        case 5: toggleAsStep (Names::syncToHost, "sync"); break;
        case 6: toggleAsStep (Names::reverseRepeats, "reverse"); break;
        case 7: toggleAsStep (Names::engineOn, "on"); break;

        case 8:
        {
            if (! beginStep (EchoStageDisplay::copyStepName (lane)))
                break;

            for (const auto* suffix : engineParamSuffixes)
            {
                auto* source = parameter (lane, suffix);
                auto* destination = parameter (1 - lane, suffix);

                if (source == nullptr || destination == nullptr)
                    continue;

                // The destination takes the source's normalised value; a non-finite source value
                // is replaced by the source's default.
                const auto value = std::isfinite (source->getValue()) ? source->getValue() : source->getDefaultValue();

                if (! lmr::setParameterInOneGesture (undoSteps, *destination, value, caller))
                    break;
            }
            break;
        }

        default:
            break;
    }
}
} // namespace lmr
