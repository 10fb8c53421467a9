// A value box that shows one parameter and takes an exactly typed value, with wheel, keys and reset.
#include "toolkit/ui/controls/ParameterValueEntry.h"

#include "toolkit/glass/Palette.h"
#include "toolkit/ui/AccessibleText.h"
#include "toolkit/ui/Juce7Compat.h"
#include "toolkit/ui/ModifierConvention.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#if JUCE_MAC || JUCE_IOS
 #include <xlocale.h>
#endif

namespace halvorn::ui
{
namespace
{
    // Typed values use a full stop whatever locale the host set for the process, so the
    // conversion runs in a C locale made once, keeping every other strtod rule.
    double parseDoubleInCLocale (const char* text, char** end)
    {
       #if JUCE_WINDOWS
        // Made on the first call and kept for the life of the process.
        static const _locale_t cLocale = _create_locale (LC_NUMERIC, "C");

        if (cLocale != nullptr)
            return _strtod_l (text, end, cLocale);
       #else
        static const locale_t cLocale = newlocale (LC_NUMERIC_MASK, "C", (locale_t) nullptr);

        if (cLocale != (locale_t) nullptr)
            return strtod_l (text, end, cLocale);
       #endif

        // Reached only when the C locale could not be made; the decimal point then follows the
        // process locale.
        return std::strtod (text, end);
    }

    // The largest finite float; a larger double would not survive the cast to float at the end.
    constexpr double largestFloat = 3.4028234663852886e38;
} // namespace

std::optional<float> parseNumberWithSuffix (const juce::String& text, const juce::String& suffix)
{
    auto trimmed = text.trim();

    // The suffix matches in any case, and blanks before it are trimmed: "12.5 Hz" with the suffix
    // "hz" leaves "12.5".
    if (suffix.isNotEmpty() && trimmed.endsWithIgnoreCase (suffix))
        trimmed = trimmed.dropLastCharacters (suffix.length()).trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    // Cleared first so that an ERANGE left behind by an earlier call is not read as this one's.
    errno = 0;
    const auto parsed = parseDoubleInCLocale (start, &end);
    // ERANGE also reports underflow; only a result larger than 1 in size counts as overflow, so a
    // tiny input such as 1e-400 is accepted as a value near zero.
    const auto overflowed = errno == ERANGE && std::abs (parsed) > 1.0;

    // Refuses text with no number, trailing characters (so "5x" fails), overflow, NaN or infinity,
    // and anything outside the float range.
    if (end == start || *end != '\0' || overflowed || ! std::isfinite (parsed) || std::abs (parsed) > largestFloat)
        return std::nullopt;

    return static_cast<float> (parsed);
}

namespace
{
    /** The normalised value a plain value sets, or nothing when it would not change the parameter. */
    std::optional<float> normalisedChange (juce::RangedAudioParameter& parameter, float plainValue)
    {
        const auto& range = parameter.getNormalisableRange();
        // Snapped before conversion, so a value between legal steps is compared in the same
        // snapped form the parameter would store.
        const auto normalised = range.convertTo0to1 (range.snapToLegalValue (plainValue));

        // The approximate comparison absorbs rounding, so re-entering the current value sends
        // nothing to the host.
        if (! std::isfinite (normalised) || compat::approximatelyEqual (normalised, parameter.getValue()))
            return std::nullopt;

        return normalised;
    }
} // namespace

void setParameterValueAsGesture (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager, float plainValue,
                                 const juce::Component::SafePointer<juce::Component>& caller)
{
    const auto change = normalisedChange (parameter, plainValue);

    if (! change.has_value())
        return;

    const auto normalised = *change;

    // The new undo transaction opens before the gesture so that this change becomes its own step.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    if (caller == nullptr)
        return;

    parameter.beginChangeGesture();

    // Checked again inside the gesture, so the value goes out only while the caller still exists;
    // the gesture is ended in either case, keeping begin and end paired.
    if (caller != nullptr)
        parameter.setValueNotifyingHost (normalised);

    parameter.endChangeGesture();
}

//==============================================================================
ParameterValueEntry::ParameterValueEntry (juce::RangedAudioParameter& parameterToUse, const juce::String& entryName,
                                          const juce::String& tooltip, juce::UndoManager* undoManagerToUse)
    : parameter (parameterToUse),
      undoManager (undoManagerToUse),
      name (entryName)
{
    setName (name);
    setAccessibleText (*this, name);
    setTooltip (tooltip);
    setWantsKeyboardFocus (true);

    // Default display: the parameter's own text for the snapped value, at most 64 characters.
    valueToText = [&p = parameter] (float v)
    {
        const auto& range = p.getNormalisableRange();
        return p.getText (range.convertTo0to1 (range.snapToLegalValue (v)), 64);
    };
    // Default parse: a bare number without any unit suffix.
    textToValue = [] (const juce::String& text) { return parseNumberWithSuffix (text, {}); };

    editor.setName (name + " exact value");
    editor.setFont (glass::makeFont (14.0f * scale, false));
    editor.setJustification (juce::Justification::centredLeft);
    editor.setMultiLine (false);
    editor.onReturnKey = [this] { commitEditing(); };
    // Escape drops the typed text without parsing it and leaves the parameter as it was.
    editor.onEscapeKey = [this]
    {
        editing = false;
        clearInvalidState();
        editor.setVisible (false);
        repaint();
    };
    editor.onFocusLost = [this] { editorFocusLost(); };
    editor.onTextChange = [this] { editorTextChanged(); };
    addChildComponent (editor);

    // The coalescer steps this parameter for the wheel and arrow keys; updateCoalescerSteps
    // chooses what runs before and after each of its gestures.
    coalescer.setParameter (&parameter);
    coalescer.setUndoHistory (undoManager);
    updateCoalescerSteps();

    // The attachment keeps value in step with the parameter, including changes from the host and
    // from undo; sendInitialUpdate fills it before the first paint.
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float newValue)
    {
        value = newValue;
        repaint();
    }, undoManager);
    attachment->sendInitialUpdate();

    applyEditorColours();
}

