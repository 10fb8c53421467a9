// Tests of DualEngineCore: routings, ducker, mix law, width, trim, bypass, sub-blocks, safety.
#include "engine/DualEngineCore.h"

#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/RecordedOutputSettings.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>

using namespace tessaline::test;

namespace
{
struct CoreRig
{
    explicit CoreRig (double rate = 48000.0, int block = 512) : sampleRate (rate)
    {
        core->prepare (rate, block);
        b.on = false;   // one engine at a time unless a test wants both
    }

    /** Renders the input in host blocks cut to the given lengths in turn (one length: even
        blocks), setParameters before each. */
    void render (std::vector<float> left, std::vector<float> right, const std::vector<int>& cuts = { 512 },
                 const std::function<void (int, EngineParameters&, EngineParameters&, GlobalParameters&)>& edit = {})
    {
        juce::ScopedNoDenormals noDenormals;
        const auto n = static_cast<int> (left.size());
        for (int start = 0, index = 0; start < n; ++index)
        {
            if (edit)
                edit (index, a, b, g);
            core->setParameters (a, b, g);
            const int len = std::min (cuts[static_cast<std::size_t> (index) % cuts.size()], n - start);
            core->process (left.data() + start, right.data() + start, len);
            start += len;
        }
        outL = std::move (left);
        outR = std::move (right);
    }

    int samples (double ms) const { return static_cast<int> (std::lround (ms * 0.001 * sampleRate)); }

    double sampleRate;
    std::unique_ptr<DualEngineCore> core = std::make_unique<DualEngineCore>();
    EngineParameters a = neutralEngine (100.0f);
    EngineParameters b = neutralEngine (150.0f);
    GlobalParameters g = neutralGlobals();
    std::vector<float> outL, outR;
};

/** Stereo white noise within +-0.5, the same on every run. */
std::pair<std::vector<float>, std::vector<float>> stereoNoise (int n)
{
    std::vector<float> left (static_cast<std::size_t> (n)), right (static_cast<std::size_t> (n));
    juce::Random random (8392829);
    for (int i = 0; i < n; ++i)
    {
        left[static_cast<std::size_t> (i)] = random.nextFloat() - 0.5f;
        right[static_cast<std::size_t> (i)] = random.nextFloat() - 0.5f;
    }
    return { left, right };
}

std::vector<float> constant (int n, float value) { return std::vector<float> (static_cast<std::size_t> (n), value); }

float at (const std::vector<float>& x, int i) { return x[static_cast<std::size_t> (i)]; }

constexpr float passTolerance = 2.0e-3f;
} // namespace

//==============================================================================
TEST (DualEngineCoreRouting, DualAddsBothEngines)
{
    CoreRig rig;
    rig.b.on = true;
    const int n = rig.samples (200.0);
    rig.render (impulseAt (n, 0), impulseAt (n, 0));

    EXPECT_NEAR (at (rig.outL, rig.samples (100.0)), 0.5f, passTolerance);
    EXPECT_NEAR (at (rig.outL, rig.samples (150.0)), 0.5f, passTolerance);
    EXPECT_NEAR (at (rig.outR, rig.samples (150.0)), 0.5f, passTolerance);
    EXPECT_EQ (peaksAbove (rig.outL, 1.0e-3f).size(), 2u);
}

TEST (DualEngineCoreRouting, PingPongAlternatesSides)
{
    CoreRig rig;
    rig.g.routing = DualEngineCore::pingPongRouting;
    rig.a.feedback = 0.8f;
    const int n = rig.samples (450.0);
    rig.render (impulseAt (n, 0, 0.8f), constant (n, 0.0f));

    // a left-only input: odd echoes left, even echoes right
    for (int k = 1; k <= 4; ++k)
    {
        const bool odd = k % 2 == 1;
        const float expected = 0.4f * std::pow (0.8f, static_cast<float> (k - 1));
        EXPECT_NEAR (at (odd ? rig.outL : rig.outR, rig.samples (100.0 * k)), expected, passTolerance) << "echo " << k;
        EXPECT_NEAR (at (odd ? rig.outR : rig.outL, rig.samples (100.0 * k)), 0.0f, 1.0e-4f) << "echo " << k;
    }
}

