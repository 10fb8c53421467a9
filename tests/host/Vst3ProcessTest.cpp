// The bundle's IAudioProcessor::process as a host calls it, past JUCE's hosting: blocks longer
// than setupProcessing announced, and the heap, counted inside the call.
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;

constexpr double sampleRate = 48000.0;
constexpr int announcedBlock = 512;
constexpr int length = 24 * 8192;   // 4.1 s: a whole number of blocks of every size below but 513

/** Objects of the test, on its stack: nothing to count. */
template <typename Interface>
struct Uncounted : Interface
{
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

/** One parameter's points in one block, as a host's automation lane sends them. */
struct Queue final : Uncounted<Vst::IParamValueQueue>
{
    struct Point
    {
        int32 offset;
        Vst::ParamValue value;
    };

    Vst::ParamID id = 0;
    std::vector<Point> points;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        sampleOffset = points[(size_t) index].offset;
        v = points[(size_t) index].value;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

/** The product's parameters, by their index among its 55. */
struct Automation final : Uncounted<Vst::IParameterChanges>
{
    std::vector<Queue> queues;

    /** Every parameter moving in every block: one point each, at the block's start. */
    void moveTo (int block)
    {
        for (size_t i = 0; i < queues.size(); ++i)
            queues[i].points = { { 0, 0.5 + 0.45 * std::sin (0.05 * block + 0.7 * (double) i) } };
    }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
};

/** Points of one parameter over the whole test signal, each at its sample; strays are points a
    host puts past the end of a block (offset at or past its length), in the block that starts
    at `strayBlockStart`. */
struct Lane
{
    const char* parameter;
    std::vector<std::pair<int, double>> points;   // sample, normalised value
    int strayBlockStart = -1;
    std::vector<std::pair<int, double>> strays;   // offset in that block, normalised value
};

/** A fresh instance of the bundle, set up by JUCE's hosting for blocks of 512 at 48 kHz, then
    driven through its IAudioProcessor directly, as a host of its own would. */
class BareHost
{
public:
    explicit BareHost (int announced = announcedBlock)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, TESSALINE_VST3_BUNDLE);
        if (found.size() != 1)
            return;

        juce::String error;
        plugin = format.createInstanceFromDescription (*found[0], sampleRate, announced, error);
        if (plugin == nullptr)
            return;

        plugin->prepareToPlay (sampleRate, announced);   // setupProcessing (announced), then active

        struct FindComponent final : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Vst::IComponent* component = nullptr;
        } visitor;
        plugin->getExtensions (visitor);
        auto* component = visitor.component;
        void* audio = nullptr;
        if (component != nullptr && component->queryInterface (Vst::IAudioProcessor::iid, &audio) == kResultOk)
            processor = static_cast<Vst::IAudioProcessor*> (audio);