ParameterValueEntry::~ParameterValueEntry()
{
    // Cleared first so editor callbacks during teardown find no edit in progress, then any open
    // coalesced gesture is ended.
    editing = false;
    coalescer.endGesture();
}

void ParameterValueEntry::setTextFunctions (std::function<juce::String (float)> newValueToText,
                                            std::function<std::optional<float> (const juce::String&)> newTextToValue)
{
    // Any open edit is dropped, because its text was made by the old valueToText.
    editing = false;
    clearInvalidState();
    editor.setVisible (false);
    valueToText = std::move (newValueToText);
    textToValue = std::move (newTextToValue);
    repaint();
}

void ParameterValueEntry::setFeel (const FeelSettings& newFeel)
{
    const SafePointer<ParameterValueEntry> safeThis (this);
    // Ends the current gesture before the feel changes, so no burst spans two grids; ending it may
    // run owner hooks, hence the check before touching any member.
    coalescer.endGesture();

    if (safeThis != nullptr)
        feel = newFeel;
}

void ParameterValueEntry::setUndoStepHooks (std::function<void (const juce::String&)> beginStep, std::function<void()> endStep)
{
    const SafePointer<ParameterValueEntry> safeThis (this);
    coalescer.endGesture();

    if (safeThis == nullptr)
        return;

    beginUndoStep = std::move (beginStep);
    endUndoStep = std::move (endStep);
    updateCoalescerSteps();
}

void ParameterValueEntry::updateCoalescerSteps()
{
    // Owner hooks take precedence over the undo manager; with neither, a gesture opens no named
    // step.
    if (beginUndoStep != nullptr)
        coalescer.setBeforeGestureCallback ([begin = beginUndoStep] { begin ("Adjust value"); });
    else if (undoManager != nullptr)
        coalescer.setBeforeGestureCallback ([um = undoManager] { um->beginNewTransaction ("Adjust value"); });
    else
        coalescer.setBeforeGestureCallback (nullptr);

    // The end hook is passed on even when it is empty.
    coalescer.setAfterGestureCallback (endUndoStep);
}

