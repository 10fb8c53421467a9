// Tests of the loop's small helpers: soft clip, DC blocker, non-finite checks, smoothed pairs.
#include "engine/DcBlocker.h"
#include "engine/DspHelpers.h"
#include "engine/NoteLengths.h"
#include "engine/SmoothedPair.h"

#include "tests/engine/SampleBySample.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

using tessaline::test::processSample;
using tessaline::test::softClipOf;
using tessaline::test::tanhOf;

TEST (SoftClip, PassesBelowTheKneeAndNeverReachesOne)
{
    struct Case
    {
        float in, out, tolerance;
    };
    const Case cases[] { { 0.5f, 0.5f, 0.0f }, { -0.8f, -0.8f, 0.0f }, { 0.9f, 0.8f + 0.2f * std::tanh (0.5f), 1.0e-6f },
                         { 5.0f, 1.0f, 1.0e-6f }, { -5.0f, -1.0f, 1.0e-6f } };
    for (const auto& c : cases)
        EXPECT_NEAR (softClipOf (c.in), c.out, c.tolerance) << c.in;

    EXPECT_LE (softClipOf (1.0e30f), 1.0f);
    EXPECT_LT (softClipOf (2.0f), 1.0f);
}

TEST (Tanh, AgreesWithTheLibraryToAnUlpOrTwo)
{
    for (float x = -12.0f; x <= 12.0f; x += 0.000731f)
    {
        const float expected = std::tanh (x);
        ASSERT_NEAR (tanhOf (x), expected, 2.0f * std::nextafter (std::abs (expected), 2.0f) - 2.0f * std::abs (expected) + 1.0e-30f) << x;
    }
    for (float x : { 0.0f, -0.0f, 1.0e-6f, -3.0e-5f, 1.0e-4f, 50.0f, -1.0e30f })
        EXPECT_NEAR (tanhOf (x), std::tanh (x), 1.0e-7f * std::max (1.0f, std::abs (std::tanh (x)))) << x;
    EXPECT_TRUE (std::isnan (tanhOf (std::numeric_limits<float>::quiet_NaN())));
}

// The loops use these in place of the library's sine, cosine and tanh, on the promise that
// the difference stays far below anything a float sample can hold.
TEST (FastTranscendentals, StayWithinTheirBoundsOfTheTrueValue)
{
    const long double piL = 3.141592653589793238462643383279502884L;
    double worstSin = 0.0, worstCos = 0.0;
    for (double x = -4.0; x <= 4.0; x += 0.0001237)
    {
        worstSin = std::max (worstSin, static_cast<double> (std::abs (lmr::dsp::sinPi (x) - std::sin (piL * x))));
        worstCos = std::max (worstCos, static_cast<double> (std::abs (lmr::dsp::cosPi (x) - std::cos (piL * x))));
    }
    for (double x : { 0.0, 0.25, 0.5, 1.0, -0.5, 1.0e-9, 0.9999999999, 1000.3 })
    {
        worstSin = std::max (worstSin, static_cast<double> (std::abs (lmr::dsp::sinPi (x) - std::sin (piL * x))));
        worstCos = std::max (worstCos, static_cast<double> (std::abs (lmr::dsp::cosPi (x) - std::cos (piL * x))));
    }
    EXPECT_LT (worstSin, 1.0e-15);
    EXPECT_LT (worstCos, 1.0e-15);
    EXPECT_EQ (lmr::dsp::sinPi (0.0), 0.0);
    EXPECT_EQ (lmr::dsp::cosPi (0.0), 1.0);

    // the float tanh of the loops' saturators: never further than 1.2 float steps from the
    // true value (it works in float, where the library's tanhf works in double)
    for (float x = -12.0f; x <= 12.0f; x += 0.000517f)
    {
        const auto expected = std::tanh (static_cast<long double> (x));
        const auto got = static_cast<long double> (tanhOf (x));
        const auto step = static_cast<long double> (std::nextafter (std::abs (static_cast<float> (expected)), 2.0f)
                                                    - std::abs (static_cast<float> (expected)));
        ASSERT_LE (std::abs (got - expected), 1.2L * step + 1.0e-30L) << x;
    }
}

