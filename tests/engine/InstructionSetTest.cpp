// Tests of the engine's two builds: the loops its runs take (the delay lines' reads, the tanh of
// the drive, the tape and the clip) give the bits of their one-sample forms in the baseline and
// the AVX2 build alike, so does the whole engine, and only the exact request "baseline" forces
// the baseline build.
#include "engine/DelayLine.h"
#include "engine/DualEngineCore.h"
#include "engine/EngineRun.h"
#include "engine/Lanes.h"

#include "tests/engine/RecordedOutputSettings.h"
#include "tests/engine/SampleBySample.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tessaline::test;
using lmr::engine::InstructionSet;

namespace
{
// The engine's loops built as the engine builds them, once for each instruction set.
void readRunBaseline (const float* data, std::int32_t mask, std::int32_t origin, const double* positions, float* out, int count)
{
    DelayLine::readRun (data, mask, origin, positions, out, count);
}

void tanhBaseline (float* x, int count) { lmr::lanes::tanhInPlace (x, count); }

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((target ("avx2"))) void readRunAvx2 (const float* data, std::int32_t mask, std::int32_t origin, const double* positions,
                                                  float* out, int count)
{
    DelayLine::readRun (data, mask, origin, positions, out, count);
}

__attribute__ ((target ("avx2"))) void tanhAvx2 (float* x, int count) { lmr::lanes::tanhInPlace (x, count); }

bool machineHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}
#else
void readRunAvx2 (const float*, std::int32_t, std::int32_t, const double*, float*, int) {}
void tanhAvx2 (float*, int) {}
bool machineHasAvx2() { return false; }
#endif

const char* nameOf (InstructionSet set) { return set == InstructionSet::avx2 ? "avx2" : "baseline"; }

class EachInstructionSet : public ::testing::TestWithParam<InstructionSet>
{
protected:
    void SetUp() override
    {
        if (GetParam() == InstructionSet::avx2 && ! machineHasAvx2())
            GTEST_SKIP() << "this machine has no AVX2";
    }

    bool avx2() const { return GetParam() == InstructionSet::avx2; }
};

/** Makes the engines run one build while it lives, then the one they ran before. */
struct ScopedInstructionSet
{
    explicit ScopedInstructionSet (InstructionSet set) { lmr::engine::chooseInstructionSet (set == InstructionSet::baseline ? "baseline" : nullptr); }
    ~ScopedInstructionSet() { lmr::engine::chooseInstructionSet (before == InstructionSet::baseline ? "baseline" : nullptr); }

    const InstructionSet before = lmr::engine::currentInstructionSet();
};
} // namespace

TEST_P (EachInstructionSet, TanhGivesTheBitsOfOneLane)
{
    std::vector<float> in;
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099)   // every sign, exponent and range
        in.push_back (std::bit_cast<float> (static_cast<std::uint32_t> (bits)));
    for (float special : { 0.0f, -0.0f, 1.0e-4f, -1.0e-4f, 0.8999999f, 0.9f, 9.999999f, 10.0f, -10.0f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(), 0.8f, 1.2f })
        in.push_back (special);
    // runs of eight below the polynomial's seam, which take the short way
    for (int i = 0; i < 64; ++i)
        in.push_back (-0.89f + 0.0278f * static_cast<float> (i));
    while (in.size() % 8 != 0)
        in.push_back (0.5f);

    std::vector<float> out (in);
    (avx2() ? tanhAvx2 : tanhBaseline) (out.data(), static_cast<int> (out.size()));

    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (out[i]), std::bit_cast<std::uint32_t> (tanhOf (in[i]))) << nameOf (GetParam()) << " at " << in[i];
}

TEST_P (EachInstructionSet, ReadRunGivesTheBitsOfTheOneSampleRead)
{
    DelayLine line;
    line.prepare (1000.0);   // a ring of 32768
    juce::Random random (8392829);
    for (int i = 0; i < 40000; ++i)
        writeSample (line, random.nextFloat() * 2.0f - 1.0f);

    // scattered reads, and the stretches the run's shortcuts take: one integer delay, and a
    // reverse grain stepping back along the ring
    const std::int32_t origin = line.getWriteIndex() + line.getSize();
    std::vector<double> positions;
    for (int i = 0; i < 4096; ++i)
        positions.push_back (3.0 + random.nextDouble() * (line.getSize() - 9));
    for (int i = 0; i < 64; ++i)
        positions.push_back (500.25 + 0.001 * i);
    for (int i = 0; i < 64; ++i)
        positions.push_back (700.5 + 2.0 * i);
    positions.push_back (3.0);
    positions.push_back (static_cast<double> (line.getSize() - 6));
    while (positions.size() % DelayLine::readGroup != 0)
        positions.push_back (3.0);

    std::vector<float> out (positions.size());
    (avx2() ? readRunAvx2 : readRunBaseline) (line.data(), line.getMask(), origin, positions.data(), out.data(), static_cast<int> (out.size()));

    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const auto at = origin + static_cast<std::int32_t> (i);
        ASSERT_EQ (std::bit_cast<std::uint32_t> (out[i]), std::bit_cast<std::uint32_t> (lagrangeRead (line.data(), at, line.getMask(), positions[i])))
            << nameOf (GetParam()) << " at " << positions[i];
    }
}

