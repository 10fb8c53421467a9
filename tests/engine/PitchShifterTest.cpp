// Tests of the two-grain pitch shifter: octaves in both modes, latency, mode crossfades.
#include "engine/PitchShifter.h"

#include "tests/engine/EngineTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include "tests/engine/SampleBySample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using tessaline::test::processSample;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr PitchMode quartzMode = PitchMode::quartz;
constexpr PitchMode slideMode = PitchMode::slide;

PitchShifter makeShifter (double sampleRate, PitchMode mode, float semitones)
{
    PitchShifter p;
    p.prepare (sampleRate, PitchShifter::seedFor (81, 0));
    p.setParameters (mode, semitones);
    return p;
}

std::vector<float> runSine (PitchShifter& p, double frequencyHz, double sampleRate, int n, int start = 0)
{
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = processSample (p, (float) (0.5 * std::sin (2.0 * pi * frequencyHz * (start + i) / sampleRate)));
    return out;
}
} // namespace

struct OctaveCase
{
    PitchMode mode;
    float semitones;
    double inputHz;
    double outputHz;
};

class OctaveShift : public ::testing::TestWithParam<OctaveCase> {};

TEST_P (OctaveShift, MovesASineByAnOctaveInOnePass)
{
    constexpr double sampleRate = 48000.0;
    const auto& c = GetParam();
    auto p = makeShifter (sampleRate, c.mode, c.semitones);
    const int n = (int) sampleRate * 2;
    const auto out = runSine (p, c.inputHz, sampleRate, n);

    // Past the SLIDE glide, in 20 ms frames: QUARTZ's moving splice points shift the phase of
    // the tone from grain to grain, so only short frames see it whole.
    const int frame = (int) (0.02 * sampleRate);
    double shifted = 0.0, original = 0.0;
    int frames = 0;
    for (int start = n / 2; start + frame <= n; start += frame, ++frames)
    {
        shifted += std::pow (tessaline::test::toneAmplitude (out, start, frame, c.outputHz, sampleRate), 2.0);
        original += std::pow (tessaline::test::toneAmplitude (out, start, frame, c.inputHz, sampleRate), 2.0);
    }
    shifted = std::sqrt (shifted / frames);
    original = std::sqrt (original / frames);
    EXPECT_GT (shifted, 0.3);
    EXPECT_LT (original, 0.1 * shifted);
}

INSTANTIATE_TEST_SUITE_P (BothModes, OctaveShift,
                          ::testing::Values (OctaveCase { quartzMode, 12.0f, 400.0, 800.0 },
                                             OctaveCase { quartzMode, -12.0f, 800.0, 400.0 },
                                             OctaveCase { slideMode, 12.0f, 400.0, 800.0 },
                                             OctaveCase { slideMode, -12.0f, 800.0, 400.0 }));

struct LatencyCase
{
    double sampleRate;
    PitchMode mode;
};

class ReportedLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P (ReportedLatency, IsTheCentreOfTheGrainsInBothModes)
{
    const auto& c = GetParam();
    auto p = makeShifter (c.sampleRate, c.mode, 0.0f);
    EXPECT_NEAR (p.getLatency(), 0.03 * c.sampleRate + 4.0, 1.0e-9);

    // A prepared shifter starts in QUARTZ: let a fade into SLIDE finish first.
    for (int i = 0; i < (int) (0.05 * c.sampleRate); ++i)
        processSample (p, 0.0f);

