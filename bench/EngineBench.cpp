// Benchmarks of the dual-engine core: defaults, a static worst case and a moving case.
#include "engine/DualEngineCore.h"
#include "processor/LumarestDelayAudioProcessor.h"

#include "bench/BenchCounters.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/** The records a fresh instance hands to the core: every parameter at its default. */
struct Settings
{
    EngineParameters a, b;
    GlobalParameters g;
};

/** Read from a fresh processor, so they follow its parameter layout. */
Settings defaults()
{
    LumarestDelayAudioProcessor fresh;
    return { fresh.readEngineParameters (0), fresh.readEngineParameters (1), fresh.readGlobalParameters() };
}

Settings worstCase()
{
    auto s = defaults();
    s.g.routing = Routing::pingPong;
    s.g.duckAmount = 1.0f;
    for (auto* e : { &s.a, &s.b })
    {
        e->feedback = 1.2f;
        e->drive = 1.0f;
        e->diffuse = 1.0f;
        e->filterType = FilterType::bandPass;
        e->filterRes = 1.0f;
        e->timeMode = TimeMode::fade;
        e->reverse = true;
        e->depth = 1.0f;
        e->width = 2.0f;
    }
    return s;
}

/** Changes the settings of the moving case for the block that starts at `frame`. */
void move (Settings& s, std::int64_t frame)
{
    const auto step = frame / static_cast<std::int64_t> (0.05 * sampleRate);   // every 50 ms
    const float times[] { 180.0f, 420.0f, 95.0f, 610.0f, 260.0f };
    s.a.sync = s.b.sync = false;
    s.a.time = times[step % 5];
    s.b.time = times[(step + 2) % 5] * 0.75f;
    s.b.timeMode = TimeMode::fade;
    s.a.pitch = (step / 4) % 2 == 0 ? 0.0f : 7.0f;
    s.b.pitch = (step / 6) % 2 == 0 ? -12.0f : 0.0f;
    s.a.pitchMode = static_cast<PitchMode> ((step / 8) % 2);
    s.a.character = static_cast<Character> ((step / 5) % 4);
    s.b.character = static_cast<Character> ((step / 7 + 1) % 4);
    s.a.diffuse = 0.5f;
    s.b.depth = 0.5f;
}

enum class Case
{
    defaults,
    worst,
    moving
};

void runCore (benchmark::State& state, Case which)
{
    juce::ScopedNoDenormals noDenormals;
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
    auto settings = which == Case::worst ? worstCase() : defaults();
    std::int64_t frame = 0;

    const auto runBlock = [&] {
        const auto offset = static_cast<std::size_t> (frame % (noiseLength - block));
        std::copy_n (noiseL.begin() + static_cast<std::ptrdiff_t> (offset), block, left.begin());
        std::copy_n (noiseR.begin() + static_cast<std::ptrdiff_t> (offset), block, right.begin());
        if (which == Case::moving)
            move (settings, frame);
        core->setParameters (settings.a, settings.b, settings.g);
        core->process (left.data(), right.data(), block);
        frame += block;
    };

    // a second of warm-up fills the loops before timing
    while (frame < static_cast<std::int64_t> (sampleRate))
        runBlock();

    for (auto _ : state)
    {
        runBlock();
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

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