void ParameterValueEntry::setValueAsStep (float plainValue, const juce::String& stepName)
{
    const SafePointer<juce::Component> safeThis (this);

    // Without owner hooks the change becomes an unnamed undo manager transaction through
    // setParameterValueAsGesture.
    if (beginUndoStep == nullptr)
    {
        setParameterValueAsGesture (parameter, undoManager, plainValue, safeThis);
        return;
    }

    // Checked up front so the begin and end hooks run only for a real change, never for an empty
    // step.
    if (! normalisedChange (parameter, plainValue).has_value())
        return;

    // locals: the entry may be gone once the host has heard the change
    auto& target = parameter;
    const auto begin = beginUndoStep;
    const auto end = endUndoStep;

    begin (stepName);
    // No undo manager here, because the owner's begin hook has already opened the step.
    setParameterValueAsGesture (target, nullptr, plainValue, safeThis);

    // end runs from the local copy, so it still runs even if the entry was deleted by the change.
    if (end != nullptr)
        end();
}

void ParameterValueEntry::hideName()
{
    showName = false;
    // resized moves the editor up into the space the name row used.
    resized();
    repaint();
}

bool ParameterValueEntry::interactionAllowed() const
{
    return canInteract == nullptr || canInteract();
}

bool ParameterValueEntry::prepareInteraction()
{
    const SafePointer<ParameterValueEntry> safeThis (this);

    if (onBeforeInteraction != nullptr)
    {
        auto hook = onBeforeInteraction;   // a copy: the hook may replace ours
        hook();
    }

    // The hook may have deleted the entry, so nothing of it is touched after that.
    if (safeThis == nullptr)
        return false;

    return interactionAllowed();
}

void ParameterValueEntry::clearInvalidState()
{
    // resized is called only when the error mark was shown, since the mark is what changes the
    // editor's width.
    const auto wasInvalid = invalid;
    invalid = false;
    invalidText.clear();
    setDescription ({});
    // Restores the normal tooltip in place of the error message.
    editor.setTooltip (getTooltip());

    if (wasInvalid)
        resized();
}

void ParameterValueEntry::beginEditing()
{
    // Checked before prepareInteraction so that a refused click never runs the owner's hook.
    if (! isEnabled() || editing || ! interactionAllowed())
        return;

    if (! prepareInteraction())
        return;

    const SafePointer<ParameterValueEntry> safeThis (this);
    // Ends any wheel or key gesture before typing starts; that may delete the entry or change what
    // canInteract allows, so both are checked again.
    coalescer.endGesture();

    if (safeThis == nullptr || ! interactionAllowed())
        return;

    clearInvalidState();
    editing = true;
    // startText lets commitEditing tell an untouched edit from a real one.
    startText = valueToText (value);
    editor.setText (startText, false);
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    // All text is selected, so the first keystroke replaces the shown value.
    editor.selectAll();
    repaint();
}

bool ParameterValueEntry::commitEditing()
{
    if (! editing)
        return true;

    const auto text = editor.getText();

    // Unchanged text cancels without parsing, so a rounded display such as "1.23" cannot overwrite
    // a value of 1.2345.
    if (text == startText)
    {
        cancelEditing();
        return true;
    }

    // Returns false with the editor still open and the text kept while interaction is refused.
    if (! interactionAllowed())
        return false;

    const auto& range = parameter.getNormalisableRange();
    const auto parsed = textToValue (text);

    // Values outside the range are refused rather than clamped; values inside it are snapped to a
    // legal step.
    if (parsed.has_value() && std::isfinite (*parsed) && *parsed >= range.start && *parsed <= range.end)
    {
        const auto snapped = range.snapToLegalValue (*parsed);
        // Editor state is cleared before anything is sent, so callbacks during the change see a
        // finished edit.
        editing = false;
        clearInvalidState();
        editor.setVisible (false);

        const SafePointer<juce::Component> safeThis (this);

        if (std::not_equal_to<float>() (snapped, value))   // exact: any change is worth sending
            setValueAsStep (snapped, "Enter value");

        // The host's reaction to the change may have deleted the entry.
        if (safeThis != nullptr)
            repaint();

        return true;
    }

    // The refused text is kept so that editorTextChanged clears the error only once the text is
    // changed.
    invalid = true;
    invalidText = text;
    // The bounds are shown through valueToText, in the same format the box displays.
    const auto message = "Invalid value. Enter " + valueToText (range.start) + " to " + valueToText (range.end);
    editor.setTooltip (message);
    setDescription (message);
    // resized narrows the editor to make room for the mark when the name row is hidden.
    resized();
    repaint();
    return false;
}

void ParameterValueEntry::cancelEditing()
{
    editing = false;
    clearInvalidState();
    editor.setVisible (false);
    repaint();
}

