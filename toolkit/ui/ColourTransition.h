// An animated colour that glides in hue, saturation and brightness with an ease-out curve.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvorn::ui
{
/** Ease-out timing: the cubic Bezier with control points (0.16, 1) and (0.3, 1), x in 0..1. */
float easeTransition (float x) noexcept;

/** The owner advances elapsedMs from its frame clock. Hue takes the shorter way round the
    circle, and a grey end borrows the other end's hue so that no foreign hue shows on the way. */
struct ColourTransition
{
    juce::uint32 target = 0;
    float fromHue = 0.0f, fromSaturation = 0.0f, fromBrightness = 0.0f, fromAlpha = 1.0f;
    float toHue = 0.0f, toSaturation = 0.0f, toBrightness = 0.0f, toAlpha = 1.0f;
    float hueDelta = 0.0f;     // signed, -0.5..0.5
    float durationMs = 0.0f;
    float elapsedMs = 0.0f;

    /** Jumps to the colour. */
    void reset (juce::uint32 colour) noexcept;

    /** Starts gliding from the current colour toward this one; the current target is left alone. */
    void setTarget (juce::uint32 colour, float newDurationMs) noexcept;

    juce::uint32 getCurrentColour() const noexcept;

    /** True once the glide is over (or when there is none). */
    bool hasEnded() const noexcept { return ! (durationMs > 0.0f && durationMs > elapsedMs); }

    /** Moves a running glide on by one frame's time (a negative time as none), never past its
        end. False when it had already ended, so nothing changed. */
    bool advance (float dtMs) noexcept;
};
} // namespace halvorn::ui
