// Temporary folders and file helpers for the preset tests.
#pragma once

#include <filesystem>
#include <string>

namespace presettest
{
/** A fresh folder under the system's temporary folder, removed with everything in it. */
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

void writeBytes (const std::filesystem::path& file, const std::string& bytes);
std::string readBytes (const std::filesystem::path& file);

/** File names in a folder, sorted. */
std::string listFolder (const std::filesystem::path& folder);

/** Sets or unsets an environment variable for one scope, restoring the old value after. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    std::string variable, oldValue;
    bool hadValue = false;
};
} // namespace presettest
