// The editor's tooltip window, drawn with the glass tooltip look.
#pragma once

#include "toolkit/ui/controls/GlassTooltipLookAndFeel.h"

namespace halvorn::ui
{
/** JUCE's tooltip window as a child of the editor, with its own glass look. Exists only while
    tooltips are switched on. */
class GlassTooltipWindow : public juce::TooltipWindow
{
public:
    GlassTooltipWindow (juce::Component* parent, int delayMs);
    ~GlassTooltipWindow() override;

private:
    GlassTooltipLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassTooltipWindow)
};
} // namespace halvorn::ui
