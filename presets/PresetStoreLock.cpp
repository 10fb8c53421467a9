// One preset operation at a time across windows and processes, and the repair of what a killed one left.
#include "presets/PresetStoreLock.h"

#include "presets/AtomicFileWriter.h"
#include "presets/PresetFormat.h"
#include "presets/RenameJournal.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

namespace sarvel::presets
{
namespace fs = std::filesystem;

namespace
{
// Nothing of an operation that still runs can be this old.
constexpr auto abandonedAge = std::chrono::hours (1);

// The listing only repairs; it gives way to an operation under way rather than keep the menu.
constexpr int listingLockTimeoutMs = 250;

struct Leftover
{
    fs::path path;
    files::SiblingName name;
};

/** True when the content may be what the store writes under such a name: text that begins as
    magic does, or nothing yet (a write killed before its first byte). */
bool beginsLike (const fs::path& path, std::string_view magic)
{
    int fd = -1;
    std::uint64_t sizeBytes = 0;
    std::string head;

    if (files::posix::openRegularFileForReading (path.native(), fd, sizeBytes) != files::posix::OpenResult::opened)
        return false;

    const auto readOk = files::posix::readUpTo (fd, magic.size(), head);
    files::posix::closeFile (fd);
    return readOk && std::string_view (head) == magic.substr (0, head.size());
}

/** The store's own leftovers in a folder: files under names that only the store gives, with
    content that the store writes under them. Others' files are never among them, however
    named. */
std::vector<Leftover> findLeftovers (const fs::path& folder, bool ownersAreGone, const files::posix::FileCalls& calls)
{
    std::vector<Leftover> found;
    const auto abandonedBefore = calls.now() - abandonedAge;
    std::error_code error;

    for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
    {
        files::SiblingName name;

        if (! files::parseSiblingName (it->path().filename().native(), name))
            continue;

        const auto status = files::posix::statWithoutFollowing (it->path().native());
        const auto magic = name.suffix == RenameJournal::suffix ? RenameJournal::magic : presetMagic;

        if (status.isRegular && (ownersAreGone || status.lastChange < abandonedBefore) && beginsLike (it->path(), magic))
            found.push_back ({ it->path(), std::move (name) });
    }

    return found;
}

void repairFolder (const fs::path& folder, bool ownersAreGone, const files::posix::FileCalls& calls)
{
    auto leftovers = findLeftovers (folder, ownersAreGone, calls);

    // Renames first: finishing one removes the old file, which may lie aside as a backup.
    std::stable_partition (leftovers.begin(), leftovers.end(),
                           [] (const Leftover& l) { return l.name.suffix == RenameJournal::suffix; });

    for (const auto& leftover : leftovers)
    {
        if (leftover.name.suffix == RenameJournal::suffix)
            RenameJournal::repair (leftover.path, calls);
        else if (leftover.name.suffix == ".bak")
        {
            // A preset's older content, put aside to be replaced or removed: it goes back unless
            // a file has taken the name since. An empty one is a place kept for it that it never
            // reached.
            const auto status = files::posix::statWithoutFollowing (leftover.path.native());

            if (status.exists && status.sizeBytes == 0)
                calls.remove (leftover.path.native());
            else if (status.exists)
                files::restoreOrDiscardSibling (leftover.path.native(), folder / leftover.name.targetFileName, calls);
        }
        else if (leftover.name.suffix == ".tmp")
            calls.remove (leftover.path.native());   // content that never took its name
    }
}

void repairFolders (const StoreConfig& config, bool ownersAreGone)
{
    for (const auto& folderText : config.folders)
    {
        fs::path folder;

        if (! folderText.empty() && utf8ToPath (folderText, folder))
            repairFolder (folder, ownersAreGone, files::posix::systemFileCalls());
    }
}

bool hasLeftovers (const StoreConfig& config)
{
    for (const auto& folderText : config.folders)
    {
        fs::path folder;

        if (! folderText.empty() && utf8ToPath (folderText, folder)
            && ! findLeftovers (folder, true, files::posix::systemFileCalls()).empty())
            return true;
    }

    return false;
}

std::string firstFolder (const StoreConfig& config, bool create)
{
    fs::path folder;

    if (config.folders.empty() || config.folders.front().empty() || ! utf8ToPath (config.folders.front(), folder))
        return {};

    if (create)
    {
        std::error_code ignored;
        fs::create_directories (folder, ignored);
    }

    return folder.native();
}
} // namespace

PresetStoreLock::PresetStoreLock (const StoreConfig& config, int timeoutMs, bool createFirstFolder)
{
    const auto folder = firstFolder (config, createFirstFolder);

    if (! folder.empty())
        lock = std::make_unique<files::posix::FolderLock> (folder, timeoutMs);

    if (! isBusy())
        repairFolders (config, lock != nullptr && lock->getOutcome() == files::posix::FolderLock::Outcome::held);
}

bool PresetStoreLock::isBusy() const noexcept
{
    return lock != nullptr && lock->getOutcome() == files::posix::FolderLock::Outcome::busy;
}

void PresetStoreLock::repairLeftovers (const StoreConfig& config)
{
    if (hasLeftovers (config))
        const PresetStoreLock repairing (config, listingLockTimeoutMs, false);
}
} // namespace sarvel::presets
