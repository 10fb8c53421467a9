// The preset manager's dialogs as asynchronous JUCE alert windows, and the folder window via xdg-open.
#include "presets/gui/AlertWindowDialogLauncher.h"
#include "presets/PresetFormat.h"

#include <algorithm>

namespace sarvel::presets
{
// The parent is stored as a raw pointer and used by every later createDialog, so it must outlive
// the launcher or be null.
AlertWindowDialogLauncher::AlertWindowDialogLauncher (juce::Component* parent)
    : dialogParent (parent)
{
}

AlertWindowDialogLauncher::~AlertWindowDialogLauncher()
{
    // Openers that have already exited are reaped here; any that still run are destroyed with the
    // vector.
    collectFinishedOpeners();
}

// This runs from the destructor and before each new opener starts, so the list only keeps openers
// that were still running at the last call.
void AlertWindowDialogLauncher::collectFinishedOpeners()
{
    // Asking a finished opener whether it runs also collects its exit status, so no zombie
    // outlives the window.
    folderOpeners.erase (std::remove_if (folderOpeners.begin(), folderOpeners.end(),
                                         [] (const auto& opener) { return ! opener->isRunning(); }),
                         folderOpeners.end());
}

juce::AlertWindow* AlertWindowDialogLauncher::createDialog (const juce::String& title, const juce::String& message)
{
    // The window is created with new; it becomes self-owned only when enterModalState is called
    // with deleteWhenDismissed true.
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, dialogParent);
    // The look and feel is set only when it differs from what the window already took, so a window
    // that inherits the parent's keeps it.
    auto& lookAndFeel = dialogParent != nullptr ? dialogParent->getLookAndFeel()
                                                : juce::LookAndFeel::getDefaultLookAndFeel();

    if (&window->getLookAndFeel() != &lookAndFeel)
        window->setLookAndFeel (&lookAndFeel);

    // Entries turn null once their windows delete themselves, so pruning them here keeps the list
    // from growing by one with every dialog shown.
    openDialogs.erase (std::remove_if (openDialogs.begin(), openDialogs.end(),
                                       [] (const auto& dialog) { return dialog == nullptr; }),
                       openDialogs.end());
    openDialogs.emplace_back (window);
    return window;
}

void AlertWindowDialogLauncher::enterModalState (juce::AlertWindow& window, Callback onClose)
{
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (&window);

    // The callback runs before the window deletes itself, so the field can still be read.
    window.enterModalState (true, juce::ModalCallbackFunction::create ([safeWindow, onClose = std::move (onClose)] (int result)
    {
        // A missing window reports result 0 with empty text, the same as Cancel, so callers treat
        // it as a cancel.
        if (safeWindow == nullptr)
            onClose (0, {});
        else
            onClose (result, safeWindow->getTextEditorContents ("name"));
    }), true);
}

void AlertWindowDialogLauncher::showNameDialog (const juce::String& title, const juce::String& message,
                                                const juce::String& initialText, const juce::String& actionText,
                                                Callback onClose)
{
    auto* window = createDialog (title, message);
    // The editor's name "name" is also what enterModalState reads back, so both must change
    // together.
    window->addTextEditor ("name", initialText, {}, false);

    // This caps the field at maxPresetNameCodePoints characters.
    if (auto* field = window->getTextEditor ("name"))
        field->setInputRestrictions (static_cast<int> (maxPresetNameCodePoints));

    // The callback receives 1 for the action (Return) and 0 for Cancel (Escape).
    window->addButton (actionText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    enterModalState (*window, std::move (onClose));
}

void AlertWindowDialogLauncher::showConfirmDialog (const juce::String& title, const juce::String& message,
                                                   const juce::String& actionText, Callback onClose)
{
    auto* window = createDialog (title, message);
    window->addButton (actionText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    enterModalState (*window, std::move (onClose));
}

void AlertWindowDialogLauncher::showMessage (const juce::String& title, const juce::String& message)
{
    auto* window = createDialog (title, message);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    // A message has no callback; the window deletes itself when dismissed.
    window->enterModalState (true, nullptr, true);
}

void AlertWindowDialogLauncher::dismissAll()
{
    // The list is moved out first, so any dialog opened while these close goes into a fresh list
    // instead of the one being walked.
    const auto dialogs = std::move (openDialogs);
    // A moved-from vector is valid but unspecified, so it is cleared explicitly.
    openDialogs.clear();

    for (const auto& dialog : dialogs)
        if (auto* window = dialog.getComponent())
            window->exitModalState (0);
}

void AlertWindowDialogLauncher::revealFolder (const juce::File& folder)
{
    // The folder comes from the environment: it is handed over as one argument and never reaches
    // a shell, which File::revealToUser would use here.
    if (! folder.isDirectory())
        return;

    collectFinishedOpeners();

    auto opener = std::make_unique<juce::ChildProcess>();

    // An opener that fails to start is dropped at once; one that starts is kept so that it can be
    // reaped later.
    if (opener->start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
        folderOpeners.push_back (std::move (opener));
}
} // namespace sarvel::presets
