// Whole-processor cost: processBlock on stereo noise at 48 kHz, reported per stereo frame, beside
// a plain stereo feedback delay measured in the same run as a yardstick for noisy machines.
#include "processor/LumarestDelayAudioProcessor.h"

#include "bench/BenchCounters.h"
#include "bench/Scenarios.h"
#if TESSALINE_HAVE_LILV
 #include "bench/Lv2Yardstick.h"
#endif

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

// Under callgrind (--collect-atstart=no), only the timed blocks' processing is counted: not the
// warm-up, the copying of the noise in or the automation. Each run of a case starts the count
// afresh, so for a filter that picks one case the count at the end, over the iterations
// reported, is the instructions of one block.
#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define TESSALINE_TOGGLE_COUNTING CALLGRIND_TOGGLE_COLLECT
 #define TESSALINE_RESTART_COUNTING CALLGRIND_ZERO_STATS
#else
 #define TESSALINE_TOGGLE_COUNTING
 #define TESSALINE_RESTART_COUNTING
#endif

namespace
{
constexpr double sampleRate = 48000.0;

/** Runs `work`, counted by callgrind when the block is a timed one. */
template <typename Work>
void counted (bool timed, Work&& work)
{
    if (timed)
        TESSALINE_TOGGLE_COUNTING;
    work();
    if (timed)
        TESSALINE_TOGGLE_COUNTING;
}

enum Setting { defaults = 0, staticWorstCase = 1, dynamicCase = 2, everyParameterMoves = 3 };

/** The plain value of each parameter that gives a scenario's records, as a host writes it
    (straight to the parameters' values, as automation arrives). */
std::vector<std::pair<juce::String, float>> plainValuesOf (const EngineParameters (&engines)[2], const GlobalParameters& g)
{
    const auto flag = [] (bool on) { return on ? 1.0f : 0.0f; };
    const auto choice = [] (auto c) { return static_cast<float> (c); };
    std::vector<std::pair<juce::String, float>> values {
        { "routing", choice (g.routing) }, { "swing", g.swing }, { "nudge", g.nudge }, { "duckAmount", g.duckAmount * 100.0f },
        { "duckAttack", g.duckAttack }, { "duckRelease", g.duckRelease }, { "freeze", flag (g.freeze) }, { "mix", g.mix * 100.0f },
        { "killDry", flag (g.killDry) }, { "outTrim", g.outTrim }, { "globalWidth", g.globalWidth * 100.0f }, { "bypass", flag (g.bypass) },
    };
    for (int engine = 0; engine < 2; ++engine)
    {
        const auto& e = engines[engine];
        const std::pair<const char*, float> fields[] {
            { "on", flag (e.on) }, { "sync", flag (e.sync) }, { "time", e.time }, { "division", choice (e.division) },
            { "timeMode", choice (e.timeMode) }, { "feedback", e.feedback * 100.0f }, { "character", choice (e.character) },
            { "age", e.age * 100.0f }, { "noise", flag (e.noise) }, { "filterType", choice (e.filterType) }, { "filterFreq", e.filterFreq },
            { "filterRes", e.filterRes * 100.0f }, { "drive", e.drive * 100.0f }, { "diffuse", e.diffuse * 100.0f }, { "pitch", e.pitch },
            { "pitchMode", choice (e.pitchMode) }, { "depth", e.depth * 100.0f }, { "pan", e.pan * 100.0f }, { "width", e.width * 100.0f },
            { "level", e.level }, { "reverse", flag (e.reverse) },
        };
        for (const auto& [suffix, value] : fields)
            values.emplace_back (engineParamId (engine, suffix), value);
    }
    return values;
}

/** Equal within the rounding of a percentage. */
bool near (float a, float b)
{
    return std::abs (a - b) <= 1.0e-6f * std::max (1.0f, std::abs (a));
}

/** Whether the processor hands the core a scenario's records: a parameter the mapping above
    missed shows here. */
bool holds (const GlobalParameters& want, const GlobalParameters& got)
{
    return want.routing == got.routing && near (want.swing, got.swing) && near (want.nudge, got.nudge)
           && near (want.duckAmount, got.duckAmount) && near (want.duckAttack, got.duckAttack)
           && near (want.duckRelease, got.duckRelease) && want.freeze == got.freeze && near (want.mix, got.mix)
           && want.killDry == got.killDry && near (want.outTrim, got.outTrim) && near (want.globalWidth, got.globalWidth)
           && want.bypass == got.bypass;
}

bool holds (const EngineParameters& want, const EngineParameters& got)
{
    return want.on == got.on && want.sync == got.sync && near (want.time, got.time) && want.division == got.division
           && want.timeMode == got.timeMode && near (want.feedback, got.feedback) && want.character == got.character
           && near (want.age, got.age) && want.noise == got.noise && want.filterType == got.filterType
           && near (want.filterFreq, got.filterFreq) && near (want.filterRes, got.filterRes) && near (want.drive, got.drive)
           && near (want.diffuse, got.diffuse) && near (want.pitch, got.pitch) && want.pitchMode == got.pitchMode
           && near (want.depth, got.depth) && near (want.pan, got.pan) && near (want.width, got.width) && near (want.level, got.level)
           && want.reverse == got.reverse;
}

/** A scenario's records written into the processor's raw parameter values, as a host's
    automation arrives. The values are worked out beforehand and the parameters looked up once,
    so that only the writes fall among the timed blocks. */
class ScenarioPlayer
{
public:
    explicit ScenarioPlayer (LumarestDelayAudioProcessor& p)
    {
        EngineParameters engines[2];
        GlobalParameters g;
        for (const auto& [id, value] : plainValuesOf (engines, g))
            raw.push_back (p.valueTreeState.getRawParameterValue (id));
    }

