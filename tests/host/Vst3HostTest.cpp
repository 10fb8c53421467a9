// The VST3 bundle as a host sees it: identity, buses, parameters, audio and state.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
// Suite setup scans the bundle once and shares its description; each test then loads its own
// instance from it, so no plug-in state carries from one test to the next.
class Vst3Host : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, TESSALINE_VST3_BUNDLE);
        ASSERT_EQ (found.size(), 1) << "no plug-in in " << TESSALINE_VST3_BUNDLE;
        // The description is copied out, since the OwnedArray deletes its entries when it goes out
        // of scope at the end of this function.
        description = std::make_unique<juce::PluginDescription> (*found[0]);
    }

    static void TearDownTestSuite() { description.reset(); }

    // EXPECT is used instead of ASSERT because ASSERT needs a function that returns void; a failed
    // load records the error and returns null, and each caller asserts on that.
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Names are compared cut to 100 characters; the first match is returned, or null when no
    // parameter has that name.
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    static std::unique_ptr<juce::PluginDescription> description;
};

// The static member is defined once here and stays null if the suite's setup fails its assertion,
// so every test that reads it depends on that setup passing.
std::unique_ptr<juce::PluginDescription> Vst3Host::description;

TEST_F (Vst3Host, IdentityAsListed)
{
    EXPECT_EQ (description->name, "Tessaline Delay");
    EXPECT_EQ (description->manufacturerName, "Sarvel Audio");
    EXPECT_EQ (description->version, "1.1.12");
    EXPECT_TRUE (description->category.startsWith ("Fx")) << description->category;
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->pluginFormatName, "VST3");
}

TEST_F (Vst3Host, BehaviourAsLoaded)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Tessaline Delay");
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_NEAR (plugin->getTailLengthSeconds(), 10.0, 1.0e-6);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    // JUCE's wrapper may add a programme parameter of its own when there are programmes.
    const auto count = plugin->getParameters().size();
    EXPECT_TRUE (count == 55 || count == 56) << count;

    struct Expected { const char* name; float normalisedDefault; };
    // Defaults are normalised values: 38 / 120 gives about 0.3167. Each one is checked twice, as
    // the reported default and as the value a fresh instance holds.
    const Expected expected[] {
        { "A Engine", 1.0f }, { "B Engine", 1.0f }, { "Routing", 0.0f },
        { "Mix", 0.22f }, { "A Feedback", 38.0f / 120.0f }, { "Bypass", 0.0f },
    };

    for (const auto& e : expected)
    {
        auto* p = findParameter (*plugin, e.name);
        ASSERT_NE (p, nullptr) << e.name;
        EXPECT_NEAR (p->getDefaultValue(), e.normalisedDefault, 1.0e-4f) << e.name;
        EXPECT_NEAR (p->getValue(), e.normalisedDefault, 1.0e-4f) << e.name;
    }

    // The first parameter and the 55th pin down where the product's own list begins and ends.
    EXPECT_EQ (plugin->getParameters()[0]->getName (100), "A Engine");
    EXPECT_EQ (plugin->getParameters()[54]->getName (100), "Bypass");
    EXPECT_NE (plugin->getBypassParameter(), nullptr);
}

TEST_F (Vst3Host, ProcessesAudioAtCommonRates)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        auto plugin = load (rate, 256);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // A fixed seed gives the same noise on every run.
        juce::Random random (5);
        auto energy = 0.0;

        // 400 blocks of 256 samples are 102,400 samples, about 2.1 s at 48 kHz. Only the first 20
        // blocks (5,120 samples) carry noise in -0.5..0.5, so most of the summed energy comes
        // after the input has stopped.
        for (int block = 0; block < 400; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, block < 20 ? random.nextFloat() - 0.5f : 0.0f);

            plugin->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                {
                    const auto x = buffer.getSample (c, i);
                    // ASSERT stops at the first non-finite sample instead of reporting every one
                    // of them.
                    ASSERT_TRUE (std::isfinite (x)) << rate;
                    energy += x * x;
                }
        }

        EXPECT_GT (energy, 0.0) << rate;
        plugin->releaseResources();
    }
}

TEST_F (Vst3Host, StateSurvivesAFreshInstance)
{
    // The first instance is destroyed when the inner scope ends, so the values can reach the new
    // instance only through the saved bytes.
    juce::MemoryBlock state;
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        auto* feedback = findParameter (*plugin, "A Feedback");
        auto* routing = findParameter (*plugin, "Routing");
        ASSERT_TRUE (feedback != nullptr && routing != nullptr);
        feedback->setValueNotifyingHost (0.75f);
        routing->setValueNotifyingHost (1.0f);
        plugin->getStateInformation (state);
    }

    ASSERT_GT (state.getSize(), 0u);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (findParameter (*restored, "A Feedback")->getValue(), 0.75f, 1.0e-4f);
    EXPECT_NEAR (findParameter (*restored, "Routing")->getValue(), 1.0f, 1.0e-4f);
}
TEST_F (Vst3Host, ListsAndAppliesTheProgrammes)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 45);
    EXPECT_EQ (plugin->getProgramName (0), "Default");

    for (int i = 1; i < 45; ++i)
        EXPECT_FALSE (plugin->getProgramName (i).isEmpty()) << i;

    // Some programme other than the first must move parameters away from their defaults.
    auto changed = 0;
    // The loop stops at the first programme that moves any parameter, so the count covers that
    // programme alone; the 0.001 tolerance ignores small rounding differences.
    for (int program = 1; program < 45 && changed == 0; ++program)
    {
        plugin->setCurrentProgram (program);
        for (auto* p : plugin->getParameters())
            if (std::abs (p->getValue() - p->getDefaultValue()) > 1.0e-3f)
                ++changed;
    }

    EXPECT_GT (changed, 0);
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // The GUI initialiser lives for the whole run, so JUCE's message manager exists while every
    // test loads and drives its instances.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
