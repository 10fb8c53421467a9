// One engine's delay time: a scrubbable readout with SYNC, TAP, the time-change mode and EDIT.
#include "editor/controls/TimeBlock.h"

#include "editor/controls/ParameterSteps.h"
#include "editor/controls/ValueText.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/NoteDivisions.h"
#include "processor/ParamIDs.h"
#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/ui/AccessibleText.h"
#include "toolkit/ui/UiClock.h"

#include <cmath>

namespace
{
namespace palette = halvorn::glass::palette;
using halvorn::glass::withAlphaByte;
using halvorn::ui::StepGrid;

// Synced scrubbing moves one note index per 24 px of accumulated drag, so 50 px moves two.
constexpr float pixelsPerNote = 24.0f;
// Free scrubbing doubles or halves the time per 150 px: from 500 ms, +150 px gives 1000 ms and
// -300 px gives 125 ms.
constexpr float pixelsPerOctave = 150.0f;
constexpr float armingDistance = 3.0f;
// Taps this many milliseconds apart or more start a new tempo instead of continuing the average.
constexpr double tapWindowMs = 3000.0;

// Synced wheel grid: one division index per step, and the fine step is also one index, so SHIFT
// does not make it finer.
const StepGrid noteSteps { StepGrid::absolute, 1.0, 1.0, 0.0 };
// Free wheel grid scales the time by one semitone per step (about ×1.0595, so 500 ms becomes
// roughly 529.7 ms), with a tenth of a semitone (about ×1.0058) as the fine step.
const StepGrid semitoneSteps { StepGrid::ratio, std::pow (2.0, 1.0 / 12.0), std::pow (2.0, 1.0 / 120.0), 1.0 };

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

const char* const blockTooltip = "TIME \xe2\x80\x94" " drag the readout to scrub: note divisions when synced, 1\xe2\x80\x93" "4000 ms free. "
                                 "Shift = fine, wheel steps, double-click resets";
} // namespace

//==============================================================================
void TimeBlock::SyncButton::clicked()
{
    // A user click toggles the button before clicked() runs, while the parameter still holds the
    // old state, so the two disagree. A change pushed by the attachment arrives already matching.
    // With no parameter, no click counts as the user's.
    lastClickWasUser = parameter != nullptr && getToggleState() != (parameter->getValue() >= 0.5f);

    if (lastClickWasUser)
        if (auto callback = beforeUserClick)
            callback();
}

