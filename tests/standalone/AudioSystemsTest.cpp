// The audio systems the standalone program's device manager offers: ALSA and JACK, and without a
// JACK server it opens no JACK device.
#include "tests/support/Sandbox.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
using tessaline::test::ScopedEnvironmentVariable;

juce::StringArray typeNames (juce::AudioDeviceManager& manager)
{
    juce::StringArray names;

    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());

    return names;
}

TEST (StandaloneAudioSystems, AreAlsaAndJack)
{
    juce::AudioDeviceManager manager;
    EXPECT_EQ (typeNames (manager).joinIntoString (", "), "ALSA, JACK");
}

TEST (StandaloneAudioSystems, WithoutAJackServerTheDefaultDeviceIsNoJackOne)
{
    // A server name no one runs, so a JACK server elsewhere on the machine plays no part.
    const ScopedEnvironmentVariable noServer ("JACK_DEFAULT_SERVER", ("tessaline-none-" + juce::String (juce::Random().nextInt64())).toRawUTF8());
    const ScopedEnvironmentVariable noAutoStart ("JACK_NO_START_SERVER", "1");

    juce::AudioDeviceManager manager;
    ASSERT_TRUE (typeNames (manager).contains ("JACK"));

    auto* jack = [&]
    {
        for (auto* type : manager.getAvailableDeviceTypes())
            if (type->getTypeName() == "JACK")
                return type;

        return static_cast<juce::AudioIODeviceType*> (nullptr);
    }();

    jack->scanForDevices();
    EXPECT_TRUE (jack->getDeviceNames (false).isEmpty());

    EXPECT_EQ (manager.initialiseWithDefaultDevices (2, 2), juce::String());
    EXPECT_NE (manager.getCurrentAudioDeviceType(), "JACK");
}
} // namespace
