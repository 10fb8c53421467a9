// Tests of DelayEngine: echo timing, feedback, swing, nudge, time changes, reverse, freeze.
#include "engine/DelayEngine.h"
#include "engine/LastInputs.h"

#include "tests/engine/EngineRig.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tessaline::test;

namespace
{
// The DC blocker in the loop takes a hair off every pass.
constexpr float passTolerance = 2.0e-3f;
} // namespace

//==============================================================================
struct EchoTimingCase
{
    const char* label;
    // Sample rate of the rig. The expected times are in milliseconds and are converted for each
    // case, so 250 ms is 12000 samples at 48 kHz and 11025 at 44.1 kHz.
    double rate;
    bool sync;
    float timeMs;
    // Note-value index used only when sync is on. The cases below read 7 as 1/16, 11 as 1/8D, 13
    // as 1/4 and 15 as 1/2T, and an index past the table as 1/1D.
    int division;
    double bpm;
    // At 50 the echoes are straight. Above 50 the odd echo moves later inside its pair while the
    // even echo stays put: 75 at 1/4, 120 bpm puts the first echo at 2 x 500 x 0.75 = 750 ms and
    // the second still at 1000 ms.
    float swingPercent;
    // Moves both echoes by the same amount, not once per pass: +10 ms gives 260 and 510 ms, not
    // 260 and 520.
    float nudgeMs;
    double expectedFirstMs;   // first echo (odd taps)
    double expectedSecondMs;  // second echo (even taps), heard only with feedback
};

class EchoTiming : public ::testing::TestWithParam<EchoTimingCase> {};

// With the impulse at sample 0, each output index equals the delay in samples. The first two
// samples above threshold must therefore be exactly the two expected echo positions.
TEST_P (EchoTiming, FirstTwoEchoesLandOnTheirSamples)
{
    const auto& c = GetParam();
    EngineRig rig (c.rate);
    rig.params.sync = c.sync;
    rig.params.time = c.timeMs;
    rig.params.division = c.division;
    // Half feedback makes the second echo audible, at 0.25 against the first echo's 0.5.
    rig.params.feedback = 0.5f;
    rig.globals.bpm = c.bpm;
    rig.globals.swing = c.swingPercent;
    rig.globals.nudge = c.nudgeMs;

    // Long enough to hold the second echo with 20 ms to spare, so the search after the first echo
    // stays inside the buffer.
    const int n = rig.samples (c.expectedSecondMs) + rig.samples (20.0);
    const auto in = impulseAt (n, 0);
    rig.render (n, in, in);

    const int first = rig.samples (c.expectedFirstMs);
    const int second = rig.samples (c.expectedSecondMs);
    // Exact equality: any sample above 1e-3 before the echo, or a delay that is one sample off,
    // fails here.
    EXPECT_EQ (firstAbove (rig.outL, 1.0e-3f), first) << c.label;
    EXPECT_NEAR (rig.outL[static_cast<std::size_t> (first)], 0.5f, passTolerance) << c.label;
    // Starting the search one sample past the first echo also shows that nothing above threshold
    // lies between the two echoes.
    EXPECT_EQ (firstAbove (rig.outL, 1.0e-3f, static_cast<std::size_t> (first + 1)), second) << c.label;
    EXPECT_NEAR (rig.outL[static_cast<std::size_t> (second)], 0.25f, passTolerance) << c.label;
    // Both sides get the same input and ping-pong is off, so the two outputs must match sample for
    // sample.
    EXPECT_EQ (rig.outL, rig.outR) << c.label;
}

// Synced times follow from a beat of 60000 / bpm ms. 1/4 at 120 bpm is 500 ms, 1/8D at 100 bpm is
// 300 x 1.5 = 450, 1/16 at 150 bpm is 100, 1/2T at 80 bpm is 1500 x 2/3 = 1000, and 1/1D at 240
// bpm is 1000 x 1.5 = 1500. In every synced case the free time of 250 ms is ignored.
INSTANTIATE_TEST_SUITE_P (
    FreeSyncedSwingNudge, EchoTiming,
    ::testing::Values (
        EchoTimingCase { "free 250 ms at 48k", 48000.0, false, 250.0f, 13, 120.0, 50.0f, 0.0f, 250.0, 500.0 },
        EchoTimingCase { "free 250 ms at 44.1k", 44100.0, false, 250.0f, 13, 120.0, 50.0f, 0.0f, 250.0, 500.0 },
        EchoTimingCase { "free 1000 ms at 48k", 48000.0, false, 1000.0f, 13, 120.0, 50.0f, 0.0f, 1000.0, 2000.0 },
        EchoTimingCase { "1/4 at 120 bpm", 48000.0, true, 250.0f, 13, 120.0, 50.0f, 0.0f, 500.0, 1000.0 },
        EchoTimingCase { "1/8D at 100 bpm, 44.1k", 44100.0, true, 250.0f, 11, 100.0, 50.0f, 0.0f, 450.0, 900.0 },
        EchoTimingCase { "1/16 at 150 bpm", 48000.0, true, 250.0f, 7, 150.0, 50.0f, 0.0f, 100.0, 200.0 },
        EchoTimingCase { "1/2T at 80 bpm", 48000.0, true, 250.0f, 15, 80.0, 50.0f, 0.0f, 1000.0, 2000.0 },
        EchoTimingCase { "division beyond the table is 1/1D", 48000.0, true, 250.0f, 99, 240.0, 50.0f, 0.0f, 1500.0, 3000.0 },
        EchoTimingCase { "swing 75 % moves the odd echo to 1.5 T", 48000.0, true, 250.0f, 13, 120.0, 75.0f, 0.0f, 750.0, 1000.0 },
        EchoTimingCase { "swing 60 %", 44100.0, true, 250.0f, 13, 120.0, 60.0f, 0.0f, 600.0, 1000.0 },
        EchoTimingCase { "swing has no effect when free", 48000.0, false, 250.0f, 13, 120.0, 75.0f, 0.0f, 250.0, 500.0 },
        EchoTimingCase { "nudge +10 ms delays both echoes", 48000.0, false, 250.0f, 13, 120.0, 50.0f, 10.0f, 260.0, 510.0 },
        EchoTimingCase { "nudge -20 ms pulls both echoes in", 48000.0, false, 250.0f, 13, 120.0, 50.0f, -20.0f, 230.0, 480.0 }),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });

