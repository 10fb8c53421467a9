// A segment selector bound to a choice parameter whose every selection is one named undo step.
#include "editor/controls/ParameterSelector.h"

#include "editor/controls/ParameterSteps.h"

namespace lmrui
{
ParameterSelector::ParameterSelector (juce::RangedAudioParameter& parameterToUse, const juce::StringArray& itemsToShow, bool isVertical,
                                      lmr::UndoSteps undoSteps)
    : SegmentSelector (parameterToUse, itemsToShow, isVertical, {}),
      parameter (parameterToUse),
      steps (undoSteps),
      stepName (parameterToUse.getName (32))
{
}

void ParameterSelector::select (int index)
{
    const auto normalised = parameter.convertTo0to1 ((float) index);

    if (parameter.getValue() == normalised)
        return;

    // may delete this selector; nothing of it is touched afterwards
    lmr::setParameterAsStep (steps, stepName, parameter, normalised, *this);
}
} // namespace lmrui

std::unique_ptr<halvorn::glass::SegmentSelector> makeSegmentSelector (juce::RangedAudioParameter* parameter,
                                                                      const juce::StringArray& items, bool vertical,
                                                                      lmr::UndoSteps steps)
{
    jassert (parameter != nullptr);   // every caller binds a parameter of the layout
    return std::make_unique<lmrui::ParameterSelector> (*parameter, items, vertical, steps);
}
