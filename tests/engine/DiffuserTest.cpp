// Tests of Diffuser and DepthDiffuser: latency as a pure delay at amount 0, amount mapping, smear.
#include "engine/AllpassChain.h"

#include "tests/engine/SampleBySample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

using tessaline::test::processRun;
using tessaline::test::processSample;

namespace
{
template <typename Smear>
std::vector<float> impulseResponse (Smear& smear, int n)
{
    std::vector<float> out (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t> (i)] = processSample (smear, i == 0 ? 1.0f : 0.0f);
    return out;
}

struct LatencyCase
{
    double rate;
    double loop;
    double depth;
};
} // namespace

class DiffuserLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P (DiffuserLatency, AmountZeroIsAPureDelayOfTheLatency)
{
    const auto& c = GetParam();
    Diffuser loop;
    loop.prepare (c.rate);
    loop.setDiffusion (loopDiffusion (0.0f, false));
    loop.reset();
    DepthDiffuser depth;
    depth.prepare (c.rate);
    depth.setDiffusion (depthDiffusion (0.0f));
    depth.reset();

    EXPECT_EQ (loop.getLatency(), c.loop);
    EXPECT_EQ (depth.getLatency(), c.depth);

    const auto loopOut = impulseResponse (loop, 4096);
    const auto depthOut = impulseResponse (depth, 4096);
    for (std::size_t i = 0; i < loopOut.size(); ++i)
    {
        ASSERT_EQ (loopOut[i], i == static_cast<std::size_t> (c.loop) ? 1.0f : 0.0f) << i;
        ASSERT_EQ (depthOut[i], i == static_cast<std::size_t> (c.depth) ? 1.0f : 0.0f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, DiffuserLatency,
                          ::testing::Values (LatencyCase { 48000.0, 1317.0, 675.0 }, LatencyCase { 44100.0, 1207.0, 618.0 }));

TEST (Diffuser, AmountFollowsTheDiffuseAndGhostFloor)
{
    struct Case
    {
        float diffuse;
        bool ghost;
        double amount;
    };
    const Case cases[] { { 0.0f, false, 0.0 }, { 1.0f, false, 0.68 }, { 0.5f, false, 0.68 * std::pow (0.5, 0.7) },
                         { 0.0f, true, 0.68 * std::pow (0.35, 0.7) }, { 0.9f, true, 0.68 * std::pow (0.9, 0.7) },
                         { 7.0f, false, 0.68 }, { std::nanf (""), false, 0.0 } };

    for (const auto& c : cases)
    {
        Diffuser diffuser;
        diffuser.setDiffusion (loopDiffusion (c.diffuse, c.ghost));
        EXPECT_NEAR (diffuser.getAmountTarget(), c.amount, 1.0e-6) << c.diffuse << (c.ghost ? " ghost" : "");
    }
}

TEST (Diffuser, SmearsAnImpulseButKeepsTheLevelOfATone)
{
    // an allpass chain spreads an impulse out; a low tone passes at its level
    for (float amount : { 0.5f, 1.0f })
    {
        Diffuser diffuser;
        diffuser.prepare (48000.0);
        diffuser.setDiffusion (loopDiffusion (amount, false));
        diffuser.reset();
        const auto out = impulseResponse (diffuser, 48000);
        int nonZero = 0;
        for (float v : out)
            nonZero += std::abs (v) > 1.0e-4f ? 1 : 0;
        EXPECT_GT (nonZero, 100) << amount;

        double inEnergy = 0.0, outEnergy = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const auto x = static_cast<float> (0.5 * std::sin (2.0 * 3.141592653589793 * 200.0 * i / 48000.0));
            const float y = processSample (diffuser, x);
            if (i >= 24000)
            {
                inEnergy += static_cast<double> (x) * x;
                outEnergy += static_cast<double> (y) * y;
            }
        }
        EXPECT_NEAR (10.0 * std::log10 (outEnergy / inEnergy), 0.0, 0.5) << amount;
    }
}

TEST (DepthDiffuser, SmearMapsLikeTheLoopDiffusion)
{
    DepthDiffuser depth;
    depth.setDiffusion (depthDiffusion (0.55f));
    EXPECT_NEAR (depth.getAmountTarget(), 0.68 * std::pow (0.55, 0.7), 1.0e-6);
    depth.setDiffusion (depthDiffusion (-1.0f));
    EXPECT_EQ (depth.getAmountTarget(), 0.0);
}

// The two lanes of a chain share its amount and rotor; each must still come out exactly as a
// chain of its own would make it, through amount changes and rotor renormalisations.
/** The one amount control of either kind: the diffusion, or the depth's smear. */
template <typename Chain>
void setAmount (Chain& d, float value)
{
    if constexpr (std::is_same_v<Chain, Diffuser>)
        d.setDiffusion (loopDiffusion (value, false));
    else
        d.setDiffusion (depthDiffusion (value));
}

template <typename Chain>
class StereoDiffuser : public ::testing::Test {};

using DiffuserKinds = ::testing::Types<Diffuser, DepthDiffuser>;
TYPED_TEST_SUITE (StereoDiffuser, DiffuserKinds);

TYPED_TEST (StereoDiffuser, LanesMatchTwoDiffusersRunAlone)
{
    TypeParam aloneL, aloneR, stereo;
    for (auto* d : { &aloneL, &aloneR, &stereo })
        d->prepare (44100.0);

    for (int i = 0; i < 20000; ++i)
    {
        if (i % 3000 == 0)
            for (auto* d : { &aloneL, &aloneR, &stereo })
                setAmount (*d, static_cast<float> ((i / 3000) % 4) * 0.3f);

        const auto inL = static_cast<float> (std::sin (0.013 * i));
        const auto inR = (i % 97 == 0) ? 1.0f : 0.0f;
        float l = inL, r = inR;
        processSample (stereo, l, r);
        ASSERT_EQ (l, processSample (aloneL, inL)) << i;
        ASSERT_EQ (r, processSample (aloneR, inR)) << i;
    }
}

// Runs of any length, resets and other rates must leave each lane a pure delay of the latency.
// At amount 0 a chain is a pure delay whatever its rotor, so every case has an exact answer.
namespace
{
/** The inputs a chain has taken since its last reset, and what a pure delay makes of them. */
struct DelayedStream
{
    std::vector<float> inputs;
    std::size_t latency = 0;