        const auto& parameters = plugin->getParameters();
        for (int i = 0; i < juce::jmin (parameters.size(), 55); ++i)   // the product's own, not JUCE's programme
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]))
            {
                Queue queue;
                queue.id = (Vst::ParamID) hosted->getParameterID().getLargeIntValue();
                automation.queues.push_back (queue);
                names.push_back (hosted->getName (100));
            }
    }

    ~BareHost()
    {
        if (processor != nullptr)
            processor->release();
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool ready() const { return processor != nullptr && automation.queues.size() == 55; }

    /** The output (one channel after the other) of the test signal played in blocks of
        `block`, every parameter moving when `automated`; the allocations made inside process()
        are added up. A host may hand over an output bus of other than two channels. */
    std::vector<float> play (int block, bool automated, int outputChannels = 2)
    {
        return playWith (block, outputChannels, [this, automated] (int, int, int index) -> Vst::IParameterChanges*
                     {
                         if (! automated)
                             return nullptr;
                         automation.moveTo (index);
                         return &automation;
                     });
    }

    /** The same with the points of one lane, each block given those that fall inside it, and
        the strays too when `withStrays`. */
    std::vector<float> play (int block, const Lane& lane, bool withStrays)
    {
        const auto parameter = std::find (names.begin(), names.end(), juce::String (lane.parameter)) - names.begin();
        if (parameter == (std::ptrdiff_t) names.size())
            return {};

        return playWith (block, 2, [&, parameter] (int start, int n, int) -> Vst::IParameterChanges*
                     {
                         for (auto& q : automation.queues)
                             q.points.clear();
                         auto& points = automation.queues[(size_t) parameter].points;
                         for (const auto& [sample, value] : lane.points)
                             if (sample >= start && sample < start + n)
                                 points.push_back ({ sample - start, value });
                         if (withStrays && start == lane.strayBlockStart)
                             for (const auto& [offset, value] : lane.strays)
                                 points.push_back ({ offset, value });
                         return &automation;
                     });
    }

    /** The test signal (or silence) in blocks of the announced size, the host stopping and
        starting the processing (setProcessing false, then true) before the block at `restartAt`. */
    std::vector<float> playRestartingAt (int restartAt, bool withInput = true)
    {
        return playWith (announcedBlock, 2, [this, restartAt] (int start, int, int) -> Vst::IParameterChanges*
                         {
                             if (start == restartAt)
                             {
                                 processor->setProcessing (false);
                                 processor->setProcessing (true);
                             }
                             return nullptr;
                         }, withInput);
    }

    /** The tail the bundle tells the host, in samples. */
    uint32 tailSamples() const { return processor->getTailSamples(); }

    size_t allocations = 0;
    int failedBlocks = 0;   // blocks process() did not report as processed

private:
    template <typename Changes>
    std::vector<float> playWith (int block, int outputChannels, Changes&& changesFor, bool withInput = true)
    {
        std::vector<float> inL (length, 0.0f), inR (length, 0.0f), out ((size_t) (outputChannels * length), 0.0f);
        juce::Random random (9);
        for (int i = 0; withInput && i < 12000; ++i)   // a quarter of a second of noise, then the echoes alone
        {
            inL[(size_t) i] = 0.5f * (random.nextFloat() - 0.5f);
            inR[(size_t) i] = 0.5f * (random.nextFloat() - 0.5f);
        }

        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kPlaying;
        context.tempo = 120.0;
        context.sampleRate = sampleRate;

        for (int start = 0, index = 0; start < length; start += block, ++index)
        {
            float* inputs[] { inL.data() + start, inR.data() + start };
            std::vector<float*> outputs;
            for (int c = 0; c < outputChannels; ++c)
                outputs.push_back (out.data() + c * length + start);
            Vst::AudioBusBuffers inBus {}, outBus {};
            inBus.numChannels = 2;
            outBus.numChannels = outputChannels;
            inBus.channelBuffers32 = inputs;
            outBus.channelBuffers32 = outputs.data();

            context.projectTimeSamples = start;

            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = juce::jmin (block, length - start);
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            data.inputParameterChanges = changesFor (start, data.numSamples, index);
            data.processContext = &context;

            tessaline::test::ScopedAllocationCounter counter;
            if (processor->process (data) != kResultTrue)
                ++failedBlocks;
            allocations += counter.count();
        }

        return out;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    Vst::IAudioProcessor* processor = nullptr;
    Automation automation;
    std::vector<juce::String> names;   // of the queues' parameters
};

std::vector<float> playedInAnnouncedBlocks()
{
    BareHost host;
    return host.ready() ? host.play (announcedBlock, false) : std::vector<float> {};
}

class LongBlocks : public ::testing::TestWithParam<int> {};

struct LaneCase
{
    const char* label;
    int block;
    Lane lane;
};

std::ostream& operator<< (std::ostream& out, const LaneCase& c) { return out << c.label; }

class AutomatedBlocks : public ::testing::TestWithParam<LaneCase> {};

std::vector<std::pair<int, double>> rampOverOneLongBlock()
{
    std::vector<std::pair<int, double>> points;
    for (int k = 0; k < 16; ++k)
        points.push_back ({ 8192 + k * announcedBlock, k / 15.0 });
    return points;
}
} // namespace