TEST (DualEngineCoreRouting, DualAndPingPongDifferOnlyInTheFlag)
{
    // a centred input through DUAL gives the same echo on both sides at every repeat
    CoreRig rig;
    rig.a.feedback = 0.8f;
    const int n = rig.samples (250.0);
    rig.render (impulseAt (n, 0), impulseAt (n, 0));
    EXPECT_NEAR (at (rig.outL, rig.samples (200.0)), at (rig.outR, rig.samples (200.0)), 1.0e-6f);
    EXPECT_GT (at (rig.outL, rig.samples (200.0)), 0.3f);
}

TEST (DualEngineCoreRouting, SerialFeedsEngineBWithEngineAOnly)
{
    CoreRig rig;
    rig.b.on = true;
    rig.g.routing = DualEngineCore::serial;
    const int n = rig.samples (300.0);
    rig.render (impulseAt (n, 0), impulseAt (n, 0));

    // A's echo at 100 ms, B's echo of it at 250 ms, and nothing of B on the dry input at 150
    const auto peaks = peaksAbove (rig.outL, 1.0e-3f);
    ASSERT_EQ (peaks.size(), 2u);
    EXPECT_EQ (peaks[0], rig.samples (100.0));
    EXPECT_EQ (peaks[1], rig.samples (250.0));
    EXPECT_NEAR (at (rig.outL, rig.samples (250.0)), 0.5f, 2.0f * passTolerance);
}

TEST (DualEngineCoreRouting, MidSideWithMonoInputLeavesTheSideEngineSilent)
{
    CoreRig rig;
    rig.b.on = true;
    rig.a.pan = -1.0f;   // pans are ignored in MID/SIDE
    rig.b.width = 2.0f;
    rig.g.routing = DualEngineCore::midSideRouting;
    const int n = rig.samples (300.0);
    rig.render (impulseAt (n, 0), impulseAt (n, 0));

    EXPECT_EQ (rig.outL, rig.outR);
    EXPECT_NEAR (at (rig.outL, rig.samples (100.0)), 0.5f, passTolerance);
    EXPECT_EQ (rig.core->meters.engineLevel[1].load(), 0.0f);
}

TEST (DualEngineCoreRouting, MidSideReturnsTheSideThroughEngineB)
{
    CoreRig rig;
    rig.a.on = false;
    rig.b.on = true;
    rig.g.routing = DualEngineCore::midSideRouting;
    const int n = rig.samples (200.0);
    auto left = impulseAt (n, 0);
    auto right = impulseAt (n, 0, -0.5f);
    rig.render (left, right);

    // pure side in: engine B's echo comes back as side, L = -R
    EXPECT_NEAR (at (rig.outL, rig.samples (150.0)), 0.5f, passTolerance);
    EXPECT_NEAR (at (rig.outR, rig.samples (150.0)), -0.5f, passTolerance);
}

//==============================================================================
struct RoutingChangeCase
{
    Routing from, to;
    bool pingPongCollapse;
};

class DualEngineCoreRoutingChange : public ::testing::TestWithParam<RoutingChangeCase>
{
protected:
    static constexpr int block = 256;
    static constexpr int switchBlock = 200;   // about 1.07 s in: both engines' echoes sound
    static constexpr int blocks = 440;        // 1.28 s more: engine B's line brings the switch back three times

    /** Both outputs while the routing follows routingAt (by block), on the default machines with a
        clean character and no hiss, half wet: a 220 Hz tone at 0.3 whose sides differ in phase. */
    static std::pair<std::vector<float>, std::vector<float>> render (const std::function<Routing (int)>& routingAt, bool pingPongCollapse)
    {
        CoreRig rig;
        tessaline::scenarios::defaults (rig.a, rig.b, rig.g);
        for (auto* e : { &rig.a, &rig.b })
        {
            e->character = Character::studio;
            e->noise = false;
        }
        rig.g.mix = 0.5f;
        rig.g.pingPongCollapse = pingPongCollapse;

        const auto [left, right] = phasedTone (blocks * block);
        rig.render (left, right, { block }, [&] (int index, EngineParameters&, EngineParameters&, GlobalParameters& g) {
            g.routing = routingAt (index);
        });
        return { rig.outL, rig.outR };
    }

    /** The sharpest bend of either side from the switch on. */
    static float bendFromTheSwitch (const std::pair<std::vector<float>, std::vector<float>>& out)
    {
        const int n = blocks * block;
        return std::max (largestBend (out.first, switchBlock * block, n), largestBend (out.second, switchBlock * block, n));
    }
};