//==============================================================================
TimeBlock::TimeBlock (LumarestDelayAudioProcessor& processorToUse, int engine)
    : processor (processorToUse),
      engineIndex (engine),
      steps (processorToUse.valueTreeState)
{
    auto& tree = processor.valueTreeState;
    timeId = engineParamId (engineIndex, "time");
    syncId = engineParamId (engineIndex, "sync");
    divisionId = engineParamId (engineIndex, "division");
    timeModeId = engineParamId (engineIndex, "timeMode");
    timeParameter = tree.getParameter (timeId);
    divisionParameter = tree.getParameter (divisionId);
    timeModeParameter = tree.getParameter (timeModeId);
    syncParameter = tree.getParameter (syncId);
    // Raw atomics back isSynced, currentTimeMs and currentDivision; each falls back to a fixed
    // value when its pointer is null.
    syncValue = tree.getRawParameterValue (syncId);
    timeValue = tree.getRawParameterValue (timeId);
    divisionValue = tree.getRawParameterValue (divisionId);

    lmr::useUndoSteps (wheelGesture, steps, "Delay time");

    setTooltip (utf8 (blockTooltip));

    syncButton.setButtonText ("SYNC");
    syncButton.setClickingTogglesState (true);
    syncButton.setTooltip (utf8 ("SYNC \xe2\x80\x94" " locks this engine's time to the host tempo; 21 note values, triplet and dotted included"));
    addAndMakeVisible (syncButton);

    if (syncParameter != nullptr)
    {
        // bound without the attachment's own unnamed transactions: the click names its step
        syncButton.parameter = syncParameter;
        syncAttachment = std::make_unique<juce::ButtonParameterAttachment> (*syncParameter, syncButton, nullptr);
    }

    tapButton.setButtonText ("TAP");
    addAndMakeVisible (tapButton);
    tapButton.onClick = [this] { tapTempo(); };
    tapButton.setTooltip (utf8 ("TAP \xe2\x80\x94" " tap a tempo to set this engine's free time; taps switch SYNC off"));

    timeModeButton.setButtonText ("REPITCH");
    addAndMakeVisible (timeModeButton);
    timeModeButton.onClick = [this] { toggleTimeMode(); };
    timeModeButton.setTooltip (utf8 ("TIME MODE \xe2\x80\x94" " REPITCH glides like a tape transport (doppler), FADE crossfades cleanly at constant pitch"));

    // These four listeners only set readoutDirty, and tick() redraws; the destructor removes the
    // same four IDs.
    for (const auto& id : { timeId, syncId, divisionId, timeModeId })
        tree.addParameterListener (id, this);

    // Engine index 0 is labelled A and any other index B.
    const juce::String engineName = engineIndex == 0 ? "A" : "B";
    halvorn::ui::setAccessibleText (*this, "Engine " + engineName + " time", "drag the readout to scrub the delay time");
    halvorn::ui::setAccessibleText (syncButton, "Engine " + engineName + " sync", "sync the delay time to the host tempo");
    halvorn::ui::setAccessibleText (tapButton, "Engine " + engineName + " tap tempo", "tap a tempo to set the free delay time");
    halvorn::ui::setAccessibleText (timeModeButton, "Engine " + engineName + " time-change mode",
                                    "repitch glides like tape, fade crossfades at constant pitch");

    for (auto* c : std::initializer_list<juce::Component*> { this, &syncButton, &tapButton, &timeModeButton })
        c->setWantsKeyboardFocus (true);

    // Without a time parameter there is no exact entry: in free mode EDIT then does nothing, and
    // tick() skips the entry.
    if (timeParameter != nullptr)
    {
        timeEntry = std::make_unique<halvorn::ui::ParameterValueEntry> (*timeParameter, "Engine " + engineName + " time",
                                                                         getTooltip(), steps.getUndoManager());
        timeEntry->hideName();

        halvorn::ui::FeelSettings feel;
        feel.grid = semitoneSteps;
        timeEntry->setFeel (feel);
        timeEntry->setComponentID (timeId);
        // Shown with two decimals, e.g. 437.5 becomes "437.50 ms". Typed text is parsed by the
        // shared display-text converter for this parameter ID.
        timeEntry->setTextFunctions ([] (float ms) { return juce::String (ms, 2) + " ms"; },
                                     [id = timeId] (const juce::String& text) { return lmrui::valueFromDisplayText (id, text); });
        // Typing first ends any scrub or wheel gesture, then reports the interaction only if that
        // did not delete the block.
        timeEntry->onBeforeInteraction = [this]
        {
            const SafePointer<TimeBlock> safe (this);
            endScrub();

            if (safe != nullptr)
                callOnInteraction();
        };
        lmr::useUndoSteps (*timeEntry, steps);
        addChildComponent (*timeEntry);
    }

    editButton.setButtonText ("EDIT");
    editButton.setTooltip ("Enter an exact free time, or choose a synced note division. The main readout still scrubs and double-click resets.");
    editButton.onClick = [this] { showTimeEditor(); };
    addAndMakeVisible (editButton);

    syncButton.beforeUserClick = [this]
    {
        const SafePointer<TimeBlock> safe (this);
        // Closing the entry and any open gestures before the step begins keeps the sync change out
        // of a running scrub's or wheel's step.
        cancelInteraction();

        if (safe != nullptr)
            steps.begin ("Delay sync");
    };
    // JUCE calls clicked() first, then the attachment's listener writes the parameter, then
    // onClick. The step opened in beforeUserClick therefore encloses the write, and it is flushed
    // here.
    syncButton.onClick = [this]
    {
        // Clicks triggered by external parameter changes leave the flag false and do nothing. The
        // flag is reset so a later external click is not taken for a user one.
        if (! syncButton.lastClickWasUser)
            return;

        syncButton.lastClickWasUser = false;
        steps.flush();
        callOnInteraction();
    };

    refreshReadout();
}