//==============================================================================
TEST (DelayEngineFeedback, EchoesDecayByTheFeedbackPerPeriod)
{
    EngineRig rig (48000.0);
    rig.params.time = 100.0f;
    rig.params.feedback = 0.5f;
    // 650 ms holds six echoes spaced 100 ms apart, with 50 ms after the last one.
    const int n = rig.samples (650.0);
    const auto in = impulseAt (n, 0);
    rig.render (n, in, in);

    // Each echo is the one before times the feedback of 0.5, starting from 0.5 at 100 ms.
    const float expected[] { 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f };
    // The tolerance grows with each echo because the DC blocker's loss is a fraction of the level.
    // A small absolute floor covers the quiet late echoes.
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR (rig.outL[static_cast<std::size_t> (rig.samples (100.0 * (k + 1)))], expected[k], passTolerance * expected[k] + 2.0e-4f)
            << "echo " << k + 1;

    // nothing between the echoes beyond the DC blocker's faint tail
    for (int k = 0; k < 6; ++k)
        for (int i = rig.samples (100.0 * k) + 2; i < rig.samples (100.0 * (k + 1)); ++i)
            ASSERT_LT (std::abs (rig.outL[static_cast<std::size_t> (i)]), 1.0e-3f) << "sample " << i;
}

TEST (DelayEngineFeedback, NoFeedbackGivesOneEchoAndThenSilence)
{
    EngineRig rig (48000.0);
    rig.params.time = 100.0f;
    const int n = rig.samples (500.0);
    const auto in = impulseAt (n, 0);
    rig.render (n, in, in);

    // Without feedback the single echo still lands exactly at 100 ms, 4800 samples.
    EXPECT_EQ (firstAbove (rig.outL, 1.0e-3f), rig.samples (100.0));
    // The search starts two samples past the echo to step over it, and the test expects -1,
    // meaning no later sample crosses 1e-3.
    EXPECT_EQ (firstAbove (rig.outL, 1.0e-3f, static_cast<std::size_t> (rig.samples (100.0) + 2)), -1);
}

TEST (DelayEngineFeedback, SilenceInGivesSilenceOut)
{
    EngineRig rig (48000.0);
    rig.params = neutralEngine (100.0f);
    // Feedback above unity, with drive, diffusion and depth at full. Self-excitation or an added
    // noise floor would turn zero input into output.
    rig.params.feedback = 1.2f;
    rig.params.drive = 1.0f;
    rig.params.diffuse = 1.0f;
    rig.params.depth = 1.0f;
    const int n = 48000;
    const std::vector<float> silence (static_cast<std::size_t> (n), 0.0f);
    rig.render (n, silence, silence);

    // A threshold of zero asks for exact digital silence, not merely quiet.
    EXPECT_EQ (firstAbove (rig.outL, 0.0f), -1);
    EXPECT_EQ (firstAbove (rig.outR, 0.0f), -1);
}

//==============================================================================
TEST (DelayEngineLatency, DiffusionAndDepthKeepTheEchoOnItsTime)
{
    // With diffusion and depth on, the smear's direct path arrives first, exactly the
    // compensated latency ahead of the set time; depth +1 adds its 22 ms.
    EngineRig rig (48000.0);
    rig.params.time = 300.0f;
    rig.params.diffuse = 1.0f;
    rig.params.depth = 1.0f;

    // The impulse arrives 200 ms into the render, so the measurement starts from a settled engine.
    const int settle = rig.samples (200.0);
    const int n = settle + rig.samples (400.0);
    const auto in = impulseAt (n, settle);
    rig.render (n, in, in);

    // Two latency terms at 48 kHz, 1992 samples in all. The smear's direct path arrives this far
    // ahead of the set time.
    const int latency = 1317 + 675;
    // 300 ms plus depth's 22 ms is 322 x 48 = 15456 samples after the impulse, so the first
    // arrival is expected at settle + 15456 - 1992 = settle + 13464.
    const int setTime = settle + rig.samples (300.0 + 22.0);
    // The very low threshold catches the first faint arrival of the diffused impulse, not its
    // loudest part.
    EXPECT_EQ (firstAbove (rig.outL, 1.0e-6f), setTime - latency);

    // and without the smear the compensated echo is exact
    EngineRig clean (48000.0);
    clean.params.time = 300.0f;
    clean.render (n, in, in);
    // Here the first sample above 1e-3 must sit exactly 14400 samples after the impulse.
    EXPECT_EQ (firstAbove (clean.outL, 1.0e-3f), settle + rig.samples (300.0));
}

struct ShortEchoCase
{
    double rate;
    float timeMs;
    // Index where the first echo must land. Below the floor this is the floor itself, not the set
    // time.
    int expectedSamples;
    // Expected value of isShortEchoActive after the render.
    bool zone;
};

class ShortestEcho : public ::testing::TestWithParam<ShortEchoCase> {};

TEST_P (ShortestEcho, LandsWhereTheZoneAllows)
{
    const auto& c = GetParam();
    EngineRig rig (c.rate);
    rig.params.time = c.timeMs;
    // 8192 samples reach past the latest expected echo, at 2016.
    const int n = 8192;
    const auto in = impulseAt (n, 0);
    rig.render (n, in, in);

    EXPECT_EQ (firstAbove (rig.outL, 1.0e-3f), c.expectedSamples) << c.timeMs << " ms at " << c.rate;
    EXPECT_NEAR (rig.outL[static_cast<std::size_t> (c.expectedSamples)], 0.5f, passTolerance);
    // The zone flag must agree with where the echo landed.
    EXPECT_EQ (rig.engine->isShortEchoActive(), c.zone);
}

