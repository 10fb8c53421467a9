// Scratch folders and environment guards for tests, and the sandboxed HOME of every test program.
#include "tests/support/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace tessaline::test
{
TemporaryFolder::TemporaryFolder()
{
    auto pattern = (std::filesystem::temp_directory_path() / "tessaline-test-XXXXXX").string();

    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder");

    folder = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // Tests take permissions away to provoke failures; give them back so everything goes.
    std::error_code ignored;
    std::filesystem::permissions (folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all (folder, ignored);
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
        ::setenv (name.c_str(), oldValue.c_str(), 1);
    else
        ::unsetenv (name.c_str());
}

namespace
{
std::unique_ptr<TemporaryFolder>& sandboxFolder()
{
    static std::unique_ptr<TemporaryFolder> folder;
    return folder;
}

class SandboxedHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        sandboxFolder() = std::make_unique<TemporaryFolder>();
        const auto& home = sandboxFolder()->path();
        homeVariable = std::make_unique<ScopedEnvironmentVariable> ("HOME", home.c_str());
        configVariable = std::make_unique<ScopedEnvironmentVariable> ("XDG_CONFIG_HOME", (home / ".config").c_str());
    }

    void TearDown() override
    {
        configVariable.reset();
        homeVariable.reset();
        sandboxFolder().reset();
    }

private:
    std::unique_ptr<ScopedEnvironmentVariable> homeVariable, configVariable;
};

// Registered before main runs, so it is set up before the first test of any file.
[[maybe_unused]] auto* const sandbox = ::testing::AddGlobalTestEnvironment (new SandboxedHome);
} // namespace

juce::File getSandboxHome()
{
    return sandboxFolder() != nullptr ? juce::File (sandboxFolder()->path().string()) : juce::File();
}
} // namespace tessaline::test