TEST_P (DualEngineCoreRoutingChange, BendsNoSharperThanEitherRoutingsSteadySignal)
{
    // A step into the output or into an engine's line bends the output 50 to 300 times more
    // sharply than the tone does, at the switch or at each repeat of that line.
    const auto& c = GetParam();
    const float steady = std::max (bendFromTheSwitch (render ([&] (int) { return c.from; }, c.pingPongCollapse)),
                                   bendFromTheSwitch (render ([&] (int) { return c.to; }, c.pingPongCollapse)));

    const float switched = bendFromTheSwitch (render ([&] (int index) { return index < switchBlock ? c.from : c.to; }, c.pingPongCollapse));

    // back and forth every two blocks (about 11 ms, inside a crossfade) for a while, then onward
    const float toggled = bendFromTheSwitch (render ([&] (int index) {
        const int since = index - switchBlock;
        return since < 0 || (since < 40 && (since / 2) % 2 == 1) ? c.from : c.to;
    }, c.pingPongCollapse));

    // on to a third routing while the first fade runs: it waits for that fade to end
    const Routing third = [&] {
        int r = 0;
        while (r == static_cast<int> (c.from) || r == static_cast<int> (c.to))
            ++r;
        return static_cast<Routing> (r);
    }();
    const float steadyThird = bendFromTheSwitch (render ([&] (int) { return third; }, c.pingPongCollapse));
    const float onward = bendFromTheSwitch (render ([&] (int index) {
        const int since = index - switchBlock;
        return since < 0 ? c.from : since < 2 ? c.to : third;
    }, c.pingPongCollapse));

    // A fade's start, and each turn of a fade, bends the tone a little more than it bends
    // itself: about twice as sharply at most.
    EXPECT_GT (steady, 1.0e-4f);
    EXPECT_LE (switched, 4.0f * steady);
    EXPECT_LE (toggled, 4.0f * steady);
    EXPECT_LE (onward, 4.0f * std::max (steady, steadyThird));
}

namespace
{
std::string routingName (Routing routing)
{
    const char* names[] { "Dual", "PingPong", "Serial", "MidSide" };
    return names[static_cast<int> (routing)];
}
} // namespace

std::vector<RoutingChangeCase> everyRoutingChange()
{
    std::vector<RoutingChangeCase> cases;
    for (int from = 0; from < 4; ++from)
        for (int to = 0; to < 4; ++to)
            if (from != to)
            {
                cases.push_back ({ static_cast<Routing> (from), static_cast<Routing> (to), true });
                // sessions from before the ping-pong collapse cross the even echoes instead
                if (from == 1 || to == 1)
                    cases.push_back ({ static_cast<Routing> (from), static_cast<Routing> (to), false });
            }
    return cases;
}

std::string routingChangeName (const ::testing::TestParamInfo<RoutingChangeCase>& change)
{
    return routingName (change.param.from) + "To" + routingName (change.param.to) + (change.param.pingPongCollapse ? "" : "Crossing");
}

INSTANTIATE_TEST_SUITE_P (EachPair, DualEngineCoreRoutingChange, ::testing::ValuesIn (everyRoutingChange()), routingChangeName);

//==============================================================================
// The level a routing change leaves: the fade moves what the engines take in and what the core
// sends out from one routing's signal to the other's, and the faded input comes back an echo later.
namespace
{
struct RoutingLevelCase
{
    Routing from, to;
    bool mono;   // the same tone on both sides; otherwise unrelated noise on each
};

class DualEngineCoreRoutingLevel : public ::testing::TestWithParam<RoutingLevelCase>
{
protected:
    static constexpr int block = 256;
    static constexpr int switchAt = 200 * block;   // every echo of the tone has long been sounding
    static constexpr int echo = 12000;             // both engines at 250 ms, no feedback
    static constexpr int window = 480;             // 10 ms
    static constexpr int fadeLength = 1440;        // 30 ms
    static constexpr int length = switchAt + echo + fadeLength + 5 * window;

