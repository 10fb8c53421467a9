// Points HOME and XDG_CONFIG_HOME of the whole test program at a scratch folder, so that no test
// reads or writes the user's real preferences.
#include "tests/toolkit/SettingsSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessaline::test
{
namespace
{
    juce::File& sandboxHome()
    {
        static juce::File home;
        return home;
    }

    class SettingsSandboxEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tessaline-toolkit-home", {}, false);
            home.createDirectory();
            sandboxHome() = home;

            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        }

        void TearDown() override
        {
            sandboxHome().deleteRecursively();
        }
    };

    // Registered before main runs, so it is set up before the first test of any file.
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new SettingsSandboxEnvironment());
} // namespace

juce::File getSandboxHome()
{
    return sandboxHome();
}

juce::File getSandboxSettingsFile()
{
    return sandboxHome().getChildFile ("config").getChildFile ("Sarvel Audio").getChildFile ("SarvelUI.settings");
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variableName, const char* valueOrNull)
    : name (variableName)
{
    if (const auto* old = std::getenv (variableName))
    {
        hadValue = true;
        oldValue = old;
    }

    if (valueOrNull != nullptr)
        ::setenv (variableName, valueOrNull, 1);
    else
        ::unsetenv (variableName);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (hadValue)
        ::setenv (name.toRawUTF8(), oldValue.toRawUTF8(), 1);
    else
        ::unsetenv (name.toRawUTF8());
}
} // namespace tessaline::test
