// Temporary folders and file helpers for the preset tests.
#pragma once

#include "tests/support/Sandbox.h"

#include <filesystem>
#include <string>

namespace presettest
{
using TemporaryFolder = tessaline::test::TemporaryFolder;
using ScopedEnvironment = tessaline::test::ScopedEnvironmentVariable;

void writeBytes (const std::filesystem::path& file, const std::string& bytes);
std::string readBytes (const std::filesystem::path& file);

/** File names in a folder, sorted. */
std::string listFolder (const std::filesystem::path& folder);
} // namespace presettest