// Announced 512, a host sends more; the wrapper's scratch buffers hold 512. Before, 513 to 2048
// samples came out wrong and 8192 wrote past the buffers until the host crashed.
TEST_P (LongBlocks, GiveTheOutputOfTheAnnouncedSize)
{
    static const auto reference = playedInAnnouncedBlocks();
    ASSERT_EQ (reference.size(), 2u * length);

    BareHost host;
    ASSERT_TRUE (host.ready());
    const auto output = host.play (GetParam(), false);

    auto largest = 0.0f, difference = 0.0f;
    for (size_t i = 0; i < output.size(); ++i)
    {
        largest = std::max (largest, std::abs (reference[i]));
        difference = std::max (difference, std::abs (output[i] - reference[i]));
    }
    EXPECT_GT (largest, 0.05f);   // the echoes are there to compare
    EXPECT_LE (difference, 1.0e-6f) << "blocks of " << GetParam();
}

// 513 cuts the blocks elsewhere than 512 does; the processor copes with any cut, within rounding.
INSTANTIATE_TEST_SUITE_P (Vst3Process, LongBlocks, ::testing::Values (2 * announcedBlock, 8192, announcedBlock + 1));

// A block longer than announced is processed in slices; each slice takes the points of the
// host's lanes that fall inside it, as it would in blocks of the announced size, and a point past
// the end of a block belongs to none. Before, every slice took each lane's last point: a mix point
// at 5000 of 8192 was heard from sample 0 instead of 4608, and points past the end were applied.
TEST_P (AutomatedBlocks, MoveAsInBlocksOfTheAnnouncedSize)
{
    const auto& c = GetParam();
    BareHost reference, host;
    ASSERT_TRUE (reference.ready() && host.ready());
    const auto expected = reference.play (announcedBlock, c.lane, false);
    const auto output = host.play (c.block, c.lane, true);
    ASSERT_EQ (expected.size(), 2u * length);
    ASSERT_EQ (output.size(), expected.size());

    auto firstOff = -1;
    auto difference = 0.0f;
    for (size_t i = 0; i < output.size(); ++i)
    {
        const auto d = std::abs (output[i] - expected[i]);
        if (d > 1.0e-6f && (firstOff < 0 || (int) (i % length) < firstOff))
            firstOff = (int) (i % length);
        difference = std::max (difference, d);
    }
    EXPECT_LE (difference, 1.0e-6f) << "first sample off: " << firstOff;
}

