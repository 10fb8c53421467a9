// File helpers for the preset tests.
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
// Truncates any existing file and writes the bytes without newline translation. A failed open or
// write throws, so the test stops instead of going on with a stale file.
void writeBytes (const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream stream (file, std::ios::binary | std::ios::trunc);
    stream.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));

    if (! stream)
        throw std::runtime_error ("cannot write " + file.string());
}

// Reads the whole file byte for byte, without newline translation.
std::string readBytes (const std::filesystem::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

// Sorting removes the directory's own order, so results compare as fixed strings joined by "|". An
// empty folder gives "".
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

} // namespace presettest