// The float tanh switches from its polynomial to its exp form at 0.9 and builds exp from a
// power of two and a short series: walk a few hundred thousand floats spread over every
// binade it meets, where a wrong coefficient or a slip at a seam would show first.
TEST (FastTranscendentals, TanhHoldsItsBoundOverEveryBinade)
{
    const auto first = std::bit_cast<std::uint32_t> (1.0e-8f);
    const auto last = std::bit_cast<std::uint32_t> (12.0f);
    int checked = 0;
    for (std::uint32_t bits = first; bits < last; bits += 331)
    {
        const float x = std::bit_cast<float> (bits);
        const auto expected = std::tanh (static_cast<long double> (x));
        const auto step = static_cast<long double> (std::nextafter (static_cast<float> (expected), 2.0f) - static_cast<float> (expected));
        ASSERT_LE (std::abs (static_cast<long double> (tanhOf (x)) - expected), 1.2L * step) << x;
        ASSERT_EQ (tanhOf (-x), -tanhOf (x)) << x;
        ++checked;
    }
    EXPECT_GT (checked, 400000);

    // past about 9.01 it is 1 in float, to the end of the range
    for (float x : { 9.1f, 20.0f, 1.0e30f, std::numeric_limits<float>::infinity() })
        EXPECT_EQ (tanhOf (x), 1.0f) << x;
}

