// Tests of AllpassChain: settings from outside its range keep the swaying reads inside the rings.
#include "engine/AllpassChain.h"

#include "tests/engine/SampleBySample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// An out-of-range setting: a sample rate and an amount target, among them zero, negative, infinite
// and NaN values.
struct NonsenseCase
{
    double sampleRate;
    double amountTarget;
};

using SwayingChain = AllpassChain<2, 0>;
} // namespace

class AllpassChainNonsense : public ::testing::TestWithParam<NonsenseCase> {};

TEST_P (AllpassChainNonsense, KeepsItsOutputFinite)
{
    const auto& c = GetParam();
    const std::array<SwayingChain::Stage, 2> stages { { { 5.23, 1.0 }, { 9.41, -1.0 } } };
    // One chain takes single samples and the other left/right pairs with the right inverted, so
    // both processing paths meet the same settings.
    SwayingChain alone, stereo;
    for (auto* chain : { &alone, &stereo })
    {
        chain->prepare (c.sampleRate, stages);
        chain->setAmountTarget (c.amountTarget);
        chain->reset();
    }

    // 20000 samples of a 0.5-amplitude sine let the swaying reads move many times. The first
    // non-finite output stops the test and reports its sample index.
    for (int i = 0; i < 20000; ++i)
    {
        const auto x = static_cast<float> (0.5 * std::sin (0.37 * i));
        float l = x, r = -x;
        tessaline::test::processSample (stereo, l, r);
        const float y = tessaline::test::processSample (alone, x);
        ASSERT_TRUE (std::isfinite (y) && std::isfinite (l) && std::isfinite (r)) << i;
    }
}

// Each case pairs one bad value with an ordinary partner, either a 48 kHz rate or an amount of
// 0.5, so a failure points at a single setting.
INSTANTIATE_TEST_SUITE_P (OutOfRange, AllpassChainNonsense,
                          ::testing::Values (NonsenseCase { 48000.0, -50.0 }, NonsenseCase { 48000.0, 50.0 },
                                             NonsenseCase { 48000.0, std::numeric_limits<double>::quiet_NaN() },
                                             NonsenseCase { 0.0, 0.5 }, NonsenseCase { -48000.0, 0.5 },
                                             NonsenseCase { std::numeric_limits<double>::infinity(), 0.5 },
                                             NonsenseCase { std::numeric_limits<double>::quiet_NaN(), 0.5 }));
