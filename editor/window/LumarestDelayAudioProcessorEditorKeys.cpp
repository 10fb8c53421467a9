// The window's keys and its guide sheet of every key and gesture.
#include "editor/window/LumarestDelayAudioProcessorEditor.h"

#include "processor/LumarestDelayAudioProcessor.h"

namespace
{
// Page labels in page order: digit key 1 names and opens page 0, key 4 page 3.
constexpr const char* pageNames[] { "MACHINE", "FILTER", "SPACE", "OUT" };
} // namespace

//==============================================================================
void LumarestDelayAudioProcessorEditor::registerShortcuts()
{
    // The controls section comes first on the sheet, before the stage's rows.
    shortcuts.addControlsSection();

    // The platform's name for the command key, so the wheel row reads the way the keyboard does.
    const auto commandKey = halvorn::ui::ShortcutRegistry::getCommandKeyName();

    // Rows for the sheet only: they are added with no key presses and no action, since the stage
    // and the columns handle these gestures themselves.
    const struct
    {
        juce::String keys;
        const char* description;
    } stageRows[] {
        { "Drag a head node", "Sideways = time, up and down = depth" },
        { "Drag the lane rail", "Time only" },
        { "Drag the last repeat", "Feedback: grow the train outward" },
        { "ALT + drag", "Feedback, anywhere on the lane" },
        { "SHIFT + drag", "Fine adjust, 0.25x (the stage's own grammar)" },
        { "Wheel over a lane", "Feedback, 5 % steps; SHIFT = 1 %" },
        { commandKey + " + wheel", "Time: one note value synced, one semitone free" },
        { "ALT + wheel", "Depth, 5 steps; SHIFT = 1" },
        { "Double-click", "Reset what is under the pointer: node = depth, rail = feedback" },
        { "Right-click a lane", "Lane menu: on, sync, reverse, resets, copy A to B" },
    }, columnRows[] {
        { "Click a value", "Exact native entry; Return commits, Escape cancels" },
        { "TIME EDIT", "Exact free time or a synced division menu" },
        { "Drag the time readout", "Scrub: note values synced, ms free; SHIFT = fine" },
        { "Wheel the time readout", "One note value synced, one semitone free; SHIFT = 10 cents" },
        { "Double-click the time", "Reset the value the readout is showing" },
        { "Wheel the depth rail", "Stage position, 5 steps; SHIFT = 1" },
        { "Wheel over a selector", "Steps character, filter, pitch mode and routing" },
    };

    // Each group of rows follows the section name set just before it.
    shortcuts.currentSection = "ECHO STAGE";

    for (const auto& row : stageRows)
        shortcuts.addRow ({}, row.keys, row.description, {});

    shortcuts.currentSection = "ENGINE COLUMN";

    for (const auto& row : columnRows)
        shortcuts.addRow ({}, row.keys, row.description, {});

    shortcuts.currentSection = "TESSALINE DELAY";
    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    // Redo answers to two presses, command + shift + Z and command + Y, but the sheet shows only
    // the first one's text.
    const juce::KeyPress redoKey ('z', command | shift, 0);

    shortcuts.addShortcut (juce::KeyPress ('z', command, 0), "Undo", [this] { undo(); });
    shortcuts.addRow (halvorn::ui::makeKeyPressArray ({ redoKey, juce::KeyPress ('y', command, 0) }),
                      halvorn::ui::ShortcutRegistry::getKeyText (redoKey), "Redo", [this] { redo(); });
    // Plain brackets step through the programmes; stepPreset wraps at both ends, so ] on the last
    // programme loads the first.
    shortcuts.addShortcut (juce::KeyPress ('[', 0, 0), "Previous preset", [this] { stepPreset (-1); });
    shortcuts.addShortcut (juce::KeyPress (']', 0, 0), "Next preset", [this] { stepPreset (1); });

    // '1' + page gives the keys 1 to 4 for pages 0 to 3.
    for (int page = 0; page < 4; ++page)
        shortcuts.addShortcut (juce::KeyPress ('1' + page, 0, 0), juce::String ("Focused engine's page: ") + pageNames[page],
                               [this, page] { pageOfFocusedEngine (page); });

    // The slot is read when the key is pressed, so A always switches to the other one.
    shortcuts.addShortcut (juce::KeyPress ('a', 0, 0), "Toggle the A / B slot", [this] { selectSlot (! audioProcessor.slotIsB.load()); });
    shortcuts.addShortcut (juce::KeyPress ('b', 0, 0), "Toggle bypass", [this] { toggleBypass(); });

    // Listed without keys or action: keyPressed handles ? and Escape itself, before the registry.
    shortcuts.addRow ({}, "?", "Open this shortcut sheet", {});
    shortcuts.addRow ({}, "ESC", "Close this sheet", {});
}

// Order matters: a text field keeps every key, an open sheet passes on everything but Escape so no
// shortcut fires behind it, and ? is matched by its character, so it works whichever keys produce
// it.
bool LumarestDelayAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Typing into a value entry or a dialog's field is never a shortcut.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
    {
        if (key.getKeyCode() != juce::KeyPress::escapeKey)
            return false;

        shortcutSheet->close();
        return true;
    }

    if (key.getTextCharacter() == '?')
    {
        showShortcutSheet();
        return true;
    }

    // The action may close the window and take the registry with it: the registry runs a copy
    // and touches nothing of itself afterwards.
    return shortcuts.handleKeyPress (key);
}

void LumarestDelayAudioProcessorEditor::pageOfFocusedEngine (int page)
{
    // Clamped like the accent's lane, so a lane outside 0 and 1 still picks a column.
    if (auto* column = getColumn (juce::jlimit (0, 1, stage.getFocusedLane())))
        column->setPage (page);
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::showShortcutSheet()
{
    // Created once, hidden, on first use; later showings reuse it.
    if (shortcutSheet == nullptr)
    {
        shortcutSheet = std::make_unique<halvorn::ui::ShortcutSheet>();
        addChildComponent (*shortcutSheet);
    }

    // Size and rows are set on each showing, so the sheet covers the current window and lists the
    // current rows.
    shortcutSheet->setBounds (getLocalBounds());
    shortcutSheet->setRows (shortcuts.entries);

    // setBounds lays out again only when the size changes, so with new rows and an unchanged size
    // the layout is forced here.
    if (shortcutSheet->getWidth() > 0)
        shortcutSheet->resized();

    shortcutSheet->setVisible (true);
    shortcutSheet->toFront (true);
    // The sheet comes to the front and takes keyboard focus while it is open.
    shortcutSheet->grabKeyboardFocus();
}
