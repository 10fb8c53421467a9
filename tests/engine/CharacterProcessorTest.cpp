// Tests of the character models: levels, corners and noise measured on the output.
#include "engine/CharacterProcessor.h"

#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/SampleBySample.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <vector>

using tessaline::test::processSample;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;
using tessaline::test::toneAmplitude;
// The fixed seed used by makeProcessor and by the restart check, so every run draws the same
// noise.
constexpr std::uint32_t testSeed = 0x2468aceu;

/** RMS in dB of the uniform white noise after the 6 kHz one-pole of the hiss, at 48 kHz:
    variance 1/3 x a / (2 - a) with a = 1 - exp(-2 pi 6000 / 48000). */
const double hissShapeDb = 10.0 * std::log10 ((1.0 / 3.0) * (1.0 - std::exp (-2.0 * pi * 6000.0 / sampleRate))
                                              / (1.0 + std::exp (-2.0 * pi * 6000.0 / sampleRate)));

/** The expander's floor (1/32) that a BUCKET line applies to its own noise in silence. */
const double expanderFloorDb = 20.0 * std::log10 (1.0 / 32.0);

// Builds a processor prepared at 48 kHz. The fourth setParameters argument is twice the period in
// samples, e.g. 96000 for a 1 s period; the splice test treats that length as one pass of the
// loop.
CharacterProcessor makeProcessor (Character character, float age, double periodS, bool noise, float feedback = 0.5f,
                                  std::uint32_t seed = testSeed)
{
    CharacterProcessor p;
    p.prepare (sampleRate, seed);
    p.setParameters (character, age, periodS, 2.0 * periodS * sampleRate, noise, feedback);
    return p;
}

// Feeds the input one sample at a time, so the processor's state carries from each sample to the
// next and across calls.
std::vector<float> run (CharacterProcessor& p, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        out[i] = processSample (p, input[i]);
    return out;
}

// A sine starting at phase zero, sampled at the fixed 48 kHz rate.
std::vector<float> sine (double frequencyHz, double amplitude, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * frequencyHz * i / sampleRate));
    return x;
}

// Mean square over n samples from start, in dB. The 1e-30 turns pure silence into -300 dB instead
// of minus infinity.
double rmsDb (const std::vector<float>& x, int start, int n)
{
    double sum = 0.0;
    for (int i = start; i < start + n; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return 10.0 * std::log10 (sum / n + 1.0e-30);
}

/** Gain in dB of a steady sine through the processor, measured over the whole cycles of
    the last second. */
double sineGainDb (CharacterProcessor& p, double frequencyHz, double amplitude)
{
    // Two seconds of tone let filters and envelopes settle before the last second is measured.
    const int n = (int) sampleRate * 2;
    const auto out = run (p, sine (frequencyHz, amplitude, n));
    // The nearest whole number of cycles to one second. At 5461.33 Hz this is round(5461 x 48000 /
    // 5461.33) = 47997 samples, exactly 5461 cycles, so the measurement has no partial-cycle
    // leakage.
    const int window = (int) std::lround (std::floor (frequencyHz) * sampleRate / frequencyHz);
    return 20.0 * std::log10 (toneAmplitude (out, n - window, window, frequencyHz, sampleRate) / amplitude);
}

} // namespace

TEST (CharacterProcessor, StudioPassesTheLoopUntouchedAndAddsNoNoise)
{
    auto p = makeProcessor (CharacterProcessor::studio, 1.0f, 1.0, true, 1.2f);
    juce::Random random (8392829);
    for (int i = 0; i < 10000; ++i)
    {
        const float x = random.nextFloat() * 2.0f - 1.0f;
        // Exact equality: STUDIO passes every sample bit for bit, even with feedback 1.2 and noise
        // switched on.
        ASSERT_EQ (processSample (p, x), x);
    }
    // Silence stays exactly zero, so STUDIO adds no noise of its own.
    EXPECT_EQ (processSample (p, 0.0f), 0.0f);
}