// At 48 kHz the floor is 1317 + 3 + 675 = 1995 samples, about 41.56 ms. So 42 ms (2016 samples) is
// above the floor and lands on time, while 41.2 ms (1977.6) is raised to 1995. At 44.1 kHz the
// floor is 1828 samples. Inside the zone the echo lands on the plain time: 20 ms is 960 samples,
// and 10 ms at 44.1 kHz is 441.
INSTANTIATE_TEST_SUITE_P (
    InsideAndOutsideTheZone, ShortestEcho,
    ::testing::Values (
        // outside the zone the latency (1317 + 3 + 675 samples at 48k) is the floor
        ShortEchoCase { 48000.0, 42.0f, 2016, false },
        ShortEchoCase { 48000.0, 41.2f, 1995, false },
        ShortEchoCase { 44100.0, 41.2f, 1828, false },
        // inside it the compensation is off and 1 ms is possible
        ShortEchoCase { 48000.0, 20.0f, 960, true },
        ShortEchoCase { 48000.0, 1.0f, 48, true },
        ShortEchoCase { 44100.0, 10.0f, 441, true }));

TEST (DelayEngineShortEcho, PitchKeepsTheZoneOffAndThePeriodAt70Ms)
{
    EngineRig rig (48000.0);
    rig.params.time = 20.0f;
    // A real pitch shift keeps the engine out of the zone, so the 20 ms setting is raised to the
    // latency floor.
    rig.params.pitch = 7.0f;
    const std::vector<float> silence (4096, 0.0f);
    rig.render (4096, silence, silence);

    EXPECT_FALSE (rig.engine->isShortEchoActive());
    // the floor is the full latency with the shifter's 1444 samples, a little above 70 ms
    EXPECT_NEAR (rig.engine->getCurrentLoopLength(), 2.0 * (1444 + 1317 + 3 + 675), 1.0e-6);

    // 0.005 semitones counts as no shift, so the zone opens again once the glide arrives.
    rig.params.pitch = 0.005f;   // below the threshold: off, and the glide heads into the zone
    // One second of silence gives the glide time to come down into the zone.
    rig.render (48000, std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f));
    EXPECT_TRUE (rig.engine->isShortEchoActive());
}

TEST (DelayEngineShortEcho, GlidingOutOfTheZoneWaitsForTheLatency)
{
    EngineRig rig (48000.0);
    rig.params.time = 20.0f;
    const std::vector<float> silence (48000, 0.0f);
    // 512 samples at a 20 ms setting are enough to enter the zone from the start.
    rig.render (512, silence, silence);
    ASSERT_TRUE (rig.engine->isShortEchoActive());

    // the target leaves the zone at once, the glide only after it has passed the latency
    rig.params.time = 200.0f;
    // Only 512 samples after the target moves, the glide has not yet passed the latency, so the
    // zone must still be active.
    rig.render (512, silence, silence);
    EXPECT_TRUE (rig.engine->isShortEchoActive());
    // After a further second the glide has left the zone.
    rig.render (48000, silence, silence);
    EXPECT_FALSE (rig.engine->isShortEchoActive());
}

//==============================================================================
TEST (DelayEngineTimeChange, RepitchGlideSettlesAtTheTarget)
{
    EngineRig rig (48000.0);
    rig.params.time = 100.0f;
    const std::vector<float> silence (48000 * 3, 0.0f);
    rig.render (512, silence, silence);
    // The loop length spans two echo periods: 100 ms is 4800 samples, read as 9600.
    EXPECT_DOUBLE_EQ (rig.engine->getCurrentLoopLength(), 9600.0);

    rig.params.time = 400.0f;
    // The expected value is 9600 + 28800 x 0.632, about 27804, within 300 samples.
    rig.render (rig.samples (250.0), silence, silence);
    // one STUDIO time constant (0.25 s) covers 63 % of the way
    EXPECT_NEAR (rig.engine->getCurrentLoopLength(), 9600.0 + (38400.0 - 9600.0) * (1.0 - std::exp (-1.0)), 300.0);

    // Three more seconds are twelve time constants. The e^-12 share of the 28800 still to go is
    // under 0.2 samples, inside the 0.5 tolerance.
    rig.render (48000 * 3, silence, silence);
    EXPECT_NEAR (rig.engine->getCurrentLoopLength(), 38400.0, 0.5);
}

TEST (DelayEngineTimeChange, FadeCrossfadesOverEightyMilliseconds)
{
    EngineRig rig (48000.0);
    rig.params.time = 100.0f;
    // FADE changes the time by crossfading two taps instead of gliding one.
    rig.params.timeMode = TimeMode::fade;
    const std::vector<float> silence (48000, 0.0f);
    rig.render (512, silence, silence);

    rig.params.time = 200.0f;
    // One block of 1920 samples (40 ms) ends exactly half way through the 80 ms fade, where the
    // old and new taps each read 0.5.
    rig.render (rig.samples (40.0), silence, silence, {}, 1920);
    const auto& loop = rig.engine->getLoopTime (0);
    // While the fade runs, the old and the new tap both exist.
    ASSERT_EQ (loop.getTapCount(), 2);
    EXPECT_NEAR (loop.getTap (1).gain, 0.5, 1.0e-3);
    EXPECT_NEAR (loop.getTap (0).gain, 0.5, 1.0e-3);
    // the meter follows a FADE time at once
    EXPECT_DOUBLE_EQ (rig.engine->getCurrentLoopLength(), 19200.0);

    // 41 more ms in one block brings the total to 81 ms, just past the end of the fade.
    rig.render (rig.samples (41.0), silence, silence, {}, 1968);
    EXPECT_EQ (loop.getTapCount(), 1);
    EXPECT_DOUBLE_EQ (loop.getTap (0).gain, 1.0);
    // The surviving tap sits on the new loop length.
    EXPECT_DOUBLE_EQ (loop.getTap (0).delay, 19200.0);
}

