// One named undo step per click of a toggle that JUCE's button attachment binds.
#include "editor/ToggleSteps.h"

namespace lmr
{
ToggleSteps::~ToggleSteps()
{
    for (auto& button : buttons)
        if (button != nullptr)
            button->removeListener (this);
}

void ToggleSteps::add (juce::Button& button, const juce::String& stepName)
{
    button.addListener (this);
    buttons.emplace_back (&button);

    button.onClick = [s = steps, stepName]
    {
        s.flush();

        if (auto* manager = s.getUndoManager())
            manager->setCurrentTransactionName (stepName);
    };
}

void ToggleSteps::buttonClicked (juce::Button*)
{
    steps.flush();
}
} // namespace lmr
