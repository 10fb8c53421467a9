// The toolkit's only stand-ins for JUCE 8 calls that JUCE 7.0.5 lacks or gets wrong.
#pragma once

#include "toolkit/ui/UiClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace halvorn::compat
{
/** A font on the default sans-serif typeface in the named style ("Bold" or "Regular").
    JUCE 7 has no FontOptions; the typeface-name-plus-style constructor is its nearest form. */
inline juce::Font makeStyledFont (float height, const juce::String& styleName)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), styleName, height);
}

/** Width of a line of text in this font, in logical pixels. */
inline float getStringWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

/** Approximate comparison as JUCE 8 does it: absolute tolerance of the smallest normal value or
    a relative tolerance of one epsilon of the larger magnitude. JUCE 7.0.5 compares against
    max (a, b), which is negative for two negative numbers and so never matches them. */
template <typename Type>
constexpr bool approximatelyEqual (Type a, Type b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<Type>::min()
        || diff <= std::numeric_limits<Type>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** JUCE 7 keeps PluginHostType::getHostType private; the public instance knows the answer. */
bool isHostProTools();

/** A vertical-blank callback that receives the time of the blank in seconds. JUCE 7's
    attachment passes nothing, so the time is taken from the toolkit clock, whose counter is the
    one JUCE 8 stamps its callbacks with. The callback is kept alive while it runs, so that it may
    delete the attachment (and its owner) from inside. */
inline std::unique_ptr<juce::VBlankAttachment> makeVBlankAttachment (juce::Component* component,
                                                                     std::function<void (double)> callback)
{
    auto shared = std::make_shared<std::function<void (double)>> (std::move (callback));

    return std::make_unique<juce::VBlankAttachment> (component, [shared]
    {
        if (const auto keep = shared; *keep != nullptr)
            (*keep) (ui::UiClock::getMillisecondCounterHiRes() / 1000.0);
    });
}
} // namespace halvorn::compat