TEST (DelayEngineTimeChange, FadeCrossfadeIsHeardAsTwoFadingEchoes)
{
    // a steady 1 kHz tone through a 100 ms echo; FADE to 130 ms: mid-fade both taps sound at
    // equal power, afterwards only the new one
    EngineRig rig (48000.0);
    rig.params.time = 100.0f;
    rig.params.timeMode = TimeMode::fade;
    const int n = 48000;
    std::vector<float> tone (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        tone[static_cast<std::size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * lmr::dsp::pi * 1000.0 * i / 48000.0));

    // Block 30 of 512 starts at sample 15360, where the change to 130 ms takes effect.
    rig.render (n, tone, tone, [] (int block, EngineParameters& e, GlobalParameters&) {
        if (block >= 30)
            e.time = 130.0f;
    });

    // half way through, both taps sound at sin (pi / 4) each: an equal-power crossfade. The
    // taps are read 675 samples (the output stage's smear latency) before they are heard.
    const int halfway = 30 * 512 + 1919 + 675;
    for (int i = halfway - 10; i <= halfway + 10; ++i)
    {
        // What the two taps would give at full strength: the tone 4800 and 6240 samples back.
        const float both = tone[static_cast<std::size_t> (i - rig.samples (100.0))] + tone[static_cast<std::size_t> (i - rig.samples (130.0))];
        // 0.70710678 is sin(pi / 4), the weight of each tap half way through an equal-power fade.
        // The same 0.99967 factor scales the after-fade check.
        ASSERT_NEAR (rig.outL[static_cast<std::size_t> (i)], 0.70710678f * both * 0.99967f, 5.0e-3f) << i;
    }

    // after the fade the output is the tone delayed by 130 ms exactly
    const int late = n - 1000;
    // 130 ms is 6240 samples.
    const int lag = rig.samples (130.0);
    for (int i = late; i < late + 200; ++i)
        ASSERT_NEAR (rig.outL[static_cast<std::size_t> (i)], tone[static_cast<std::size_t> (i - lag)] * 0.99967f, 3.0e-3f);

    // Each tap is at most 0.5, and equal-power weights keep their sum under 0.707. Both taps at
    // full gain could reach 1.0, so 0.75 rules that out.
    for (float v : rig.outL)
        ASSERT_LT (std::abs (v), 0.75f);
}

TEST (DelayEngineTimeChange, SwitchingRepitchToFadeKeepsTheCurrentTime)
{
    EngineRig rig (48000.0);
    rig.params.time = 100.0f;
    rig.params.timeMode = TimeMode::fade;
    const std::vector<float> silence (48000 * 3, 0.0f);
    rig.render (512, silence, silence);

    // glide to 300 ms in REPITCH, then switch to FADE without a time change
    rig.params.timeMode = TimeMode::repitch;
    rig.params.time = 300.0f;
    rig.render (48000 * 3, silence, silence);
    // Three seconds let the glide settle at 28800, twice the 14400 samples of 300 ms.
    ASSERT_NEAR (rig.engine->getCurrentLoopLength(), 28800.0, 0.5);

    // Changing the mode alone must not start a crossfade: the loop keeps one tap at full gain on
    // the current length.
    rig.params.timeMode = TimeMode::fade;
    rig.render (512, silence, silence);
    const auto& loop = rig.engine->getLoopTime (0);
    EXPECT_NEAR (rig.engine->getCurrentLoopLength(), 28800.0, 0.5);
    EXPECT_EQ (loop.getTapCount(), 1);
    EXPECT_DOUBLE_EQ (loop.getTap (0).gain, 1.0);
}

//==============================================================================
TEST (DelayEngineReverse, OddEchoPlaysTheGrainBackwards)
{
    // a falling saw of 2 ms comes back rising in reverse, falling forward
    const auto run = [] (bool reverse) {
        EngineRig rig (48000.0);
        rig.params.time = 500.0f;
        rig.params.reverse = reverse;
        // 60 ms of silence comes before the saw.
        const int settle = rig.samples (60.0);
        // 2 ms is 96 samples, falling from 0.5 to just above 0.
        const int length = rig.samples (2.0);
        // Covers the single echo 500 ms after the saw; no feedback is set.
        const int n = settle + rig.samples (1100.0);
        std::vector<float> in (static_cast<std::size_t> (n), 0.0f);
        for (int i = 0; i < length; ++i)
            in[static_cast<std::size_t> (settle + i)] = 0.5f - 0.5f * static_cast<float> (i) / static_cast<float> (length);
        rig.render (n, in, in);
        return rig.outL;
    };

    // Returns the samples 48 before and 48 after the loudest one, as fractions of it. 48 samples
    // is 1 ms, half the saw.
    const auto slopeAroundPeak = [] (const std::vector<float>& out) {
        std::size_t peak = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            if (std::abs (out[i]) > std::abs (out[peak]))
                peak = i;
        // rising into the peak: the samples before are smaller; falling: those after are
        const float before = out[peak - 48];
        const float after = out[peak + 48];
        return std::pair<float, float> { before / out[peak], after / out[peak] };
    };

    const auto forward = slopeAroundPeak (run (false));
    // Played forward, the saw starts at its peak, so 1 ms earlier is silence (0) and 1 ms later it
    // has fallen to half (0.5).
    EXPECT_NEAR (forward.first, 0.0f, 0.01f);
    EXPECT_NEAR (forward.second, 0.5f, 0.05f);

    const auto reversed = slopeAroundPeak (run (true));
    // Played reversed, the saw rises into its peak, so the two ratios swap.
    EXPECT_NEAR (reversed.first, 0.5f, 0.1f);
    EXPECT_NEAR (reversed.second, 0.0f, 0.05f);
}

TEST (DelayEngineReverse, EvenEchoesFallSilentWhileReversed)
{
    EngineRig rig (48000.0);
    rig.params.time = 100.0f;
    // High feedback would make a forward even echo loud, so its absence at 2T is plain to see.
    rig.params.feedback = 0.9f;
    rig.params.reverse = true;
    const int settle = rig.samples (60.0);
    const int n = settle + rig.samples (210.0);
    const auto in = impulseAt (n, settle);
    rig.render (n, in, in);

    // the forward even echo at 2 T is gone; what is left there is grain material only
    const auto at2T = static_cast<std::size_t> (settle + rig.samples (200.0));
    EXPECT_LT (std::abs (rig.outL[at2T]), 0.2f);
    EXPECT_TRUE (allFinite (rig.outL));
}

