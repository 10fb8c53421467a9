// Scratch folders and environment guards for tests; every test program runs with HOME and
// XDG_CONFIG_HOME pointing at a private scratch folder, never the user's own.
#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <string>

namespace tessaline::test
{
/** A fresh folder of its own under the system's temporary folder (mkdtemp, so parallel test
    processes never share one), removed with everything in it. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return folder; }
    std::string operator/ (const std::string& name) const { return (folder / name).string(); }

private:
    std::filesystem::path folder;
};

/** Sets or unsets an environment variable for one scope, restoring the old value after. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const char* valueOrNull);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    std::string name, oldValue;
    bool hadValue = false;
};

/** The scratch folder that stands in for HOME for the whole run; XDG_CONFIG_HOME is its
    ".config" child. */
juce::File getSandboxHome();
} // namespace tessaline::test
