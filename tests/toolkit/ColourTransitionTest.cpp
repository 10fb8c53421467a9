// The ease curve and the colour glide: short way round the hue circle, grey ends, restarts.
#include "toolkit/ui/ColourTransition.h"

#include <gtest/gtest.h>

namespace
{
using halvorn::ui::ColourTransition;
using halvorn::ui::easeTransition;

TEST (EaseTransition, EndsAtZeroAndOneAndEasesOut)
{
    EXPECT_NEAR (easeTransition (0.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (easeTransition (1.0f), 1.0f, 1.0e-6f);
    // Inputs outside 0..1 are clamped: -3 gives 0 and 7 gives 1.
    EXPECT_NEAR (easeTransition (-3.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (easeTransition (7.0f), 1.0f, 1.0e-6f);
    // Eases out, so half the time already covers more than 0.8 of the way.
    EXPECT_GT (easeTransition (0.5f), 0.8f);

    auto previous = 0.0f;

    // Sampled at each hundredth, the curve never falls and never lies below the straight line y =
    // x.
    for (int i = 1; i <= 100; ++i)
    {
        const auto x = static_cast<float> (i) / 100.0f;
        const auto y = easeTransition (x);
        EXPECT_GE (y, previous) << "x = " << x;
        EXPECT_GE (y, x) << "x = " << x;
        previous = y;
    }
}

TEST (EaseTransition, MatchesTheBezierCurve)
{
    // points of the curve (0.16, 1), (0.3, 1) from its parameter: x(u), y(u)
    for (const auto u : { 0.1f, 0.3f, 0.6f, 0.9f })
    {
        // The cubic Bezier from (0,0) through (0.16,1) and (0.3,1) to (1,1), expanded: x =
        // 3(1-u)²u·0.16 + 3(1-u)u²·0.3 + u³ = 0.48u - 0.06u² + 0.58u³, and since both middle y
        // values are 1, y = 1 - (1-u)³.
        const auto x = ((0.58f * u - 0.06f) * u + 0.48f) * u;
        const auto y = 1.0f - (1.0f - u) * (1.0f - u) * (1.0f - u);
        // easeTransition is given x rather than u, so it must find the curve point for that x
        // itself; 0.002 is the allowed error.
        EXPECT_NEAR (easeTransition (x), y, 2.0e-3f) << "u = " << u;
    }
}

// Hue of a packed ARGB value, in the 0..1 range the checks below use.
float hueOf (juce::uint32 argb) { return juce::Colour (argb).getHue(); }

TEST (ColourTransition, TakesTheShortWayRoundTheHueCircle)
{
    ColourTransition t;
    t.reset (juce::Colour::fromHSV (0.95f, 1.0f, 1.0f, 1.0f).getARGB());
    t.setTarget (juce::Colour::fromHSV (0.05f, 1.0f, 1.0f, 1.0f).getARGB(), 100.0f);
    // From hue 0.95 to 0.05 the short way is +0.1 through 1.0, so hueDelta is +0.1 and not -0.9.
    EXPECT_NEAR (t.hueDelta, 0.1f, 1.0e-3f);

    for (int ms = 0; ms < 100; ms += 5)
    {
        t.elapsedMs = static_cast<float> (ms);
        const auto hue = hueOf (t.getCurrentColour());
        // Every sample stays within 0.94..1 or 0..0.06, so the glide never crosses the middle of
        // the hue circle.
        EXPECT_TRUE (hue >= 0.94f || hue <= 0.06f) << "at " << ms << " ms the hue is " << hue;
    }
}

TEST (ColourTransition, AGreyEndKeepsTheOtherEndsHue)
{
    const auto red = 0xffff0000u;
    const auto grey = 0xff808080u;

    ColourTransition t;
    t.reset (red);
    t.setTarget (grey, 100.0f);

    for (int ms = 0; ms < 100; ms += 10)
    {
        t.elapsedMs = static_cast<float> (ms);
        const juce::Colour c (t.getCurrentColour());

        // Near grey the hue means nothing, so only samples with visible saturation are checked;
        // each must still be red, with a hue near 0 or near 1.
        if (c.getSaturation() > 0.05f)
        {
            EXPECT_NEAR (std::min (c.getHue(), 1.0f - c.getHue()), 0.0f, 0.01f) << "at " << ms << " ms";
        }
    }

    t.elapsedMs = 100.0f;
    // At the end the exact target comes back, grey included, with no rounding drift.
    EXPECT_EQ (t.getCurrentColour(), grey);

    t.setTarget (0xff00ff00u, 100.0f);   // from grey: the hue is green all the way
    // A grey start has no hue of its own, so fromHue takes the target's green (1/3) and hueDelta
    // is zero: the hue does not turn on the way.
    EXPECT_NEAR (t.fromHue, 1.0f / 3.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (t.hueDelta, 0.0f);
}

TEST (ColourTransition, SettingTheSameTargetDoesNotRestart)
{
    ColourTransition t;
    t.reset (0xff0000ffu);
    t.setTarget (0xffff0000u, 200.0f);
    t.elapsedMs = 120.0f;
    const auto midway = t.getCurrentColour();

    // The same target and duration while running leave the elapsed time and the colour as they
    // were.
    t.setTarget (0xffff0000u, 200.0f);
    EXPECT_FLOAT_EQ (t.elapsedMs, 120.0f);
    EXPECT_EQ (t.getCurrentColour(), midway);
}

TEST (ColourTransition, ARetargetStartsFromWhereTheGlideIs)
{
    ColourTransition t;
    t.reset (0xff0000ffu);
    t.setTarget (0xffff0000u, 200.0f);
    t.elapsedMs = 100.0f;
    const auto midway = t.getCurrentColour();

    // Retargeting mid-glide starts the new glide from the colour shown at 100 ms, with the elapsed
    // time back at zero, so nothing jumps.
    t.setTarget (0xff00ff00u, 200.0f);
    EXPECT_EQ (t.getCurrentColour(), midway);
    EXPECT_FLOAT_EQ (t.elapsedMs, 0.0f);
}

TEST (ColourTransition, NoDurationJumpsAndAlphaGlides)
{
    ColourTransition t;
    t.reset (0x00ff0000u);
    // A zero duration shows the target at once and keeps 0 as the duration.
    t.setTarget (0xffff0000u, 0.0f);
    EXPECT_EQ (t.getCurrentColour(), 0xffff0000u);
    EXPECT_FLOAT_EQ (t.durationMs, 0.0f);

    t.setTarget (0x00ff0000u, 100.0f);
    t.elapsedMs = 50.0f;
    const auto alpha = juce::Colour (t.getCurrentColour()).getFloatAlpha();
    // Alpha follows the same eased curve: at 50 of 100 ms it has fallen from 1 by easeTransition
    // (0.5).
    EXPECT_NEAR (alpha, 1.0f - easeTransition (0.5f), 0.01f);

    // Elapsed time past the duration holds the exact target.
    t.elapsedMs = 150.0f;
    EXPECT_EQ (t.getCurrentColour(), 0x00ff0000u);
}

TEST (ColourTransition, AdvancesByFramesToItsEndAndNoFurther)
{
    ColourTransition t;
    t.reset (0xff000000u);
    EXPECT_TRUE (t.hasEnded());
    // advance is true while a glide was running at the call, even when that step finishes it, and
    // false once it has ended.
    EXPECT_FALSE (t.advance (10.0f));

    t.setTarget (0xffffffffu, 280.0f);
    EXPECT_FALSE (t.hasEnded());
    EXPECT_TRUE (t.advance (-5.0f));   // a frame that went backwards moves nothing
    EXPECT_FLOAT_EQ (t.elapsedMs, 0.0f);
    EXPECT_TRUE (t.advance (200.0f));
    EXPECT_FLOAT_EQ (t.elapsedMs, 200.0f);
    EXPECT_TRUE (t.advance (200.0f));
    // 200 + 200 ms would be 400, but the elapsed time stops at the 280 ms duration.
    EXPECT_FLOAT_EQ (t.elapsedMs, 280.0f);
    EXPECT_TRUE (t.hasEnded());
    EXPECT_EQ (t.getCurrentColour(), 0xffffffffu);
    EXPECT_FALSE (t.advance (12.5f));
}
} // namespace