TEST_P (EachInstructionSet, EngineOutputIsTheSameBitsInEveryBuild)
{
    // The static worst case snaps every glide on its first block and then runs settled; the
    // moving ones keep their runs gliding, fading and changing characters.
    struct Scenario
    {
        const char* label;
        void (*setUp) (EngineParameters&, EngineParameters&, GlobalParameters&);
        void (*step) (int, EngineParameters&, EngineParameters&, GlobalParameters&);
    };
    const Scenario scenarios[] {
        { "static worst case", tessaline::scenarios::staticWorstCase, nullptr },
        { "dynamic", tessaline::scenarios::staticWorstCase, tessaline::scenarios::dynamicStep },
        { "moving", tessaline::scenarios::moving, tessaline::scenarios::movingStep },
    };

    for (const auto& scenario : scenarios)
    {
        const auto render = [&scenario] {
            juce::ScopedNoDenormals noDenormals;
            auto core = std::make_unique<DualEngineCore>();
            core->prepare (48000.0, recordedBlock);
            EngineParameters a, b;
            GlobalParameters g;
            scenario.setUp (a, b, g);
            std::vector<float> left, right;
            recordedInput (left, right);
            const int n = 48000;
            for (int start = 0; start < n; start += recordedBlock)
            {
                if (scenario.step != nullptr)
                    scenario.step (start / tessaline::scenarios::samplesPerStep, a, b, g);
                core->setParameters (a, b, g);
                core->process (left.data() + start, right.data() + start, recordedBlock);
            }
            left.resize (n);
            right.resize (n);
            return std::pair { left, right };
        };

        const auto mine = [&] {
            ScopedInstructionSet scoped (GetParam());
            EXPECT_EQ (lmr::engine::currentInstructionSet(), GetParam());
            return render();
        }();
        const ScopedInstructionSet baseline (InstructionSet::baseline);
        EXPECT_TRUE (mine == render()) << nameOf (GetParam()) << ", " << scenario.label;
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, EachInstructionSet, ::testing::Values (InstructionSet::baseline, InstructionSet::avx2),
                          [] (const auto& testInfo) { return std::string (nameOf (testInfo.param)); });

TEST (InstructionSetChoice, OnlyTheExactRequestForcesTheBaseline)
{
    const auto own = machineHasAvx2() ? InstructionSet::avx2 : InstructionSet::baseline;
    const std::string longRequest (100000, 'b');
    struct Case
    {
        const char* request;
        InstructionSet chosen;
    };
    const Case cases[] {
        { "baseline", InstructionSet::baseline },
        { nullptr, own },
        { "", own },
        { "Baseline", own },
        { "baseline ", own },
        { " baseline", own },
        { "base", own },
        { "avx2", own },
        { "1", own },
        { longRequest.c_str(), own },
    };

    const ScopedInstructionSet restore (lmr::engine::currentInstructionSet());
    for (const auto& c : cases)
    {
        EXPECT_EQ (lmr::engine::chooseInstructionSet (c.request), c.chosen) << (c.request != nullptr ? c.request : "(none)");
        EXPECT_EQ (lmr::engine::currentInstructionSet(), c.chosen);
    }
}

// Run with the variable set (CTest runs this program a second time so), the engine has taken the
// baseline build since it loaded; without it, the machine's own.
TEST (InstructionSetChoice, TheVariableIsReadWhenTheProgramLoads)
{
    const char* const variable = std::getenv (lmr::engine::instructionSetVariable);
    const bool asked = variable != nullptr && std::string (variable) == "baseline";
    EXPECT_EQ (lmr::engine::currentInstructionSet(), asked || ! machineHasAvx2() ? InstructionSet::baseline : InstructionSet::avx2);
}
