// Benchmarks of the dual-engine core: the defaults, the static worst case and the moving case.
#include "engine/DualEngineCore.h"

#include "bench/BenchCounters.h"
#include "bench/Scenarios.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace
{
// Measures the dual-engine core's cost per stereo frame for three scenarios. runCore prepares a
// core, makes 65536 frames of seeded noise and sets the parameter records from the chosen
// scenario. It then runs one second of untimed warm-up and times one block per iteration. Only the
// moving case changes its records as frames advance.
constexpr double sampleRate = 48000.0;

enum class Case
{
    defaults,
    worst,
    moving
};

void runCore (benchmark::State& state, Case which)
{
    juce::ScopedNoDenormals noDenormals;
    // The block size comes from each registration's Arg, 64 or 512.
    const auto block = static_cast<int> (state.range (0));

    auto core = std::make_unique<DualEngineCore>();
    core->prepare (sampleRate, block);

    const int noiseLength = 1 << 16;
    std::vector<float> noiseL (static_cast<std::size_t> (noiseLength)), noiseR (noiseL.size());
    juce::Random random (8392829);
    for (std::size_t i = 0; i < noiseL.size(); ++i)
    {
        noiseL[i] = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
        noiseR[i] = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
    }

    std::vector<float> left (static_cast<std::size_t> (block)), right (left.size());
    EngineParameters a, b;
    GlobalParameters g;
    namespace scenarios = tessaline::scenarios;
    switch (which)
    {
        case Case::worst:    scenarios::staticWorstCase (a, b, g); break;
        case Case::moving:   scenarios::moving (a, b, g); break;
        case Case::defaults: scenarios::defaults (a, b, g); break;
    }
    std::int64_t frame = 0;

    const auto runBlock = [&] {
        // Wrapping at noiseLength - block keeps each copy inside the noise. For block 512 the
        // offset stays within 0..65023, so the copy ends no later than sample 65534.
        const auto offset = static_cast<std::size_t> (frame % (noiseLength - block));
        std::copy_n (noiseL.begin() + static_cast<std::ptrdiff_t> (offset), block, left.begin());
        std::copy_n (noiseR.begin() + static_cast<std::ptrdiff_t> (offset), block, right.begin());
        // The step index is frame / samplesPerStep, so at block 64 it moves on about every 37.5
        // blocks.
        if (which == Case::moving)
            scenarios::movingStep (static_cast<int> (frame / scenarios::samplesPerStep), a, b, g);
        // The records are handed over on every block, even in the static cases, so this call is
        // part of each timing.
        core->setParameters (a, b, g);
        core->process (left.data(), right.data(), block);
        frame += block;
    };

    // a second of warm-up fills the loops before timing
    while (frame < static_cast<std::int64_t> (sampleRate))
        runBlock();

    for (auto _ : state)
    {
        runBlock();
        // These two calls keep the processed output from being optimised away.
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    // state.iterations() leaves out the warm-up blocks, so only the timed frames are divided into
    // the time.
    const auto frames = static_cast<double> (state.iterations()) * block;
    reportPerFrame (state, frames, sampleRate);
}

void defaultsCase (benchmark::State& state) { runCore (state, Case::defaults); }
void worstCaseStatic (benchmark::State& state) { runCore (state, Case::worst); }
void movingCase (benchmark::State& state) { runCore (state, Case::moving); }
} // namespace

BENCHMARK (defaultsCase)->Arg (64)->Arg (512)->MinTime (1.0);
BENCHMARK (worstCaseStatic)->Arg (64)->Arg (512)->MinTime (1.0);
BENCHMARK (movingCase)->Arg (64)->Arg (512)->MinTime (1.0);

BENCHMARK_MAIN();
