// The font factory behind every toolkit and editor font.
#include "toolkit/glass/Palette.h"

#include "toolkit/ui/Juce7Compat.h"

namespace halvorn::glass
{
juce::Font makeFont (float height, bool bold)
{
    return compat::makeStyledFont (height, bold ? "Bold" : "Regular");
}
} // namespace halvorn::glass
