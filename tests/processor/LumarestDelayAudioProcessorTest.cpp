// Audio processor: block handling, channel layouts, prepare sizes and real-time safety.
#include "processor/LumarestDelayAudioProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

std::vector<float> testSignal (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> s ((size_t) n);
    for (auto& x : s)
        x = random.nextFloat() * 2.0f - 1.0f;
    return s;
}

void setLayout (LumarestDelayAudioProcessor& p, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (0) = in;
    layout.outputBuses.getReference (0) = out;
    ASSERT_TRUE (p.setBusesLayout (layout));
}

void processInBlocks (LumarestDelayAudioProcessor& p, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto count = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, count);
        p.processBlock (view, midi);
    }
}

TEST (Processor, AnswersTheHostsQuestions)
{
    LumarestDelayAudioProcessor p;
    EXPECT_EQ (p.getName(), "Tessaline Delay");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 10.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    ASSERT_NE (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getBypassParameter(), p.valueTreeState.getParameter ("bypass"));
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

namespace
{
struct FixedTempo final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }

    double bpm = 120.0;
};

struct ChangeCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++changes; }
    int changes = 0;
};
} // namespace

// Listeners hear of a real change of the tail (a VST3 host is not among them: VST3 has no notice
// for it, and reads the tail when it asks). A loop that never falls rings on for good: before, it
// was told as 60 s and an offline render ended mid-sound.
TEST (Processor, TailCoversTheSettingsAndListenersHearWhenItChanges)
{
    using processortest::setPlain;
    LumarestDelayAudioProcessor p;
    ChangeCounter counter;
    p.addListener (&counter);

    // A dotted whole note at 40 bpm is held to 8 s, and 75 % swing puts its first echo at 12 s.
    FixedTempo tempo;
    tempo.bpm = 40.0;
    p.setPlayHead (&tempo);
    p.prepareToPlay (sampleRate, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    setPlain (p, "a_division", 20.0f);
    setPlain (p, "a_feedback", 0.0f);
    setPlain (p, "b_on", 0.0f);
    setPlain (p, "swing", 75.0f);

    p.updateTailLength();
    EXPECT_NEAR (p.getTailLengthSeconds(), 12.0 + 0.0055, 1.0e-6);   // engine A's depth adds 5.5 ms
    EXPECT_EQ (counter.changes, 1);

    p.updateTailLength();
    EXPECT_EQ (counter.changes, 1);   // nothing new to tell

    const auto endless = std::numeric_limits<double>::infinity();
    setPlain (p, "freeze", 1.0f);
    p.updateTailLength();
    EXPECT_EQ (p.getTailLengthSeconds(), endless);
    EXPECT_EQ (counter.changes, 2);

    p.updateTailLength();
    EXPECT_EQ (counter.changes, 2);   // endless is no new length either

    setPlain (p, "freeze", 0.0f);
    setPlain (p, "a_feedback", 120.0f);
    p.updateTailLength();
    EXPECT_EQ (p.getTailLengthSeconds(), endless);
    EXPECT_EQ (counter.changes, 2);

    p.removeListener (&counter);
    p.setPlayHead (nullptr);
}

/** The level of the output, in dB of its RMS over both sides, for each second of silence fed in
    blocks of 512. */
std::vector<double> levelsOverSilence (LumarestDelayAudioProcessor& p, int seconds)
{
    constexpr int second = (int) sampleRate;
    juce::AudioBuffer<float> buffer (2, second);
    std::vector<double> levels;

    for (int s = 0; s < seconds; ++s)
    {
        buffer.clear();
        processInBlocks (p, buffer, 512);
        const auto rms = std::hypot (buffer.getRMSLevel (0, 0, second), buffer.getRMSLevel (1, 0, second)) / std::sqrt (2.0);
        levels.push_back (juce::Decibels::gainToDecibels (rms, -300.0));
    }

    return levels;
}

// A host that stops twice, renders anew or locates resets the plug-in (JUCE calls reset() for
// VST3's setProcessing (false)) and expects nothing that came before to sound on. Before, the
// echoes went on as without it: -45.9, -63.0 and -79.2 dB over the next three seconds.
TEST (Processor, ResetSilencesTheEchoesAndEveryTailWithoutAllocating)
{
    LumarestDelayAudioProcessor heard, fresh;
    heard.prepareToPlay (sampleRate, 512);
    fresh.prepareToPlay (sampleRate, 512);

    // a quarter of a second of noise, then half a second of its echoes
    juce::AudioBuffer<float> buffer (2, 36000);
    buffer.clear();
    const auto noise = testSignal (12000, 5);
    buffer.copyFrom (0, 0, noise.data(), 12000);
    buffer.copyFrom (1, 0, noise.data(), 12000);
    processInBlocks (heard, buffer, 512);
    ASSERT_GT (buffer.getMagnitude (24000, 12000), 0.01f);   // the echoes are there

    {
        tessaline::test::ScopedAllocationCounter counter;
        heard.reset();
        EXPECT_EQ (counter.count(), 0u);
    }

    // What an instance that never heard the input gives: the characters' noise floor.
    buffer.clear();
    processInBlocks (fresh, buffer, 512);
    const auto floor = levelsOverSilence (fresh, 3);
    const auto after = levelsOverSilence (heard, 3);

    for (size_t s = 0; s < after.size(); ++s)
        EXPECT_LE (after[s], floor[s] + 3.0) << "second " << s + 1 << " after the reset";

    // A host may reset before it ever prepares.
    LumarestDelayAudioProcessor unprepared;
    unprepared.reset();
}

// The tail's timer reads the settings on the message thread while a host may change the buses on
// its own thread; it must not read what that writes (ThreadSanitizer saw it). The audio side
// reads the layout only while the host holds it still.
TEST (Processor, TheTailsTimerReadsNoBusLayoutAHostChanges)
{
    LumarestDelayAudioProcessor p;
    std::atomic<bool> done { false };

    std::thread host ([&]
    {
        for (int i = 0; i < 400; ++i)
            setLayout (p, i % 2 == 0 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(),
                       juce::AudioChannelSet::stereo());
        done = true;
    });

    while (! done.load())
        p.updateTailLength();

    host.join();
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 10.0);
}

