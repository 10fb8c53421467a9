// Tests of LoopTimeState: snap, FADE taps and their limits, latency crossfades, glide constants.
#include "engine/LoopTimeState.h"

#include "tests/engine/SampleBySample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tessaline::test::readAt;
using tessaline::test::stepSample;
using tessaline::test::TapSums;
using tessaline::test::writeSample;

namespace
{
// A delay line and its time state, both prepared at 48 kHz. The state is given the line's size so
// it can bound its reads by it.
struct LoopRig
{
    LoopRig()
    {
        line.prepare (48000.0);
        state.prepare (48000.0, line.getSize());
    }

    // Only snap, the target and the mode are set; every other field keeps its BlockSettings
    // default.
    LoopTimeState::BlockSettings settings (double loopTarget, TimeMode mode, bool snap = false) const
    {
        LoopTimeState::BlockSettings s;
        s.snap = snap;
        s.loopTarget = loopTarget;
        s.timeMode = mode;
        return s;
    }

    // Each sample steps the state (reading the line) before writing silence, so gains, glides and
    // fades advance while the line stays at zero.
    void run (int samples)
    {
        for (int i = 0; i < samples; ++i)
        {
            stepSample (state, line, 0.0);
            writeSample (line, 0.0f);
        }
    }

    DelayLine line;
    LoopTimeState state;
};
} // namespace

TEST (LoopTimeState, SnapStartsAtTheTargetWithOneFullTap)
{
    LoopRig rig;
    auto s = rig.settings (48000.0, LoopTimeState::fade, true);
    s.latencyA = 1317.0;
    s.latencyB = 675.0;
    rig.state.updateBlock (s);
    // A snap puts the delay exactly on the target with one tap at full gain. It also takes latency
    // A at once.
    EXPECT_EQ (rig.state.getCurrentDelay(), 48000.0);
    EXPECT_EQ (rig.state.getTapCount(), 1);
    EXPECT_EQ (rig.state.getTap (0).gain, 1.0);
    EXPECT_EQ (rig.state.getLatencyA(), 1317.0);

    // a target shorter than the latency is held at latency + 5
    s.loopTarget = 100.0;
    rig.state.updateBlock (s);
    // 100 is under latency A, so the delay is held at 1317 + 5 = 1322.
    EXPECT_EQ (rig.state.getCurrentDelay(), 1322.0);
}

TEST (LoopTimeState, NonFiniteTargetLandsOnTheLowerBound)
{
    LoopRig rig;
    auto s = rig.settings (std::numeric_limits<double>::quiet_NaN(), LoopTimeState::repitch, true);
    rig.state.updateBlock (s);
    // With these settings the floor is 5, and NaN lands on it.
    EXPECT_EQ (rig.state.getCurrentDelay(), 5.0);
    s.snap = true;
    s.loopTarget = std::numeric_limits<double>::infinity();
    rig.state.updateBlock (s);
    // Infinity lands on the line's longest delay.
    EXPECT_EQ (rig.state.getCurrentDelay(), rig.state.getMaxDelay());
}

TEST (LoopTimeState, FifthTapDropsTheQuietestOlderTapButNeverTheNewest)
{
    LoopRig rig;
    // The snap leaves one tap, at 10000.
    rig.state.updateBlock (rig.settings (10000.0, LoopTimeState::fade, true));

    rig.state.addTap (12000.0, 0.5);
    rig.run (1000);
    rig.state.addTap (14000.0, 0.5);
    rig.run (300);
    rig.state.addTap (16000.0, 0.5);
    ASSERT_EQ (rig.state.getTapCount(), 4);

    // gains now about 0.66, 0.18, 0.08 and 0 (the newest): 14000 is the one to go
    rig.state.addTap (18000.0, 0.5);
    // The count stays at four because 14000, the quietest of the older taps, is dropped. The
    // others keep their order.
    ASSERT_EQ (rig.state.getTapCount(), 4);
    const double expected[] { 10000.0, 12000.0, 16000.0, 18000.0 };
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (rig.state.getTap (t).delay, expected[t]) << t;
    // The new tap starts silent with a positive rate; 16000, the tap it displaced as newest, now
    // has a negative one.
    EXPECT_EQ (rig.state.getTap (3).gain, 0.0);
    EXPECT_GT (rig.state.getTap (3).rate, 0.0);
    EXPECT_LT (rig.state.getTap (2).rate, 0.0);
}

TEST (LoopTimeState, FadeRequestsWaitForHalfGainSoAtMostThreeTapsSound)
{
    LoopRig rig;
    rig.state.updateBlock (rig.settings (10000.0, LoopTimeState::fade, true));
    for (double t : { 12000.0, 14000.0, 16000.0, 18000.0 })
    {
        // 1920 samples is 40 ms per request; the current delay reports the target as soon as the
        // request is made.
        rig.state.updateBlock (rig.settings (t, LoopTimeState::fade));
        rig.run (1920);
        EXPECT_LE (rig.state.getTapCount(), 3);
        EXPECT_EQ (rig.state.getCurrentDelay(), t);
    }
}