// One hiss case: the machine settings and the hiss level expected before the noise shaping.
struct HissCase
{
    const char* label;
    Character character;
    float age;
    double periodS;
    float feedback;
    double levelDb; // the character's hiss level before the noise shaping
};

class HissInSilence : public ::testing::TestWithParam<HissCase> {};

TEST_P (HissInSilence, SitsAtTheCharactersLevel)
{
    const auto& c = GetParam();
    auto p = makeProcessor (c.character, c.age, c.periodS, true, c.feedback);
    // One second of silence (48000 samples), so only the character's own noise reaches the output.
    const auto out = run (p, std::vector<float> ((size_t) sampleRate, 0.0f));

    // Past the first splice burst and well inside one pass of the loop.
    EXPECT_NEAR (rmsDb (out, 2400, 40000), c.levelDb + hissShapeDb, 0.3) << c.label;
}

// Tape hiss rises with age, from -72 dB when new to -63 dB when half worn. Above 100 % feedback it
// gains 20 log10 of the boost named in the label: 2.5 gives 7.9588 dB and 7 gives 16.902 dB.
// BUCKET levels sit 30.1 dB lower, on the expander floor. Cases are named by index because gtest
// names allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Levels, HissInSilence,
    ::testing::Values (
        HissCase { "tape new", CharacterProcessor::tape, 0.0f, 1.0, 0.5f, -72.0 },
        HissCase { "tape half worn", CharacterProcessor::tape, 0.5f, 1.0, 0.5f, -63.0 },
        HissCase { "tape at 95 % feedback, no boost yet", CharacterProcessor::tape, 0.0f, 1.0, 0.95f, -72.0 },
        HissCase { "tape at 107.5 % feedback, boost 2.5", CharacterProcessor::tape, 0.0f, 1.0, 1.075f, -72.0 + 7.9588 },
        HissCase { "tape at 120 % feedback, boost 7", CharacterProcessor::tape, 0.0f, 1.0, 1.2f, -72.0 + 16.902 },
        HissCase { "ghost new", CharacterProcessor::ghost, 0.0f, 1.0, 0.5f, -66.0 },
        HissCase { "bucket new, expander closed", CharacterProcessor::bucket, 0.0f, 0.2, 0.5f, -66.0 + expanderFloorDb },
        HissCase { "bucket worn, expander closed", CharacterProcessor::bucket, 1.0f, 0.2, 0.5f, -52.0 + expanderFloorDb }),
    [] (const auto& param) { return "case" + std::to_string (param.index); });

TEST (CharacterProcessor, NoiseOffSilencesHissWhineSpliceAndCrackle)
{
    // With noise off, each character must return exact zeros for silence, even at full age and
    // feedback 1.2.
    for (const Character character : { CharacterProcessor::tape, CharacterProcessor::bucket, CharacterProcessor::ghost })
    {
        auto p = makeProcessor (character, 1.0f, 0.3, false, 1.2f);
        const auto out = run (p, std::vector<float> ((size_t) sampleRate, 0.0f));
        for (const float y : out)
            ASSERT_EQ (y, 0.0f) << "character " << static_cast<int> (character);
    }
}

// The engine rewrites the settings of a running processor every block; whatever it keeps
// from one block to the next (noise switches, a settled output low-pass) must follow.
struct RunningChange
{
    Character character;
    float ageBefore, ageAfter;
    double periodBefore, periodAfter;
    bool noiseBefore, noiseAfter;
};

class SettingsOnARunningProcessor : public ::testing::TestWithParam<RunningChange> {};

