// The one list of the editor's keyboard shortcuts and gestures: rows, key texts and matching.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace halvorn::ui
{
/** One row of the guide; text-only rows have no keys and no action. */
struct ShortcutEntry
{
    juce::String keysText;      // blank-separated tokens; upper-case tokens draw as key caps
    juce::String description;
    juce::String section;
    juce::Array<juce::KeyPress> keys;
    std::function<void()> action;
};

juce::Array<juce::KeyPress> makeKeyPressArray (std::initializer_list<juce::KeyPress> presses);

/** Rows in insertion order. The owner sets currentSection before adding a section's rows. */
class ShortcutRegistry
{
public:
    void addRow (juce::Array<juce::KeyPress> keys, const juce::String& keysText, const juce::String& description, std::function<void()> action);

    /** A row bound to one key press, its key text built from the press. */
    void addShortcut (const juce::KeyPress& key, const juce::String& description, std::function<void()> action);

    /** The standard CONTROLS section: dragging, wheel, resets and arrows, worded for the host's
        modifier convention. */
    void addControlsSection();

    /** Runs the action of the first row bound to the press (rows in order, then their presses in
        order, compared by KeyPress equality) and returns true; false when no row matches. The
        action may delete the registry: nothing of it is touched afterwards. */
    bool handleKeyPress (const juce::KeyPress& pressed) const;

    /** The command modifier's name, then "ALT" and "SHIFT" as set, then the key's name, e.g.
        "CTRL SHIFT Z". */
    static juce::String getKeyText (const juce::KeyPress& key);

    /** What the guide calls the command modifier, in key texts and gesture rows alike: the key
        that the user presses for it, "CMD" on macOS and "CTRL" elsewhere. */
    static juce::String getCommandKeyName();

    juce::String currentSection;
    std::vector<ShortcutEntry> entries;
};
} // namespace halvorn::ui