TEST (Processor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] {
        { Set::mono(), Set::mono(), true },       { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), true },     { Set::stereo(), Set::stereo(), true },
        { Set::disabled(), Set::stereo(), false }, { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::stereo(), false }, { Set::stereo(), Set::quadraphonic(), false },
    };

    LumarestDelayAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, PrepareSizesAtLeastSixteen)
{
    LumarestDelayAudioProcessor p;
    p.prepareToPlay (sampleRate, 8);
    EXPECT_EQ (p.core.getBlockSize(), 16);
    p.prepareToPlay (sampleRate, 512);
    EXPECT_EQ (p.core.getBlockSize(), 512);
}

TEST (Processor, ImpossibleSampleRatesAreIgnored)
{
    const auto input = testSignal (256, 9);

    for (const double rate : { 0.0, -48000.0, std::nan (""), HUGE_VAL, 1.0e9 })
    {
        LumarestDelayAudioProcessor p;
        p.prepareToPlay (rate, 256);
        EXPECT_FALSE (p.core.isPrepared()) << rate;

        // Still unprepared, so a block passes through untouched.
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.copyFrom (0, 0, input.data(), 256);
        buffer.copyFrom (1, 0, input.data(), 256);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getSample (1, 100), input[100]) << rate;
    }

    LumarestDelayAudioProcessor p;
    p.prepareToPlay (44100.0, 128);
    p.prepareToPlay (std::nan (""), 512);
    EXPECT_DOUBLE_EQ (p.core.getSampleRate(), 44100.0);
    EXPECT_EQ (p.core.getBlockSize(), 128);
}

TEST (Processor, EmptyBlockReturnsAndLeavesMetersAlone)
{
    LumarestDelayAudioProcessor p;
    p.prepareToPlay (sampleRate, 256);
    p.core.meters.inputPeak.store (0.75f);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    EXPECT_FLOAT_EQ (p.core.meters.inputPeak.load(), 0.75f);
}

TEST (Processor, BlockBeforePrepareComesBackUnchanged)
{
    for (const int channels : { 1, 2 })
    {
        LumarestDelayAudioProcessor p;
        const auto input = testSignal (300, 3);
        juce::AudioBuffer<float> buffer (channels, 300);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input.data(), 300);

        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input[(size_t) i]) << channels;
    }
}