TEST_P (SettingsOnARunningProcessor, TakeEffectAsOnAFreshOne)
{
    const auto c = GetParam();
    // Feedback stays 1.2 on both sides of the change, so only the age, the period and the noise
    // switch differ.
    auto p = makeProcessor (c.character, c.ageBefore, c.periodBefore, c.noiseBefore, 1.2f);
    // The output is discarded; the run only drives the processor into a settled state.
    run (p, sine (440.0, 0.3, (int) sampleRate));   // long enough for everything to settle

    p.setParameters (c.character, c.ageAfter, c.periodAfter, 2.0 * c.periodAfter * sampleRate, c.noiseAfter, 1.2f);
    const auto fresh = makeProcessor (c.character, c.ageAfter, c.periodAfter, c.noiseAfter, 1.2f);
    // The low-pass target must depend only on the new settings, not on anything the processor ran
    // before.
    ASSERT_EQ (p.lowpassTarget, fresh.lowpassTarget);

    // noise is drawn from the generator exactly while it is switched on
    const auto rngBefore = p.rng;
    // The generator is compared across a second of sound. It must advance exactly when noise is on
    // after the change, whatever it was before.
    run (p, sine (440.0, 0.3, (int) sampleRate));
    EXPECT_EQ (p.rng != rngBefore, c.noiseAfter);

    // the output low-pass has moved on to the new corner
    if (c.character != CharacterProcessor::bucket)
    {
        // After a second, the smoothed coefficient must have reached the fresh processor's target.
        // BUCKET is left out of this check.
        EXPECT_NEAR (p.lowpassCoefficient, fresh.lowpassTarget, 1.0e-9);
    }
}

// The cases move the period from 60 ms to 4 s, switch noise off and on for TAPE, GHOST and BUCKET,
// and age a GHOST from new to worn.
INSTANTIATE_TEST_SUITE_P (
    Changes, SettingsOnARunningProcessor,
    ::testing::Values (RunningChange { CharacterProcessor::tape, 0.0f, 0.0f, 0.06, 4.0, true, true },
                       RunningChange { CharacterProcessor::tape, 1.0f, 1.0f, 0.5, 0.5, true, false },
                       RunningChange { CharacterProcessor::tape, 1.0f, 1.0f, 0.5, 0.5, false, true },
                       RunningChange { CharacterProcessor::ghost, 0.0f, 1.0f, 0.5, 0.5, true, true },
                       RunningChange { CharacterProcessor::ghost, 1.0f, 1.0f, 0.5, 0.5, true, false },
                       RunningChange { CharacterProcessor::bucket, 0.5f, 0.5f, 0.3, 0.3, true, false },
                       RunningChange { CharacterProcessor::bucket, 0.5f, 0.5f, 0.3, 0.3, false, true }));

TEST (CharacterProcessor, TapeSpliceBurstMarksEveryPassOfTheLoop)
{
    constexpr double periodS = 0.25;
    // 2 x 0.25 s x 48000 gives a 24000-sample loop; the burst lasts 0.004 s, or 192 samples.
    const int loopSamples = (int) (2.0 * periodS * sampleRate);
    const int burstSamples = (int) (0.004 * sampleRate);

    auto p = makeProcessor (CharacterProcessor::tape, 1.0f, periodS, true);
    // Three loops plus one burst, so the third wrap's burst lies wholly inside the output.
    const auto out = run (p, std::vector<float> ((size_t) (3 * loopSamples + burstSamples), 0.0f));

    for (int pass = 1; pass <= 3; ++pass)
    {
        const int wrap = pass * loopSamples;
        // Measured from 20 samples after the wrap over 152 samples, trimming 20 from each end of
        // the 192-sample burst.
        const double burst = rmsDb (out, wrap + 20, burstSamples - 40);
        // A quarter loop starting half a loop before the wrap, e.g. samples 12000 to 18000 for
        // pass 1, well clear of any burst.
        const double between = rmsDb (out, wrap - loopSamples / 2, loopSamples / 4);
        EXPECT_GT (burst - between, 4.0) << "pass " << pass;
    }
}

struct ToneCase
{
    const char* label;
    Character character;
    float age;
    double periodS;
    double frequencyHz;
    double expectedDb;
    double toleranceDb;
};

class SmallSignalResponse : public ::testing::TestWithParam<ToneCase> {};

