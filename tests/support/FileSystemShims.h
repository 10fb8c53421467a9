// The environment that starts a helper program on a file system refusing what this one offers.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace tessaline::test
{
/** The shims a test program is built with (tessaline_use_file_system_shims in CMake). */
namespace shims
{
#ifdef TESSALINE_SHIM_NoRecordLocks
    inline const std::string noRecordLocks = TESSALINE_SHIM_NoRecordLocks;      // ENOLCK, as NFS without a lock service
    inline const std::string noRenameNoReplace = TESSALINE_SHIM_NoRenameNoReplace;  // renameat2 flags refused
    inline const std::string noHardLinks = TESSALINE_SHIM_NoHardLinks;          // link refused
#endif
} // namespace shims

/** Environment entries (for ChildProgram) that preload the shims into the helper program.
    AddressSanitizer is told that its runtime need not be the first library loaded: the shims
    come before it. */
inline std::vector<std::string> preloading (const std::vector<std::string>& libraries)
{
    std::string preload;

    for (const auto& library : libraries)
        preload += (preload.empty() ? "" : ":") + library;

    const auto* asanOptions = std::getenv ("ASAN_OPTIONS");
    const std::string existing = asanOptions != nullptr && *asanOptions != '\0' ? std::string (asanOptions) + ":" : "";

    return { "LD_PRELOAD=" + preload, "ASAN_OPTIONS=" + existing + "verify_asan_link_order=0" };
}
} // namespace tessaline::test
