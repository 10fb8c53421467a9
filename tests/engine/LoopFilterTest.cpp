// Tests of LoopFilter: the responses of its types and the crossfade on a type change.
#include "engine/LoopFilter.h"

#include "engine/DspHelpers.h"

#include "tests/engine/SampleBySample.h"

#include <gtest/gtest.h>

#include <cmath>

using tessaline::test::processSample;

namespace
{
/** Level in dB of a sine through the filter, measured over the second half. */
float responseDb (FilterType type, float cutoffHz, float resonance, double frequencyHz)
{
    // Each call builds and prepares a fresh filter, so no state carries from one table row to the
    // next.
    LoopFilter filter;
    filter.prepare (48000.0);
    filter.update (type, cutoffHz, resonance);
    // 24000 samples is half a second at 48 kHz; only the last 12000 are measured, after the
    // start-up transient has died away.
    const int n = 48000 / 2;
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto x = static_cast<float> (0.25 * std::sin (2.0 * lmr::dsp::pi * frequencyHz * i / 48000.0));
        const float y = processSample (filter, x);
        // Both energies come from the same stretch, so the sine's 0.25 amplitude cancels out of
        // the ratio.
        if (i >= n / 2)
        {
            inEnergy += static_cast<double> (x) * x;
            outEnergy += static_cast<double> (y) * y;
        }
    }
    // The power ratio in dB: an output at half the input's amplitude gives an energy ratio of
    // 0.25, which is −6.02 dB; eight times the amplitude gives +18.06 dB.
    return static_cast<float> (10.0 * std::log10 (outEnergy / inEnergy));
}

// One row of the response table; toleranceDb is an absolute allowance either side of expectedDb.
struct ResponseCase
{
    const char* label;
    FilterType type;
    float cutoffHz;
    float resonance;
    double frequencyHz;
    float expectedDb;
    float toleranceDb;
};
} // namespace

class LoopFilterResponse : public ::testing::TestWithParam<ResponseCase> {};

// The row's label is streamed into the failure message, so a failing case names itself.
TEST_P (LoopFilterResponse, MatchesTheType)
{
    const auto& c = GetParam();
    EXPECT_NEAR (responseDb (c.type, c.cutoffHz, c.resonance, c.frequencyHz), c.expectedDb, c.toleranceDb) << c.label;
}

INSTANTIATE_TEST_SUITE_P (
    Table, LoopFilterResponse,
    ::testing::Values (ResponseCase { "off passes", FilterType::off, 2000.0f, 1.0f, 5000.0, 0.0f, 0.01f },
                       ResponseCase { "LP passband", FilterType::lowPass, 2000.0f, 0.0f, 100.0, 0.0f, 0.1f },
                       ResponseCase { "LP at cutoff, Q 0.5", FilterType::lowPass, 2000.0f, 0.0f, 2000.0, -6.0f, 0.3f },
                       ResponseCase { "LP at cutoff, Q 8", FilterType::lowPass, 2000.0f, 1.0f, 2000.0, 18.06f, 0.3f },
                       ResponseCase { "LP stopband", FilterType::lowPass, 500.0f, 0.0f, 8000.0, -48.0f, 3.0f },
                       ResponseCase { "HP passband", FilterType::highPass, 200.0f, 0.0f, 8000.0, 0.0f, 0.1f },
                       ResponseCase { "HP stopband", FilterType::highPass, 2000.0f, 0.0f, 125.0, -48.0f, 3.0f },
                       ResponseCase { "BP at centre, Q 0.5", FilterType::bandPass, 1000.0f, 0.0f, 1000.0, -6.02f, 0.3f },
                       ResponseCase { "BP at centre, Q 8", FilterType::bandPass, 1000.0f, 1.0f, 1000.0, 18.06f, 0.3f },
                       ResponseCase { "BP far below", FilterType::bandPass, 1000.0f, 1.0f, 50.0, -26.0f, 1.0f },
                       ResponseCase { "cutoff NaN is 20 Hz", FilterType::lowPass, std::nanf (""), 0.0f, 2000.0, -80.0f, 3.0f }));

