// The editor's tooltip window, drawn with the glass tooltip look.
#include "toolkit/ui/controls/GlassTooltipWindow.h"

namespace halvorn::ui
{
GlassTooltipWindow::GlassTooltipWindow (juce::Component* parent, int delayMs)
    : juce::TooltipWindow (parent, delayMs)
{
    setOpaque (false);
    setLookAndFeel (&lookAndFeel);
}

GlassTooltipWindow::~GlassTooltipWindow()
{
    // The member look and feel dies before the base window lets go of it.
    setLookAndFeel (nullptr);
}
} // namespace halvorn::ui