TEST (LoopTimeState, FadeRequestsWhileTheNewestIsQuietWaitAndOnlyTheLatestSurvives)
{
    LoopRig rig;
    rig.state.updateBlock (rig.settings (10000.0, LoopTimeState::fade, true));
    rig.state.updateBlock (rig.settings (12000.0, LoopTimeState::fade));
    rig.run (100);
    // The 12000 tap went in only 100 samples ago and is still quiet. These requests are therefore
    // held, and the later one replaces the earlier as pending, so the tap count stays at 2.
    rig.state.updateBlock (rig.settings (13000.0, LoopTimeState::fade));
    rig.state.updateBlock (rig.settings (14000.0, LoopTimeState::fade));
    EXPECT_EQ (rig.state.getPendingTapDelay(), 14000.0);
    EXPECT_EQ (rig.state.getTapCount(), 2);

    rig.run (1920);
    // −1 means nothing is pending: 14000 was added as the third tap, and 13000 never sounded.
    EXPECT_EQ (rig.state.getPendingTapDelay(), -1.0);
    EXPECT_EQ (rig.state.getTapCount(), 3);
    EXPECT_EQ (rig.state.getTap (2).delay, 14000.0);

    // 7680 more samples (160 ms) let every older tap fade away, leaving only 14000.
    rig.run (3840 * 2);
    EXPECT_EQ (rig.state.getTapCount(), 1);
    EXPECT_EQ (rig.state.getCurrentDelay(), 14000.0);
}

struct GlideCase
{
    // Glide time constants in seconds for a longer and a shorter loop, and the delays it glides
    // between.
    double lengthening, shortening, from, to;
};

class RepitchGlide : public ::testing::TestWithParam<GlideCase> {};