TimeBlock::~TimeBlock()
{
    // Closes the entry and any scrub or wheel gesture before the listeners go, so a begun host
    // gesture is not left open.
    cancelInteraction();

    for (const auto& id : { timeId, syncId, divisionId, timeModeId })
        processor.valueTreeState.removeParameterListener (id, this);
}

//==============================================================================
bool TimeBlock::isSynced() const noexcept
{
    return syncValue != nullptr && syncValue->load() > 0.5f;
}

float TimeBlock::currentTimeMs() const noexcept
{
    if (timeValue == nullptr || timeParameter == nullptr)
        return 500.0f;

    return lmr::finitePlainValue (*timeParameter, timeValue->load());
}

int TimeBlock::currentDivision() const noexcept
{
    if (divisionValue == nullptr || divisionParameter == nullptr)
        return 13;

    return juce::roundToInt (lmr::finitePlainValue (*divisionParameter, divisionValue->load()));
}

void TimeBlock::callOnInteraction()
{
    // Invokes a copy of the callback, so the call runs even if the callback reassigns or clears
    // onInteraction meanwhile.
    if (auto callback = onInteraction)
        callback();
}

void TimeBlock::setAccent (juce::uint32 newAccent)
{
    accent = newAccent;
    repaint();
}

void TimeBlock::parameterChanged (const juce::String&, float)
{
    // May run off the message thread, so it only sets the atomic flag; tick() refreshes on the
    // next frame.
    readoutDirty.store (true);
}

void TimeBlock::refreshReadout()
{
    const auto& notes = getNoteDivisions();

    if (isSynced())
    {
        // A stored division outside the table is clamped, e.g. -1 shows index 0.
        const auto index = juce::jlimit (0, numNoteDivisions - 1, currentDivision());
        auto bpm = processor.core.meters.bpm.load();
        // A non-finite tempo falls back to 120 bpm, and anything below 1 bpm reads as 1.
        bpm = std::isfinite (bpm) ? juce::jmax (bpm, 1.0f) : 120.0f;
        // 240 / bpm seconds is one whole note of four beats: at 120 bpm a quarter (0.25 whole
        // notes) gives 2 s × 0.25 = 500 ms.
        const auto ms = 240.0 / bpm * notes[(size_t) index].wholeNotes * 1000.0;
        primaryText = notes[(size_t) index].name;
        secondaryText = juce::String (ms, 1) + " ms at " + juce::String (bpm, 1) + " bpm";
    }
    else
    {
        // From 1000 ms on the readout shows seconds: 1234 ms shows as "1.23 s", and 437.6 ms as
        // "438 ms".
        const auto ms = currentTimeMs();

        // JUCE 7 writes String (x, 0) with all its decimals; whole milliseconds are rounded here
        primaryText = ms >= 1000.0f ? juce::String (ms / 1000.0f, 2) + " s" : juce::String (juce::roundToInt (ms)) + " ms";
        // An empty second line makes paint() show the engine's measured echo time instead.
        secondaryText.clear();
    }

    // The mode is read in normalised form: above 0.5 is FADE, anything else REPITCH.
    const auto fade = timeModeParameter != nullptr && timeModeParameter->getValue() > 0.5f;
    const juce::String modeText (fade ? "FADE" : "REPITCH");

    // Text and repaint change only when the mode flips, so an unchanged mode causes no button
    // repaint.
    if (timeModeButton.getButtonText() != modeText)
    {
        timeModeButton.setButtonText (modeText);
        timeModeButton.repaint();
    }
}

void TimeBlock::tick()
{
    // A visible entry is closed when its edit has finished, or when SYNC came on meanwhile, since
    // it edits only the free time. If closing deleted the block, nothing else is touched.
    if (timeEntry != nullptr && timeEntry->isVisible() && (! timeEntry->isEditing() || isSynced()))
        if (! closeTimeEntry())
            return;

    // Engine 0 reads meter slot 0; any other index reads slot 1.
    const auto echoMs = processor.core.meters.echoMs[engineIndex == 0 ? 0 : 1].load();

    // Non-finite meter values are ignored, and changes up to 0.05 ms cause no repaint, so small
    // jitter does not redraw every frame.
    if (std::isfinite (echoMs) && std::abs (echoMs - shownEchoMs) > 0.05f)
    {
        shownEchoMs = echoMs;
        repaint();
    }

    // exchange clears the flag before refreshing, so a change arriving during the refresh sets it
    // again and is caught next tick.
    if (readoutDirty.exchange (false))
    {
        refreshReadout();
        repaint();
    }
}