void ParameterValueEntry::endInteraction()
{
    const SafePointer<ParameterValueEntry> safeThis (this);
    coalescer.endGesture();

    if (safeThis != nullptr)
        repaint();
}

void ParameterValueEntry::applyEditorColours()
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (backgroundColour));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (textColour));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (accentColour).withAlpha ((juce::uint8) 0x4c));
    editor.applyColourToAllText (juce::Colour (textColour));
}

void ParameterValueEntry::editorFocusLost()
{
    if (! editing)
        return;

    // While interaction is refused, changed text is left in the editor rather than committed or
    // dropped.
    if (editor.getText() != startText && ! interactionAllowed())
        return;

    const SafePointer<ParameterValueEntry> safeThis (this);

    // A refused text is dropped when the user moves away.
    if (! commitEditing() && safeThis != nullptr)
        cancelEditing();
}

void ParameterValueEntry::editorTextChanged()
{
    // Editing to anything other than the refused text clears the error; the refused text itself
    // keeps it.
    if (editor.getText() != invalidText)
        clearInvalidState();

    repaint();
}

//==============================================================================
void ParameterValueEntry::mouseEnter (const juce::MouseEvent&)
{
    // Repainted so the outline can show the hover state.
    repaint();
}

void ParameterValueEntry::mouseExit (const juce::MouseEvent&)
{
    // Leaving ends the current gesture, so a later burst is a separate one.
    endInteraction();
}

void ParameterValueEntry::focusGained (FocusChangeType)
{
    repaint();
}

void ParameterValueEntry::focusLost (FocusChangeType)
{
    endInteraction();
}

void ParameterValueEntry::mouseDown (const juce::MouseEvent& event)
{
    // Right clicks are left to other handlers.
    if (! isEnabled() || event.mods.isRightButtonDown() || ! interactionAllowed())
        return;

    // Only the exact reset modifier set, with mouse buttons ignored, resets; any other combination
    // opens the editor.
    if (event.mods.withoutMouseButtons().getRawFlags() != getModifierConvention().resetModifiers)
    {
        beginEditing();
        return;
    }

    if (! prepareInteraction())
        return;

    const SafePointer<juce::Component> safeThis (this);
    // An open edit is dropped and any gesture ended before the reset; either may delete the entry,
    // hence the check.
    cancelEditing();
    coalescer.endGesture();

    if (safeThis == nullptr || ! interactionAllowed())
        return;

    const auto& range = parameter.getNormalisableRange();
    // The default is stored normalised, so it is converted back to a plain value for
    // setValueAsStep.
    setValueAsStep (range.convertFrom0to1 (parameter.getDefaultValue()), "Reset value");
}

void ParameterValueEntry::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheelDetails)
{
    if (! isEnabled() || editing || event.mods.isAnyMouseButtonDown() || ! interactionAllowed())
        return;

    const auto steps = wheel.consume (wheelDetails, event.eventTime.toMilliseconds());

    if (steps == 0)
    {
        // An event too small for a whole step still reaches the coalescer through touch, but makes
        // no step.
        coalescer.touch();
        return;
    }

    if (prepareInteraction())
        coalescer.step (steps, feel.grid, event.mods.isShiftDown());
}

bool ParameterValueEntry::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        // Return is always taken; beginEditing ignores it while an edit is already open.
        beginEditing();
        return true;
    }

    if (code == juce::KeyPress::escapeKey && editing)
    {
        cancelEditing();
        return true;
    }

    const auto mods = key.getModifiers();

    // Keys with Command, Ctrl or Alt are left to other handlers.
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    // Up and right step up, down and left step down, and every other key is not ours.
    const auto direction = (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)   ? 1
                         : (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey) ? -1
                                                                                                  : 0;
    if (direction == 0)
        return false;

    // The arrow is ours even when stepping is not allowed, so it does not move focus.
    if (interactionAllowed() && prepareInteraction())
        coalescer.step (direction, feel.grid, mods.isShiftDown());

    return true;
}

void ParameterValueEntry::enablementChanged()
{
    if (isEnabled())
    {
        repaint();
        return;
    }

    const SafePointer<ParameterValueEntry> safeThis (this);
    // Disabling drops any edit and then ends the gesture, checking in between in case cancelling
    // deleted the entry.
    cancelEditing();

    if (safeThis != nullptr)
        endInteraction();
}