TEST_P (RepitchGlide, FollowsItsTimeConstant)
{
    const auto& c = GetParam();
    LoopRig rig;
    auto s = rig.settings (c.from, LoopTimeState::repitch, true);
    s.lengtheningSeconds = c.lengthening;
    s.shorteningSeconds = c.shortening;
    rig.state.updateBlock (s);

    s.snap = false;
    s.loopTarget = c.to;
    rig.state.updateBlock (s);
    // The direction of the move picks which constant applies.
    const double tau = c.to > c.from ? c.lengthening : c.shortening;
    rig.run (static_cast<int> (tau * 48000.0));
    // After one time constant an exponential glide has covered 1 − e⁻¹ of the way. For 9600 to
    // 38400 at 0.25 s (12000 samples) that is 38400 − 28800 × 0.368 ≈ 27805, within 28.8 samples,
    // a thousandth of the distance.
    EXPECT_NEAR (rig.state.getCurrentDelay(), c.to + (c.from - c.to) * std::exp (-1.0), std::abs (c.to - c.from) * 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (ByCharacter, RepitchGlide,
                          ::testing::Values (GlideCase { 0.25, 0.25, 9600.0, 38400.0 },     // STUDIO
                                             GlideCase { 1.89, 1.07, 9600.0, 38400.0 },     // TAPE up
                                             GlideCase { 1.89, 1.07, 38400.0, 9600.0 }));   // TAPE down

TEST (LoopTimeState, LatencyChangeCrossfadesAndReversesWhenAskedBack)
{
    LoopRig rig;
    auto s = rig.settings (20000.0, LoopTimeState::repitch, true);
    s.latencyA = 1317.0;
    rig.state.updateBlock (s);

    s.snap = false;
    s.latencyA = 2761.0;   // pitch switched on
    rig.state.updateBlock (s);
    // The new latency is reported at once, while the crossfade to it is still running.
    EXPECT_EQ (rig.state.getLatencyA(), 2761.0);
    rig.run (480);   // a third of the 30 ms crossfade

    s.latencyA = 1317.0;   // and off again: the running fade turns round
    rig.state.updateBlock (s);
    // Asked back midway, the state reports the old latency again.
    EXPECT_EQ (rig.state.getLatencyA(), 1317.0);
    rig.run (1440);
    // 480 + 1440 samples is well past the 1440 samples of a 30 ms fade, and the reversed fade ends
    // on 1317, not on 2761.
    EXPECT_EQ (rig.state.getLatencyA(), 1317.0);
}

TEST (LoopTimeState, ReverseAmountRampsOverThirtyMilliseconds)
{
    LoopRig rig;
    auto s = rig.settings (20000.0, LoopTimeState::repitch, true);
    s.reverse = true;
    rig.state.updateBlock (s);
    rig.run (720);
    // 720 samples is 15 ms, half of the 30 ms ramp.
    EXPECT_NEAR (rig.state.getReverseAmount(), 0.5, 1.0e-9);
    rig.run (721);
    // 1441 samples in all is one past the ramp's 1440, and the amount ends exactly at 1.
    EXPECT_EQ (rig.state.getReverseAmount(), 1.0);
}

TEST (LoopTimeState, ReverseGrainsUseSineWindowsOverHalfOverlappingGrains)
{
    // the odd tap, fully reversed, is two grains read backwards with sin(phase x pi) windows
    LoopRig rig;
    const double loop = 9000.0;
    auto s = rig.settings (loop, LoopTimeState::repitch, true);
    s.reverse = true;
    rig.state.updateBlock (s);

    // Each grain lasts half the loop, 4500 samples. Its read delay runs from 3 to 3 + 9000, rising
    // by 2 each sample, so the read position moves back through the buffer one sample per sample.
    const double period = loop * 0.5;
    double phase = 0.0;
    for (int i = 0; i < 40000; ++i)
    {
        const double a = phase - std::floor (phase);
        const double b = (phase + 0.5) - std::floor (phase + 0.5);
        // The expected value is taken before the step and before the write, so it reads the same
        // line contents the step does.
        const double expected = readAt (rig.line, 3.0 + 2.0 * a * period) * std::sin (a * lmr::dsp::pi)
                              + readAt (rig.line, 3.0 + 2.0 * b * period) * std::sin (b * lmr::dsp::pi);

        const TapSums sums = stepSample (rig.state, rig.line, 0.0);
        // Two sines of different rates, so a read from the wrong place would not match by chance.
        writeSample (rig.line, static_cast<float> (std::sin (0.003 * i) + 0.3 * std::sin (0.05 * i)));

        phase += 1.0 / period;
        if (phase >= 1.0)
            phase -= 1.0;

        // Only after the 1440-sample reverse ramp does the odd tap carry nothing but the grains,
        // and the even tap nothing at all.
        if (i > 1440)
        {
            ASSERT_NEAR (sums.first, expected, 1.0e-5) << i;
            ASSERT_EQ (sums.second, 0.0f) << i;
        }
    }
}

namespace
{
/** One change made to a loop that has sat at the same settings for many blocks, and how much
    it lowers the reading of output tap 1 or 2 on a ramp once it has fully taken effect: the
    extra delay in samples, or the whole reading for a tap that falls silent. */
struct SettledChangeCase
{
    const char* label;
    // Applied to a copy of the settled settings to make the one change under test.
    void (*change) (LoopTimeState::BlockSettings&);
    bool secondTap;
    double drop;
};

class SettledLoopChange : public ::testing::TestWithParam<SettledChangeCase> {};

/** Runs one block on a line that holds a ramp (each sample is its write count), so a read
    tells where it was taken; returns the last sample's tap sums. */
TapSums runRampBlock (LoopRig& rig, const LoopTimeState::BlockSettings& s, int& written)
{
    // The written count is kept per rig by reference, so each line's ramp runs on across blocks.
    rig.state.updateBlock (s);
    TapSums last;
    for (int i = 0; i < 512; ++i)
    {
        last = stepSample (rig.state, rig.line, 0.0);
        writeSample (rig.line, static_cast<float> (written++));
    }
    return last;
}
} // namespace

TEST_P (SettledLoopChange, StillTakesEffect)
{
    const auto& c = GetParam();
    // Two rigs run identically, one snapped block then 40 more, before one of them gets the
    // change.
    LoopRig rigs[2];
    int written[2] {};
    LoopTimeState::BlockSettings s;
    s.loopTarget = 20000.0;
    s.latencyA = 1317.0;
    s.latencyB = 675.0;
    s.predelay = 480.0;

    for (int k = 0; k < 2; ++k)
    {
        auto first = s;
        first.snap = true;
        runRampBlock (rigs[k], first, written[k]);
        for (int block = 0; block < 40; ++block)
            runRampBlock (rigs[k], s, written[k]);
    }

    auto changed = s;
    c.change (changed);
    TapSums kept, moved;
    // 250 blocks (about 2.7 s) give each glide or fade time to finish. On a ramp a reading drops
    // by exactly the extra delay.
    for (int block = 0; block < 250; ++block)
    {
        kept = runRampBlock (rigs[0], s, written[0]);
        moved = runRampBlock (rigs[1], changed, written[1]);
    }

    const float before = c.secondTap ? kept.second : kept.first;
    const float after = c.secondTap ? moved.second : moved.first;
    // Half a sample either way allows for interpolation.
    EXPECT_NEAR (before - after, c.drop, 0.5) << c.label;
}

// Each change moves output tap 1 or 2 by a known amount. Pre-delay 480 to 960 adds 480, the loop
// 20000 to 24000 adds 4000, and latency B going to 0 adds 675 to the second tap.
INSTANTIATE_TEST_SUITE_P (
    EachPerSampleGlide, SettledLoopChange,
    ::testing::Values (
        SettledChangeCase { "pre-delay", [] (LoopTimeState::BlockSettings& b) { b.predelay = 960.0; }, false, 480.0 },
        SettledChangeCase { "swing", [] (LoopTimeState::BlockSettings& b) { b.swingRatio = 0.75; }, false, 5000.0 },
        SettledChangeCase { "loop length", [] (LoopTimeState::BlockSettings& b) { b.loopTarget = 24000.0; }, true, 4000.0 },
        SettledChangeCase { "latency", [] (LoopTimeState::BlockSettings& b) { b.latencyB = 0.0; }, true, 675.0 },
        SettledChangeCase { "reverse", [] (LoopTimeState::BlockSettings& b) { b.reverse = true; }, true,
                            // the even echoes fall silent: 291 blocks written, read 18488 back
                            291.0 * 512.0 - 1.0 - 18488.0 }));

// Wherever the loop, the pre-delay or the modulation would put a read, the plans keep it inside
// the line: no read leaves the buffer or reaches a sample not yet written. A NaN lands on the
// nearest place a read may take, as far out of range as its inputs go.
TEST (LoopTimeState, EveryReadStaysInsideTheLine)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* label;
        double modulation, predelay;
        TimeMode mode;
        bool reverse;
        double loopRead;   // where the loop tap's read lands: 3 or -1 for the longest
    };
    const Case cases[] {
        { "modulation far below", -1.0e9, 0.0, TimeMode::repitch, false, 3.0 },
        { "modulation far above", 1.0e12, 0.0, TimeMode::repitch, false, -1.0 },
        { "NaN modulation", nan, 0.0, TimeMode::repitch, false, 3.0 },
        { "infinite modulation", infinity, 0.0, TimeMode::fade, false, -1.0 },
        { "pre-delay far below", 0.0, -1.0e9, TimeMode::fade, false, 20000.0 - 1317.0 },
        { "pre-delay far above, reversed", 0.0, 1.0e12, TimeMode::repitch, true, 20000.0 - 1317.0 },
        { "modulation far below, reversed", -1.0e9, 0.0, TimeMode::fade, true, 3.0 },
    };

    for (const auto& c : cases)
    {
        LoopRig rig;
        auto s = rig.settings (20000.0, c.mode, true);
        s.latencyA = 1317.0;
        s.latencyB = 675.0;
        s.predelay = c.predelay;
        s.reverse = c.reverse;
        rig.state.updateBlock (s);
        // The reverse cases need these 100 samples before the plan has grains.
        rig.run (100);   // the reverse grains come in

        LoopTimeState::RunTaps plan;
        // The whole run gets one modulation value, the out-of-range one under test.
        double modulation[LoopTimeState::maxRun];
        std::fill (std::begin (modulation), std::end (modulation), c.modulation);
        rig.state.planRun (modulation, LoopTimeState::maxRun, plan);
        // The checks below look at all maxRun positions of each set.
        plan.padTo (plan.loopSets, plan.outputSets, plan.grains, LoopTimeState::maxRun, true);

        const double longest = rig.state.getMaxDelay();
        // 3 is the nearest read allowed, the same place NaN and far-below modulation land; the far
        // end is the line's longest delay.
        const auto inside = [&] (const double* positions, const char* read) {
            for (int j = 0; j < LoopTimeState::maxRun; ++j)
                ASSERT_TRUE (positions[j] >= 3.0 && positions[j] <= longest) << c.label << ", " << read << " at " << j << ": " << positions[j];
        };

        ASSERT_GE (plan.loopSets, 1) << c.label;
        for (int k = 0; k < plan.loopSets; ++k)
            inside (plan.loopPosition[k], "loop tap");
        for (int k = 0; k < plan.outputSets; ++k)
        {
            inside (plan.firstPosition[k], "output tap 1");
            inside (plan.secondPosition[k], "output tap 2");
        }
        // The plan has grains exactly when the loop is reversed.
        EXPECT_EQ (plan.grains, c.reverse) << c.label;
        if (plan.grains)
        {
            inside (plan.grainPosition[0], "grain A");
            inside (plan.grainPosition[1], "grain B");
        }

        // The pre-delay cases show the loop tap ignoring pre-delay, reading at the target minus
        // latency A, 20000 − 1317 = 18683.
        EXPECT_EQ (plan.loopPosition[0][0], c.loopRead < 0.0 ? longest : c.loopRead) << c.label;
    }
}