//==============================================================================
void TimeBlock::cancelInteraction()
{
    // The scrub is ended only if closing the entry left the block alive.
    if (closeTimeEntry())
        endScrub();
}

bool TimeBlock::closeTimeEntry()
{
    if (timeEntry == nullptr)
        return true;

    // cancelEditing and endInteraction may reach the host, which can delete the block; the
    // SafePointer catches that before the entry is touched again.
    const SafePointer<TimeBlock> safe (this);
    timeEntry->cancelEditing();
    timeEntry->endInteraction();

    if (safe == nullptr)
        return false;

    timeEntry->setVisible (false);
    return true;
}

void TimeBlock::endScrub()
{
    scrubArmed = false;
    const SafePointer<TimeBlock> safe (this);
    // Ending the wheel gesture may reach the host, so scrub state and the time gestures are
    // touched only if the block survived.
    wheelGesture.endGesture();

    if (safe == nullptr)
        return;

    scrubbing = false;
    endTimeGestures();
}

void TimeBlock::endTimeGestures()
{
    // The flags are copied so that each begun gesture ends once, and an unopened one is passed as
    // null.
    const auto endTime = timeGestureOpen;
    const auto endDivision = divisionGestureOpen;

    if (! (endTime || endDivision))
        return;

    // flags first: the host may delete the block as it hears the first end
    timeGestureOpen = divisionGestureOpen = false;
    lmr::endGestures (steps, { endTime ? timeParameter : nullptr, endDivision ? divisionParameter : nullptr });
}

