// The ease curve and the hue-saturation-brightness colour glide.
#include "toolkit/ui/ColourTransition.h"

#include <cmath>

namespace halvorn::ui
{
// The curve is solved for u with Newton's method, and then y(u) = 1 - (1 - u)^3 is returned. The
// slope polynomial has a negative discriminant, so it stays positive and the division never meets
// zero.
float easeTransition (float x) noexcept
{
    x = juce::jlimit (0.0f, 1.0f, x);

    // x(u) of the Bezier is 0.58u^3 - 0.06u^2 + 0.48u; four Newton steps from u = x
    auto u = x;

    for (int i = 0; i < 4; ++i)
    {
        const auto f = ((0.58f * u - 0.06f) * u + 0.48f) * u - x;
        const auto slope = (1.74f * u - 0.12f) * u + 0.48f;
        u -= f / slope;
    }

    // Newton steps may overshoot slightly past 0 or 1.
    u = juce::jlimit (0.0f, 1.0f, u);
    const auto inverse = 1.0f - u;
    return 1.0f - inverse * inverse * inverse;
}

// A zero duration marks the glide as ended, so getCurrentColour returns the target itself.
void ColourTransition::reset (juce::uint32 colour) noexcept
{
    const juce::Colour c (colour);
    target = colour;
    c.getHSB (fromHue, fromSaturation, fromBrightness);
    toHue = fromHue;
    toSaturation = fromSaturation;
    toBrightness = fromBrightness;
    fromAlpha = toAlpha = c.getFloatAlpha();
    hueDelta = 0.0f;
    durationMs = 0.0f;
    elapsedMs = 0.0f;
}

void ColourTransition::setTarget (juce::uint32 colour, float newDurationMs) noexcept
{
    // Setting the same target again leaves a running glide as it is, rather than restarting it.
    if (colour == target)
        return;

    // This also sends a NaN duration to an instant jump.
    if (! (newDurationMs > 0.0f))
    {
        reset (colour);
        return;
    }

    // The glide starts from the colour now shown, so a retarget in mid-glide continues on
    // smoothly.
    const juce::Colour current (getCurrentColour());
    current.getHSB (fromHue, fromSaturation, fromBrightness);
    fromAlpha = current.getFloatAlpha();

    const juce::Colour next (colour);
    target = colour;
    next.getHSB (toHue, toSaturation, toBrightness);
    toAlpha = next.getFloatAlpha();

    constexpr auto grey = 0.001f;

    if (toSaturation < grey && fromSaturation >= grey)
        toHue = fromHue;
    else if (fromSaturation < grey && toSaturation >= grey)
        fromHue = toHue;

    hueDelta = toHue - fromHue;

    // Example: going from hue 0.9 to 0.1 gives -0.8, which becomes +0.2, so the hue passes through
    // red instead of across the whole circle.
    if (hueDelta > 0.5f)
        hueDelta -= 1.0f;
    else if (hueDelta < -0.5f)
        hueDelta += 1.0f;

    durationMs = newDurationMs;
    elapsedMs = 0.0f;
}

bool ColourTransition::advance (float dtMs) noexcept
{
    if (hasEnded())
        return false;

    // A negative frame time counts as none, and elapsed time stops at the duration.
    elapsedMs = juce::jmin (durationMs, elapsedMs + juce::jmax (dtMs, 0.0f));
    return true;
}

juce::uint32 ColourTransition::getCurrentColour() const noexcept
{
    if (! (durationMs > 0.0f && elapsedMs < durationMs))
        return target;

    const auto k = easeTransition (elapsedMs / durationMs);
    auto hue = fromHue + k * hueDelta;
    // The hue wraps back into 0..1. Example: 0.9 + 0.2 x 0.5 = 1.0 becomes 0.0.
    hue -= std::floor (hue);

    return juce::Colour::fromHSV (hue,
                                  fromSaturation + k * (toSaturation - fromSaturation),
                                  fromBrightness + k * (toBrightness - fromBrightness),
                                  fromAlpha + k * (toAlpha - fromAlpha)).getARGB();
}
} // namespace halvorn::ui
