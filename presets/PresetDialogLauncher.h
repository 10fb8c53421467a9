// What the preset manager shows and starts outside its own code: its dialogs and the folder window.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sarvel::presets
{
/** The manager decides what a dialog says and what its answer does; a launcher only puts it on
    screen and reports how it ended. AlertWindowDialogLauncher is the one used in the product;
    tests answer dialogs through their own. */
class PresetDialogLauncher
{
public:
    /** Called at most once, on the message thread, when a dialog ends: the return value of the
        button that closed it (0 when cancelled or dismissed) and the text of its name field. */
    using Callback = std::function<void (int result, const juce::String& text)>;

    virtual ~PresetDialogLauncher() = default;

    /** A dialog with a name field, the action button (result 1) and "Cancel" (result 0). */
    virtual void showNameDialog (const juce::String& title, const juce::String& message,
                                 const juce::String& initialText, const juce::String& actionText,
                                 Callback onClose) = 0;

    /** A question with the action button (result 1) and "Cancel" (result 0). */
    virtual void showConfirmDialog (const juce::String& title, const juce::String& message,
                                    const juce::String& actionText, Callback onClose) = 0;

    /** A message with an "OK" button; nobody hears how it ends. */
    virtual void showMessage (const juce::String& title, const juce::String& message) = 0;

    /** Ends every dialog that is still open with the result 0. */
    virtual void dismissAll() = 0;

    /** Opens an existing folder in the desktop's file manager. */
    virtual void revealFolder (const juce::File& folder) = 0;
};
} // namespace sarvel::presets