    /** Both outputs, full wet, with the routing changed at switchAt. */
    static std::pair<std::vector<float>, std::vector<float>> render (const RoutingLevelCase& c)
    {
        CoreRig rig;
        rig.a = rig.b = neutralEngine (250.0f);
        std::vector<float> left (static_cast<std::size_t> (length)), right (static_cast<std::size_t> (length));
        juce::Random random (5003);
        for (int i = 0; i < length; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            if (c.mono)
                left[k] = right[k] = static_cast<float> (0.3 * std::sin (2.0 * 3.14159265358979 * 1000.0 * i / 48000.0));
            else
            {
                left[k] = 0.5f * (random.nextFloat() - 0.5f);
                right[k] = 0.5f * (random.nextFloat() - 0.5f);
            }
        }
        rig.render (left, right, { block }, [&] (int index, EngineParameters&, EngineParameters&, GlobalParameters& g) {
            g.routing = index * block < switchAt ? c.from : c.to;
        });
        return { rig.outL, rig.outR };
    }

    static double rms (const std::vector<float>& x, int from, int n)
    {
        double sum = 0.0;
        for (int i = from; i < from + n; ++i)
            sum += static_cast<double> (x[static_cast<std::size_t> (i)]) * x[static_cast<std::size_t> (i)];
        return std::sqrt (sum / n);
    }
};
} // namespace

TEST_P (DualEngineCoreRoutingLevel, StaysBetweenTheLevelsOnEitherSide)
{
    // Every 10 ms window that overlaps the fade, or the fade's echo, against the levels of the
    // 50 ms before and after it: a tone the same on both sides of the fade is one signal and
    // must not swell; noise is two unrelated signals and must not sink far. (Either routing
    // played throughout is no reference: for an echo after the switch the new routing plays what
    // the lines took in under the old one.)
    const auto& c = GetParam();
    const auto out = render (c);

    double rise = -100.0, dip = 100.0;
    for (int start : { switchAt, switchAt + echo })
        for (const auto* side : { &out.first, &out.second })
        {
            const double before = rms (*side, start - 5 * window, 5 * window);
            const double after = rms (*side, start + fadeLength, 5 * window);
            for (int at = start - window; at <= start + fadeLength; at += window / 10)
            {
                const double level = rms (*side, at, window);
                if (std::max (before, after) > 1.0e-3)
                    rise = std::max (rise, 20.0 * std::log10 (level / std::max (before, after)));
                if (std::min (before, after) > 1.0e-3)
                    dip = std::min (dip, 20.0 * std::log10 (level / std::min (before, after)));
            }
        }

    if (c.mono)
        EXPECT_LE (rise, 1.0) << "a tone on both sides swells by " << rise << " dB";
    else
        EXPECT_GE (dip, -3.0) << "unrelated noise sinks by " << -dip << " dB";
}

namespace
{
std::vector<RoutingLevelCase> everyRoutingPairOnEitherMaterial()
{
    std::vector<RoutingLevelCase> cases;
    for (int from = 0; from < 4; ++from)
        for (int to = 0; to < 4; ++to)
            if (from != to)
                for (bool mono : { true, false })
                    cases.push_back ({ static_cast<Routing> (from), static_cast<Routing> (to), mono });
    return cases;
}

std::string routingLevelName (const ::testing::TestParamInfo<RoutingLevelCase>& info)
{
    return routingName (info.param.from) + "To" + routingName (info.param.to) + (info.param.mono ? "_monoTone" : "_stereoNoise");
}
} // namespace

INSTANTIATE_TEST_SUITE_P (EachPair, DualEngineCoreRoutingLevel, ::testing::ValuesIn (everyRoutingPairOnEitherMaterial()), routingLevelName);

//==============================================================================
TEST (DualEngineCoreDucker, AttackDucksAndReleaseRecovers)
{
    CoreRig rig;
    rig.a.on = false;
    rig.g.duckAmount = 1.0f;
    rig.g.duckAttack = 5.0f;
    rig.g.duckRelease = 250.0f;

    rig.render (constant (rig.samples (50.0), 1.0f), constant (rig.samples (50.0), 1.0f));
    EXPECT_LT (rig.core->meters.duckGain.load(), 0.01f);
    EXPECT_EQ (rig.core->meters.inputPeak.load(), 1.0f);

    rig.render (constant (rig.samples (250.0), 0.0f), constant (rig.samples (250.0), 0.0f));
    const float afterOneRelease = rig.core->meters.duckGain.load();
    EXPECT_GT (afterOneRelease, 0.5f);
    EXPECT_LT (afterOneRelease, 0.75f);

    rig.render (constant (rig.samples (2000.0), 0.0f), constant (rig.samples (2000.0), 0.0f));
    EXPECT_GT (rig.core->meters.duckGain.load(), 0.99f);
}

