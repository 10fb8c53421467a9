// Temporary folders and file helpers for the preset tests; keeps the whole run away from the real home folder.
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace presettest
{
TemporaryFolder::TemporaryFolder()
{
    auto pattern = (std::filesystem::temp_directory_path() / "svpreset-test-XXXXXX").string();

    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder");

    folder = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::permissions (folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all (folder, ignored);
}

void writeBytes (const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream stream (file, std::ios::binary | std::ios::trunc);
    stream.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));

    if (! stream)
        throw std::runtime_error ("cannot write " + file.string());
}

std::string readBytes (const std::filesystem::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

std::string listFolder (const std::filesystem::path& folder)
{
    std::vector<std::string> names;

    for (const auto& entry : std::filesystem::directory_iterator (folder))
        names.push_back (entry.path().filename().string());

    std::sort (names.begin(), names.end());
    std::string joined;

    for (const auto& name : names)
        joined += (joined.empty() ? "" : "|") + name;

    return joined;
}

ScopedEnvironment::ScopedEnvironment (const char* name, const char* value) : variable (name)
{
    if (const auto* old = std::getenv (name))
    {
        hadValue = true;
        oldValue = old;
    }

    if (value != nullptr)
        ::setenv (name, value, 1);
    else
        ::unsetenv (name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (hadValue)
        ::setenv (variable.c_str(), oldValue.c_str(), 1);
    else
        ::unsetenv (variable.c_str());
}

namespace
{
/** Points HOME and XDG_CONFIG_HOME at a throw-away folder for the whole run, so that nothing a
    test does can reach the user's real preset folder. */
class SandboxedHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = std::make_unique<TemporaryFolder>();
        homeVariable = std::make_unique<ScopedEnvironment> ("HOME", home->path().c_str());
        configVariable = std::make_unique<ScopedEnvironment> ("XDG_CONFIG_HOME", (*home / ".config").c_str());
    }

    void TearDown() override
    {
        configVariable.reset();
        homeVariable.reset();
        home.reset();
    }

private:
    std::unique_ptr<TemporaryFolder> home;
    std::unique_ptr<ScopedEnvironment> homeVariable, configVariable;
};

[[maybe_unused]] auto* const sandbox = ::testing::AddGlobalTestEnvironment (new SandboxedHome);
} // namespace
} // namespace presettest