INSTANTIATE_TEST_SUITE_P (
    Vst3Process, AutomatedBlocks,
    ::testing::Values (LaneCase { "a point late in a long block", 8192, { "Mix", { { 8192 + 5000, 1.0 } } } },
                       LaneCase { "a point on a long block's last sample", 8192, { "Mix", { { 2 * 8192 - 1, 0.0 } } } },
                       LaneCase { "a ramp with a point per announced block", 8192, { "Mix", rampOverOneLongBlock() } },
                       LaneCase { "a point past the end of an announced block", announcedBlock,
                                  { "Mix", {}, 20 * announcedBlock, { { 563, 1.0 } } } },
                       LaneCase { "a point past the end of a long block", 8192, { "Mix", {}, 8192, { { 9011, 1.0 } } } },
                       LaneCase { "a point and a stray in one long block", 8192,
                                  { "Mix", { { 8192 + 700, 1.0 } }, 8192, { { 8192, 0.0 } } } }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

// A host that announces no block size at all gets no claim that a block was processed; the
// wrapper's scratch buffers hold nothing to process it in.
TEST (Vst3Process, ABlockAfterAnAnnouncedSizeOfNothingIsNotClaimedProcessed)
{
    BareHost host (0);
    ASSERT_TRUE (host.ready());
    const auto output = host.play (256, false);
    EXPECT_EQ (host.failedBlocks, length / 256);
    EXPECT_EQ (*std::max_element (output.begin(), output.end()), 0.0f);
    EXPECT_EQ (*std::min_element (output.begin(), output.end()), 0.0f);
}

/** The level of a stereo output, in dB of its RMS over both sides, for each second from `from`. */
std::vector<double> levelsFrom (const std::vector<float>& output, int from, int seconds)
{
    std::vector<double> levels;
    for (int s = 0; s < seconds; ++s)
    {
        double sum = 0.0;
        for (int i = from + s * (int) sampleRate; i < from + (s + 1) * (int) sampleRate; ++i)
            sum += output[(size_t) i] * output[(size_t) i] + output[(size_t) (length + i)] * output[(size_t) (length + i)];
        levels.push_back (10.0 * std::log10 (std::max (sum / (2.0 * sampleRate), 1.0e-30)));
    }
    return levels;
}

// A host that stops twice, renders anew or locates calls setProcessing (false), and JUCE resets
// the plug-in: nothing that came before may sound on. Before, the echoes went on as without it
// (-45.9, -63.0 and -79.2 dB over the next three seconds).
TEST (Vst3Process, StoppingAndStartingTheProcessingSilencesTheEchoes)
{
    constexpr int restartAt = 72 * announcedBlock;   // 0.77 s: the echoes of the noise are sounding
    BareHost heard, silent;
    ASSERT_TRUE (heard.ready() && silent.ready());
    const auto after = levelsFrom (heard.playRestartingAt (restartAt), restartAt, 3);
    const auto floor = levelsFrom (silent.playRestartingAt (restartAt, false), restartAt, 3);   // the characters' noise floor

    for (size_t s = 0; s < after.size(); ++s)
        EXPECT_LE (after[s], floor[s] + 3.0) << "second " << s + 1 << " after the restart";
}

// A loop that never falls (FREEZE, a gain of 1 or more per pass) is told as VST3's infinite tail;
// before, it was told as 60 s (2,880,000 samples) and an offline render ended mid-sound.
TEST (Vst3Process, AnEndlessLoopIsToldAsAnInfiniteTail)
{
    BareHost host;
    ASSERT_TRUE (host.ready());
    host.play (announcedBlock, { "Freeze", { { 0, 1.0 } } }, false);

    // The plug-in works its tail out on its message thread, five times a second.
    for (int i = 0; i < 100 && host.tailSamples() != Vst::kInfiniteTail; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    EXPECT_EQ (host.tailSamples(), Vst::kInfiniteTail);
}

// A host that also ignores the output layout it agreed to gets silence, as it does in blocks
// of the announced size, instead of a write past the scratch buffers, and no claim that the
// blocks were processed.
TEST (Vst3Process, ALongBlockOnBusesLaidOutOtherwiseComesBackSilent)
{
    BareHost host;
    ASSERT_TRUE (host.ready());
    const auto output = host.play (8192, false, 3);
    EXPECT_EQ (host.failedBlocks, length / 8192);
    EXPECT_EQ (*std::max_element (output.begin(), output.end()), 0.0f);
    EXPECT_EQ (*std::min_element (output.begin(), output.end()), 0.0f);
}

// JUCE 7.0.5's wrapper copied a bus's channel mapping (with its vector) in every process().
TEST (Vst3Process, AllocatesNothingInsideProcess)
{
    struct Case { const char* label; int block; bool automated; };
    for (const auto& c : { Case { "plain", announcedBlock, false }, Case { "every parameter moving", announcedBlock, true },
                           Case { "longer blocks than announced, every parameter moving", 8192, true } })
    {
        BareHost host;
        ASSERT_TRUE (host.ready());
        host.play (c.block, c.automated);
        EXPECT_EQ (host.allocations, 0u) << c.label << ", " << length / c.block << " blocks";
    }
}
