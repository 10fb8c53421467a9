// Tests of the run kernels: both builds give the bits of the sample-by-sample code.
#include "engine/DelayLine.h"
#include "engine/DspHelpers.h"
#include "engine/DualEngineCore.h"
#include "engine/EngineRun.h"
#include "engine/RunKernels.h"

#include "tests/engine/RecordedOutputSettings.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace tessaline::test;

namespace
{
// The parameter picks the kernel set: true for the fastest available, false for the baseline; the
// suite runs both.
class EachKernelSet : public ::testing::TestWithParam<bool>
{
protected:
    lmr::kernels::KernelSet set() const { return GetParam() ? lmr::kernels::fastestKernels() : lmr::kernels::baselineKernels(); }
};

/** Makes the engines run one build while it lives, then the one they ran before. */
struct ScopedInstructionSet
{
    // Any set other than baseline is passed as nullptr, so this tells only baseline from the other
    // choice.
    explicit ScopedInstructionSet (lmr::engine::InstructionSet set)
    {
        lmr::engine::chooseInstructionSet (set == lmr::engine::InstructionSet::baseline ? "baseline" : nullptr);
    }
    ~ScopedInstructionSet() { lmr::engine::chooseInstructionSet (before == lmr::engine::InstructionSet::baseline ? "baseline" : nullptr); }

    // As a default member initialiser this runs before the constructor body, so it records the set
    // in use before the switch.
    const lmr::engine::InstructionSet before = lmr::engine::currentInstructionSet();
};
} // namespace

// Bit patterns are compared, so NaN and the sign of zero must match too, not just the values.
TEST_P (EachKernelSet, TanhGivesTheBitsOfTheScalarTanh)
{
    std::vector<float> in;
    // A 64-bit counter, because a 32-bit one would wrap past 0xffffffff and never end; steps of
    // 4099 give about 1.05 million inputs.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099)   // every sign, exponent and range
        in.push_back (std::bit_cast<float> (static_cast<std::uint32_t> (bits)));
    // Zeros of both signs, tiny values, values on each side of 10, infinities, NaN, the smallest
    // denormal and two values near 1.
    for (float special : { 0.0f, -0.0f, 1.0e-4f, -1.0e-4f, 9.999999f, 10.0f, -10.0f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::denorm_min(), 0.8f, 1.2f })
        in.push_back (special);

    std::vector<float> out (in.size());
    set().tanh (in.data(), out.data(), static_cast<int> (in.size()));

    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (out[i]), std::bit_cast<std::uint32_t> (lmr::dsp::tanh (in[i])))
            << set().name << " at " << in[i];
}

TEST_P (EachKernelSet, LagrangeReadsGiveTheBitsOfTheLinesRead)
{
    DelayLine line;
    line.prepare (1000.0);   // a ring of 32768
    juce::Random random (8392829);
    // 40000 writes exceed the ring, so the write position has wrapped before any read.
    for (int i = 0; i < 40000; ++i)
        line.write (random.nextFloat() * 2.0f - 1.0f);

    const auto reader = line.getReader();
    std::vector<double> positions;
    std::vector<std::int32_t> origins;
    for (int i = 0; i < 5000; ++i)
    {
        // Positions fall within [3, size − 6), keeping the interpolation taps inside the ring.
        positions.push_back (3.0 + random.nextDouble() * (line.getSize() - 9));
        // Origins move up to 31 samples past the reader's own origin.
        origins.push_back (reader.origin + random.nextInt (32));
    }
    // Both extremes are appended: the smallest position at the unshifted origin and the largest at
    // the furthest origin.
    positions.push_back (3.0);
    origins.push_back (reader.origin);
    positions.push_back (static_cast<double> (line.getSize() - 6));
    origins.push_back (reader.origin + 31);

    std::vector<float> out (positions.size());
    set().lagrangeReads (reader.data, reader.mask, origins.data(), positions.data(), out.data(), static_cast<int> (out.size()));

    for (std::size_t i = 0; i < out.size(); ++i)
    {
        // The reference read for each element uses a reader built with that element's origin.
        const DelayLine::Reader at { reader.data, origins[i], reader.mask };
        ASSERT_EQ (std::bit_cast<std::uint32_t> (out[i]), std::bit_cast<std::uint32_t> (at.read (positions[i])))
            << set().name << " at " << positions[i];
    }
}

// Renders the first second twice, once under the build being tested and once under baseline, and
// requires identical output.
TEST_P (EachKernelSet, EngineOutputIsTheSameBitsInEveryBuild)
{
    const auto render = [] {
        juce::ScopedNoDenormals noDenormals;
        auto core = std::make_unique<DualEngineCore>();
        core->prepare (48000.0, recordedBlock);
        EngineParameters a, b;
        GlobalParameters g;
        worstCase (a, b, g);
        std::vector<float> left, right;
        recordedInput (left, right);
        // 48000 is not a multiple of 512, so the last block ends at 48128; this is still within
        // the input, and the resize below trims the extra.
        const int n = 48000;
        for (int start = 0; start < n; start += recordedBlock)
        {
            core->setParameters (a, b, g);
            core->process (left.data() + start, right.data() + start, recordedBlock);
        }
        left.resize (n);
        right.resize (n);
        return std::pair { left, right };
    };

    const auto mine = [&] {
        // True selects the AVX2 build, false the baseline, matching the kernel set named in the
        // message.
        ScopedInstructionSet scoped (GetParam() ? lmr::engine::InstructionSet::avx2 : lmr::engine::InstructionSet::baseline);
        return render();
    }();
    const ScopedInstructionSet baseline (lmr::engine::InstructionSet::baseline);
    // Vector equality is exact, so any differing float fails, and a NaN in the output would fail
    // even against itself.
    EXPECT_TRUE (mine == render()) << set().name;
}

INSTANTIATE_TEST_SUITE_P (Builds, EachKernelSet, ::testing::Values (false, true),
                          [] (const auto& testInfo) { return testInfo.param ? std::string ("fastest") : std::string ("baseline"); });
