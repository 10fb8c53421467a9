// One named undo step per click of a toggle that JUCE's button attachment binds.
#pragma once

#include "editor/UndoSteps.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace lmr
{
/** JUCE's button attachment opens an unnamed undo transaction of its own for each click, and
    the tree hands the click's change to it only later. A button added here gets a listener that
    runs before the attachment's (JUCE calls a button's listeners latest first), which hands over
    whatever is pending so that nothing earlier joins the click's step; and its click action,
    which runs after the attachment, hands the click's change over at once and names the step.
    So one UNDO reverts exactly one click. The buttons must outlive this object, or be removed
    from it first; message thread only. */
class ToggleSteps : private juce::Button::Listener
{
public:
    explicit ToggleSteps (UndoSteps stepsToUse) : steps (stepsToUse) {}
    ~ToggleSteps() override;

    /** Call once the button's attachment exists. Takes over the button's onClick. */
    void add (juce::Button& button, const juce::String& stepName);

private:
    void buttonClicked (juce::Button*) override;

    UndoSteps steps;
    std::vector<juce::Component::SafePointer<juce::Button>> buttons;

    JUCE_DECLARE_NON_COPYABLE (ToggleSteps)
};
} // namespace lmr
