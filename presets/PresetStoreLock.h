// One preset operation at a time across windows and processes, and the repair of what a killed one left.
#pragma once

#include "presets/PosixFileLayer.h"
#include "presets/PresetStore.h"

#include <memory>

namespace sarvel::presets
{
/** Held by every save, rename and delete from before it looks at the files until it is done: a
    lock on the store's first folder, so that of two windows acting at once one acts after the
    other and sees what the first did. Whoever takes it finishes or undoes, first, whatever an
    operation killed midway left in the store's folders: holding the lock proves that no
    operation is under way. Where the folder cannot be locked at all (a network mount without a
    lock service), operations go ahead without it, and only what was left more than an hour
    ago is repaired. */
class PresetStoreLock
{
public:
    /** Waits at most timeoutMs for another window's operation. A save creates the first folder
        if it is missing; the others leave a missing folder alone. */
    PresetStoreLock (const StoreConfig& config, int timeoutMs, bool createFirstFolder);

    /** Another window kept the store for the whole time allowed: the operation must not go on. */
    bool isBusy() const noexcept;

    /** For the listing: repairs the store's folders if anything was left in them, waiting only
        briefly for another window that is at work there. */
    static void repairLeftovers (const StoreConfig& config);

private:
    std::unique_ptr<files::posix::FolderLock> lock;
};
} // namespace sarvel::presets