//==============================================================================
TEST (DelayEngineFreeze, HoldsTheLoopAndAdmitsNoNewInput)
{
    const auto run = [] (float inputDuringFreeze) {
        EngineRig rig (48000.0);
        rig.params.time = 100.0f;
        rig.params.feedback = 0.5f;
        const int n = rig.samples (1500.0);
        std::vector<float> in (static_cast<std::size_t> (n), 0.0f);
        // A unit impulse at sample 0 puts echoes from 100 ms on into the loop.
        in[0] = 1.0f;
        // From 700 ms, well into the freeze, the input carries a sine scaled by the argument,
        // either 0 or 0.9.
        for (std::size_t i = static_cast<std::size_t> (rig.samples (700.0)); i < in.size(); ++i)
            in[i] = inputDuringFreeze * static_cast<float> (std::sin (0.01 * static_cast<double> (i)));

        // Freeze begins at block 10, sample 5120 (about 107 ms), by which time the first echo at
        // 100 ms is already in the loop.
        rig.render (n, in, in, [] (int block, EngineParameters&, GlobalParameters& g) { g.freeze = block >= 10; });
        return rig.outL;
    };

    const auto quiet = run (0.0f);
    const auto loud = run (0.9f);
    // 700 ms is the first sample where the two inputs differ. From here on the outputs must match
    // bit for bit, so none of that input reaches the frozen loop.
    const auto from = static_cast<std::size_t> (48000 * 0.7);
    for (std::size_t i = from; i < quiet.size(); ++i)
        ASSERT_EQ (quiet[i], loud[i]) << "sample " << i;

    // the loop circulates at unity once frozen: the odd echo repeats every period undiminished
    const auto period = static_cast<std::size_t> (9600);
    float early = 0.0f, late = 0.0f;
    for (std::size_t i = 0; i < period; ++i)
    {
        early = std::max (early, std::abs (quiet[from + i]));
        late = std::max (late, std::abs (quiet[quiet.size() - period + i]));
    }
    EXPECT_GT (early, 0.01f);
    // The last period, about 700 ms later, must peak at the same level within 2 %.
    EXPECT_NEAR (late / early, 1.0f, 0.02f);
}

//==============================================================================
TEST (DelayEngineOutput, EngineSwitchedOffIsExactlySilentButKeepsItsLoop)
{
    EngineRig rig (48000.0);
    rig.params.time = 100.0f;
    rig.params.feedback = 0.9f;
    const int n = rig.samples (1000.0);
    const auto in = impulseAt (n, 0);
    // On for blocks 0 to 29 (up to 320 ms), then off.
    rig.render (n, in, in, [] (int block, EngineParameters& e, GlobalParameters&) { e.on = block < 30; });

    // Exact zeros are required from 600 ms on, well after the switch-off.
    for (std::size_t i = static_cast<std::size_t> (rig.samples (600.0)); i < rig.outL.size(); ++i)
        ASSERT_EQ (rig.outL[i], 0.0f);

    // on again: the loop that kept running is heard
    rig.params.on = true;
    const std::vector<float> silence (static_cast<std::size_t> (n), 0.0f);
    rig.render (n, silence, silence);
    EXPECT_GT (*std::max_element (rig.outL.begin(), rig.outL.end()), 0.01f);
}

struct PanCase
{
    float pan;
    float left;
    float right;
};

class EnginePan : public ::testing::TestWithParam<PanCase> {};

TEST_P (EnginePan, ScalesTheSidesWithEqualPower)
{
    const auto& c = GetParam();
    EngineRig rig (48000.0);
    rig.params.time = 50.0f;
    rig.params.pan = c.pan;
    const int n = rig.samples (60.0);
    const auto in = impulseAt (n, 0, 0.5f);
    rig.render (n, in, in);
    const auto at = static_cast<std::size_t> (rig.samples (50.0));
    // At centre each side gets the echo at full level. At a hard pan one side gets sqrt 2 and the
    // other 0, so the summed power of the two sides stays at 2.
    EXPECT_NEAR (rig.outL[at], 0.5f * c.left, 1.0e-3f);
    EXPECT_NEAR (rig.outR[at], 0.5f * c.right, 1.0e-3f);
}

// Pan 5 expects the same gains as full right, so values beyond the range act as the nearest end.
INSTANTIATE_TEST_SUITE_P (Pans, EnginePan,
                          ::testing::Values (PanCase { -1.0f, 1.41421356f, 0.0f }, PanCase { 0.0f, 1.0f, 1.0f },
                                             PanCase { 1.0f, 0.0f, 1.41421356f }, PanCase { 5.0f, 0.0f, 1.41421356f }));

TEST (DelayEngineOutput, LevelAndDepthScaleTheEcho)
{
    struct Case
    {
        float levelDb, depth, gain;
    };
    // Gains are 10^(dB/20): -6 dB gives 0.501187 and +12 gives 1.995262. Depth -1 gives 1.333521,
    // about +2.5 dB. -60 dB (0.001, a peak of 0.00025) falls within the 0.01 tolerance around 0.
    const Case cases[] { { -6.0f, 0.0f, 0.501187f }, { 12.0f, 0.0f, 1.995262f }, { -60.0f, 0.0f, 0.0f },
                         { 0.0f, -1.0f, 1.333521f } };

    for (const auto& c : cases)
    {
        EngineRig rig (48000.0);
        rig.params.time = 100.0f;
        rig.params.level = c.levelDb;
        rig.params.depth = c.depth;
        const int n = rig.samples (150.0);
        std::vector<float> in (static_cast<std::size_t> (n), 0.0f);
        // 2400 samples are 50 ms, five cycles of 100 Hz at 0.25 peak, ending well before the echo
        // at 100 ms.
        for (int i = 0; i < 2400; ++i)   // a low tone burst: presence barely touches it
            in[static_cast<std::size_t> (i)] = 0.25f * static_cast<float> (std::sin (2.0 * lmr::dsp::pi * 100.0 * i / 48000.0));
        rig.render (n, in, in);
        // This takes the positive peak, which for a sine burst equals its amplitude.
        const auto peak = *std::max_element (rig.outL.begin(), rig.outL.end());
        EXPECT_NEAR (peak, 0.25f * c.gain, 0.01f) << c.levelDb << " dB, depth " << c.depth;
    }
}