TEST (DualEngineCoreDucker, DuckedWetSignalIsScaled)
{
    // a steady input keeps the envelope at 4 x level; the echo of the onset is ducked by it
    CoreRig rig;
    rig.g.duckAmount = 0.5f;
    const int n = rig.samples (150.0);
    rig.render (constant (n, 0.125f), constant (n, 0.125f));
    // envelope 0.5 x amount 0.5 leaves a gain of 0.75 on the wet signal
    EXPECT_NEAR (rig.core->meters.duckGain.load(), 0.75f, 1.0e-3f);
}

//==============================================================================
struct MixCase
{
    float mix;
    bool killDry;
    float dry;
    float wet;
};

class MixLaw : public ::testing::TestWithParam<MixCase> {};

TEST_P (MixLaw, GivesTheDryAndWetGains)
{
    const auto& c = GetParam();
    const auto measure = [&] (bool engineOn) {
        CoreRig rig;
        rig.a.on = engineOn;
        rig.g.mix = c.mix;
        rig.g.killDry = c.killDry;
        const int n = rig.samples (120.0);
        rig.render (impulseAt (n, 0), impulseAt (n, 0));
        return std::pair<float, float> { at (rig.outL, 0), at (rig.outL, rig.samples (100.0)) };
    };

    const auto [dryOut, wetOut] = measure (true);
    EXPECT_NEAR (dryOut, 0.5f * c.dry, 1.0e-6f) << c.mix;
    EXPECT_NEAR (wetOut, 0.5f * c.wet, passTolerance) << c.mix;
}

INSTANTIATE_TEST_SUITE_P (
    Table, MixLaw,
    ::testing::Values (MixCase { 0.0f, false, 1.0f, 0.0f }, MixCase { 0.25f, false, 1.0f, 0.5f },
                       MixCase { 0.5f, false, 1.0f, 1.0f }, MixCase { 0.75f, false, 0.5f, 1.0f },
                       MixCase { 1.0f, false, 0.0f, 1.0f }, MixCase { 0.5f, true, 0.0f, 1.0f },
                       MixCase { 0.1f, true, 0.0f, 0.2f }, MixCase { 3.0f, false, 0.0f, 1.0f },
                       MixCase { -1.0f, false, 1.0f, 0.0f }));

struct TrimCase
{
    float trimDb;
    float gain;
};

class OutputTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P (OutputTrim, IsLimitedToPlusMinus24Db)
{
    CoreRig rig;
    rig.a.on = false;
    rig.g.mix = 0.0f;
    rig.g.outTrim = GetParam().trimDb;
    rig.render (constant (64, 0.01f), constant (64, 0.01f));
    EXPECT_NEAR (rig.outL.back(), 0.01f * GetParam().gain, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Table, OutputTrim,
                          ::testing::Values (TrimCase { 0.0f, 1.0f }, TrimCase { 6.0f, 1.995262f },
                                             TrimCase { 30.0f, 15.848932f }, TrimCase { -40.0f, 0.063095734f },
                                             TrimCase { std::numeric_limits<float>::quiet_NaN(), 0.063095734f }));

struct WidthCase
{
    float width;
    float left;
    float right;
};

class GlobalWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P (GlobalWidth, ScalesTheSideOfTheMix)
{
    CoreRig rig;
    rig.a.on = false;
    rig.g.mix = 0.0f;
    rig.g.globalWidth = GetParam().width;
    rig.render (constant (64, 1.0f), constant (64, 0.0f));
    EXPECT_NEAR (rig.outL.back(), GetParam().left, 1.0e-6f);
    EXPECT_NEAR (rig.outR.back(), GetParam().right, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Table, GlobalWidth,
                          ::testing::Values (WidthCase { 1.0f, 1.0f, 0.0f }, WidthCase { 0.0f, 0.5f, 0.5f },
                                             WidthCase { 2.0f, 1.5f, -0.5f }, WidthCase { 5.0f, 1.5f, -0.5f }));

//==============================================================================
TEST (DualEngineCoreBypass, CrossfadeEndsAtTheExactDryInput)
{
    CoreRig rig;
    rig.b.on = true;
    rig.a.feedback = 1.2f;
    rig.g.outTrim = 12.0f;
    rig.g.globalWidth = 2.0f;
    const int n = rig.samples (500.0);
    auto [left, right] = stereoNoise (n);
    left[static_cast<std::size_t> (n - 100)] = std::numeric_limits<float>::quiet_NaN();
    right[static_cast<std::size_t> (n - 50)] = -std::numeric_limits<float>::infinity();

    rig.render (left, right, { 512 }, [] (int block, EngineParameters&, EngineParameters&, GlobalParameters& g) {
        g.bypass = block >= 4;
    });

    // about 12 ms after the switch the output is the input, bit for bit (non-finite as 0)
    const int settled = 4 * 512 + rig.samples (200.0);
    for (int i = settled; i < n; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        ASSERT_EQ (rig.outL[k], std::isfinite (left[k]) ? left[k] : 0.0f) << i;
        ASSERT_EQ (rig.outR[k], std::isfinite (right[k]) ? right[k] : 0.0f) << i;
    }

    // the switch itself is a fade, not a jump
    const int edge = 4 * 512;
    EXPECT_NE (rig.outL[static_cast<std::size_t> (edge + 10)], left[static_cast<std::size_t> (edge + 10)]);
}

//==============================================================================
TEST (DualEngineCoreSafety, NonFiniteInputAndParametersGiveFiniteOutput)
{
    CoreRig rig;
    rig.b.on = true;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int n = 48000;
    std::vector<float> left (static_cast<std::size_t> (n)), right (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        left[static_cast<std::size_t> (i)] = i % 7 == 0 ? nan : 0.5f * std::sin (0.01f * static_cast<float> (i));
        right[static_cast<std::size_t> (i)] = i % 11 == 0 ? -inf : 0.5f * std::cos (0.013f * static_cast<float> (i));
    }

    rig.render (left, right, { 256 }, [&] (int block, EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
        const bool bad = block % 2 == 1;
        a.time = bad ? nan : 80.0f;
        a.feedback = bad ? nan : 1.2f;
        b.width = bad ? nan : 1.5f;
        b.pan = bad ? inf : 0.3f;
        g.routing = static_cast<Routing> (block % 4);
        g.mix = bad ? nan : 0.7f;
        g.outTrim = bad ? inf : 3.0f;
        g.globalWidth = bad ? nan : 1.2f;
        g.duckAmount = bad ? nan : 0.5f;
        g.duckAttack = bad ? nan : 5.0f;
        g.duckRelease = bad ? -inf : 100.0f;
        g.bpm = bad ? std::numeric_limits<double>::infinity() : 120.0;
    });

    EXPECT_TRUE (allFinite (rig.outL));
    EXPECT_TRUE (allFinite (rig.outR));
    for (int e = 0; e < 2; ++e)
    {
        EXPECT_TRUE (std::isfinite (rig.core->meters.echoMs[e].load()));
        EXPECT_TRUE (std::isfinite (rig.core->meters.engineLevel[e].load()));
    }
}

TEST (DualEngineCoreSafety, ProcessBeforePrepareLeavesTheBufferAlone)
{
    auto core = std::make_unique<DualEngineCore>();
    EXPECT_FALSE (core->isPrepared());
    core->setParameters (neutralEngine (100.0f), neutralEngine (100.0f), neutralGlobals());
    std::vector<float> left (256, 0.25f), right (256, -0.25f);
    core->process (left.data(), right.data(), 256);
    EXPECT_EQ (left, std::vector<float> (256, 0.25f));
    EXPECT_EQ (right, std::vector<float> (256, -0.25f));
}

TEST (DualEngineCoreSafety, EmptyBlockStillWritesTheMeters)
{
    CoreRig rig;
    rig.render (constant (64, 0.5f), constant (64, 0.5f));
    ASSERT_EQ (rig.core->meters.inputPeak.load(), 0.5f);
    rig.core->process (nullptr, nullptr, 0);
    EXPECT_EQ (rig.core->meters.inputPeak.load(), 0.0f);
}

//==============================================================================
TEST (DualEngineCoreBlocks, PreparedSizeHasAFloorOf16)
{
    DualEngineCore core;
    core.prepare (48000.0, 8);
    EXPECT_EQ (core.getBlockSize(), 16);
    core.prepare (44100.0, 512);
    EXPECT_EQ (core.getBlockSize(), 512);
}

TEST (DualEngineCoreBlocks, OutputDoesNotDependOnHowBlocksAreCut)
{
    const auto run = [] (int preparedBlock, std::vector<int> cuts) {
        CoreRig rig (48000.0, preparedBlock);
        rig.b.on = true;
        rig.a.feedback = 0.9f;
        rig.a.diffuse = 0.6f;
        rig.a.depth = 0.4f;
        rig.a.filterType = FilterType::lowPass;
        rig.a.drive = 0.5f;
        rig.b.time = 43.0f;
        rig.b.feedback = 0.7f;
        rig.b.reverse = true;
        rig.b.timeMode = TimeMode::fade;
        rig.g.routing = DualEngineCore::pingPongRouting;
        rig.g.duckAmount = 0.6f;
        rig.g.mix = 0.6f;

        const int n = 4096 * 3;
        auto [left, right] = stereoNoise (n);

        rig.render (left, right, cuts);
        return std::pair { rig.outL, rig.outR };
    };

    const auto whole = run (512, { 4096 });   // eight sub-blocks of the prepared 512
    EXPECT_EQ (run (512, { 512 }), whole);
    EXPECT_EQ (run (512, { 1, 100, 333, 1024 }), whole);
    EXPECT_EQ (run (16, { 4096 }), whole);
}

TEST (DualEngineCoreBlocks, PreparedAgainAtAnotherRateGivesTheBitsOfAFreshCore)
{
    // What the core and its engines keep from block to block and work out from the rate (the
    // air filter's corner, the ducker's, the loop filters' and the glides' coefficients) is
    // worked out afresh after a prepare, even for the very settings it was kept for, and nothing
    // played before fades or glides in: times, pitches and characters move, every stage busy.
    const auto settings = [] (int block, EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
        tessaline::scenarios::moving (a, b, g);
        tessaline::scenarios::movingStep (block / 10, a, b, g);
        a.depth = 0.6f;
        a.filterType = FilterType::lowPass;
        a.filterRes = 0.6f;
        b.filterType = FilterType::highPass;
        b.diffuse = 0.4f;
        g.duckAmount = 0.5f;
        g.duckAttack = 12.0f;
        g.duckRelease = 400.0f;
    };
    const int n = 96000;
    const auto [left, right] = stereoNoise (n);

    CoreRig fresh (96000.0, 512);
    fresh.render (left, right, { 512 }, settings);

    // the same steps backwards at 48 kHz, ending on the settings the 96 kHz run starts with
    CoreRig played (48000.0, 256);
    played.render (left, right, { 256 }, [&] (int block, EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
        settings (n / 256 - 1 - block, a, b, g);
    });
    played.core->prepare (96000.0, 512);
    played.render (left, right, { 512 }, settings);

    EXPECT_TRUE (played.outL == fresh.outL && played.outR == fresh.outR);
}

//==============================================================================
TEST (DualEngineCoreRealTime, NothingAllocatesWhileFeaturesSwitch)
{
    CoreRig rig (48000.0, 256);
    std::vector<float> left (256), right (256);
    juce::ScopedNoDenormals noDenormals;

    std::size_t allocations = 0;
    for (int block = 0; block < 600; ++block)
    {
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = 0.3f * std::sin (0.01f * static_cast<float> (block * 256 + static_cast<int> (i)));
            right[i] = -left[i];
        }

        auto& a = rig.a;
        auto& b = rig.b;
        auto& g = rig.g;
        const bool on = (block / 7) % 2 == 0;
        a.on = b.on = block % 13 != 0;
        a.sync = on;
        a.time = on ? 30.0f : 400.0f;
        b.time = 50.0f + static_cast<float> (block % 50) * 10.0f;
        a.timeMode = b.timeMode = static_cast<TimeMode> ((block / 5) % 2);
        a.character = b.character = static_cast<Character> ((block / 9) % 4);
        a.feedback = on ? 1.2f : 0.3f;
        a.filterType = b.filterType = static_cast<FilterType> ((block / 3) % 4);
        a.drive = b.drive = on ? 1.0f : 0.0f;
        a.diffuse = b.diffuse = on ? 1.0f : 0.0f;
        a.pitch = b.pitch = (block / 11) % 3 == 0 ? 7.0f : 0.0f;
        a.pitchMode = b.pitchMode = static_cast<PitchMode> ((block / 17) % 2);
        a.depth = b.depth = on ? 1.0f : -1.0f;
        a.reverse = b.reverse = (block / 6) % 2 == 1;
        a.noise = b.noise = true;
        a.age = b.age = 0.8f;
        g.routing = static_cast<Routing> ((block / 4) % 4);
        g.freeze = (block / 19) % 2 == 1;
        g.swing = on ? 75.0f : 50.0f;
        g.nudge = on ? -30.0f : 30.0f;
        g.duckAmount = on ? 1.0f : 0.0f;
        g.killDry = ! on;
        g.bypass = (block / 23) % 2 == 1;
        g.pingPongCollapse = (block / 29) % 2 == 0;

        ScopedAllocationCounter counter;
        rig.core->setParameters (a, b, g);
        rig.core->process (left.data(), right.data(), 256);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (allFinite (left));
}

TEST (DualEngineCoreMeters, EchoTimeFollowsTheSettledGlide)
{
    CoreRig rig;
    rig.a.time = 500.0f;
    rig.b.on = true;
    rig.b.time = 375.0f;
    EXPECT_EQ (rig.core->meters.echoMs[0].load(), 500.0f);
    rig.render (constant (512, 0.0f), constant (512, 0.0f));
    EXPECT_FLOAT_EQ (rig.core->meters.echoMs[0].load(), 500.0f);
    EXPECT_FLOAT_EQ (rig.core->meters.echoMs[1].load(), 375.0f);

    rig.a.time = 250.0f;
    rig.render (constant (48000 * 4, 0.0f), constant (48000 * 4, 0.0f));
    EXPECT_NEAR (rig.core->meters.echoMs[0].load(), 250.0f, 1.0e-3f);
    EXPECT_EQ (rig.core->meters.shortEcho[0].load(), 0.0f);

    rig.a.time = 10.0f;
    rig.g.freeze = true;
    rig.g.bpm = 97.0;
    rig.render (constant (48000, 0.0f), constant (48000, 0.0f));
    EXPECT_EQ (rig.core->meters.shortEcho[0].load(), 1.0f);
    EXPECT_EQ (rig.core->meters.freeze.load(), 1.0f);
    EXPECT_EQ (rig.core->meters.bpm.load(), 97.0f);
}

//==============================================================================
TEST (DualEngineCoreSoak, ExtremesStayFiniteBoundedAndDeterministic)
{
    // saw on the left, square on the right, every engine feature at its extreme
    const auto run = [] (Character character) {
        CoreRig rig (44100.0, 512);
        for (auto* e : { &rig.a, &rig.b })
        {
            e->on = true;
            e->character = character;
            e->age = 1.0f;
            e->noise = true;
            e->feedback = 1.2f;
            e->drive = 1.0f;
            e->diffuse = 1.0f;
            e->filterType = FilterType::bandPass;
            e->filterRes = 1.0f;
            e->depth = -1.0f;
            e->level = 6.0f;
            e->width = 2.0f;
        }
        rig.a.time = 37.0f;
        rig.b.time = 1100.0f;
        rig.b.pitch = 12.0f;
        rig.b.pitchMode = PitchMode::slide;
        rig.g.routing = DualEngineCore::serial;
        rig.g.globalWidth = 2.0f;

        const int n = 512 * 300;
        std::vector<float> left (static_cast<std::size_t> (n)), right (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            left[static_cast<std::size_t> (i)] = static_cast<float> (i % 200) / 100.0f - 1.0f;
            right[static_cast<std::size_t> (i)] = (i / 150) % 2 == 0 ? 0.9f : -0.9f;
        }
        rig.render (left, right);
        return std::pair { rig.outL, rig.outR };
    };

    for (int character = 0; character < 4; ++character)
    {
        const auto first = run (static_cast<Character> (character));
        for (const auto* side : { &first.first, &first.second })
        {
            ASSERT_TRUE (allFinite (*side)) << character;
            for (float v : *side)
                ASSERT_LT (std::abs (v), 40.0f) << character;
        }
        // same input, parameters and seeds: the same bits
        EXPECT_TRUE (run (static_cast<Character> (character)) == first) << character;
    }
}