//==============================================================================
void ParameterValueEntry::resized()
{
    // All metrics scale together: at scale 1 the editor sits 5 px from the sides and, with the
    // name shown, 15 px lower to clear the name row.
    const auto pad = juce::roundToInt (3.0f * scale);
    const auto side = juce::roundToInt (5.0f * scale);
    const auto nameLine = juce::roundToInt (15.0f * scale);
    const auto markWidth = juce::roundToInt (16.0f * scale);
    const auto innerHeight = juce::jmax (getHeight() - 2 * pad, 0);

    if (showName)
    {
        // With the name shown the error mark sits on the name row, so the editor keeps its full
        // width.
        editor.setBounds (side, pad + nameLine, juce::jmax (getWidth() - 2 * side, 0), juce::jmax (innerHeight - nameLine, 0));
        return;
    }

    // Without the name row the mark shares the value's row, so the editor gives up 16 px times
    // scale for it.
    const auto mark = invalid ? markWidth : 0;
    editor.setBounds (side, pad, juce::jmax (getWidth() - 2 * side - mark, 0), innerHeight);
}

void ParameterValueEntry::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto enabled = isEnabled();
    const juce::Colour text (textColour);
    // Inset by half a pixel so the outline lands on whole pixels.
    const juce::Rectangle<float> box (0.5f, 0.5f, width - 1.0f, height - 1.0f);
    const auto radius = 4.0f * scale;

    g.setColour (juce::Colour (backgroundColour));
    g.fillRoundedRectangle (box, radius);

    const auto lineInset = 4.5f * scale;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x47));
    // A dark line along the top and a faint light line along the bottom, both inset from the
    // corners.
    g.fillRect (juce::Rectangle<float> (lineInset, 1.0f, juce::jmax (width - 2.0f * lineInset, 0.0f), 1.0f));
    g.setColour (text.withAlpha ((juce::uint8) 0x0d));
    g.fillRect (juce::Rectangle<float> (lineInset, height - 2.0f, juce::jmax (width - 2.0f * lineInset, 0.0f), 1.0f));

    // Outline order: error first, then keyboard focus (including a focused editor child), then
    // hover or rest.
    if (invalid)
    {
        g.setColour (juce::Colour (0xffff8677));
        g.drawRoundedRectangle (box, radius, 1.4f * scale);
    }
    else if (hasKeyboardFocus (true))
    {
        g.setColour (juce::Colour (accentColour));
        g.drawRoundedRectangle (box, radius, 1.4f * scale);
    }
    else
    {
        g.setColour (text.withAlpha (isMouseOver (true) ? 0.45f : 0.16f));
        g.drawRoundedRectangle (box, radius, 1.0f * scale);
    }

    auto content = getLocalBounds().toFloat().reduced (9.0f * scale, 4.0f * scale);
    const auto markWidth = 16.0f * scale;
    auto topRow = content;

    if (showName)
    {
        // The name row is at most 14 px times scale high, less when the box is shorter.
        auto nameArea = content.removeFromTop (juce::jmin (content.getHeight(), 14.0f * scale));
        topRow = nameArea;

        if (invalid)
            nameArea.removeFromRight (markWidth);

        auto font = glass::makeFont (10.0f * scale, false);
        font.setExtraKerningFactor (0.06f);
        g.setColour (text.withAlpha (enabled ? 0.65f : 0.3f));
        g.setFont (font);
        g.drawText (name.toUpperCase(), nameArea, juce::Justification::centredLeft, true);
    }

    if (invalid)
    {
        // The mark goes at the right of topRow: the name row when the name is shown, otherwise the
        // whole content.
        const auto square = juce::jmin (topRow.getWidth(), 14.0f * scale);
        g.setColour (text);
        g.setFont (glass::makeFont (12.0f * scale, false));
        g.drawText ("!", topRow.withLeft (topRow.getRight() - square), juce::Justification::centred, false);
    }

    // While editing, the editor shows the text, so the value is not painted beneath it.
    if (! editing)
    {
        auto valueArea = content;

        if (invalid && ! showName)
            valueArea.removeFromRight (markWidth);

        g.setColour (text.withAlpha (enabled ? 1.0f : 0.4f));
        g.setFont (glass::makeFont (14.0f * scale, false));
        g.drawText (valueToText (value), valueArea, juce::Justification::centredLeft, true);
    }
}
} // namespace halvorn::ui