//==============================================================================
TEST (DelayEngineRobustness, NonFiniteInputAndParametersNeverReachTheOutput)
{
    EngineRig rig (48000.0);
    rig.params.time = 30.0f;
    // Feedback above unity on a 30 ms echo circulates the bad input many times within the second.
    rig.params.feedback = 1.2f;
    const int n = 48000;
    std::vector<float> in (static_cast<std::size_t> (n));
    // NaN on every 97th sample and infinity on every 101st, with a finite sine everywhere else.
    for (int i = 0; i < n; ++i)
        in[static_cast<std::size_t> (i)] = (i % 97 == 0) ? std::numeric_limits<float>::quiet_NaN()
                                          : (i % 101 == 0) ? std::numeric_limits<float>::infinity()
                                                           : 0.3f * static_cast<float> (std::sin (i * 0.05));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    rig.render (n, in, in, [&] (int block, EngineParameters& e, GlobalParameters& g) {
        // Blocks at index 1 mod 3 feed NaN or infinity into every parameter. Blocks at index 2 mod
        // 3 make only the time infinite.
        const bool bad = block % 3 == 1;
        e.time = bad ? nan : (block % 3 == 2 ? inf : 30.0f);
        e.feedback = bad ? inf : 1.2f;
        e.filterFreq = bad ? nan : 2000.0f;
        e.filterRes = bad ? inf : 0.5f;
        // Cycles through the four filter types, one per block.
        e.filterType = static_cast<FilterType> (block % 4);
        e.drive = bad ? nan : 0.5f;
        e.diffuse = bad ? nan : 0.5f;
        e.pitch = bad ? nan : 0.0f;
        e.depth = bad ? inf : 0.5f;
        e.pan = bad ? nan : 0.0f;
        e.width = bad ? -inf : 1.0f;
        e.level = bad ? nan : 0.0f;
        e.age = bad ? nan : 0.5f;
        // Sync is on every fifth block, and some of those (block 10, say) are also bad blocks with
        // a NaN bpm.
        e.sync = block % 5 == 0;
        g.bpm = bad ? std::numeric_limits<double>::quiet_NaN() : 120.0;
        g.swing = bad ? nan : 60.0f;
        g.nudge = bad ? inf : 0.0f;
    });

    EXPECT_TRUE (allFinite (rig.outL));
    EXPECT_TRUE (allFinite (rig.outR));
    // Finite is not enough: runaway output above 10 also fails.
    for (float v : rig.outL)
        ASSERT_LT (std::abs (v), 10.0f);
}

TEST (DelayEngineRobustness, ProcessBeforePrepareWritesSilence)
{
    // Never prepared.
    DelayEngine engine;
    engine.setParameters (neutralEngine (100.0f), neutralGlobals());
    // Outputs are prefilled with 5, so a call that left them untouched would show.
    std::vector<float> in (64, 1.0f), outL (64, 5.0f), outR (64, 5.0f);
    // The final argument is the ping-pong switch, off here.
    engine.process (in.data(), in.data(), outL.data(), outR.data(), 64, false);
    EXPECT_EQ (outL, std::vector<float> (64, 0.0f));
    EXPECT_EQ (outR, std::vector<float> (64, 0.0f));
}

//==============================================================================
TEST (DelayEnginePingPong, CollapseSendsOddEchoesLeftAndEvenRight)
{
    EngineRig rig (48000.0);
    rig.params.time = 100.0f;
    rig.params.feedback = 0.7f;
    const int n = rig.samples (450.0);
    const auto in = impulseAt (n, 0);
    const std::vector<float> silence (static_cast<std::size_t> (n), 0.0f);
    // The trailing true turns ping-pong on, with input on the left side only.
    rig.render (n, in, silence, {}, 512, true);

    // a left-only input is collapsed to the centre and split into halves
    for (int k = 1; k <= 4; ++k)
    {
        // At each k x 100 ms, odd echoes must sound on the left and even echoes on the right, with
        // the other side below 1e-3.
        const auto at = static_cast<std::size_t> (rig.samples (100.0 * k));
        const bool odd = k % 2 == 1;
        EXPECT_GT (std::abs (odd ? rig.outL[at] : rig.outR[at]), 0.05f) << "echo " << k;
        EXPECT_LT (std::abs (odd ? rig.outR[at] : rig.outL[at]), 1.0e-3f) << "echo " << k;
    }
}

TEST (DelayEnginePingPong, MonoInputCollapsesToTheLeftAlone)
{
    EngineRig rig (48000.0);
    rig.globals.monoInput = true;
    rig.params.time = 100.0f;
    const int n = rig.samples (150.0);
    const auto left = impulseAt (n, 0);
    const auto right = impulseAt (n, 0, 7.0f);   // ignored: the right side of a mono input is a copy
    rig.render (n, left, right, {}, 512, true);
    // This is the echo of the left impulse alone. Folding in the right side's 7.0 would move it
    // far from 0.5.
    EXPECT_NEAR (rig.outL[static_cast<std::size_t> (rig.samples (100.0))], 0.5f, passTolerance);
}

