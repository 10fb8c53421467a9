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
#include <cmath>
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

/** One point per parameter at the start of the block, as a host's automation lane sends it. */
struct OnePoint final : Uncounted<Vst::IParamValueQueue>
{
    Vst::ParamID id = 0;
    Vst::ParamValue value = 0.0;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        sampleOffset = 0;
        v = value;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

/** Every parameter of the product moving in every block. */
struct Automation final : Uncounted<Vst::IParameterChanges>
{
    std::vector<OnePoint> queues;

    void moveTo (int block)
    {
        for (size_t i = 0; i < queues.size(); ++i)
            queues[i].value = 0.5 + 0.45 * std::sin (0.05 * block + 0.7 * (double) i);
    }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
};

/** A fresh instance of the bundle, set up by JUCE's hosting for blocks of 512 at 48 kHz, then
    driven through its IAudioProcessor directly, as a host of its own would. */
class BareHost
{
public:
    BareHost()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, TESSALINE_VST3_BUNDLE);
        if (found.size() != 1)
            return;

        juce::String error;
        plugin = format.createInstanceFromDescription (*found[0], sampleRate, announcedBlock, error);
        if (plugin == nullptr)
            return;

        plugin->prepareToPlay (sampleRate, announcedBlock);   // setupProcessing (512), then active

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
                OnePoint queue;
                queue.id = (Vst::ParamID) hosted->getParameterID().getLargeIntValue();
                automation.queues.push_back (queue);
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
        std::vector<float> inL (length, 0.0f), inR (length, 0.0f), out ((size_t) (outputChannels * length), 0.0f);
        juce::Random random (9);
        for (int i = 0; i < 12000; ++i)   // a quarter of a second of noise, then the echoes alone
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
            automation.moveTo (index);

            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = juce::jmin (block, length - start);
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            data.inputParameterChanges = automated ? &automation : nullptr;
            data.processContext = &context;

            tessaline::test::ScopedAllocationCounter counter;
            processor->process (data);
            allocations += counter.count();
        }

        return out;
    }

    size_t allocations = 0;

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    Vst::IAudioProcessor* processor = nullptr;
    Automation automation;
};

std::vector<float> playedInAnnouncedBlocks()
{
    BareHost host;
    return host.ready() ? host.play (announcedBlock, false) : std::vector<float> {};
}

class LongBlocks : public ::testing::TestWithParam<int> {};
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

// A host that also ignores the output layout it agreed to gets silence, as it does in blocks
// of the announced size, instead of a write past the scratch buffers.
TEST (Vst3Process, ALongBlockOnBusesLaidOutOtherwiseComesBackSilent)
{
    BareHost host;
    ASSERT_TRUE (host.ready());
    const auto output = host.play (8192, false, 3);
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