TEST_P (SmallSignalResponse, MatchesTheMachine)
{
    const auto& c = GetParam();
    auto p = makeProcessor (c.character, c.age, c.periodS, false);
    // Noise is off, so the tone alone is measured. BUCKET is driven at 0.25 and the others at
    // 0.01.
    EXPECT_NEAR (sineGainDb (p, c.frequencyHz, c.character == CharacterProcessor::bucket ? 0.25 : 0.01), c.expectedDb,
                 c.toleranceDb)
        << c.label;
}

// The BUCKET compander restores a steady tone's level but squares the filters' attenuation,
// and each trapezoidal low-pass gives exactly its Q at its corner: (0.6 x 0.9)^2 there.
const double bucketCornerDb = 40.0 * std::log10 (0.6 * 0.9);

// The BUCKET cases fit a corner of 1638.4 Hz divided by the period in seconds: 5461.33 Hz at 300
// ms and 1638.4 Hz at 1 s. At 2 s the 819.2 Hz this gives is raised to the 1.5 kHz floor, and at
// 100 ms the 16384 Hz is capped at 16 kHz.
INSTANTIATE_TEST_SUITE_P (
    Corners, SmallSignalResponse,
    ::testing::Values (
        ToneCase { "tape head bump, new, 60 ms", CharacterProcessor::tape, 0.0f, 0.06, 95.0, 1.5, 0.02 },
        ToneCase { "tape head bump, worn, 4 s", CharacterProcessor::tape, 1.0f, 4.0, 40.0, 2.5, 0.02 },
        ToneCase { "bucket passband at 300 ms", CharacterProcessor::bucket, 0.5f, 0.3, 1000.0, 0.0, 0.4 },
        ToneCase { "bucket corner at 300 ms: clock 13653 Hz", CharacterProcessor::bucket, 0.5f, 0.3, 5461.33, bucketCornerDb, 0.6 },
        ToneCase { "bucket corner at 1 s", CharacterProcessor::bucket, 0.5f, 1.0, 1638.4, bucketCornerDb, 0.6 },
        ToneCase { "bucket corner floor 1.5 kHz", CharacterProcessor::bucket, 0.5f, 2.0, 1500.0, bucketCornerDb, 0.6 },
        ToneCase { "bucket corner ceiling 16 kHz", CharacterProcessor::bucket, 0.5f, 0.1, 16000.0, bucketCornerDb, 0.6 }),
    [] (const auto& param) { return "case" + std::to_string (param.index); });

/** Small-signal response of a tape machine, written as the textbook transfer functions:
    pre-emphasis 1 + 0.9 HP and de-emphasis 1 - 0.9/1.9 HP around a 3 kHz one-pole, the
    head bump as a Q 0.8 peaking equaliser, and two one-pole loss filters. */
double tapeReferenceDb (double frequencyHz, double lossHz, double bumpHz, double bumpDb)
{
    // The unit delay on the unit circle at the test frequency, so each filter's transfer function
    // is evaluated there directly.
    const auto z1 = std::polar (1.0, -2.0 * pi * frequencyHz / sampleRate);
    const auto onePole = [&] (double cornerHz)
    {
        // One-pole coefficient from its corner: at 3 kHz and 48 kHz, a = 1 - exp(-0.3927), about
        // 0.325.
        const double a = 1.0 - std::exp (-2.0 * pi * cornerHz / sampleRate);
        return a / (1.0 - (1.0 - a) * z1);
    };

    const auto hp = 1.0 - onePole (3000.0);
    // Pre-emphasis and de-emphasis cancel at both ends of the band. Where hp is 0 the product is
    // 1, and where hp nears 1 it is 1.9 x (1 / 1.9) = 1, so the pair shapes only the region around
    // 3 kHz.
    const auto emphasis = (1.0 + 0.9 * hp) * (1.0 - 0.9 / 1.9 * hp);

    // A = 10^(dB/40) puts the peak gain at bumpHz at A squared, which is bumpDb. alpha =
    // sin(w0)/(2Q) with Q = 0.8, hence the 1.6.
    const double a = std::pow (10.0, bumpDb / 40.0), w0 = 2.0 * pi * bumpHz / sampleRate, alpha = std::sin (w0) / 1.6;
    const auto bump = (1.0 + alpha * a - 2.0 * std::cos (w0) * z1 + (1.0 - alpha * a) * z1 * z1)
                    / (1.0 + alpha / a - 2.0 * std::cos (w0) * z1 + (1.0 - alpha / a) * z1 * z1);

    // The whole cascade, with the two loss one-poles sharing one corner, as magnitude in dB.
    return 20.0 * std::log10 (std::abs (emphasis * bump * onePole (lossHz) * onePole (lossHz)));
}

