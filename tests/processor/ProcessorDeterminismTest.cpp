// Determinism of the whole processor: every noise source is seeded, so two instances agree.
#include "processor/LumarestDelayAudioProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using processortest::setPlain;

/** A fresh processor with the machine colour fully on: aged characters with their noise,
    crackle, scrape and splice, pitch in both modes, ping-pong and a wet mix. */
std::unique_ptr<LumarestDelayAudioProcessor> colourfulProcessor()
{
    auto p = std::make_unique<LumarestDelayAudioProcessor>();
    const struct
    {
        const char* suffix;
        float a, b;
    } engineValues[] {
        { "character", 3.0f, 1.0f },   // GHOST and TAPE
        { "age", 90.0f, 80.0f },
        { "noise", 1.0f, 1.0f },
        { "pitch", 7.0f, -12.0f },
        { "pitchMode", 0.0f, 1.0f },
        { "feedback", 85.0f, 70.0f },
        { "diffuse", 40.0f, 20.0f },
        { "sync", 0.0f, 0.0f },
        { "time", 180.0f, 260.0f },
    };
    for (const auto& v : engineValues)
    {
        setPlain (*p, engineParamId (0, v.suffix), v.a);
        setPlain (*p, engineParamId (1, v.suffix), v.b);
    }
    setPlain (*p, ParamIDs::routing, 1.0f);   // Ping-Pong
    setPlain (*p, ParamIDs::mix, 80.0f);
    p->prepareToPlay (48000.0, 512);
    return p;
}

juce::AudioBuffer<float> run (LumarestDelayAudioProcessor& p, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> buffer (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += 512)
    {
        const auto count = juce::jmin (512, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, count);
        p.processBlock (view, midi);
    }
    return buffer;
}
} // namespace

TEST (ProcessorDeterminism, TwoInstancesGiveTheSameBits)
{
    const int n = 48000 * 3;
    juce::AudioBuffer<float> input (2, n);
    juce::Random random (1234);
    for (int i = 0; i < n; ++i)
    {
        // bursts with silence between them, so the tails and the noise floors are heard alone
        const bool sounding = (i / 12000) % 2 == 0;
        input.setSample (0, i, sounding ? random.nextFloat() - 0.5f : 0.0f);
        input.setSample (1, i, sounding ? 0.5f * input.getSample (0, i) : 0.0f);
    }

    auto first = colourfulProcessor();
    auto second = colourfulProcessor();
    const auto a = run (*first, input);
    const auto b = run (*second, input);

    for (int channel = 0; channel < 2; ++channel)
    {
        bool differsFromInput = false;
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i)) << "channel " << channel << ", sample " << i;
            differsFromInput = differsFromInput || a.getSample (channel, i) != input.getSample (channel, i);
        }
        EXPECT_TRUE (differsFromInput) << channel;
    }
}