TEST (LoopFilter, TypeChangeCrossfadesOverFifteenMilliseconds)
{
    LoopFilter filter;
    filter.prepare (48000.0);
    // Starting at OFF passes DC unchanged, so 100 samples of 1.0 give a steady output of 1 before
    // the switch.
    filter.update (LoopFilter::off, 1000.0f, 0.0f);
    // DC passes OFF untouched and is blocked by HP: the output slides across the fade
    for (int i = 0; i < 100; ++i)
        processSample (filter, 1.0f);
    // Only the change of type starts the crossfade; the cutoff and resonance match the previous
    // update.
    filter.update (LoopFilter::highPass, 1000.0f, 0.0f);
    EXPECT_TRUE (filter.isCrossfading());

    float halfway = 0.0f;
    // 360 samples is 7.5 ms, half of the 15 ms fade at 48 kHz. The high-pass blocks DC, so the
    // test expects the mix to be halfway between OFF's 1 and 0.
    for (int i = 0; i < 360; ++i)
        halfway = processSample (filter, 1.0f);
    EXPECT_NEAR (halfway, 0.5f, 0.05f);

    // 360 + 361 = 721 samples, one past the 720 samples of 15 ms, so the fade must be over.
    for (int i = 0; i < 361; ++i)
        processSample (filter, 1.0f);
    EXPECT_FALSE (filter.isCrossfading());
    // With only the high-pass left, DC must be gone.
    EXPECT_NEAR (processSample (filter, 1.0f), 0.0f, 1.0e-3f);
}

TEST (LoopFilter, FirstUpdateAfterResetAdoptsTheTypeAtOnce)
{
    LoopFilter filter;
    filter.prepare (48000.0);
    filter.update (LoopFilter::lowPass, 1000.0f, 0.0f);
    // After reset, the next update must take the new type straight away instead of fading from the
    // old one.
    filter.reset();
    filter.update (LoopFilter::bandPass, 1000.0f, 0.0f);
    EXPECT_FALSE (filter.isCrossfading());
    EXPECT_EQ (filter.getType(), LoopFilter::bandPass);
}

TEST (LoopFilter, SettledCutoffStillGlidesToANewOne)
{
    // a filter held at one cutoff long enough to settle must still follow a later change:
    // once the glide is over it runs exactly like one set to the new cutoff long ago
    LoopFilter settled, fresh;
    settled.prepare (48000.0);
    fresh.prepare (48000.0);
    const auto input = [] (int i) { return static_cast<float> (0.25 * std::sin (2.0 * lmr::dsp::pi * 3000.0 * i / 48000.0)); };

    // 200 blocks of 512 samples, about 2.1 s, with the same update before each block as a host
    // would send it. The filter settles fully at 500 Hz.
    for (int block = 0; block < 200; ++block)
    {
        settled.update (LoopFilter::lowPass, 500.0f, 0.5f);
        for (int i = 0; i < 512; ++i)
            processSample (settled, input (block * 512 + i));
    }

    // The reference is set to 5 kHz once and run for a full second, so it has long been settled
    // there.
    fresh.update (LoopFilter::lowPass, 5000.0f, 0.5f);
    for (int i = 0; i < 48000; ++i)
        processSample (fresh, input (i));

    float worst = 0.0f;
    double inEnergy = 0.0, outEnergy = 0.0;
    // 94 blocks is about 1 s. Only blocks 60 and on (from 0.64 s) are compared, which leaves the
    // glide time to finish.
    for (int block = 0; block < 94; ++block)
    {
        settled.update (LoopFilter::lowPass, 5000.0f, 0.5f);
        fresh.update (LoopFilter::lowPass, 5000.0f, 0.5f);
        for (int i = 0; i < 512; ++i)
        {
            // Both filters get the same sample. The input index restarts at 0 for both, so the
            // sine's phase matches too.
            const float x = input (block * 512 + i);
            const float a = processSample (settled, x);
            const float b = processSample (fresh, x);
            if (block >= 60)
            {
                // The largest sample-by-sample gap between the two; it stays under 1e-4 only if
                // the settled filter's state fully caught up.
                worst = std::max (worst, std::abs (a - b));
                inEnergy += static_cast<double> (x) * x;
                outEnergy += static_cast<double> (a) * a;
            }
        }
    }
    EXPECT_LT (worst, 1.0e-4f);
    // 3 kHz passes the 5 kHz low-pass; held at 500 Hz it would be some 30 dB down
    EXPECT_GT (outEnergy / inEnergy, 0.5);
}