// A tape case: age and echo length, with the loss corner and head-bump frequency they should
// produce.
struct TapeCase
{
    float age;
    double periodS;
    double lossHz;
    double bumpHz;
};

class TapeResponse : public ::testing::TestWithParam<TapeCase> {};

TEST_P (TapeResponse, LossCornerAndHeadBumpFollowEchoLengthAndAge)
{
    const auto& c = GetParam();
    // Probes half, at and double the bump, plus fixed points across the band. A fresh processor
    // for each frequency keeps state from carrying over.
    for (const double frequencyHz : { 0.5 * c.bumpHz, c.bumpHz, 2.0 * c.bumpHz, 1000.0, 3000.0, 6000.0, 9000.0, 14000.0 })
    {
        auto p = makeProcessor (CharacterProcessor::tape, c.age, c.periodS, false);
        // An amplitude of 0.001 keeps saturation out of the measurement. The reference bump height
        // is 1.5 dB plus the age.
        EXPECT_NEAR (sineGainDb (p, frequencyHz, 0.001), tapeReferenceDb (frequencyHz, c.lossHz, c.bumpHz, 1.5 + c.age), 0.02)
            << "loss " << c.lossHz << " Hz, bump " << c.bumpHz << " Hz, at " << frequencyHz << " Hz";
    }
}

// Both the loss corner and the bump follow age and length. At 60 ms the corner is 12 kHz new and
// 8.4 kHz worn; at 4 s it is 5 kHz new and 3.5 kHz worn. The bump is 95 Hz at 60 ms and 40 Hz at 4
// s. The 20 ms and 8 s cases repeat the 60 ms and 4 s values, so those lengths act as limits.
INSTANTIATE_TEST_SUITE_P (AgesAndLengths, TapeResponse,
                          ::testing::Values (TapeCase { 0.0f, 0.06, 12000.0, 95.0 },
                                             TapeCase { 1.0f, 4.0, 3500.0, 40.0 },
                                             TapeCase { 0.0f, 4.0, 5000.0, 40.0 },
                                             TapeCase { 1.0f, 0.06, 8400.0, 95.0 },
                                             TapeCase { 0.5f, 0.5, 6556.12, 61.386 },
                                             TapeCase { 0.0f, 0.02, 12000.0, 95.0 },
                                             TapeCase { 0.0f, 8.0, 5000.0, 40.0 }));

TEST (CharacterProcessor, TapeSaturatesLoudSines)
{
    constexpr double frequencyHz = 200.0;
    const int n = (int) sampleRate;

    // Two identical tape processors with noise off, one fed a 0.01 sine and one a 3.0 sine.
    auto quiet = makeProcessor (CharacterProcessor::tape, 0.0f, 1.0, false);
    auto loud = makeProcessor (CharacterProcessor::tape, 0.0f, 1.0, false);
    const auto quietOut = run (quiet, sine (frequencyHz, 0.01, n));
    const auto loudOut = run (loud, sine (frequencyHz, 3.0, n));

    const double quietGain = toneAmplitude (quietOut, n / 2, n / 2, frequencyHz, sampleRate) / 0.01;
    const double loudGain = toneAmplitude (loudOut, n / 2, n / 2, frequencyHz, sampleRate) / 3.0;
    // The quiet tone passes within 1 dB; the loud one loses more than 7 dB to saturation.
    EXPECT_NEAR (20.0 * std::log10 (quietGain), 0.0, 1.0);
    EXPECT_LT (20.0 * std::log10 (loudGain), -7.0);

    // Third harmonic relative to each output's fundamental: below -60 dB for the quiet tone, above
    // -20 dB for the loud one.
    const double quietThird = toneAmplitude (quietOut, n / 2, n / 2, 3.0 * frequencyHz, sampleRate) / (quietGain * 0.01);
    const double loudThird = toneAmplitude (loudOut, n / 2, n / 2, 3.0 * frequencyHz, sampleRate) / (loudGain * 3.0);
    EXPECT_LT (20.0 * std::log10 (quietThird), -60.0);
    EXPECT_GT (20.0 * std::log10 (loudThird), -20.0);

    float peak = 0.0f;
    for (int i = n / 2; i < n; ++i)
        peak = std::max (peak, std::abs (loudOut[(size_t) i]));
    // Even with an input of 3.0, the saturated output peaks below 1.1.
    EXPECT_LT (peak, 1.1f);
}