TEST (Processor, ChannelsBeyondTheSecondAreSilenced)
{
    LumarestDelayAudioProcessor p;
    p.prepareToPlay (sampleRate, 128);
    juce::AudioBuffer<float> buffer (4, 128);
    for (int c = 0; c < 4; ++c)
        buffer.copyFrom (c, 0, testSignal (128, c).data(), 128);

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 128), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (3, 0, 128), 0.0f);
}

// The same input through a stereo reference processor, fed as (x, x) in the given blocks.
juce::AudioBuffer<float> stereoReference (const std::vector<float>& input, int prepareSize, int blockSize)
{
    LumarestDelayAudioProcessor reference;
    setLayout (reference, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    reference.prepareToPlay (sampleRate, prepareSize);
    const auto n = (int) input.size();
    juce::AudioBuffer<float> buffer (2, n);
    buffer.copyFrom (0, 0, input.data(), n);
    buffer.copyFrom (1, 0, input.data(), n);
    processInBlocks (reference, buffer, blockSize);
    return buffer;
}

TEST (Processor, MonoInputIsDuplicatedIntoBothSides)
{
    const auto input = testSignal (2048, 7);
    const auto expected = stereoReference (input, 512, 512);

    LumarestDelayAudioProcessor p;
    setLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    p.prepareToPlay (sampleRate, 512);

    juce::AudioBuffer<float> buffer (2, 2048);
    buffer.copyFrom (0, 0, input.data(), 2048);
    buffer.applyGain (1, 0, 2048, 0.0f);
    buffer.setSample (1, 0, 123.0f); // whatever the host left in the second channel
    processInBlocks (p, buffer, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (buffer.getSample (c, i), expected.getSample (c, i)) << c << ":" << i;
}

TEST (Processor, OneChannelBufferIsProcessedInScratchSizedChunks)
{
    // 1000 samples with a scratch of 256: chunks 256, 256, 256, 232, each the mean of both sides.
    const auto input = testSignal (1000, 11);
    const auto stereo = stereoReference (input, 256, 256);

    LumarestDelayAudioProcessor p;
    setLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    p.prepareToPlay (sampleRate, 256);

    juce::AudioBuffer<float> buffer (1, 1000);
    buffer.copyFrom (0, 0, input.data(), 1000);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (buffer.getSample (0, i), (stereo.getSample (0, i) + stereo.getSample (1, i)) * 0.5f) << i;
}

TEST (Processor, StereoInputOnMonoOutputCarriesTheMean)
{
    const auto left = testSignal (512, 21);
    const auto right = testSignal (512, 22);

    LumarestDelayAudioProcessor reference;
    reference.prepareToPlay (sampleRate, 512);
    juce::AudioBuffer<float> expected (2, 512);
    expected.copyFrom (0, 0, left.data(), 512);
    expected.copyFrom (1, 0, right.data(), 512);
    juce::MidiBuffer midi;
    reference.processBlock (expected, midi);

    LumarestDelayAudioProcessor p;
    setLayout (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono());
    p.prepareToPlay (sampleRate, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.copyFrom (0, 0, left.data(), 512);
    buffer.copyFrom (1, 0, right.data(), 512);
    p.processBlock (buffer, midi);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (0, i), (expected.getSample (0, i) + expected.getSample (1, i)) * 0.5f) << i;
}

class TempoPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (128.0);
        info.setIsPlaying (true);
        return info;
    }
};

TEST (Processor, ProcessBlockDoesNotAllocate)
{
    for (const int channels : { 1, 2 })
    {
        LumarestDelayAudioProcessor p;
        TempoPlayHead playHead;
        p.setPlayHead (&playHead);
        if (channels == 1)
            setLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());

        p.prepareToPlay (sampleRate, 256);
        juce::AudioBuffer<float> buffer (channels, 1000);
        juce::MidiBuffer midi;

        for (int block = 0; block < 50; ++block)
        {
            for (int c = 0; c < channels; ++c)
                buffer.copyFrom (c, 0, testSignal (1000, block).data(), 1000);

            // Parameter changes from another thread only touch the atomics the block reads.
            p.valueTreeState.getRawParameterValue ("routing")->store ((float) (block % 4));
            p.valueTreeState.getRawParameterValue ("a_time")->store (block % 2 == 0 ? 200.0f : 700.0f);

            tessaline::test::ScopedAllocationCounter counter;
            p.processBlock (buffer, midi);
            ASSERT_EQ (counter.count(), 0u) << "block " << block << ", channels " << channels;
        }

        p.setPlayHead (nullptr);
    }
}
} // namespace
