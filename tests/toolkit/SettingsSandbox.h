// Points HOME and XDG_CONFIG_HOME of the whole test program at a scratch folder, so that no test
// reads or writes the user's real preferences.
#pragma once

#include <juce_core/juce_core.h>

namespace tessaline::test
{
/** The scratch folder that stands in for the home folder for the whole run. */
juce::File getSandboxHome();

/** The shared preferences file as the product writes it inside the sandbox. */
juce::File getSandboxSettingsFile();

/** Sets an environment variable for the scope, restoring (or removing) it afterwards. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const char* valueOrNull);
    ~ScopedEnvironmentVariable();

private:
    juce::String name;
    bool hadValue = false;
    juce::String oldValue;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};
} // namespace tessaline::test