    // Unshifted, an impulse comes out as two equal taps placed symmetrically about the centre.
    const int n = (int) (0.1 * c.sampleRate);
    double weighted = 0.0, total = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double y = processSample (p, i == 0 ? 1.0f : 0.0f);
        weighted += std::abs (y) * i;
        total += std::abs (y);
    }
    ASSERT_GT (total, 0.0);

    // The newest sample sits at a read delay of 1, so the centre comes out one sample early.
    EXPECT_NEAR (weighted / total, p.getLatency() - 1.0, 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (RatesAndModes, ReportedLatency,
                          ::testing::Values (LatencyCase { 44100.0, quartzMode }, LatencyCase { 44100.0, slideMode },
                                             LatencyCase { 48000.0, quartzMode }, LatencyCase { 48000.0, slideMode },
                                             LatencyCase { 96000.0, slideMode }));

TEST (PitchShifter, ModeSwitchBackMidwayReversesTheFadeWithoutAClick)
{
    constexpr double sampleRate = 48000.0;
    constexpr double toneHz = 300.0;
    const int fadeSamples = (int) (0.03 * sampleRate);
    auto p = makeShifter (sampleRate, quartzMode, 7.0f);

    const int settle = (int) sampleRate / 2;
    auto out = runSine (p, toneHz, sampleRate, settle);

    p.setParameters (slideMode, 7.0f);
    auto more = runSine (p, toneHz, sampleRate, fadeSamples / 2, settle);
    out.insert (out.end(), more.begin(), more.end());
    ASSERT_NEAR (p.modeFade, 0.5, 1.0e-9);

    // Back to QUARTZ halfway: the fade turns round and needs only the half it has done.
    const auto switchBack = static_cast<int> (out.size());
    p.setParameters (quartzMode, 7.0f);
    EXPECT_TRUE (p.quartz);
    EXPECT_NEAR (p.modeFade, 0.5, 1.0e-9);
    more = runSine (p, toneHz, sampleRate, fadeSamples / 2 - 1, settle + fadeSamples / 2);
    out.insert (out.end(), more.begin(), more.end());
    EXPECT_LT (p.modeFade, 1.0);
    more = runSine (p, toneHz, sampleRate, 64, settle + fadeSamples - 1);
    out.insert (out.end(), more.begin(), more.end());
    EXPECT_EQ (p.modeFade, 1.0);

    // Starting a fresh fade instead would jump by several times the tone's own step here.
    const float ownStep = tessaline::test::largestStep (out, switchBack - 48, switchBack);
    EXPECT_LE (tessaline::test::largestStep (out, switchBack, switchBack + 8), 1.2f * ownStep);
}

TEST (PitchShifter, RestartsStayHalfAGrainApartWhileQuartzMovesItsSplices)
{
    for (const PitchMode mode : { quartzMode, slideMode })
    {
        SCOPED_TRACE (mode == quartzMode ? "QUARTZ" : "SLIDE");
        auto p = makeShifter (48000.0, mode, 12.0f);
        double largestOffset = 0.0, largestSplice = 0.0, smallestSplice = 0.0;
        int restarts = 0;
        for (int i = 0; i < 48000; ++i)
        {
            const double phases[] { p.phaseA, p.phaseB }, splices[] { p.spliceA, p.spliceB };
            processSample (p, 0.0f);
            const double gap = p.phaseB - p.phaseA;
            largestOffset = std::max (largestOffset, std::abs (std::abs (gap - std::floor (gap)) - 0.5));

            // a grain's splice holds from one restart to its next (at +12 the phases fall)
            const double nowPhases[] { p.phaseA, p.phaseB }, nowSplices[] { p.spliceA, p.spliceB };
            for (int g = 0; g < 2; ++g)
            {
                if (nowPhases[g] > phases[g])
                    ++restarts;
                else
                    ASSERT_EQ (nowSplices[g], splices[g]) << "sample " << i << ", grain " << g;
                largestSplice = std::max (largestSplice, nowSplices[g]);
                smallestSplice = std::min (smallestSplice, nowSplices[g]);
            }
        }

        EXPECT_GT (restarts, 20);
        EXPECT_LT (largestOffset, 1.0e-6);
        if (mode == quartzMode)
        {
            EXPECT_GT (largestSplice, 0.04);
            EXPECT_LT (smallestSplice, -0.04);
            EXPECT_LE (std::max (largestSplice, -smallestSplice), 0.08);
        }
        else
        {
            EXPECT_EQ (largestSplice, 0.0);
            EXPECT_EQ (smallestSplice, 0.0);
        }
    }
}

TEST (PitchShifter, SlideGlidesToANewPitchWhileQuartzJumps)
{
    constexpr double sampleRate = 48000.0;
    const double target = std::pow (2.0, 7.0 / 12.0);

    auto quartz = makeShifter (sampleRate, quartzMode, 0.0f);
    quartz.setParameters (quartzMode, 7.0f);
    EXPECT_DOUBLE_EQ (quartz.ratio, target);

    // The glide's time constant is 80 ms.
    auto slide = makeShifter (sampleRate, slideMode, 0.0f);
    slide.setParameters (slideMode, 7.0f);
    for (int i = 0; i < (int) (0.08 * sampleRate); ++i)
        processSample (slide, 0.0f);
    EXPECT_NEAR ((slide.ratio - 1.0) / (target - 1.0), 1.0 - std::exp (-1.0), 1.0e-3);
}

// While the ratio glides, jumps and the grains restart, each window must stay the sine of its
// grain's phase one step ahead, to within a float's resolution.
struct WindowCase
{
    const char* name;
    double sampleRate;
    PitchMode mode;
    int blockSize;
};

class GlidingWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P (GlidingWindows, StayOnTheSineOfTheirPhase)
{
    const auto& param = GetParam();
    auto p = makeShifter (param.sampleRate, param.mode, 0.0f);
    double worst = 0.0;
    const int n = (int) (6.0 * param.sampleRate);

    for (int i = 0; i < n; ++i)
    {
        // a new target every 100 ms keeps SLIDE gliding; QUARTZ jumps at every block
        if (i % param.blockSize == 0)
            p.setParameters (param.mode, (float) ((i / (param.blockSize * ((int) (0.1 * param.sampleRate) / param.blockSize + 1)) * 17) % 49 - 24));

        processSample (p, (float) std::sin (0.01 * i));

        const double inc = (1.0 - p.ratio) / p.grainLength;
        worst = std::max ({ worst,
                            std::abs (p.windowSinA - std::sin (pi * (p.phaseA + inc))),
                            std::abs (p.windowSinB - std::sin (pi * (p.phaseB + inc))) });
    }

    // the windows are floats, whose step at 1 is 6e-8; a window a step behind or ahead of its
    // phase would be off by up to pi x the step, 1e-4 and more
    EXPECT_LT (worst, 3.0e-7);
}

INSTANTIATE_TEST_SUITE_P (ModesAndRates, GlidingWindows,
                          ::testing::Values (WindowCase { "Slide48k", 48000.0, slideMode, 512 },
                                             WindowCase { "Slide8k", 8000.0, slideMode, 64 },
                                             WindowCase { "Quartz48kEveryBlock", 48000.0, quartzMode, 16 },
                                             WindowCase { "Slide192k", 192000.0, slideMode, 4096 }),
                          [] (const ::testing::TestParamInfo<WindowCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (PitchShifter, SameSeedSameOutputAndBadInputStaysOut)
{
    auto a = makeShifter (48000.0, quartzMode, 5.0f);
    auto b = makeShifter (48000.0, quartzMode, 5.0f);
    const auto first = runSine (a, 220.0, 48000.0, 20000);
    EXPECT_EQ (first, runSine (b, 220.0, 48000.0, 20000));

    // Prepared again, even after a switch to SLIDE, it starts over exactly.
    b.setParameters (slideMode, 5.0f);
    runSine (b, 220.0, 48000.0, 1000);
    b.prepare (48000.0, PitchShifter::seedFor (81, 0));
    b.setParameters (quartzMode, 5.0f);
    EXPECT_EQ (first, runSine (b, 220.0, 48000.0, 20000));

    a.setParameters (slideMode, -24.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const float x = (i % 777 == 0) ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
        ASSERT_TRUE (std::isfinite (processSample (a, x))) << i;
    }

    // the same in runs, with infinities too, anywhere in a run
    std::vector<float> run (32);
    for (int i = 0; i < 20000; i += 32)
    {
        for (int k = 0; k < 32; ++k)
        {
            const int at = i + k;
            run[(size_t) k] = at % 777 == 0 ? std::numeric_limits<float>::quiet_NaN()
                            : at % 555 == 0 ? -std::numeric_limits<float>::infinity() : 0.5f;
        }
        a.processRun (run.data(), 1, 32);
        for (int k = 0; k < 32; ++k)
            ASSERT_TRUE (std::isfinite (run[(size_t) k])) << i + k;
    }
}

TEST (PitchShifter, SwitchingPitchAndModeEveryBlockAllocatesNothing)
{
    auto p = makeShifter (48000.0, quartzMode, 0.0f);
    tessaline::test::ScopedAllocationCounter counter;
    float sum = 0.0f;
    for (int block = 0; block < 2000; ++block)
    {
        p.setParameters (block % 3 == 0 ? slideMode : quartzMode, (float) ((block * 7) % 49 - 24));
        for (int i = 0; i < 32; ++i)
            sum += processSample (p, (float) std::sin (0.03 * (block * 32 + i)));
        if (block % 500 == 499)
            p.reset();
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}

TEST (PitchShifter, ASmoothToneStaysSmoothEachTimeTheBufferWrapsRound)
{
    // Grains read every stretch of the buffer in turn, its two ends included; a read of the wrong
    // sample anywhere shows as a step far larger than a low tone's. SLIDE, whose grains restart
    // where their windows are closed.
    constexpr double sampleRate = 48000.0;
    auto p = makeShifter (sampleRate, slideMode, 7.0f);
    const int n = (int) sampleRate * 2;
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (2.0 * pi * 50.0 * i / sampleRate));
    for (int i = 0; i < n; i += 32)
        p.processRun (x.data() + i, 1, std::min (32, n - i));

    float largestStep = 0.0f;
    for (int i = n / 10; i < n; ++i)
        largestStep = std::max (largestStep, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    EXPECT_LT (largestStep, 0.02f);
}

namespace
{
constexpr double lowToneHz = 50.0;
constexpr double lowToneAmplitude = 0.5;

/** The steady low tone through the shifter in 64-sample runs, with `beforeRun` called first
    with each run's start. */
template <typename BeforeRun>
std::vector<float> shiftLowTone (PitchShifter& p, double sampleRate, int n, BeforeRun&& beforeRun)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (lowToneAmplitude * std::sin (2.0 * pi * lowToneHz * i / sampleRate));
    for (int i = 0; i < n; i += 64)
    {
        beforeRun (i);
        p.processRun (x.data() + i, 1, std::min (64, n - i));
    }
    return x;
}

/** The largest sample step of the low tone played at `ratio`, with the two grains' windows
    summing to at most sqrt 2 where they read the tone out of step. */
double shiftedToneStep (double ratio, double sampleRate)
{
    return std::sqrt (2.0) * lowToneAmplitude * 2.0 * pi * lowToneHz * ratio / sampleRate;
}
} // namespace

struct SpliceCase
{
    const char* name;
    PitchMode mode;
    float semitones;
};

class GrainRestarts : public ::testing::TestWithParam<SpliceCase> {};

TEST_P (GrainRestarts, LeaveASteadyLowToneWithoutASampleStep)
{
    // A grain that restarts with its window open, or reads from a new place while it is open,
    // steps the output by up to the tone's whole amplitude: far more than the tone's own step.
    constexpr double sampleRate = 48000.0;
    const auto& c = GetParam();
    auto p = makeShifter (sampleRate, c.mode, c.semitones);
    const int n = (int) sampleRate * 2;
    const auto out = shiftLowTone (p, sampleRate, n, [] (int) {});

    // past SLIDE's glide to its ratio, over many restarts of both grains
    const double ratio = std::pow (2.0, c.semitones / 12.0);
    EXPECT_LT (tessaline::test::largestStep (out, n / 2, n), 1.2 * shiftedToneStep (ratio, sampleRate));
}

INSTANTIATE_TEST_SUITE_P (ModesAndPitches, GrainRestarts,
                          ::testing::Values (SpliceCase { "QuartzUpAFifth", quartzMode, 7.0f },
                                             SpliceCase { "QuartzDownAFourth", quartzMode, -5.0f },
                                             SpliceCase { "QuartzUpAnOctave", quartzMode, 12.0f },
                                             SpliceCase { "SlideUpAFifth", slideMode, 7.0f },
                                             SpliceCase { "SlideDownAFourth", slideMode, -5.0f },
                                             SpliceCase { "SlideUpAnOctave", slideMode, 12.0f }),
                          [] (const ::testing::TestParamInfo<SpliceCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (PitchShifter, ModeFadesAndTheirReversalsCarryEachGrainsSplice)
{
    // The grains being faded out must go on reading where they did, splice and all, both when a
    // fade starts and when it turns round midway; the fade starts at full weight on them, so
    // any jump in their reads shows as a step. The switches come at uneven times, some well
    // inside the 30 ms fade, over grains that have restarted with splices of their own.
    constexpr double sampleRate = 48000.0;
    const double ratio = std::pow (2.0, 7.0 / 12.0);
    auto p = makeShifter (sampleRate, quartzMode, 7.0f);
    const int n = (int) sampleRate * 3;
    const int switchesAt[] { 24000, 24640, 25600, 26240, 26880, 30080, 30720, 31360, 36480, 37120,
                             40320, 40960, 41600, 42240, 52480, 53120, 60160, 60800, 61440, 62080 };
    bool quartz = true;
    int switches = 0, reversals = 0, carried = 0;
    const auto out = shiftLowTone (p, sampleRate, n, [&] (int start) {
        for (const int at : switchesAt)
        {
            if (at != start)
                continue;
            carried += (p.spliceA != 0.0 || p.spliceB != 0.0 || p.previousSpliceA != 0.0 || p.previousSpliceB != 0.0) ? 1 : 0;
            reversals += p.modeFade < 1.0 ? 1 : 0;
            quartz = ! quartz;
            p.setParameters (quartz ? quartzMode : slideMode, 7.0f);
            ++switches;
        }
    });
    ASSERT_EQ (switches, (int) std::size (switchesAt));
    EXPECT_GE (reversals, 8);
    EXPECT_GE (carried, 15);

    // The fades' own gains move by under a thousandth of the level each sample.
    EXPECT_LT (tessaline::test::largestStep (out, switchesAt[0] - 4800, n), 1.5 * shiftedToneStep (ratio, sampleRate));
}
