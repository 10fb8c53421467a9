// The one list of the editor's keyboard shortcuts and gestures: rows, key texts and matching.
#include "toolkit/ui/ShortcutRegistry.h"

#include "toolkit/ui/ModifierConvention.h"

namespace halvorn::ui
{
// Copies the presses in their given order, so an Array can be built from a braced list.
juce::Array<juce::KeyPress> makeKeyPressArray (std::initializer_list<juce::KeyPress> presses)
{
    juce::Array<juce::KeyPress> result;

    for (const auto& press : presses)
        result.add (press);

    return result;
}

void ShortcutRegistry::addRow (juce::Array<juce::KeyPress> keys, const juce::String& keysText, const juce::String& description, std::function<void()> action)
{
    // The row takes the section set at this moment; changing currentSection later relabels no
    // earlier row.
    entries.push_back ({ keysText, description, currentSection, std::move (keys), std::move (action) });
}

void ShortcutRegistry::addShortcut (const juce::KeyPress& key, const juce::String& description, std::function<void()> action)
{
    addRow (makeKeyPressArray ({ key }), getKeyText (key), description, std::move (action));
}

void ShortcutRegistry::addControlsSection()
{
    const auto& convention = getModifierConvention();
    // Bit tests on the convention's masks choose the wording: a fine mask with the command bit
    // gives "CMD + drag" or "CTRL + drag", and any other gives "SHIFT + drag".
    const auto fineIsCommand = (convention.fineModifiers & juce::ModifierKeys::commandModifier) != 0;
    const auto resetIsAlt = (convention.resetModifiers & juce::ModifierKeys::altModifier) != 0;
    currentSection = "CONTROLS";

    // Gesture rows carry no keys and no action, so they show in the guide but handleKeyPress never
    // matches them.
    addRow ({}, "Drag", "Adjust", {});
    addRow ({}, fineIsCommand ? getCommandKeyName() + " + drag" : "SHIFT + drag", "Fine adjust, 10x finer", {});
    addRow ({}, "Wheel", "Step on the parameter grid", {});
    addRow ({}, "SHIFT + wheel", "Fine steps", {});
    addRow ({}, "Double-click", "Reset to default; value box: type an exact value", {});
    addRow ({}, resetIsAlt ? "ALT + click" : getCommandKeyName() + " + click", "Reset to default", {});
    addRow ({}, "ARROWS", "Nudge one grid step; SHIFT = fine", {});
}

bool ShortcutRegistry::handleKeyPress (const juce::KeyPress& pressed) const
{
    for (const auto& entry : entries)
    {
        // Rows without an action are skipped even if they list keys.
        if (entry.action == nullptr)
            continue;

        for (const auto& key : entry.keys)
        {
            if (key == pressed)
            {
                // A copy: the action may refill the registry or delete it.
                auto action = entry.action;
                action();
                // The first matching row wins; later rows bound to the same press never run.
                return true;
            }
        }
    }

    return false;
}

juce::String ShortcutRegistry::getCommandKeyName()
{
   #if JUCE_MAC
    return "CMD";
   #else
    return "CTRL";
   #endif
}

juce::String ShortcutRegistry::getKeyText (const juce::KeyPress& key)
{
    juce::StringArray tokens;
    const auto mods = key.getModifiers();

    if (mods.isCommandDown())
        tokens.add (getCommandKeyName());

    if (mods.isAltDown())
        tokens.add ("ALT");

    if (mods.isShiftDown())
        tokens.add ("SHIFT");

    const auto code = key.getKeyCode();
    const auto character = key.getTextCharacter();
    juce::String name;

    // Backspace and delete share the name DELETE, and a printable character is shown upper-cased,
    // so command+shift+z reads "CTRL SHIFT Z" outside macOS; other codes fall back to JUCE's
    // description of the bare key, or to the code's own character when it lies in the printable
    // range.
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        name = "DELETE";
    else if (code == juce::KeyPress::tabKey)
        name = "TAB";
    else if (code == juce::KeyPress::returnKey)
        name = "ENTER";
    else if (code == juce::KeyPress::escapeKey)
        name = "ESC";
    else if (code == juce::KeyPress::spaceKey)
        name = "SPACE";
    else if (code == juce::KeyPress::leftKey)
        name = "LEFT";
    else if (code == juce::KeyPress::upKey)
        name = "UP";
    else if (code == juce::KeyPress::rightKey)
        name = "RIGHT";
    else if (code == juce::KeyPress::downKey)
        name = "DOWN";
    else if (character >= 33)
        name = juce::String::charToString (character).toUpperCase();
    else if (code <= 32 || code > 126)
        name = juce::KeyPress (code).getTextDescription().toUpperCase();   // modifiers are already tokens
    else
        name = juce::String::charToString ((juce::juce_wchar) code).toUpperCase();

    // Tokens are joined with single blanks, matching the blank-separated keysText that the guide
    // splits into key caps.
    tokens.add (name);
    return tokens.joinIntoString (" ");
}
} // namespace halvorn::ui