TEST (NonFinite, AllExponentBitsMeanNaNOrInfinity)
{
    EXPECT_TRUE (lmr::dsp::isNonFinite (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE (lmr::dsp::isNonFinite (-std::numeric_limits<float>::infinity()));
    EXPECT_FALSE (lmr::dsp::isNonFinite (std::numeric_limits<float>::max()));
    EXPECT_FALSE (lmr::dsp::isNonFinite (std::numeric_limits<float>::denorm_min()));
    EXPECT_EQ (lmr::dsp::finiteOrZero (std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (lmr::dsp::clampLowerWins (std::numeric_limits<double>::quiet_NaN(), 2.0, 8.0), 2.0);
    EXPECT_EQ (lmr::dsp::clampLowerWins (5.0, 9.0, 8.0), 9.0);
}

TEST (DcBlocker, RemovesAConstantWithAFiveHertzCorner)
{
    DcBlocker blocker;
    blocker.prepare (48000.0);
    float y = 0.0f;
    for (int i = 0; i < 48000; ++i)
        y = processSample (blocker, 0.5f);
    EXPECT_NEAR (y, 0.0f, 1.0e-6f);

    // one time constant of a 5 Hz corner leaves 1/e of the step
    blocker.reset();
    for (int i = 0; i < static_cast<int> (48000.0 / (2.0 * lmr::dsp::pi * 5.0)); ++i)
        y = processSample (blocker, 1.0f);
    EXPECT_NEAR (y, std::exp (-1.0f), 0.01f);
}

// A value that is not finite, in one lane of a run, gives 0 and starts that lane's blocker
// afresh, wherever in the run it falls; the other lanes go on as if it never came.
TEST (DcBlocker, NonFiniteInOneLaneRestartsThatLaneOnly)
{
    struct Case
    {
        float bad;
        int at, run;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] { { nan, 0, 32 }, { inf, 9, 32 }, { -inf, 31, 32 }, { nan, 40, 45 }, { inf, 3, 7 } };

    for (const auto& c : cases)
    {
        constexpr int lanes = 4, badLane = 2;
        DcBlocker blockers[lanes], alone[lanes], fresh;
        DcBlocker* pointers[lanes];
        for (int l = 0; l < lanes; ++l)
        {
            for (auto* b : { &blockers[l], &alone[l] })
                b->prepare (48000.0);
            pointers[l] = &blockers[l];
        }
        fresh.prepare (48000.0);

        // a run of settled history first, so the restart shows
        std::vector<float> x (static_cast<std::size_t> (lanes * c.run));
        for (int warm = 0; warm < 3; ++warm)
        {
            for (int j = 0; j < c.run; ++j)
                for (int l = 0; l < lanes; ++l)
                    x[static_cast<std::size_t> (j * lanes + l)] = 0.3f + 0.1f * static_cast<float> (l);
            DcBlocker::processLanes<lanes> (pointers, x.data(), lanes, c.run);
            for (int j = 0; j < c.run; ++j)
                for (int l = 0; l < lanes; ++l)
                    processSample (alone[l], 0.3f + 0.1f * static_cast<float> (l));
        }

        std::vector<float> in (x.size());
        for (int j = 0; j < c.run; ++j)
            for (int l = 0; l < lanes; ++l)
                in[static_cast<std::size_t> (j * lanes + l)] = static_cast<float> (std::sin (0.3 * j + l)) * 0.5f;
        in[static_cast<std::size_t> (c.at * lanes + badLane)] = c.bad;
        x = in;
        DcBlocker::processLanes<lanes> (pointers, x.data(), lanes, c.run);

        for (int j = 0; j < c.run; ++j)
        {
            for (int l = 0; l < lanes; ++l)
            {
                const auto i = static_cast<std::size_t> (j * lanes + l);
                float expected = 0.0f;
                if (l != badLane || j < c.at)
                    expected = processSample (alone[l], in[i]);
                else if (j > c.at)
                    expected = processSample (fresh, in[i]);
                ASSERT_EQ (x[i], expected) << "bad at " << c.at << ", lane " << l << ", sample " << j;
            }
        }
    }
}

TEST (SmoothedPair, OnePoleEndsExactlyOnItsTarget)
{
    for (float target : { 1.0f, 0.0f, 0.37f, 6.0f })
    {
        SmoothedPair pair { target, target > 0.5f ? 0.0f : 1.0f };
        const float coefficient = 1.0f - std::exp (-1.0f / (0.012f * 48000.0f));
        for (int i = 0; i < 48000; ++i)
            pair.step (coefficient);
        EXPECT_EQ (pair.current, target);
    }
}

TEST (SmoothedPair, SlideMovesLinearlyAndStops)
{
    SmoothedPair pair { 1.0f, 0.0f };
    pair.slide (0.25f);
    EXPECT_EQ (pair.current, 0.25f);
    for (int i = 0; i < 10; ++i)
        pair.slide (0.25f);
    EXPECT_EQ (pair.current, 1.0f);
}

TEST (NoteLengths, MatchTheDivisionTable)
{
    EXPECT_DOUBLE_EQ (wholeNotesForDivision (0), 1.0 / 96.0);
    EXPECT_DOUBLE_EQ (wholeNotesForDivision (11), 3.0 / 16.0);
    EXPECT_DOUBLE_EQ (wholeNotesForDivision (13), 0.25);
    EXPECT_DOUBLE_EQ (wholeNotesForDivision (18), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ (wholeNotesForDivision (20), 1.5);
    EXPECT_DOUBLE_EQ (wholeNotesForDivision (-4), 1.0 / 96.0);
    EXPECT_DOUBLE_EQ (wholeNotesForDivision (400), 1.5);
}

TEST (FastTranscendentals, SinAndCosOfLanesGiveTheBitsOfOneAtATime)
{
    // whole and half periods, where the reduction picks its period, both signs, and the large
    // phases of slow sweeps
    const double xs[] { 0.0, -0.0, 0.25, 0.5, 0.4999999999, 0.5000000001, 1.0, 1.5, 2.5, -0.5, -1.5, -2.75, 0.123456789,
                        -0.987654321, 3.0e-9, -7.25e-12, 12345.678, -98765.4321, 1.0e8 + 0.3, -5.0e8 - 0.7, 0.0299, 0.4666 };
    using D = lmr::lanes::Doubles<4>;
    constexpr int count = static_cast<int> (std::size (xs));
    for (int i = 0; i < count; i += 4)
    {
        D x {};
        for (int l = 0; l < 4; ++l)
            x[l] = xs[(i + l) % count];
        const D s = lmr::dsp::sinPiLanes (x), c = lmr::dsp::cosPiLanes (x);
        for (int l = 0; l < 4; ++l)
        {
            EXPECT_EQ (std::bit_cast<std::uint64_t> (s[l]), std::bit_cast<std::uint64_t> (lmr::dsp::sinPi (x[l]))) << "sin " << x[l];
            EXPECT_EQ (std::bit_cast<std::uint64_t> (c[l]), std::bit_cast<std::uint64_t> (lmr::dsp::cosPi (x[l]))) << "cos " << x[l];
        }
    }
}