//==============================================================================
void TimeBlock::mouseMove (const juce::MouseEvent& e)
{
    // Only a change of hover state sets the cursor and repaints.
    const auto over = readoutArea.contains (e.getPosition());

    if (over == readoutHovered)
        return;

    readoutHovered = over;
    setMouseCursor (over ? juce::MouseCursor::UpDownLeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void TimeBlock::mouseDown (const juce::MouseEvent& e)
{
    // When lmr::startAction returns false nothing is armed, and a later drag does nothing.
    if (! lmr::startAction (*this))
        return;

    // A scrub arms only on an enabled block, inside the readout, with the left button. Any other
    // press disarms an earlier one.
    scrubArmed = isEnabled() && readoutArea.contains (e.getPosition()) && e.mods.isLeftButtonDown();
    scrubbing = false;

    if (scrubArmed)
    {
        // Each drag event recomputes from these press-time values rather than stepping from the
        // last result.
        scrubAccumulated = 0.0f;
        scrubLastDiff = 0.0f;
        scrubStartMs = currentTimeMs();
        scrubStartDivision = currentDivision();
    }
}

void TimeBlock::mouseDrag (const juce::MouseEvent& e)
{
    if (! scrubArmed)
        return;

    const SafePointer<TimeBlock> safe (this);
    const auto movement = e.position - e.mouseDownPosition;
    // Positions round to whole pixels. An axis must pass armingDistance before scrubbing starts:
    // 3.4 px rounds to 3 and does not start it, but 3.6 px rounds to 4 and does.
    const auto dx = std::nearbyint (movement.x);   // halves to even
    const auto dy = std::nearbyint (movement.y);

    if (! scrubbing)
    {
        if (std::abs (dx) <= armingDistance && std::abs (dy) <= armingDistance)
            return;

        scrubbing = true;
        // A wheel gesture still open is closed before the drag's own gestures begin, so the two
        // never overlap.
        wheelGesture.endGesture();

        if (safe == nullptr)
            return;

        // Each call that can reach the host is followed by a SafePointer check, since the host may
        // delete the block in response.
        steps.begin ("Delay time");

        if (safe == nullptr)
            return;

        // both gestures whatever the sync state; each flag is set before the host hears the begin
        if (auto* const time = timeParameter)
        {
            timeGestureOpen = true;
            time->beginChangeGesture();

            if (safe == nullptr)
                return;
        }

        if (auto* const division = divisionParameter)
        {
            divisionGestureOpen = true;
            division->beginChangeGesture();

            if (safe == nullptr)
                return;
        }
    }

    // Screen y grows downwards, so right and up both count positive: 10 px right and 5 px up give
    // dx 10, dy -5, diff 15.
    const auto diff = (float) (dx - dy);   // right and up increase
    // Only the change since the last event is scaled, so pressing SHIFT mid-drag changes the rate
    // without a jump. With SHIFT an octave takes 600 px, and a note 96 px.
    scrubAccumulated += (diff - scrubLastDiff) * (e.mods.isShiftDown() ? 0.25f : 1.0f);
    scrubLastDiff = diff;
    scrubTo();
}

void TimeBlock::scrubTo()
{
    if (isSynced())
    {
        // Truncation toward zero needs a full 24 px either way: 47 px moves one note, -23 px none,
        // and -24 px one down.
        const auto notes = (int) (scrubAccumulated / pixelsPerNote);   // towards zero
        const auto index = juce::jlimit (0, numNoteDivisions - 1, scrubStartDivision + notes);

        if (auto* const division = divisionParameter)
        {
            // The host is notified only when the normalised value really differs, so drag events
            // within one note send nothing.
            const auto target = division->convertTo0to1 ((float) index);

            if (std::abs (division->getValue() - target) > 0.001f)
                division->setValueNotifyingHost (target);
        }

        return;
    }

    if (auto* const time = timeParameter)
    {
        // Clamped to 1 to 4000 ms: a 3000 ms start dragged 150 px right would reach 6000 ms and
        // stays at 4000.
        const auto ms = juce::jlimit (1.0f, 4000.0f, scrubStartMs * std::exp2 (scrubAccumulated / pixelsPerOctave));
        time->setValueNotifyingHost (time->convertTo0to1 (ms));
    }
}

void TimeBlock::mouseUp (const juce::MouseEvent&)
{
    endScrub();
}

void TimeBlock::focusLost (FocusChangeType)
{
    endScrub();
}

void TimeBlock::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! readoutArea.contains (e.getPosition()))
        return;

    // The reset follows the mode: the note value when synced, the time when free. It goes to the
    // parameter's default as one named undo step.
    auto* const target = isSynced() ? divisionParameter : timeParameter;

    if (target == nullptr)
        return;

    if (lmr::startAction (*this))
        lmr::setParameterAsStep (steps, "Reset delay time", *target, target->getDefaultValue(), *this);
}

void TimeBlock::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    // Wheel events outside the readout go to the base class, which passes them on to the parent.
    if (! readoutArea.contains (e.getPosition()))
    {
        juce::Component::mouseWheelMove (e, details);
        return;
    }

    const SafePointer<TimeBlock> safe (this);

    if (! closeTimeEntry())
        return;

    // A wheel turn during a drag ends the drag's gestures and disarms it, so the rest of the drag
    // does not scrub over the wheel's steps.
    if (scrubbing)
    {
        scrubbing = false;
        endTimeGestures();

        if (safe == nullptr)
            return;

        scrubArmed = false;
    }

    callOnInteraction();

    if (safe == nullptr)
        return;

    const auto synced = isSynced();
    auto* const target = synced ? divisionParameter : timeParameter;

    if (target == nullptr)
        return;

    // The wheel steps the value the readout shows: the note index on the note grid when synced,
    // and the time on the semitone grid when free.
    wheelGesture.setParameter (target);

    if (safe != nullptr)
        lmr::stepByWheel (wheel, wheelGesture, e, details, synced ? noteSteps : semitoneSteps);
}

bool TimeBlock::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Only a bare Return opens the editor. With any modifier, and for any other key, false lets
    // the key pass on.
    if (key.getKeyCode() == juce::KeyPress::returnKey && ! mods.isShiftDown() && ! mods.isCommandDown()
        && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        showTimeEditor();
        return true;
    }

    return false;
}

