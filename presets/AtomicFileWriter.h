// Whole-file replacement that readers see as all-old or all-new, plus path and environment text helpers.
#pragma once

#include "presets/PosixFileLayer.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace sarvel::files
{
/** A file created next to a target under a name nobody else uses. While it is owned (its path is
    not empty) the destructor deletes it; release() keeps it, e.g. once it has become the target. */
class UniqueSiblingFile
{
public:
    UniqueSiblingFile() = default;
    UniqueSiblingFile (std::string filePath, int fileHandle, const posix::FileCalls& fileCalls) noexcept;
    UniqueSiblingFile (UniqueSiblingFile&& other) noexcept;
    UniqueSiblingFile& operator= (UniqueSiblingFile&& other) noexcept;
    UniqueSiblingFile (const UniqueSiblingFile&) = delete;
    UniqueSiblingFile& operator= (const UniqueSiblingFile&) = delete;
    ~UniqueSiblingFile();

    const std::string& getPath() const noexcept { return path; }
    int getHandle() const noexcept { return handle; }

    /** Closes the handle; false when the close reported an error (the handle is gone either way). */
    bool closeHandle();

    void release() noexcept { path.clear(); }

private:
    void destroy();

    std::string path;
    int handle = -1;
    const posix::FileCalls* calls = nullptr;
};

/** Creates ".<target file name><suffix>-<process id>-<counter>-<mark>" in the target's folder,
    where the mark is a checksum of the rest of the name: a hidden name that no one picks by
    chance, and that tells what it belongs to. The result's path is empty when no such file could
    be created in 64 attempts. */
UniqueSiblingFile createUniqueSiblingFile (const std::filesystem::path& target, std::string_view suffix,
                                          const posix::FileCalls& calls = posix::systemFileCalls());

struct SiblingName
{
    std::string targetFileName, suffix;
};

/** True for a name that createUniqueSiblingFile gives (in any process, its mark intact); sibling
    receives the target's file name and the suffix. */
bool parseSiblingName (std::string_view name, SiblingName& sibling);

/** Replaces the target's content with bytes; true when the target now holds exactly them.
    Creates missing parent folders; refuses a target that is a directory. On failure the old
    content stays at the target (or, if even restoring failed, in a ".bak" sibling). A write
    killed midway leaves its siblings behind; they are for the caller to tidy, as it alone knows
    when no write of its own is under way. */
bool writeFileAtomically (const std::string& targetPath, const std::string& bytes);
bool writeFileAtomically (const std::string& targetPath, const std::string& bytes, const posix::FileCalls& calls);

enum class NewFileResult
{
    written,
    targetExists,
    failed
};

/** As writeFileAtomically, but never replaces a file: when one is at the target, even one that
    another process put there while this was writing, it stays and nothing is written. written
    receives the identity of the new file. beforePublish, when set, learns that identity once the
    content is on disk and before it takes the target's name; false from it gives up. */
NewFileResult writeNewFileAtomically (const std::string& targetPath, const std::string& bytes,
                                      posix::FileIdentity* written = nullptr,
                                      const posix::FileCalls& calls = posix::systemFileCalls(),
                                      const std::function<bool (const posix::FileIdentity&)>& beforePublish = {});

/** Removes the file at path only while it is the file with that identity, in one step as far
    as any other process can tell: the file is first moved aside to a ".bak" sibling and checked
    there, so that a file saved under the name meanwhile is never the one removed; that file is
    put back, unless a newer one has taken the name since. True when the file was removed. */
bool removeFileIfUnchanged (const std::string& path, const posix::FileIdentity& identity,
                            const posix::FileCalls& calls = posix::systemFileCalls());

/** Puts a sibling that holds a file's older content (a ".bak") back under the file's name, unless
    a file has taken the name meanwhile: then the sibling goes, as the newer file wins. When it can
    do neither, the sibling stays. */
void restoreOrDiscardSibling (const std::string& siblingPath, const std::filesystem::path& target,
                              const posix::FileCalls& calls = posix::systemFileCalls());

/** The variable's value as UTF-8; empty when unset, empty or not valid UTF-8. */
std::string getEnvironmentVariableUtf8 (std::string_view name);

/** The path as UTF-8; empty when it is not valid UTF-8. */
std::string toUtf8String (const std::filesystem::path& path);

/** False when the text is not valid UTF-8 or holds a NUL, which no file-system call could see. */
bool fromUtf8String (const std::string& text, std::filesystem::path& path);
} // namespace sarvel::files