    float expectedAfter (float input)
    {
        inputs.push_back (input);
        const auto k = inputs.size() - 1;
        return k >= latency ? inputs[k - latency] : 0.0f;
    }
};

struct RunCase
{
    const char* label;
    double rate;
    std::vector<int> runs;   // lengths taken in turn
    int resetAt;             // a reset before the run that starts here, or -1
};
} // namespace

TYPED_TEST (StereoDiffuser, RunsOfAnyLengthStayPureDelays)
{
    const RunCase cases[] { { "sample by sample", 48000.0, { 1 }, -1 },
                            { "runs of mixed lengths", 48000.0, { 1, 5, 32, 77, 2, 31 }, -1 },
                            { "reset midway", 48000.0, { 7, 1, 32 }, 1200 },
                            { "another rate", 44100.0, { 3, 40 }, -1 } };

    for (const auto& c : cases)
    {
        TypeParam stereo;
        stereo.prepare (c.rate);
        setAmount (stereo, 0.0f);
        stereo.reset();

        const auto latency = static_cast<std::size_t> (stereo.getLatency());
        DelayedStream expectLeft { {}, latency }, expectRight { {}, latency };

        for (int start = 0, index = 0; start < 4000; ++index)
        {
            const int n = std::min (c.runs[static_cast<std::size_t> (index) % c.runs.size()], 4000 - start);
            if (c.resetAt >= start && c.resetAt < start + n)
            {
                stereo.reset();
                expectLeft.inputs.clear();
                expectRight.inputs.clear();
            }

            std::vector<float> left (static_cast<std::size_t> (n)), right (left.size());
            for (int k = 0; k < n; ++k)
            {
                const int i = start + k;
                left[static_cast<std::size_t> (k)] = (i % 250 == 0) ? 1.0f : 0.0f;
                right[static_cast<std::size_t> (k)] = (i % 170 == 3) ? -0.5f : 0.0f;
            }
            const auto inL = left, inR = right;
            processRun (stereo, left.data(), right.data(), n);

            for (int k = 0; k < n; ++k)
            {
                const auto at = static_cast<std::size_t> (k);
                ASSERT_EQ (left[at], expectLeft.expectedAfter (inL[at])) << c.label << " at " << start + k;
                ASSERT_EQ (right[at], expectRight.expectedAfter (inR[at])) << c.label << " at " << start + k;
            }
            start += n;
        }
    }
}

// A run steps the shared glide and rotor once per sample, exactly as sample-by-sample calls do.
TYPED_TEST (StereoDiffuser, RunsCarryTheGlideAsSamplesDo)
{
    TypeParam byRuns, bySamples;
    for (auto* d : { &byRuns, &bySamples })
    {
        d->prepare (48000.0);
        setAmount (*d, 0.8f);   // both glide up from 0
    }

    for (int start = 0; start < 9000; start += 13)
    {
        float left[13], right[13];
        for (int k = 0; k < 13; ++k)
        {
            left[k] = static_cast<float> (std::sin (0.021 * (start + k)));
            right[k] = -0.5f * left[k];
        }
        float sampleLeft[13], sampleRight[13];
        for (int k = 0; k < 13; ++k)
        {
            sampleLeft[k] = left[k];
            sampleRight[k] = right[k];
            processSample (bySamples, sampleLeft[k], sampleRight[k]);
        }

        processRun (byRuns, left, right, 13);
        for (int k = 0; k < 13; ++k)
        {
            ASSERT_EQ (left[k], sampleLeft[k]) << start + k;
            ASSERT_EQ (right[k], sampleRight[k]) << start + k;
        }
    }
}

// Two engines' chains go through one run side by side; each must come out exactly as it would
// alone, whatever state the other is in (one gliding while the other has settled, amounts and
// rotors apart).
TYPED_TEST (StereoDiffuser, ChainsSideBySideMatchEachAlone)
{
    TypeParam pairA, pairB, aloneA, aloneB;
    for (auto* d : { &pairA, &pairB, &aloneA, &aloneB })
        d->prepare (48000.0);

    // B's amount settles (to the last bit: well over a second) and its rotor gets ahead before
    // A starts gliding
    for (auto* d : { &pairB, &aloneB })
    {
        setAmount (*d, 0.3f);
        for (int i = 0; i < 96000; ++i)
            processSample (*d, 0.0f);
    }
    for (auto* d : { &pairA, &aloneA })
        setAmount (*d, 0.9f);

    using Chain = TypeParam;
    const int lengths[] { 32, 5, 1, 17, 32, 32, 9 };
    for (int start = 0, index = 0; start < 12000; ++index)
    {
        const int n = lengths[static_cast<std::size_t> (index) % std::size (lengths)];
        std::vector<float> both (static_cast<std::size_t> (4 * n)), a (static_cast<std::size_t> (2 * n)), b (a.size());
        for (int k = 0; k < n; ++k)
        {
            const auto t = static_cast<double> (start + k);
            const auto at = static_cast<std::size_t> (k);
            a[2 * at] = both[4 * at] = static_cast<float> (std::sin (0.011 * t));
            a[2 * at + 1] = both[4 * at + 1] = (start + k) % 301 == 0 ? 1.0f : 0.0f;
            b[2 * at] = both[4 * at + 2] = static_cast<float> (0.5 * std::sin (0.037 * t));
            b[2 * at + 1] = both[4 * at + 3] = -b[2 * at];
        }

        Chain* const pair[2] { &pairA, &pairB };
        Chain::template processLanes<2> (pair, both.data(), n);
        Chain* const first = &aloneA;
        Chain::template processLanes<1> (&first, a.data(), n);
        Chain* const second = &aloneB;
        Chain::template processLanes<1> (&second, b.data(), n);

        for (int k = 0; k < n; ++k)
        {
            const auto at = static_cast<std::size_t> (k);
            ASSERT_EQ (both[4 * at], a[2 * at]) << start + k;
            ASSERT_EQ (both[4 * at + 1], a[2 * at + 1]) << start + k;
            ASSERT_EQ (both[4 * at + 2], b[2 * at]) << start + k;
            ASSERT_EQ (both[4 * at + 3], b[2 * at + 1]) << start + k;
        }
        start += n;
    }
}

// A chain settled at no diffusion only delays, but its rings and rotor must go on as a working
// chain's do, so that a later rise starts from the same place. The working twin is held at a
// vanishing amount: it weighs every sample yet delays the same, within rounding.
TYPED_TEST (StereoDiffuser, IdleChainRisesAsAWorkingOne)
{
    TypeParam idle, working;
    for (auto* d : { &idle, &working })
        d->prepare (48000.0);
    working.setAmountTarget (1.0e-300);

    using Chain = TypeParam;
    Chain* const pair[2] { &idle, &working };
    const int lengths[] { 32, 5, 1, 17, 32, 9 };
    for (int start = 0, index = 0; start < 16000; ++index)
    {
        if (start >= 7000 && idle.getAmountTarget() == 0.0)
            for (auto* d : { &idle, &working })
                setAmount (*d, 0.8f);

        const int n = lengths[static_cast<std::size_t> (index) % std::size (lengths)];
        std::vector<float> both (static_cast<std::size_t> (4 * n));
        for (int k = 0; k < n; ++k)
        {
            const auto at = static_cast<std::size_t> (k);
            both[4 * at] = both[4 * at + 2] = static_cast<float> (std::sin (0.019 * (start + k)));
            both[4 * at + 1] = both[4 * at + 3] = (start + k) % 211 == 0 ? 1.0f : 0.0f;
        }
        Chain::template processLanes<2> (pair, both.data(), n);

        for (int k = 0; k < n; ++k)
        {
            const auto at = static_cast<std::size_t> (k);
            ASSERT_NEAR (both[4 * at], both[4 * at + 2], 1.0e-5f) << start + k;
            ASSERT_NEAR (both[4 * at + 1], both[4 * at + 3], 1.0e-5f) << start + k;
        }
        start += n;
    }
}