void TimeBlock::visibilityChanged()
{
    lmr::endInteractionWhenUnusable (*this);
}

void TimeBlock::enablementChanged()
{
    lmr::endInteractionWhenUnusable (*this);
}

//==============================================================================
juce::PopupMenu TimeBlock::createDivisionMenu() const
{
    const auto& notes = getNoteDivisions();
    const auto current = currentDivision();
    juce::PopupMenu menu;

    for (int i = 0; i < numNoteDivisions; ++i)
        menu.addItem (i + 1, notes[(size_t) i].name, true, i == current);

    return menu;
}

void TimeBlock::showTimeEditor()
{
    if (! lmr::startAction (*this))
        return;

    if (isSynced())
    {
        // a menu takes no look from its target; the look is held weakly, so the menu outlives it safely
        auto menu = createDivisionMenu();
        menu.setLookAndFeel (&getLookAndFeel());
        // withDeletionCheck drops the menu if the block is deleted, and the callback reaches the
        // block only through a SafePointer.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&editButton).withDeletionCheck (*this),
                            [safe = SafePointer<TimeBlock> (this)] (int itemId)
                            {
                                if (auto* block = safe.getComponent())
                                    block->chooseDivision (itemId);
                            });
        return;
    }

    if (timeEntry != nullptr)
    {
        // In free mode EDIT shows the exact entry and starts typing; tick() hides it once editing
        // ends or SYNC comes on.
        timeEntry->setVisible (true);
        timeEntry->beginEditing();
    }
}

void TimeBlock::chooseDivision (int itemId)
{
    // Ids outside 1 to numNoteDivisions, such as a dismissed menu's 0, change nothing; id 1
    // selects index 0.
    if (itemId < 1 || itemId > numNoteDivisions || divisionParameter == nullptr)
        return;

    if (lmr::startAction (*this))
        lmr::setParameterAsStep (steps, "Delay division", *divisionParameter,
                                 divisionParameter->convertTo0to1 ((float) (itemId - 1)), *this);
}

void TimeBlock::tapTempo()
{
    const SafePointer<TimeBlock> safe (this);

    if (! lmr::startAction (*this))
        return;

    // a clock that starts at 0 makes 0 a real first tap; -1 means none yet
    const auto now = halvorn::ui::UiClock::getMillisecondCounterHiRes();
    // A tap continues the series only if an earlier tap exists and came more than 0 and less than
    // 3000 ms before. Otherwise it records its time and clears the average.
    const auto interval = now - lastTapMs;
    const auto continues = lastTapMs >= 0.0 && interval > 0.0 && interval < tapWindowMs;
    lastTapMs = now;

    if (! continues)
    {
        tapIntervalMs = 0.0;
        return;
    }

    // The new interval weighs 0.6 and the average 0.4: an average of 500 ms and a 600 ms tap give
    // 560 ms. The second tap of a series uses its interval alone.
    tapIntervalMs = tapIntervalMs > 0.0 ? tapIntervalMs * 0.4 + interval * 0.6 : interval;
    const auto ms = (float) juce::jlimit (1.0, 4000.0, tapIntervalMs);

    auto* const sync = syncParameter;
    auto* const time = timeParameter;
    // From here on only locals are used, so the step can still be flushed after the host may have
    // deleted the block.
    const auto localSteps = steps;
    localSteps.begin ("Tap tempo");

    // SYNC is switched off as its own complete gesture inside the same undo step, so the tapped
    // free time takes effect.
    if (sync != nullptr && sync->getValue() > 0.5f)
    {
        sync->beginChangeGesture();
        sync->setValueNotifyingHost (0.0f);
        sync->endChangeGesture();
    }

    if (safe != nullptr && time != nullptr)
    {
        time->beginChangeGesture();

        if (safe != nullptr)
            time->setValueNotifyingHost (time->convertTo0to1 (ms));

        time->endChangeGesture();
    }

    localSteps.flush();
}

void TimeBlock::toggleTimeMode()
{
    if (lmr::startAction (*this) && timeModeParameter != nullptr)
        lmr::setParameterAsStep (steps, "Time change mode", *timeModeParameter,
                                 timeModeParameter->getValue() > 0.5f ? 0.0f : 1.0f, *this);
}

