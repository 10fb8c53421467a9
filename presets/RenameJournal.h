// The note a rename keeps in its folder while it moves a preset to a new file.
#pragma once

#include "presets/AtomicFileWriter.h"
#include "presets/PosixFileLayer.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace sarvel::presets
{
/** A rename writes the preset under its new file name and then removes the old file; killed in
    between, it would leave the preset twice. So before the new file takes its name, the rename
    notes both names and which files they are to hold, in a hidden sibling of the new file. The
    note goes when the rename is done (this object's destructor); one that outlived its rename
    lets whoever comes next finish it (the new file is in place: the old one goes) or undo it
    (the old one stays). */
class RenameJournal
{
public:
    RenameJournal (std::filesystem::path folder, std::string fromFileName, std::string toFileName,
                   const files::posix::FileIdentity& from);

    /** Writes the note, naming the new file by its identity, and makes it durable. */
    bool write (const files::posix::FileIdentity& to);

    static constexpr std::string_view suffix = ".ren";
    static constexpr std::string_view magic = "SARVEL-RENAME ";

    /** Finishes what the note at notePath describes, as far as it was got, and removes the note;
        for a rename that is no longer under way. A note that cannot be read only goes. */
    static void repair (const std::filesystem::path& notePath, const files::posix::FileCalls& calls);

private:
    std::filesystem::path folder;
    std::string fromFileName, toFileName;
    files::posix::FileIdentity from;
    files::UniqueSiblingFile note;
};
} // namespace sarvel::presets
