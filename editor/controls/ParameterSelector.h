// A segment selector bound to a choice parameter whose every selection is one named undo step.
#pragma once

#include "editor/controls/UndoSteps.h"
#include "toolkit/glass/SegmentSelector.h"

#include <memory>

namespace lmrui
{
/** The toolkit's segment selector, with each click, key or wheel selection sent as one
    complete gesture inside an undo step named after the parameter. The host may delete the
    selector during that gesture: the gesture still ends. */
class ParameterSelector : public halvorn::glass::SegmentSelector
{
public:
    ParameterSelector (juce::RangedAudioParameter& parameter, const juce::StringArray& itemsToShow, bool isVertical,
                       lmr::UndoSteps steps);

protected:
    void select (int index) override;

private:
    juce::RangedAudioParameter& parameter;
    lmr::UndoSteps steps;
    juce::String stepName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSelector)
};
} // namespace lmrui

/** The window's selectors: the parameter's choice i is segment i, with no title (accessible
    title "Selector", the items as its description). A reported value is rounded and clamped to
    the items; the pill starts on it and later glides only while advanceAnimation() is called.
    The parameter must exist and outlive the selector. */
std::unique_ptr<halvorn::glass::SegmentSelector> makeSegmentSelector (juce::RangedAudioParameter* parameter,
                                                                      const juce::StringArray& items, bool vertical,
                                                                      lmr::UndoSteps steps);
