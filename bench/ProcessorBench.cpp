// Whole-processor cost: processBlock on stereo noise at 48 kHz, reported per stereo frame, beside
// a plain stereo feedback delay measured in the same run as a yardstick for noisy machines.
#include "processor/LumarestDelayAudioProcessor.h"

#include "bench/BenchCounters.h"
#if TESSALINE_HAVE_LILV
 #include "bench/Lv2Yardstick.h"
#endif

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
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

void setPlain (LumarestDelayAudioProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void applyWorstCase (LumarestDelayAudioProcessor& p)
{
    setPlain (p, "routing", 1.0f); // ping-pong
    setPlain (p, "duckAmount", 100.0f);
    setPlain (p, "globalWidth", 200.0f);

    for (int engine = 0; engine < 2; ++engine)
    {
        const std::map<const char*, float> values {
            { "feedback", 120.0f }, { "drive", 100.0f }, { "diffuse", 100.0f }, { "filterType", 3.0f },
            { "filterRes", 100.0f }, { "timeMode", 1.0f }, { "reverse", 1.0f }, { "depth", 100.0f },
            { "width", 200.0f }, { "age", 100.0f }, { "noise", 1.0f },
        };
        for (const auto& [suffix, value] : values)
            setPlain (p, engineParamId (engine, suffix), value);
    }

    // The machines at their most expensive: worn tape on A, a whining bucket brigade on B,
    // a sliding pitch shift.
    setPlain (p, "a_character", 1.0f);
    setPlain (p, "b_character", 2.0f);
    setPlain (p, "a_pitch", 7.0f);
    setPlain (p, "a_pitchMode", 1.0f);
}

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
    if (setting != defaults)
        applyWorstCase (processor);

    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    const auto samplesPer50Ms = (int) (sampleRate * 0.05);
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

        if (timed && setting == dynamicCase && (elapsed += blockSize) >= samplesPer50Ms)
        {
            elapsed = 0;
            ++step;
            // Written straight to the atomics, as a host's automation arrives.
            processor.valueTreeState.getRawParameterValue ("a_time")->store (step % 2 == 0 ? 180.0f : 420.0f);
            processor.valueTreeState.getRawParameterValue ("b_time")->store (step % 3 == 0 ? 90.0f : 640.0f);
            processor.valueTreeState.getRawParameterValue ("a_pitch")->store ((float) (step % 5) * 3.0f - 6.0f);
            processor.valueTreeState.getRawParameterValue ("b_character")->store ((float) (step % 4));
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
