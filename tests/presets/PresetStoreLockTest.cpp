// The store's lock and the repair of leftovers: only what the store made goes, and never while another window works.
#include "presets/AtomicFileWriter.h"
#include "presets/PresetFormat.h"
#include "presets/PresetStoreLock.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sarvel::presets;
using presettest::TemporaryFolder;

namespace
{
std::string presetText (const std::string& name)
{
    std::string text;
    writePresetText ({ "Tsd1", name, { { "mix", 0.25f } }, {} }, text);
    return text;
}

/** A file under a name that the store gives, with the content given, left as a process killed
    midway would leave it. */
std::string leaveSibling (const std::string& folder, const std::string& targetFileName, const char* suffix, const std::string& content)
{
    auto sibling = sarvel::files::createUniqueSiblingFile (std::filesystem::path (folder) / targetFileName, suffix);
    const auto path = sibling.getPath();
    sibling.release();
    sibling.closeHandle();
    presettest::writeBytes (path, content);
    return std::filesystem::path (path).filename().string();
}

struct LeftoverCase
{
    const char* label;
    bool leadThere;               // Lead.svpreset in place
    const char* suffix;           // what the store names it by
    std::function<std::string()> content;
    bool removed;                 // else it stays, untouched
    bool leadAfter;               // Lead.svpreset in place after the listing
};

void PrintTo (const LeftoverCase& c, std::ostream* os) { *os << c.label; }

class PresetStoreLeftovers : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P (PresetStoreLeftovers, TheListingRepairsOnlyWhatTheStoreMade)
{
    const auto& c = GetParam();
    TemporaryFolder root;
    const auto folder = root / "presets";
    std::filesystem::create_directories (folder);

    if (c.leadThere)
        presettest::writeBytes (folder + "/Lead.svpreset", presetText ("Lead"));

    const auto leftover = leaveSibling (folder, "Lead.svpreset", c.suffix, c.content());
    const auto content = presettest::readBytes (folder + "/" + leftover);

    const auto listed = listPresets ({ "Tsd1", { folder } });

    EXPECT_EQ (std::filesystem::exists (folder + "/" + leftover), ! c.removed);
    EXPECT_EQ (std::filesystem::exists (folder + "/Lead.svpreset"), c.leadAfter);
    EXPECT_EQ (listed.size(), c.leadAfter ? 1u : 0u);

    if (! c.removed)
    {
        EXPECT_EQ (presettest::readBytes (folder + "/" + leftover), content);
    }

    for (const auto& entry : listed)
    {
        EXPECT_EQ (entry.path, folder + "/Lead.svpreset") << "a leftover was listed";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Kinds, PresetStoreLeftovers,
    ::testing::Values (
        // A save killed before its new content took the preset's name.
        LeftoverCase { "savedContent", true, ".tmp", [] { return presetText ("Lead"); }, true, true },
        LeftoverCase { "contentCutShort", true, ".tmp", [] { return std::string ("SARVEL-PRE"); }, true, true },
        LeftoverCase { "nothingWrittenYet", true, ".tmp", [] { return std::string(); }, true, true },
        // A replace killed with the old content put aside: it goes back only where nothing
        // took the name since.
        LeftoverCase { "oldContentBesideANewerFile", true, ".bak", [] { return presetText ("Lead"); }, true, true },
        LeftoverCase { "oldContentWithTheNameFree", false, ".bak", [] { return presetText ("Lead"); }, true, true },
        LeftoverCase { "placeNeverFilled", false, ".bak", [] { return std::string(); }, true, false },
        // Under a name the store gives, but not what the store writes there: someone else's.
        LeftoverCase { "someoneElsesNotes", true, ".tmp", [] { return std::string ("my notes on the Lead preset\n"); }, false, true },
        LeftoverCase { "someoneElsesBackup", false, ".bak", [] { return std::string ("\x89PNG\r\n"); }, false, false }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

TEST (PresetStoreLock, WhileAnotherWindowWorksItsFilesStayAndItsWaitIsShort)
{
    TemporaryFolder root;
    const auto folder = root / "presets";
    std::filesystem::create_directories (folder);
    presettest::writeBytes (folder + "/Lead.svpreset", presetText ("Lead"));
    const auto underWay = leaveSibling (folder, "Pad.svpreset", ".tmp", presetText ("Pad"));

    {
        // Another window in the middle of saving Pad.
        const sarvel::files::posix::FolderLock other (folder, 0);
        ASSERT_EQ (other.getOutcome(), sarvel::files::posix::FolderLock::Outcome::held);

        EXPECT_EQ (listPresets ({ "Tsd1", { folder } }).size(), 1u);
        EXPECT_TRUE (std::filesystem::exists (folder + "/" + underWay)) << "the listing removed what another window is writing";

        const PresetStoreLock lock ({ "Tsd1", { folder } }, 0, false);
        EXPECT_TRUE (lock.isBusy());
        EXPECT_TRUE (std::filesystem::exists (folder + "/" + underWay));
    }

    // Once it is gone without finishing, the next listing tidies up.
    EXPECT_EQ (listPresets ({ "Tsd1", { folder } }).size(), 1u);
    EXPECT_EQ (presettest::listFolder (folder), "Lead.svpreset");
}
} // namespace