TEST (DelayEnginePingPong, AMonoInputFlagThatFlipsTakesEffectInItsBlock)
{
    // Through the processor a mono input arrives copied to both sides, where the flag changes
    // nothing audible; here the sides differ, so an engine that kept the last block's work
    // would fold the wrong input.
    const auto render = [] (bool flips, bool afresh) {
        // Set only for this one render and cleared right after it, so no other test inherits it.
        lmr::dsp::recomputeEveryBlock = afresh;
        EngineRig rig (48000.0);
        rig.params.time = 100.0f;
        rig.params.feedback = 0.5f;
        const int n = rig.samples (500.0);
        std::vector<float> left (static_cast<std::size_t> (n)), right (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            left[static_cast<std::size_t> (i)] = 0.3f * std::sin (0.02f * static_cast<float> (i));
            right[static_cast<std::size_t> (i)] = 0.3f * std::sin (0.05f * static_cast<float> (i));
        }
        // monoInput is on for blocks 10 to 19 of every 20, each 64 samples long, so the flag flips
        // every 640 samples.
        rig.render (n, left, right, [flips] (int block, EngineParameters&, GlobalParameters& g) { g.monoInput = flips && block % 20 >= 10; },
                    64, true);
        lmr::dsp::recomputeEveryBlock = false;
        return std::pair { rig.outL, rig.outR };
    };

    const auto kept = render (true, false);
    // With the flag flipping, the output must match bit for bit a run that sets
    // recomputeEveryBlock.
    EXPECT_TRUE (kept == render (true, true));
    // It must also differ from a run where the flag never flips, which shows the flips are audible
    // with these unequal sides.
    EXPECT_FALSE (kept == render (false, false));
}

TEST (DelayEnginePingPong, OlderSessionsCrossTheEvenEchoes)
{
    EngineRig rig (48000.0);
    rig.globals.pingPongCollapse = false;
    rig.params.time = 100.0f;
    rig.params.feedback = 0.5f;
    const int n = rig.samples (250.0);
    const auto in = impulseAt (n, 0);
    const std::vector<float> silence (static_cast<std::size_t> (n), 0.0f);
    rig.render (n, in, silence, {}, 512, true);

    // no collapse: the first echo stays left, the second comes from the left loop on the right
    EXPECT_NEAR (rig.outL[static_cast<std::size_t> (rig.samples (100.0))], 0.5f, passTolerance);
    EXPECT_NEAR (rig.outR[static_cast<std::size_t> (rig.samples (100.0))], 0.0f, 1.0e-3f);
    // The second echo, 0.5 x 0.5 = 0.25 at 200 ms, comes out on the right.
    EXPECT_NEAR (rig.outR[static_cast<std::size_t> (rig.samples (200.0))], 0.25f, passTolerance);
    EXPECT_NEAR (rig.outL[static_cast<std::size_t> (rig.samples (200.0))], 0.0f, 1.0e-3f);
}

TEST (DelayEnginePingPong, CrossingAndCollapseTurnIntoEachOtherWithoutAStep)
{
    // A loaded state flips how ping-pong treats its input while it plays: the input folds (or
    // unfolds) while the even echoes slide to their own side (or across), both over 20 ms.
    const auto render = [] (const std::function<bool (int)>& collapseAt) {
        EngineRig rig (48000.0);
        rig.params.time = 100.0f;
        rig.params.feedback = 0.6f;
        const int n = rig.samples (1500.0);
        const auto [left, right] = phasedTone (n);
        rig.render (n, left, right, [&] (int block, EngineParameters&, GlobalParameters& g) { g.pingPongCollapse = collapseAt (block); },
                    256, true);
        // Measuring from 1000 ms starts before the flip at block 200 (sample 51200, about 1067
        // ms), so the window holds steady play and the flip.
        const int from = rig.samples (1000.0);
        return std::max (largestBend (rig.outL, from, n), largestBend (rig.outR, from, n));
    };

    const int flipBlock = 200;   // past a second: the echoes of both sides sound
    // Reference: the larger bend of the two modes when each is held throughout.
    const float steady = std::max (render ([] (int) { return true; }), render ([] (int) { return false; }));
    EXPECT_GT (steady, 1.0e-4f);
    for (bool collapsedFirst : { true, false })
    {
        const float flipped = render ([&] (int block) { return (block < flipBlock) == collapsedFirst; });
        // A flip may bend the output up to four times as much as steady play.
        EXPECT_LE (flipped, 4.0f * steady) << (collapsedFirst ? "collapse to crossing" : "crossing to collapse");
    }
}

//==============================================================================
// Two engines run side by side, their four channels in one vector; each must come out exactly
// as it does run on its own, in every state either may be in while the other is elsewhere.
namespace
{
struct PairCase
{
    const char* label;
    // Called before every block with its index. It sets both engines' parameters and the globals
    // they share.
    void (*edit) (int block, EngineParameters& a, EngineParameters& b, GlobalParameters& g);
    // Passed to both processPair and the two lone process calls.
    bool pingPong;
};

/** Different inputs for the two engines, so a lane taken from the wrong engine shows. */
std::vector<float> pairInput (int n, double hz, std::uint32_t seed)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        // Three xorshift steps (13, 17, 5) give noise that repeats exactly for a given seed.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Read as a signed integer times 2e-10, the noise stays within about ±0.43, and only in
        // the first 4000 samples.
        const float noise = i < 4000 ? static_cast<float> (static_cast<std::int32_t> (seed)) * 2.0e-10f : 0.0f;
        // hz is in radians per sample here: 0.013 gives a period of about 483 samples.
        x[static_cast<std::size_t> (i)] = static_cast<float> (0.2 * std::sin (hz * i)) + noise;
    }
    return x;
}
} // namespace

class EnginePair : public ::testing::TestWithParam<PairCase> {};