struct WhineCase
{
    double periodS;
    float age;
    double clockHz;
    bool audible;
};

class BucketClockWhine : public ::testing::TestWithParam<WhineCase> {};

TEST_P (BucketClockWhine, SoundsOnlyBelow15kHzAndAboveAge005)
{
    const auto& c = GetParam();
    auto p = makeProcessor (CharacterProcessor::bucket, c.age, c.periodS, true);
    const auto out = run (p, std::vector<float> ((size_t) sampleRate * 2, 0.0f));
    // Measured at the clock frequency over the second second, after the first second's settling.
    const double amplitude = toneAmplitude (out, (int) sampleRate, (int) sampleRate, c.clockHz, sampleRate);

    // In silence the expander sits on its floor of 1/32.
    const double expected = std::pow (10.0, (16.0 * c.age - 78.0) / 20.0) / 32.0;
    // Expected whine is 10^((16 age - 78)/20) / 32. At age 0.5 that is -70 dB less a further 30.1
    // dB, about 9.9e-6. Inaudible cases must stay below a tenth of it.
    if (c.audible)
        EXPECT_NEAR (20.0 * std::log10 (amplitude / expected), 0.0, 1.0);
    else
        EXPECT_LT (amplitude, 0.1 * expected);
}

// The clock is 4096 divided by the period: 0.3 s gives 13653.333 Hz. Whine sounds at ages 0.5 and
// 0.06 but not at 0.05. It is silent at 200 ms, whose 20480 Hz clock lies above 15 kHz.
INSTANTIATE_TEST_SUITE_P (Thresholds, BucketClockWhine,
                          ::testing::Values (WhineCase { 0.3, 0.5f, 13653.333, true },
                                             WhineCase { 0.3, 0.06f, 13653.333, true },
                                             WhineCase { 0.3, 0.05f, 13653.333, false },
                                             WhineCase { 0.2, 0.5f, 20480.0, false },
                                             WhineCase { 1.0, 1.0f, 4096.0, true }));

struct QuantiserCase
{
    float age;
    double stepsPerUnit;
};

class GhostQuantiser : public ::testing::TestWithParam<QuantiserCase> {};

TEST_P (GhostQuantiser, SnapsToStepsOfTheSignalsOwnLevel)
{
    // A steady level L has an envelope unit of 2.5 L; the output settles on the nearest step.
    const auto& c = GetParam();
    constexpr double level = 0.3;
    const double unit = 2.5 * level;
    // With level 0.3 the unit is 0.75. At 128 steps, round(0.4 x 128) = 51 gives 51/128 x 0.75,
    // about 0.29883.
    const double expected = std::round (level / unit * c.stepsPerUnit) / c.stepsPerUnit * unit;

    auto p = makeProcessor (CharacterProcessor::ghost, c.age, 1.0, false);
    const auto out = run (p, std::vector<float> ((size_t) sampleRate, (float) level));
    EXPECT_NEAR (out.back(), expected, 2.0e-5);
    // The expected step must differ from the input, or the test could not tell quantising from
    // passing through. At 16384 steps it is about 0.300018, 1.8e-5 away.
    EXPECT_GT (std::abs (expected - level), 1.0e-5);
}

