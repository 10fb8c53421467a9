// The preset manager's dialogs as asynchronous JUCE alert windows, and the folder window via xdg-open.
#pragma once

#include "presets/PresetDialogLauncher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace sarvel::presets
{
/** Every dialog is modal, asynchronous and deletes itself when it ends; its callback refers to
    nothing of this launcher, so a dialog may outlive it. */
class AlertWindowDialogLauncher final : public PresetDialogLauncher
{
public:
    /** The dialogs belong to dialogParent (may be null) and take its look and feel. */
    explicit AlertWindowDialogLauncher (juce::Component* dialogParent);
    ~AlertWindowDialogLauncher() override;

    void showNameDialog (const juce::String& title, const juce::String& message,
                         const juce::String& initialText, const juce::String& actionText,
                         Callback onClose) override;
    void showConfirmDialog (const juce::String& title, const juce::String& message,
                            const juce::String& actionText, Callback onClose) override;
    void showMessage (const juce::String& title, const juce::String& message) override;
    void dismissAll() override;
    void revealFolder (const juce::File& folder) override;

    /** A new alert window with no icon, owned by the caller until it enters its modal state. */
    juce::AlertWindow* createDialog (const juce::String& title, const juce::String& message);

private:
    void enterModalState (juce::AlertWindow& window, Callback onClose);

    juce::Component* dialogParent = nullptr;
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> openDialogs;
    std::vector<std::unique_ptr<juce::ChildProcess>> folderOpeners;

    void collectFinishedOpeners();

    JUCE_DECLARE_NON_COPYABLE (AlertWindowDialogLauncher)
};
} // namespace sarvel::presets