//==============================================================================
void TimeBlock::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto hc = juce::jmax (h, 40);

    buttonRowHeight = juce::jlimit (20, 30, hc * 28 / 100);
    labelHeight = hc >= 84 ? 12 : 10;
    subHeight = hc >= 84 ? 13 : 11;

    const auto avail = juce::jmax (hc - subHeight - labelHeight - buttonRowHeight - 3, 22);
    readoutFontHeight = juce::jlimit (22.0f, 46.0f, (float) avail * 0.9f);
    // A 39.6 font wants 46 px, but the 44 px available limit the readout to 44.
    readoutHeight = juce::jmin ((int) (readoutFontHeight * 1.18f), avail);

    // a narrow block gives its buttons what is left, never a negative width
    const auto rowHeight = juce::jmin (h, buttonRowHeight);
    const auto rowY = h - rowHeight;
    // Each button takes up to a third of the width less 8 px, capped at 66: at width 200 each is
    // 64 with 4 px gaps. At width 5, sync and tap get 0 and the gaps 4 and 1.
    const auto maxWidth = juce::jmax (0, juce::jmin ((w - 8) / 3, 66));
    const auto syncWidth = juce::jmin (w, maxWidth);
    const auto gap1 = juce::jmin (w - syncWidth, 4);
    const auto tapWidth = juce::jmin (w - syncWidth - gap1, maxWidth);
    const auto gap2 = juce::jmin (w - syncWidth - gap1 - tapWidth, 4);
    const auto modeWidth = juce::jmin (w - syncWidth - gap1 - tapWidth - gap2, 70);

    syncButton.setBounds (0, rowY, syncWidth, rowHeight);
    tapButton.setBounds (syncWidth + gap1, rowY, tapWidth, rowHeight);
    timeModeButton.setBounds (syncWidth + gap1 + tapWidth + gap2, rowY, modeWidth, rowHeight);

    // The readout area includes the label row and ends 3 px above the button row; hover, drag,
    // double-click and wheel all test against it.
    readoutArea = { 0, 0, w, juce::jmax (h - buttonRowHeight - 3, 0) };
    editButton.setBounds (w - 44, 0, 44, juce::jmax (labelHeight, 18));

    if (timeEntry != nullptr)
        timeEntry->setBounds (0, labelHeight, w, juce::jmax (readoutHeight, 26));
}

void TimeBlock::paint (juce::Graphics& g)
{
    const halvorn::glass::ScopedDisabledLayer disabledLayer (g, *this);
    const auto w = getWidth();
    const auto h = getHeight();
    // Each line's height is cut to what is left of the block, never below zero, so a short block
    // clips its lower lines.
    const auto lh = juce::jmin (h, labelHeight);
    const auto rh = juce::jmax (0, juce::jmin (h - lh, readoutHeight));
    const auto sh = juce::jmax (0, juce::jmin (h - lh - rh, subHeight));

    g.setColour (juce::Colour (palette::textMuted));
    g.setFont (halvorn::glass::makeFont (9.5f, true).withExtraKerningFactor (0.12f));
    g.drawText ("TIME", juce::Rectangle<int> (0, 0, w, lh), juce::Justification::centredLeft, true);

    g.setColour (withAlphaByte (palette::textBright, readoutHovered ? 0xff : 0xf0));
    g.setFont (halvorn::glass::makeFont (readoutFontHeight, false));
    g.drawText (primaryText, juce::Rectangle<int> (0, lh, w, rh), juce::Justification::centredLeft, true);

    // In free mode secondaryText is empty, so this line shows the measured echo time with one
    // decimal; while scrubbing it takes the accent colour.
    const auto second = secondaryText.isNotEmpty() ? secondaryText : juce::String (shownEchoMs, 1) + " ms";
    g.setColour (juce::Colour (scrubbing ? accent : palette::textMuted));
    g.setFont (halvorn::glass::makeFont (11.0f, false));
    g.drawText (second, juce::Rectangle<int> (0, lh + rh, w, sh), juce::Justification::centredLeft, true);
}