// 1448.1547 is 128 x sqrt(128), the geometric mean of the 128 and 16384 steps at the two ends of
// age.
INSTANTIATE_TEST_SUITE_P (Ages, GhostQuantiser,
                          ::testing::Values (QuantiserCase { 1.0f, 128.0 }, QuantiserCase { 0.5f, 1448.1547 },
                                             QuantiserCase { 0.0f, 16384.0 }));

struct HoldCase
{
    float age;
    double inputHz;
    double aliasHz;
    bool aliased;
};

class GhostSampleAndHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P (GhostSampleAndHold, FoldsAtTheHoldRate)
{
    // Held at R Hz, a tone at f folds down to R - f.
    const auto& c = GetParam();
    auto p = makeProcessor (CharacterProcessor::ghost, c.age, 1.0, false);
    const int n = (int) sampleRate;
    const auto out = run (p, sine (c.inputHz, 0.25, n));
    // Alias level relative to the input. The 1e-12 keeps the log finite when nothing folds.
    const double aliasDb = 20.0 * std::log10 (toneAmplitude (out, n / 2, n / 2, c.aliasHz, sampleRate) / 0.25 + 1.0e-12);

    if (c.aliased)
        EXPECT_GT (aliasDb, -30.0);
    else
        EXPECT_LT (aliasDb, -70.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, GhostSampleAndHold,
                          ::testing::Values (HoldCase { 1.0f, 7000.0, 1000.0, true },   // held at 8 kHz
                                             HoldCase { 0.0f, 7000.0, 1000.0, false },  // 24 kHz
                                             HoldCase { 0.5f, 15000.0, 1000.0, true },  // 16 kHz
                                             HoldCase { 0.0f, 15000.0, 1000.0, false }));

TEST (CharacterProcessor, GhostCrackleRateGrowsWithAge)
{
    for (const float age : { 0.5f, 1.0f })
    {
        auto p = makeProcessor (CharacterProcessor::ghost, age, 1.0, true);
        const int seconds = 20;
        const auto out = run (p, std::vector<float> ((size_t) sampleRate * seconds, 0.0f));

        // A click starts with a jump far larger than the hiss can make in one sample; its
        // decay jumps too, for a few samples.
        int clicks = 0;
        // Index of the last large jump, used to merge a click's decaying jumps into one count.
        size_t lastJump = 0;
        for (size_t i = 1; i < out.size(); ++i)
        {
            if (std::abs (out[i] - out[i - 1]) > 0.003f)
            {
                // A jump within 8 samples of the previous one belongs to the same click.
                if (i > lastJump + 8)
                    ++clicks;
                lastJump = i;
            }
        }

        // A rate of 0.0008 x age cubed per sample: 768 clicks at age 1 over 20 s, 96 at age 0.5.
        // The lower bound is looser since clicks that land close together merge into one.
        const double expected = 0.0008 * age * age * age * sampleRate * seconds;
        EXPECT_GT (clicks, 0.6 * expected) << "age " << age;
        EXPECT_LT (clicks, 1.1 * expected) << "age " << age;
    }
}

TEST (CharacterProcessor, SameSeedSameOutputAndEveryEngineChannelHasItsOwnNoise)
{
    juce::Random random (4711);
    std::vector<float> input (20000);
    for (auto& x : input)
        x = 0.3f * (random.nextFloat() * 2.0f - 1.0f);

    for (const Character character : { CharacterProcessor::tape, CharacterProcessor::bucket, CharacterProcessor::ghost })
    {
        // Two processors with the same seed and settings must produce identical outputs for each
        // noisy character.
        auto a = makeProcessor (character, 0.8f, 0.4, true);
        auto b = makeProcessor (character, 0.8f, 0.4, true);
        const auto first = run (a, input);
        EXPECT_EQ (first, run (b, input)) << "character " << static_cast<int> (character);

        // A host may prepare again at any time; the machine then starts over exactly.
        a.prepare (sampleRate, testSeed);
        // Feedback 0.5 matches makeProcessor's default, so the restarted run must repeat the first
        // output exactly.
        a.setParameters (character, 0.8f, 0.4, 2.0 * 0.4 * sampleRate, true, 0.5f);
        EXPECT_EQ (first, run (a, input)) << "character " << static_cast<int> (character);
    }

    std::vector<std::vector<float>> hiss;
    // Eight seeds from two engines, two channels, and the current or previous processor.
    for (const int engineSeed : { 81, 167 })
        for (int channel = 0; channel < 2; ++channel)
            for (const bool previous : { false, true })
            {
                auto p = makeProcessor (CharacterProcessor::tape, 0.5f, 1.0, true, 0.5f,
                                        CharacterProcessor::seedFor (engineSeed, channel, previous));
                hiss.push_back (run (p, std::vector<float> (4096, 0.0f)));
            }

    // Every one of the 28 pairs must have a normalised correlation below 0.2, so no two channels
    // share audibly alike hiss.
    for (size_t i = 0; i < hiss.size(); ++i)
        for (size_t j = i + 1; j < hiss.size(); ++j)
        {
            double dot = 0.0, ei = 0.0, ej = 0.0;
            for (size_t k = 0; k < hiss[i].size(); ++k)
            {
                dot += (double) hiss[i][k] * hiss[j][k];
                ei += (double) hiss[i][k] * hiss[i][k];
                ej += (double) hiss[j][k] * hiss[j][k];
            }
            EXPECT_LT (std::abs (dot) / std::sqrt (ei * ej), 0.2) << i << " vs " << j;
        }
}

TEST (CharacterProcessor, NonFiniteInputNeverPoisonsTheState)
{
    for (const Character character : { CharacterProcessor::tape, CharacterProcessor::bucket, CharacterProcessor::ghost })
    {
        auto p = makeProcessor (character, 1.0f, 0.5, true, 1.2f);
        // Every thousandth sample, at offset 500, is replaced by NaN, +inf or -inf in turn. The
        // rest is a 4.0-amplitude sine, far past full scale.
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
        for (int i = 0; i < 48000; ++i)
        {
            const float x = (i % 1000 == 500) ? bad[(i / 1000) % 3] : 4.0f * (float) std::sin (0.05 * i);
            const float y = processSample (p, x);
            ASSERT_TRUE (std::isfinite (y)) << "character " << static_cast<int> (character) << " sample " << i;
            // Output must also stay below 8 in magnitude, so a bad sample neither blows up the
            // state nor leaves it producing huge values.
            ASSERT_LT (std::abs (y), 8.0f);
        }
    }
}

TEST (CharacterProcessor, SwitchingCharactersEveryBlockAllocatesNothing)
{
    // Two processors swapped every block, as a current and a previous one would be.
    CharacterProcessor current, previous;
    current.prepare (sampleRate, CharacterProcessor::seedFor (81, 0, false));
    previous.prepare (sampleRate, CharacterProcessor::seedFor (81, 0, true));

    // Counts allocations while in scope, so only the swaps, resets, parameter changes and
    // processing below are counted.
    tessaline::test::ScopedAllocationCounter counter;
    float sum = 0.0f;
    for (int block = 0; block < 400; ++block)
    {
        std::swap (current, previous);
        current.reset();
        // Cycles through character values 0 to 3, ages in tenths, periods from 0.02 to 4.22 s,
        // loop lengths from 4800 upward, noise off every third block, and feedback from 0 to 1.2.
        current.setParameters (static_cast<Character> (block % 4), (float) (block % 11) / 10.0f, 0.02 + (block % 7) * 0.7, 4800.0 + block,
                               block % 3 != 0, 0.2f * (float) (block % 7));
        for (int i = 0; i < 64; ++i)
        {
            const float x = 0.5f * (float) std::sin (0.01 * (block * 64 + i));
            sum += processSample (current, x) + processSample (previous, x);
        }
    }
    EXPECT_EQ (counter.count(), 0u);
    // The sum also keeps every output in use, as well as checking that the switching produced
    // nothing non-finite.
    EXPECT_TRUE (std::isfinite (sum));
}