TEST_P (EnginePair, RunsAsEachEngineDoesAlone)
{
    const auto& c = GetParam();
    const int n = 48000;
    const auto aL = pairInput (n, 0.013, 0x1234567u), aR = pairInput (n, 0.021, 0x2345678u);
    const auto bL = pairInput (n, 0.017, 0x3456789u), bR = pairInput (n, 0.005, 0x456789au);

    DelayEngine* engines[4];
    std::unique_ptr<DelayEngine> storage[4];
    for (int i = 0; i < 4; ++i)
    {
        storage[i] = std::make_unique<DelayEngine>();
        // Engines 0 and 2 carry a's settings and engines 1 and 3 carry b's. Each paired engine is
        // prepared like its lone twin, with 81 or 167.
        storage[i]->prepare (48000.0, i % 2 == 0 ? 81 : 167);
        engines[i] = storage[i].get();
    }

    // Channel order is a left, a right, b left, b right.
    std::vector<float> pairOut[4], aloneOut[4];
    for (auto* outs : { pairOut, aloneOut })
        for (int k = 0; k < 4; ++k)
            outs[k].assign (static_cast<std::size_t> (n), 0.0f);

    EngineParameters a = neutralEngine (130.0f), b = neutralEngine (240.0f);
    GlobalParameters g = neutralGlobals();
    // Block lengths cycle through 512, 333, 64 and 1, which is 910 samples per four blocks, so
    // 48000 samples take about 211 blocks.
    const int blocks[] { 512, 333, 64, 1 };
    for (int start = 0, index = 0; start < n; ++index)
    {
        // The final block is cut to whatever remains.
        const int len = std::min (blocks[static_cast<std::size_t> (index) % 4], n - start);
        // Paired and lone engines receive the same parameters before the same block.
        c.edit (index, a, b, g);
        for (int i = 0; i < 4; ++i)
            engines[i]->setParameters (i % 2 == 0 ? a : b, g);

        const auto at = static_cast<std::size_t> (start);
        // Pointers are grouped by side: the left inputs of a and b together, then the right
        // inputs, then the matching outputs.
        DelayEngine::processPair (*engines[0], *engines[1], { aL.data() + at, bL.data() + at }, { aR.data() + at, bR.data() + at },
                                  { pairOut[0].data() + at, pairOut[2].data() + at }, { pairOut[1].data() + at, pairOut[3].data() + at },
                                  len, c.pingPong);
        engines[2]->process (aL.data() + at, aR.data() + at, aloneOut[0].data() + at, aloneOut[1].data() + at, len, c.pingPong);
        engines[3]->process (bL.data() + at, bR.data() + at, aloneOut[2].data() + at, aloneOut[3].data() + at, len, c.pingPong);
        start += len;
    }

    for (int k = 0; k < 4; ++k)
    {
        // Bit-identical, not merely close.
        ASSERT_TRUE (pairOut[k] == aloneOut[k]) << c.label << ", channel " << k;
        // A level above 0.01 keeps a channel that is silent in both runs from passing.
        EXPECT_GT (*std::max_element (pairOut[k].begin(), pairOut[k].end()), 0.01f) << c.label << ", channel " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (
    States, EnginePair,
    ::testing::Values (
        PairCase { "coloured glide beside a pitched fade",
                   [] (int block, EngineParameters& a, EngineParameters& b, GlobalParameters&) {
                       a.character = Character::tape;
                       a.age = 0.8f;
                       a.feedback = 0.7f;
                       // a's time drops from 130 to 90 ms at block 40.
                       a.time = block < 40 ? 130.0f : 90.0f;
                       a.drive = 0.6f;
                       b.character = Character::bucket;
                       b.age = 0.5f;
                       b.timeMode = TimeMode::fade;
                       // In FADE, b's time swaps between 240 and 160 ms every 17 blocks.
                       b.time = (block / 17) % 2 == 0 ? 240.0f : 160.0f;
                       b.feedback = 0.6f;
                       // A 5-semitone shift until block 60, then none.
                       b.pitch = block < 60 ? 5.0f : 0.0f;
                       b.pitchMode = PitchMode::slide;
                       b.diffuse = 0.6f;
                       b.noise = true;
                   },
                   false },
        PairCase { "character fade and reverse beside the short-echo zone",
                   [] (int block, EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
                       // A character change from GHOST to STUDIO at block 30, in the middle of the
                       // run.
                       a.character = block < 30 ? Character::ghost : Character::studio;
                       a.age = 1.0f;
                       a.noise = true;
                       a.feedback = 0.8f;
                       // Reverse from block 20 on.
                       a.reverse = block >= 20;
                       a.filterType = block < 50 ? FilterType::lowPass : FilterType::highPass;
                       a.depth = 0.6f;
                       // 20 ms at 48 kHz, a time the ShortestEcho cases place inside the zone.
                       b.time = 20.0f;
                       b.feedback = 0.9f;
                       b.diffuse = 0.4f;
                       b.depth = -0.5f;
                       // The global freeze holds both engines' loops for blocks 70 to 89.
                       g.freeze = block >= 70 && block < 90;
                   },
                   true },
        PairCase { "one engine off and moving in level, the other wide and panned",
                   [] (int block, EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
                       // Off for blocks 25 to 60.
                       a.on = block < 25 || block > 60;
                       a.level = block % 20 < 10 ? -6.0f : 0.0f;
                       a.feedback = 0.5f;
                       b.width = 1.7f;
                       b.pan = -0.6f;
                       b.feedback = 0.4f;
                       b.character = Character::ghost;
                       b.age = 0.4f;
                       // Collapse until block 50, crossing after it.
                       g.pingPongCollapse = block < 50;
                       g.nudge = 7.0f;
                   },
                   true },
        PairCase { "the second engine gliding in every setting while the first stands",
                   [] (int block, EngineParameters& a, EngineParameters& b, GlobalParameters&) {
                       a.feedback = 0.6f;
                       a.character = Character::tape;
                       a.age = 0.3f;
                       // b's settings switch together every six blocks while a holds still.
                       const bool odd = block % 12 < 6;
                       b.level = odd ? -9.0f : 0.0f;
                       b.width = odd ? 0.4f : 1.6f;
                       b.pan = odd ? 0.5f : -0.3f;
                       b.feedback = odd ? 0.3f : 0.7f;
                       b.depth = odd ? 0.8f : -0.4f;
                       b.drive = odd ? 0.0f : 0.7f;
                   },
                   false }),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });
