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
/** The one amount control of either kind: the diffusion, or the depth's smear. */
template <typename Twin>
void setAmount (Twin& d, float value)
{
    if constexpr (std::is_same_v<Twin, Diffuser>)
        d.update (value, false);
    else
        d.setSmear (value);
}

template <typename Twin>
class DiffuserPair : public ::testing::Test {};

using DiffuserKinds = ::testing::Types<Diffuser, DepthDiffuser>;
TYPED_TEST_SUITE (DiffuserPair, DiffuserKinds);

TYPED_TEST (DiffuserPair, MatchesTwoDiffusersRunAlone)
{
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

// Twins that fall out of step must each still delay by their own latency. At amount 0 a chain
// is a pure delay whatever its rotor, so every case has an exact answer per channel.
namespace
{
enum class Disturbance
{
    none,
    rightRunAlone,
    rightReset,
    leftReset,
    rightAtAnotherRate
};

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
} // namespace

TYPED_TEST (DiffuserPair, TwinsOutOfStepStayPureDelaysOfTheirOwn)
{
    for (auto disturbance : { Disturbance::none, Disturbance::rightRunAlone, Disturbance::rightReset, Disturbance::leftReset,
                                Disturbance::rightAtAnotherRate })
    {
        TypeParam left, right;
        left.prepare (48000.0);
        right.prepare (disturbance == Disturbance::rightAtAnotherRate ? 44100.0 : 48000.0);
        for (auto* d : { &left, &right })
        {
            setAmount (*d, 0.0f);
            d->reset();
        }

        DelayedStream expectLeft { {}, static_cast<std::size_t> (left.getLatency()) };
        DelayedStream expectRight { {}, static_cast<std::size_t> (right.getLatency()) };

        for (int i = 0; i < 4000; ++i)
        {
            if (i == 300)
            {
                if (disturbance == Disturbance::rightRunAlone)
                {
                    for (int k = 0; k < 5; ++k)
                        ASSERT_EQ (right.processSample (0.0f), expectRight.expectedAfter (0.0f));
                }
                if (disturbance == Disturbance::rightReset)
                {
                    right.reset();
                    expectRight.inputs.clear();
                }
                if (disturbance == Disturbance::leftReset)
                {
                    left.reset();
                    expectLeft.inputs.clear();
                }
            }

            const float inL = (i % 250 == 0) ? 1.0f : 0.0f;
            const float inR = (i % 170 == 3) ? -0.5f : 0.0f;
            float l = inL, r = inR;
            left.processPair (right, l, r);
            ASSERT_EQ (l, expectLeft.expectedAfter (inL)) << static_cast<int> (disturbance) << " at " << i;
            ASSERT_EQ (r, expectRight.expectedAfter (inR)) << static_cast<int> (disturbance) << " at " << i;
        }
    }
}

// After a pair, the partner holds the shared glide and rotor; run alone it must carry them on
// exactly as the chain that stepped them, even if it had settled on its own before.
TYPED_TEST (DiffuserPair, PartnerCarriesTheSharedGlideOnAlone)
{
    TypeParam stepper, partner;
    for (auto* d : { &stepper, &partner })
    {
        d->prepare (48000.0);
        setAmount (*d, 0.8f);
    }
    for (int i = 0; i < 48000; ++i)
        partner.processSample (0.0f);   // settles at the target, while the stepper still starts at 0

    for (int i = 0; i < 3000; ++i)
    {
        const auto x = static_cast<float> (std::sin (0.021 * i));
        float a = x, b = x;
        stepper.processPair (partner, a, b);
        ASSERT_EQ (a, b) << i;
        if (i >= 2000)
        {
            ASSERT_EQ (stepper.processSample (x), partner.processSample (x)) << i;
        }
    }
}
