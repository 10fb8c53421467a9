// Tests of Diffuser and DepthDiffuser: latency as a pure delay at amount 0, amount mapping, smear.
#include "engine/DepthDiffuser.h"
#include "engine/Diffuser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

namespace
{
template <typename Smear>
std::vector<float> impulseResponse (Smear& smear, int n)
{
    std::vector<float> out (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t> (i)] = smear.processSample (i == 0 ? 1.0f : 0.0f);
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
    loop.update (0.0f, false);
    loop.reset();
    DepthDiffuser depth;
    depth.prepare (c.rate);
    depth.setSmear (0.0f);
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
        diffuser.update (c.diffuse, c.ghost);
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
        diffuser.update (amount, false);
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
            const float y = diffuser.processSample (x);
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
    depth.setSmear (0.55f);
    EXPECT_NEAR (depth.getAmountTarget(), 0.68 * std::pow (0.55, 0.7), 1.0e-6);
    depth.setSmear (-1.0f);
    EXPECT_EQ (depth.getAmountTarget(), 0.0);
}

// A pair steps its shared amount and rotor once; each channel must still come out exactly as
// a diffuser of its own would make it, through amount changes and rotor renormalisations.
template <typename Twin>
class DiffuserPair : public ::testing::Test {};

using DiffuserKinds = ::testing::Types<Diffuser, DepthDiffuser>;
TYPED_TEST_SUITE (DiffuserPair, DiffuserKinds);

TYPED_TEST (DiffuserPair, MatchesTwoDiffusersRunAlone)
{
    const auto setAmount = [] (auto& d, float value)
    {
        if constexpr (std::is_same_v<std::decay_t<decltype (d)>, Diffuser>)
            d.update (value, false);
        else
            d.setSmear (value);
    };

    TypeParam aloneL, aloneR, pairL, pairR;
    for (auto* d : { &aloneL, &aloneR, &pairL, &pairR })
        d->prepare (44100.0);

    for (int i = 0; i < 20000; ++i)
    {
        if (i % 3000 == 0)
            for (auto* d : { &aloneL, &aloneR, &pairL, &pairR })
                setAmount (*d, static_cast<float> ((i / 3000) % 4) * 0.3f);

        const auto inL = static_cast<float> (std::sin (0.013 * i));
        const auto inR = (i % 97 == 0) ? 1.0f : 0.0f;
        float l = inL, r = inR;
        pairL.processPair (pairR, l, r);
        ASSERT_EQ (l, aloneL.processSample (inL)) << i;
        ASSERT_EQ (r, aloneR.processSample (inR)) << i;
    }
}