    static std::vector<float> valuesOf (const EngineParameters (&engines)[2], const GlobalParameters& g)
    {
        std::vector<float> values;
        for (const auto& [id, value] : plainValuesOf (engines, g))
            values.push_back (value);
        return values;
    }

    void play (const std::vector<float>& values) const
    {
        for (std::size_t i = 0; i < raw.size(); ++i)
            raw[i]->store (values[i]);
    }

private:
    std::vector<std::atomic<float>*> raw;
};

/** Runs process (buffer, timed) on blocks of a second of stereo noise made up front (copying a
    block in costs little next to processing it): a second of warm-up so tails are running, then
    the timed loop, reported per stereo frame. */
template <typename Process>
void measureOnNoise (benchmark::State& state, int blockSize, Process&& process)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::AudioBuffer<float> noise (2, (int) sampleRate);
    juce::Random random (42);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);

    auto noiseStart = 0;
    const auto runBlock = [&] (bool timed) {
        if (noiseStart + blockSize > noise.getNumSamples())
            noiseStart = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, noise, c, noiseStart, blockSize);
        noiseStart += blockSize;
        process (buffer, timed);
    };

    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        runBlock (false);

    TESSALINE_RESTART_COUNTING;
    for (auto _ : state)
    {
        runBlock (true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportPerFrame (state, (double) state.iterations() * blockSize, sampleRate);
}

void processorBlock (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto setting = (Setting) state.range (1);

    juce::ScopedNoDenormals noDenormals;
    LumarestDelayAudioProcessor processor;
    namespace scenarios = tessaline::scenarios;
    EngineParameters engines[2];
    GlobalParameters globals;
    (setting == defaults ? scenarios::defaults : scenarios::staticWorstCase) (engines[0], engines[1], globals);
    const ScenarioPlayer player (processor);
    if (setting != defaults)
        player.play (ScenarioPlayer::valuesOf (engines, globals));

    // The dynamic case's steps over one period, and one more to see that it is one.
    std::vector<std::vector<float>> steps;
    for (int k = 0; setting == dynamicCase && k <= scenarios::dynamicPeriod; ++k)
    {
        EngineParameters stepped[2] { engines[0], engines[1] };
        GlobalParameters g = globals;
        scenarios::dynamicStep (k, stepped[0], stepped[1], g);
        steps.push_back (ScenarioPlayer::valuesOf (stepped, g));
    }
    if (! steps.empty() && steps.front() != steps.back())
    {
        state.SkipWithError ("the dynamic case does not repeat after its period");
        return;
    }

    processor.prepareToPlay (sampleRate, blockSize);
    if (! holds (engines[0], processor.readEngineParameters (0)) || ! holds (engines[1], processor.readEngineParameters (1))
        || ! holds (globals, processor.readGlobalParameters()))
    {
        state.SkipWithError ("the processor's parameters do not give the scenario");
        return;
    }

    juce::MidiBuffer midi;
    auto elapsed = 0;
    auto step = 0;

    // Automation of all 55 parameters at once, every block: each continuous value walks along
    // its range and each choice and switch flips between two neighbours.
    struct Moving
    {
        juce::RangedAudioParameter* parameter;
        std::atomic<float>* raw;
        bool discrete;
    };
    std::vector<Moving> everyParameter;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            everyParameter.push_back ({ ranged, processor.valueTreeState.getRawParameterValue (ranged->paramID),
                                        ranged->getNumSteps() <= 32 });
    auto blocks = 0;

    measureOnNoise (state, blockSize, [&] (juce::AudioBuffer<float>& buffer, bool timed) {
        if (timed && setting == everyParameterMoves)
        {
            ++blocks;
            for (std::size_t i = 0; i < everyParameter.size(); ++i)
            {
                const auto& m = everyParameter[i];
                const auto walk = (float) ((blocks + (int) i * 37) % 200) / 200.0f;
                const auto normalised = m.discrete ? (blocks % 2 == 0 ? 0.25f : 0.75f) : 0.1f + 0.8f * std::abs (2.0f * walk - 1.0f);
                m.raw->store (m.parameter->convertFrom0to1 (normalised));
            }
        }

        if (timed && setting == dynamicCase && (elapsed += blockSize) >= scenarios::samplesPerStep)
        {
            elapsed = 0;
            player.play (steps[(std::size_t) (++step % scenarios::dynamicPeriod)]);
        }
        counted (timed, [&] { processor.processBlock (buffer, midi); });
    });

    state.SetLabel (setting == defaults          ? "defaults"
                    : setting == staticWorstCase ? "static worst case"
                    : setting == dynamicCase     ? "dynamic"
                                                 : "every parameter moves");
}

/** The yardstick: a stereo feedback delay from JUCE's DelayLine (linear interpolation, 500 ms,
    38 % feedback, 22 % wet), on the same noise in the same blocks. */
void referenceDelay (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    juce::ScopedNoDenormals noDenormals;

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line ((int) sampleRate);
    line.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    line.setDelay (0.5f * (float) sampleRate);

    measureOnNoise (state, blockSize, [&] (juce::AudioBuffer<float>& buffer, bool timed) {
        counted (timed, [&] {
            for (int c = 0; c < 2; ++c)
            {
                auto* x = buffer.getWritePointer (c);
                for (int i = 0; i < blockSize; ++i)
                {
                    const float echo = line.popSample (c);
                    line.pushSample (c, x[i] + 0.38f * echo);
                    x[i] += 0.22f * echo;
                }
            }
        });
    });

    state.SetLabel ("reference: plain stereo delay");
}

#if TESSALINE_HAVE_LILV
/** The yardstick the engine's budget is stated against: Calf's Vintage Delay at its defaults,
    hosted through lilv, on the same noise in the same blocks. Skipped when it is not installed. */
void vintageDelay (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    juce::ScopedNoDenormals noDenormals;

    Lv2Yardstick plugin ("http://calf.sourceforge.net/plugins/VintageDelay", sampleRate, blockSize);
    if (! plugin.isReady())
    {
        state.SkipWithError (("Calf Vintage Delay unavailable: " + plugin.whyNot()).c_str());
        return;
    }

    measureOnNoise (state, blockSize, [&] (juce::AudioBuffer<float>& buffer, bool timed) {
        counted (timed, [&] { plugin.process (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize); });
    });

    state.SetLabel ("yardstick: Calf Vintage Delay");
}
#endif

/** What an audio device waits for when it starts: a new processor's prepare (the standalone
    program's player runs it while the device already calls it) and the first block after it,
    beside a steady block of the same processor a second later. The time is the first block's;
    "prepare" and "steady_block" are the averages of the other two. */
void firstBlockAfterPrepare (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int steadyBlocks = 32;
    const auto blockSize = (int) state.range (0);

    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (42);
    double prepareSeconds = 0.0, steadySeconds = 0.0;

    const auto fillWithNoise = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
    };
    const auto secondsOf = [] (auto&& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double> (Clock::now() - start).count();
    };

    for (auto _ : state)
    {
        LumarestDelayAudioProcessor processor;
        prepareSeconds += secondsOf ([&] { processor.prepareToPlay (sampleRate, blockSize); });

        fillWithNoise();
        state.SetIterationTime (secondsOf ([&] { processor.processBlock (buffer, midi); }));

        for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        {
            fillWithNoise();
            processor.processBlock (buffer, midi);
        }

        for (int i = 0; i < steadyBlocks; ++i)
        {
            fillWithNoise();
            steadySeconds += secondsOf ([&] { processor.processBlock (buffer, midi); }) / steadyBlocks;
        }
    }

    state.counters["prepare"] = benchmark::Counter (prepareSeconds, benchmark::Counter::kAvgIterations);
    state.counters["steady_block"] = benchmark::Counter (steadySeconds, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK (firstBlockAfterPrepare)->Arg (256)->ArgName ("block")->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (40);

// Live players' hosts run at 16 to 64 samples a block; mixing hosts at 512 and more.
BENCHMARK (referenceDelay)->Arg (16)->Arg (32)->Arg (64)->Arg (512)->ArgName ("block")->UseRealTime();
#if TESSALINE_HAVE_LILV
BENCHMARK (vintageDelay)->Arg (16)->Arg (32)->Arg (64)->Arg (512)->ArgName ("block")->UseRealTime();
#endif

BENCHMARK (processorBlock)
    ->ArgsProduct ({ { 16, 32, 64, 512 }, { defaults, staticWorstCase, dynamicCase, everyParameterMoves } })
    ->ArgNames ({ "block", "setting" })
    ->UseRealTime();

BENCHMARK_MAIN();
