// Tests of the preset store: folders, file names, listing, lookup by name, path checks and loading.
#include "presets/PresetFormat.h"
#include "presets/PresetStore.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace sarvel::presets;
using presettest::TemporaryFolder;

namespace
{
// Builds the text of a valid preset with one parameter through the real writer, so the files the
// tests put on disk are what a save would produce; listing and lookup then read the name and
// product from its header.
std::string presetText (const std::string& name, const std::string& product = "Tsd1")
{
    PresetRecord record;
    record.product = product;
    record.name = name;
    record.parameters = { { "mix", 0.25f } };

    std::string text;
    writePresetText (record, text);
    return text;
}

/** The listing's names joined with "|", in listing order. */
std::string listedNames (const std::vector<PresetListEntry>& entries)
{
    std::string joined;

    // An empty listing gives "", so a test for "nothing listed" compares with the empty string.
    for (const auto& entry : entries)
        joined += (joined.empty() ? "" : "|") + entry.name;

    return joined;
}
} // namespace

//==============================================================================
struct StemCase
{
    // The name given to presetFileStem, and the exact stem expected for it, byte for byte.
    std::string name;
    std::string stem;
};

// Makes gtest print the case by its input name rather than as raw bytes.
void PrintTo (const StemCase& c, std::ostream* os) { *os << c.name; }

class PresetFileStem : public ::testing::TestWithParam<StemCase> {};

// Each case checks the exact stem, the 96-byte cap and that the stem is not empty before the
// extension. For 100 letters the stem is 87 of them, a hyphen and 8 hex digits, 96 bytes in all.
// In the last case the 87-byte cut ends on a dot, which is trimmed like any trailing dot, leaving
// 86 letters before the hash.
TEST_P (PresetFileStem, MakesASafeStableFileName)
{
    const auto stem = presetFileStem (GetParam().name);

    EXPECT_EQ (stem, GetParam().stem);
    EXPECT_LE (stem.size(), 96u);
    EXPECT_TRUE (hasPresetExtension (stem + ".svpreset"));
}

// Reserved device names get a leading underscore even with a further extension. These are con,
// nul, aux, and com or lpt followed by one digit, superscript digits included; com10 and console
// stay. A leading dot becomes an underscore, so "..." keeps only that underscore. Each separator,
// reserved punctuation mark, control character or invalid byte becomes one underscore. Trailing
// dots and spaces are trimmed, and a name left empty becomes "preset".
INSTANTIATE_TEST_SUITE_P (
    Cases, PresetFileStem,
    ::testing::Values (
        StemCase { "Warm Tape", "Warm Tape" },
        StemCase { "Con.Tone", "_Con.Tone" },
        StemCase { "com1", "_com1" },
        StemCase { "COM0.x", "_COM0.x" },
        StemCase { "com10", "com10" },
        StemCase { "console", "console" },
        StemCase { "LPT\xc2\xb3", "_LPT\xc2\xb3" },
        StemCase { "lpt\xc2\xb9.a", "_lpt\xc2\xb9.a" },
        StemCase { "nul", "_nul" },
        StemCase { "Aux.tape.b", "_Aux.tape.b" },
        StemCase { ".hidden", "_hidden" },
        StemCase { "...", "_" },
        StemCase { "a/b:c", "a_b_c" },
        StemCase { "\"*<>?\\|", "_______" },
        StemCase { "tab\there", "tab_here" },
        StemCase { "c1\xc2\x85", "c1_" },
        StemCase { "bad\xff" "byte", "bad_byte" },
        StemCase { "Ends. .", "Ends" },
        StemCase { "   ", "preset" },
        StemCase { "caf\xc3\xa9", "caf\xc3\xa9" },
        // Long stems keep whole code points and end in a hash of the name's bytes.
        StemCase { std::string (100, 'a'), std::string (87, 'a') + "-00533790" },
        StemCase { std::string (86, 'a') + std::string (20, '.') + "z", std::string (86, 'a') + "-f0d8e63c" }));

// 64 four-byte code points make 256 bytes. A cut at 87 bytes would fall inside the 22nd code
// point, so the stem keeps 21 whole ones (84 bytes), then a hyphen and 8 hex digits, 93 bytes
// under the 96-byte cap.
TEST (PresetStore, LongMultiByteNameIsCutAtACodePointBoundary)
{
    std::string name;

    for (int i = 0; i < 64; ++i)
        name += "\xf0\x9f\x98\x80";

    const auto stem = presetFileStem (name);

    EXPECT_EQ (stem.size(), 93u);
    EXPECT_EQ (stem.substr (0, 84), name.substr (0, 84));
    EXPECT_EQ (stem.substr (84), "-39100754");
}

// joinPath accepts only a plain file name. It refuses an empty name, "." and "..", any name
// holding a separator, and bytes that are not valid UTF-8, so no name can point outside the
// folder.
TEST (PresetStore, JoinStaysInsideTheFolder)
{
    std::filesystem::path joined;

    EXPECT_TRUE (joinPath ("/p", "a b.svpreset", joined));
    EXPECT_EQ (joined.native(), "/p/a b.svpreset");

    for (const auto& name : std::initializer_list<std::string> { "", ".", "..", "a/b.svpreset", "bad\xff.svpreset" })
        EXPECT_FALSE (joinPath ("/p", name, joined)) << name;
}

// The extension matches in any letter case but must end the name and follow a non-empty stem, so a
// temporary suffix or an extra letter is not a preset.
TEST (PresetStore, ExtensionTest)
{
    EXPECT_TRUE (hasPresetExtension ("a.svpreset"));
    EXPECT_TRUE (hasPresetExtension ("a.SVPreset"));
    EXPECT_FALSE (hasPresetExtension (".svpreset"));
    EXPECT_FALSE (hasPresetExtension ("a.svpreset.tmp-1-2"));
    EXPECT_FALSE (hasPresetExtension ("a.svpresets"));
}

//==============================================================================
TEST (PresetStore, FolderCandidates)
{
    // The base must be absolute and non-empty; trailing separators are dropped before the fixed
    // subfolders and the product are appended, so both spellings give the same folder.
    const std::vector<std::string> expected { "/home/u/.config/Sarvel Audio/Presets/Tessaline Delay" };

    EXPECT_EQ (presetFolderCandidates ("/home/u/.config", "Tessaline Delay"), expected);
    EXPECT_EQ (presetFolderCandidates ("/home/u/.config//", "Tessaline Delay"), expected);
    EXPECT_TRUE (presetFolderCandidates ("", "Tessaline Delay").empty());
    EXPECT_TRUE (presetFolderCandidates ("relative/folder", "Tessaline Delay").empty());

    // A product that is empty, "." or "..", ends in a dot or space, or holds a separator, colon,
    // pipe or control character (0x7f included) gives no folder at all rather than a changed one.
    // So does one over 120 bytes; exactly 120 bytes is still accepted.
    for (const auto& product : std::initializer_list<std::string> { "", ".", "..", "Delay.", "Delay ", "a/b", "a:b", "a\\b", "a|b", "a\x01",
                                       "a\x7f", std::string (121, 'p') })
        EXPECT_TRUE (presetFolderCandidates ("/home/u/.config", product).empty()) << product;

    EXPECT_EQ (presetFolderCandidates ("/c", std::string (120, 'p')).size(), 1u);
}

// One environment for defaultPresetFolders: the values of the two variables and the base folder
// expected, to which the fixed subpath is appended.
struct EnvironmentCase
{
    const char* label;
    const char* configHome;
    const char* home;
    std::string folder;  // empty: no folder
};

void PrintTo (const EnvironmentCase& c, std::ostream* os) { *os << c.label; }

class PresetDefaultFolder : public ::testing::TestWithParam<EnvironmentCase> {};

// Both variables are set before defaultPresetFolders is called, since it takes its base from them.
TEST_P (PresetDefaultFolder, FollowsTheUserConfigurationFolder)
{
    presettest::ScopedEnvironment configHome ("XDG_CONFIG_HOME", GetParam().configHome);
    presettest::ScopedEnvironment home ("HOME", GetParam().home);
    const auto folders = defaultPresetFolders ("Tessaline Delay");

    if (GetParam().folder.empty())
        EXPECT_TRUE (folders.empty());
    else
        EXPECT_EQ (folders, std::vector<std::string> { GetParam().folder + "/Sarvel Audio/Presets/Tessaline Delay" });
}

// XDG_CONFIG_HOME is used, tidied, only when it is absolute, valid text and free of ".." segments.
// Otherwise the base is HOME plus "/.config", with HOME's trailing separator dropped, so "/" gives
// "/.config". A relative HOME, or invalid text in both, gives no folder.
INSTANTIATE_TEST_SUITE_P (
    Cases, PresetDefaultFolder,
    ::testing::Values (
        EnvironmentCase { "configHome", "/cfg", "/home/u", "/cfg" },
        EnvironmentCase { "configHomeTidied", "/cfg//x/./", "/home/u", "/cfg/x" },
        EnvironmentCase { "relativeConfigHome", "cfg", "/home/u", "/home/u/.config" },
        EnvironmentCase { "emptyConfigHome", "", "/home/u", "/home/u/.config" },
        EnvironmentCase { "climbingConfigHome", "/cfg/../etc", "/home/u", "/home/u/.config" },
        EnvironmentCase { "homeOnly", nullptr, "/home/u/", "/home/u/.config" },
        EnvironmentCase { "rootHome", nullptr, "/", "/.config" },
        EnvironmentCase { "relativeHome", nullptr, "home", "" },
        EnvironmentCase { "invalidText", "/cfg\xff", "/h\xfe", "" },
        EnvironmentCase { "nothing", nullptr, nullptr, "" }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

//==============================================================================
/** Two preset folders (the second under an odd but valid name) and a config for them. */
class PresetStoreFolders : public ::testing::Test
{
protected:
    // The second folder's name holds a space, so paths built from it must work unquoted. config
    // lists the folders in this order, and lookups and listings keep that order when a name
    // appears in both.
    void SetUp() override
    {
        first = root / "first";
        second = root / "second folder";
        std::filesystem::create_directories (first);
        std::filesystem::create_directories (second);
        config = { "Tsd1", { first, second } };
    }

    void put (const std::string& folder, const std::string& fileName, const std::string& bytes)
    {
        presettest::writeBytes (std::filesystem::path (folder) / fileName, bytes);
    }

    // Copies the record's name out even when the load fails, so tests can check that a refused
    // file leaves it empty.
    Result load (const std::string& path)
    {
        PresetRecord record;
        auto result = loadPresetFile (config, path, record);
        loadedName = record.name;
        return result;
    }

    TemporaryFolder root;
    // The two folders as strings, so tests can build file paths by concatenation.
    std::string first, second;
    StoreConfig config;
    std::string loadedName;
};

// Names compare ignoring case first, and a name that prefixes another comes first (Caf before
// café). "alpha" in the second folder equals "Alpha" ignoring case, so only the first folder's
// file is listed.
TEST_F (PresetStoreFolders, ListingSortsIgnoringCaseThenByBytes)
{
    for (const std::string name : { "beta", "Alpha", "alpha2", "Zed", "caf\xc3\xa9", "Caf" })
        put (first, name + "-file.svpreset", presetText (name));

    put (second, "b.svpreset", presetText ("alpha"));  // same name but for case: the first folder's wins

    const auto entries = listPresets (config);

    EXPECT_EQ (listedNames (entries), "Alpha|alpha2|beta|Caf|caf\xc3\xa9|Zed");
    EXPECT_EQ (entries.front().path, first + "/Alpha-file.svpreset");
}

// Only the upper-case extension and the file with a damaged body are listed. Dropped are another
// product, a header with a double space before the name, a header with version 2, a wrong or bare
// extension, an empty file, and a folder with the extension, whose contents are not searched.
TEST_F (PresetStoreFolders, ListingSkipsWhatIsNotAPresetOfThisProduct)
{
    put (first, "ok.SVPRESET", presetText ("Upper Extension"));
    put (first, "other.svpreset", presetText ("Other Product", "Abc1"));
    put (first, "damaged.svpreset", "SARVEL-PRESET 1\nproduct Tsd1\nname  bad\n");
    put (first, "newer.svpreset", "SARVEL-PRESET 2\nproduct Tsd1\nname Newer\n");
    put (first, "wrong-extension.txt", presetText ("Text File"));
    put (first, ".svpreset", presetText ("Only Extension"));
    put (first, "empty.svpreset", "");
    std::filesystem::create_directories (first + "/folder.svpreset");
    put (first + "/folder.svpreset", "inner.svpreset", presetText ("In Subfolder"));

    // Only the header is read while listing: a damaged body still lists.
    put (second, "body.svpreset", presetText ("Damaged Body") + "garbage");

    EXPECT_EQ (listedNames (listPresets (config)), "Damaged Body|Upper Extension");
}

// The link points at a real preset outside the store, and the FIFO has no writer. Neither is
// listed, and both load as missing with code 5. Opening a FIFO for reading waits for a writer, so
// the test can only finish if readFileHead returns without waiting.
TEST_F (PresetStoreFolders, LinksAndFifosWithThePresetExtensionAreNeitherListedNorRead)
{
    const auto outside = root / "outside.svpreset";
    put (root.path(), "outside.svpreset", presetText ("Outside"));
    ASSERT_EQ (::symlink (outside.c_str(), (first + "/link.svpreset").c_str()), 0);
    ASSERT_EQ (::mkfifo ((first + "/fifo.svpreset").c_str(), 0600), 0);
    put (first, "real.svpreset", presetText ("Real"));

    EXPECT_EQ (listedNames (listPresets (config)), "Real");

    for (const auto* name : { "/link.svpreset", "/fifo.svpreset" })
    {
        const auto result = load (first + name);
        EXPECT_EQ (result.code, 5) << name;
        EXPECT_EQ (result.message, "The preset file is missing.");
    }

    std::string head;
    EXPECT_FALSE (readFileHead (first + "/fifo.svpreset", head));
}

// 1003 presets pass the 1000 cap. "Late" would sort before every "P" name, so its absence shows
// that reading stops at the cap before the second folder, rather than trimming a sorted list of
// everything. What is kept is still sorted by presetEntryLess.
TEST_F (PresetStoreFolders, ListingStopsAtAThousandPresets)
{
    for (int i = 0; i < 1003; ++i)
        put (first, std::to_string (i) + ".svpreset", presetText ("P" + std::to_string (i)));

    put (second, "late.svpreset", presetText ("Late"));

    const auto entries = listPresets (config);

    EXPECT_EQ (entries.size(), 1000u);
    EXPECT_TRUE (std::is_sorted (entries.begin(), entries.end(), presetEntryLess));
    EXPECT_EQ (listedNames (entries).find ("Late"), std::string::npos);
}

// Every 41st of 2050 entries is a preset, 50 in all (0, 41, …, 2009). The test counts those among
// the first 2000 entries in the order the directory yields them, then expects the second folder's
// preset as well, so the 2000-entry limit applies per folder.
TEST_F (PresetStoreFolders, ListingLooksAtTwoThousandEntriesPerFolder)
{
    for (int i = 0; i < 2050; ++i)
        put (first, std::to_string (i) + (i % 41 == 0 ? ".svpreset" : ".txt"), presetText ("P" + std::to_string (i)));

    put (second, "next.svpreset", presetText ("Next Folder"));

    // Which presets fall within the first 2000 entries depends on the directory's own order.
    std::size_t expected = 0, visited = 0;

    for (const auto& entry : std::filesystem::directory_iterator (first))
        if (++visited <= 2000 && hasPresetExtension (entry.path().filename().string()))
            ++expected;

    const auto entries = listPresets (config);

    EXPECT_EQ (entries.size(), expected + 1);
    EXPECT_NE (listedNames (entries).find ("Next Folder"), std::string::npos);
}

//==============================================================================
TEST_F (PresetStoreFolders, LoadReadsAPresetOfTheStore)
{
    // Files in the second folder load as well. A preset of another product is refused with code 9
    // and leaves the record's name empty.
    put (second, "Warm.svpreset", presetText ("Warm"));

    EXPECT_TRUE (load (second + "/Warm.svpreset").wasOk());
    EXPECT_EQ (loadedName, "Warm");

    put (first, "other.svpreset", presetText ("Other", "Abc1"));
    EXPECT_EQ (load (first + "/other.svpreset").code, 9);
    EXPECT_EQ (loadedName, "");
}

// A path taken from a listing can go stale; load then reports code 5 with the same message as any
// missing file.
TEST_F (PresetStoreFolders, FileDeletedAfterListingIsMissing)
{
    put (first, "gone.svpreset", presetText ("Gone"));
    const auto entries = listPresets (config);
    ASSERT_EQ (entries.size(), 1u);

    std::filesystem::remove (entries[0].path);
    const auto result = load (entries[0].path);

    EXPECT_EQ (result.code, 5);
    EXPECT_EQ (result.message, "The preset file is missing.");
}

// Each path is refused with code 6, whether or not a file exists there. The paths are: outside the
// store, in a subfolder, climbing out with "..", a ".." step back into the folder, a wrong
// extension, a folder matching only ignoring case, a relative path, and invalid UTF-8.
TEST_F (PresetStoreFolders, PathsOutsideTheFoldersAreRefused)
{
    std::filesystem::create_directories (first + "/sub");
    put (root.path(), "outside.svpreset", presetText ("Outside"));
    put (first + "/sub", "inner.svpreset", presetText ("Inner"));
    put (first, "a.txt", presetText ("Text"));

    const std::string upperFolder = root / "FIRST";
    std::filesystem::create_directories (upperFolder);
    put (upperFolder, "x.svpreset", presetText ("Upper Folder"));

    for (const auto& path : { root / "outside.svpreset", first + "/sub/inner.svpreset", first + "/../outside.svpreset",
                              first + "/sub/../a.svpreset", first + "/a.txt", upperFolder + "/x.svpreset",
                              std::string ("relative.svpreset"), first + "/bad\xff.svpreset" })
    {
        const auto result = load (path);
        EXPECT_EQ (result.code, 6) << path;
        EXPECT_EQ (result.message, "That is not one of this plugin's presets.");
    }

    // Spelling the folder with redundant separators is still the folder.
    put (first, "fine.svpreset", presetText ("Fine"));
    std::filesystem::path checked;
    // Doubled separators and "." segments still match the folder, both for the path check and for
    // load.
    EXPECT_TRUE (isPresetPathInStore (config, first + "//./fine.svpreset", checked));
    EXPECT_TRUE (load (first + "//./fine.svpreset").wasOk());
}

// The padding brings the two files to exactly 1048576 and 1048577 bytes, one on each side of the
// limit, so only the larger fails with code 7.
TEST_F (PresetStoreFolders, LoadChecksTheSizeBeforeParsing)
{
    auto text = presetText ("Big");
    put (first, "exact.svpreset", text + std::string (1048576 - text.size(), 'x'));
    put (first, "over.svpreset", text + std::string (1048577 - text.size(), 'x'));

    // Exactly 1 MiB is read (and then refused only for the bytes after the end line).
    EXPECT_EQ (load (first + "/exact.svpreset").message, "The preset file is damaged.");

    const auto result = load (first + "/over.svpreset");
    EXPECT_EQ (result.code, 7);
    EXPECT_EQ (result.message, "That file is too large to be a preset.");
}

// Root ignores file permissions, so the test is skipped there. Otherwise the file exists but
// cannot be opened, which gives code 4 rather than code 5.
TEST_F (PresetStoreFolders, UnreadableFileIsAReadFailure)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";

    put (first, "locked.svpreset", presetText ("Locked"));
    std::filesystem::permissions (first + "/locked.svpreset", std::filesystem::perms::none);

    const auto result = load (first + "/locked.svpreset");
    EXPECT_EQ (result.code, 4);
    EXPECT_EQ (result.message, "Could not read the preset.");
}

//==============================================================================
TEST_F (PresetStoreFolders, FindsTheFileANameWouldUse)
{
    // The name is trimmed before it becomes a file name, so "  Warm " finds Warm.svpreset in the
    // second folder, and stored returns the header's name. "..." maps to the stem "_", and no such
    // file exists.
    std::string stored, path;

    EXPECT_FALSE (findPresetByName (config, "Warm", stored, path));

    put (second, "Warm.svpreset", presetText ("Warm"));
    ASSERT_TRUE (findPresetByName (config, "  Warm ", stored, path));
    EXPECT_EQ (stored, "Warm");
    EXPECT_EQ (path, second + "/Warm.svpreset");

    EXPECT_FALSE (findPresetByName (config, "...", stored, path));
}

// A file at the name's path blocks the name whatever product it holds, and stored gives that
// file's header name. When the header cannot be read, stored falls back to the searched name.
TEST_F (PresetStoreFolders, AnyFileBlocksItsNameAndReportsItsOwnHeaderName)
{
    std::string stored, path;

    put (first, "Lead.svpreset", presetText ("Lead Other", "Abc1"));
    ASSERT_TRUE (findPresetByName (config, "Lead", stored, path));
    EXPECT_EQ (stored, "Lead Other");

    put (first, "Pad.svpreset", "no header");
    ASSERT_TRUE (findPresetByName (config, "Pad", stored, path));
    EXPECT_EQ (stored, "Pad");
}

// One file put in the second folder and a name searched. found says whether the lookup must report
// it; if so, at that file and under its header name.
struct CaseVariant
{
    const char* label;
    std::string existingFile;
    std::string existingName;
    std::string product;
    std::string searched;
    bool found;
};

void PrintTo (const CaseVariant& c, std::ostream* os) { *os << c.label; }

// 60 two-byte code points make 120 bytes, so with any ending the name is over the 96-byte cap and
// its stem ends in a hash.
std::string longName (const std::string& ending)
{
    std::string name;

    for (int i = 0; i < 60; ++i)
        name += "\xc3\xa9";

    return name + ending;
}

class PresetCaseVariant : public PresetStoreFolders, public ::testing::WithParamInterface<CaseVariant> {};

// Only one file exists, in the second folder, so a found path must point there.
TEST_P (PresetCaseVariant, NamesDifferingOnlyInLetterCaseAreOnePreset)
{
    const auto& c = GetParam();
    put (second, c.existingFile, presetText (c.existingName, c.product));

    std::string stored, path;
    ASSERT_EQ (findPresetByName (config, c.searched, stored, path), c.found);

    if (c.found)
    {
        EXPECT_EQ (stored, c.existingName);
        EXPECT_EQ (path, second + "/" + c.existingFile);
    }
}

// A name matches a file whose stem or extension differ only in letter case, whatever product it
// holds. It also matches a file of this product whose header name matches ignoring case, whatever
// its file name. A foreign product's header name alone matches nothing, and neither does a longer
// name. In the long-name case the hashes differ, so only the header name links the two.
INSTANTIATE_TEST_SUITE_P (
    Cases, PresetCaseVariant,
    ::testing::Values (
        CaseVariant { "stem", "lead.svpreset", "lead", "Tsd1", "Lead", true },
        CaseVariant { "extension", "Lead.SVPRESET", "Lead", "Tsd1", "Lead", true },
        CaseVariant { "foreignFileName", "LEAD.svpreset", "Something", "Abc1", "lead", true },
        CaseVariant { "storedName", "renamed-by-hand.svpreset", "Long Name", "Tsd1", "long NAME", true },
        // Long stems end in a hash of the exact name, so case variants get different file names.
        CaseVariant { "longStems", presetFileStem (longName ("abcd")) + ".svpreset", longName ("abcd"), "Tsd1",
                      longName ("aBcD"), true },
        CaseVariant { "foreignStoredName", "x.svpreset", "Long Name", "Abc1", "Long Name", false },
        CaseVariant { "otherName", "leader.svpreset", "Leader", "Tsd1", "Lead", false }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

TEST_F (PresetStoreFolders, CaseVariantInAnEarlierFolderWins)
{
    // Both files hold the name ignoring case. The first folder is searched first, so its file is
    // reported even though the second folder holds the exact spelling.
    put (first, "LEAD.svpreset", presetText ("LEAD"));
    put (second, "Lead.svpreset", presetText ("Lead"));

    std::string stored, path;
    ASSERT_TRUE (findPresetByName (config, "Lead", stored, path));
    EXPECT_EQ (path, first + "/LEAD.svpreset");  // folders keep their order; the case variant is in the first
}

// The first path is removed only when the second exists and is a different file. A missing target,
// the same path with a doubled separator, or two hard-linked names of one file all leave it in
// place. A path outside the store is never removed.
TEST_F (PresetStoreFolders, CaseOnlyRenameRemovesTheOldFileUnlessBothNamesAreOneFile)
{
    put (first, "Lead.svpreset", presetText ("Lead"));
    put (first, "LEAD.svpreset", presetText ("LEAD"));

    EXPECT_FALSE (removeReplacedPresetFile (config, first + "/Lead.svpreset", first + "/Missing.svpreset"));
    EXPECT_FALSE (removeReplacedPresetFile (config, first + "/Lead.svpreset", first + "//Lead.svpreset"));
    EXPECT_TRUE (removeReplacedPresetFile (config, first + "/Lead.svpreset", first + "/LEAD.svpreset"));
    EXPECT_EQ (presettest::listFolder (first), "LEAD.svpreset");

    // A case-blind file system shows one file under both spellings; a hard link stands in for it.
    ASSERT_EQ (::link ((first + "/LEAD.svpreset").c_str(), (first + "/lead.svpreset").c_str()), 0);
    // Both names reach one file through the hard link, so they count as the same file.
    EXPECT_TRUE (isSamePresetFile (first + "/LEAD.svpreset", first + "/lead.svpreset"));
    EXPECT_FALSE (removeReplacedPresetFile (config, first + "/LEAD.svpreset", first + "/lead.svpreset"));
    EXPECT_EQ (presettest::listFolder (first), "LEAD.svpreset|lead.svpreset");

    // Never outside the store.
    put (root.path(), "outside.svpreset", presetText ("Outside"));
    EXPECT_FALSE (removeReplacedPresetFile (config, root / "outside.svpreset", first + "/LEAD.svpreset"));
    EXPECT_TRUE (std::filesystem::exists (root / "outside.svpreset"));
}

//==============================================================================
struct CopyCase
{
    std::string ownFile;   // the user's preset "Pad"
    std::string copyFile;  // a copy passed around, under another file name
    std::string copyName;  // the name in the copy's header
};

void PrintTo (const CopyCase& c, std::ostream* os) { *os << c.ownFile << " and " << c.copyFile; }

class PresetCopyOfAName : public PresetStoreFolders, public ::testing::WithParamInterface<CopyCase> {};

// The listing shows one "Pad" entry naming the user's own file, and the lookup by that name
// returns the same path, so listing and lookup agree on one file for the name.
TEST_P (PresetCopyOfAName, ListingTakesTheFileThatTheLookupTakes)
{
    const auto& c = GetParam();

    // Both orders of creation, so that the directory's own order cannot pick the right file.
    for (const auto copyFirst : { true, false })
    {
        SCOPED_TRACE (copyFirst ? "copy written first" : "copy written last");
        // The folder is emptied and made again for each order, so the second pass holds no files
        // from the first.
        std::filesystem::remove_all (first);
        std::filesystem::create_directories (first);

        put (first, copyFirst ? c.copyFile : c.ownFile, presetText (copyFirst ? c.copyName : "Pad"));
        put (first, copyFirst ? c.ownFile : c.copyFile, presetText (copyFirst ? "Pad" : c.copyName));

        const auto entries = listPresets (config);
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].name, "Pad");
        EXPECT_EQ (entries[0].path, first + "/" + c.ownFile);

        std::string stored, path;
        ASSERT_TRUE (findPresetByName (config, entries[0].name, stored, path));
        EXPECT_EQ (path, entries[0].path);
    }
}

// A file named exactly after the name wins over any copy, whatever the copy's file name sorts as
// or its header's letter case. The copies named "PAD" and "pad" merge with "Pad" ignoring case, so
// one entry is listed.
INSTANTIATE_TEST_SUITE_P (
    CopyNames, PresetCopyOfAName,
    ::testing::Values (CopyCase { "Pad.svpreset", "Pad (1).svpreset", "Pad" },
                       CopyCase { "Pad.svpreset", "Pad copy.svpreset", "Pad" },
                       CopyCase { "Pad.svpreset", "aaa.svpreset", "Pad" },
                       CopyCase { "Pad.svpreset", "zzz.svpreset", "Pad" },
                       CopyCase { "Pad.svpreset", "Pad-2.svpreset", "Pad" },
                       CopyCase { "Pad.svpreset", "0.svpreset", "PAD" },
                       CopyCase { "Pad.svpreset", "~.svpreset", "pad" },
                       CopyCase { "Pad.svpreset", "Pad.svpreset.svpreset", "Pad" },
                       // Without a file named exactly after the name, the one named so but for
                       // letter case is the lookup's, before any other.
                       CopyCase { "pad.svpreset", "Pad (1).svpreset", "Pad" },
                       CopyCase { "PAD.SVPRESET", "zzz.svpreset", "Pad" }));

// Each searched name differs from its file's stem only in letter case, as "brand NEW 0" against
// "Brand New 0.svpreset". The lookup must find all 50 among 3000 files, past the 2000 entries the
// listing examines.
TEST_F (PresetStoreFolders, CaseOnlyTwinIsFoundBeyondTheEntriesTheListingExamines)
{
    // 3000 presets; every 60th is searched in other letter case, wherever the folder lists it.
    for (int i = 0; i < 3000; ++i)
    {
        const auto name = (i % 60 == 0 ? "Brand New " : "Preset ") + std::to_string (i);
        put (first, name + ".svpreset", presetText (name));
    }

    int reportedFree = 0;

    for (int i = 0; i < 3000; i += 60)
    {
        std::string stored, path;

        if (! findPresetByName (config, "brand NEW " + std::to_string (i), stored, path))
            ++reportedFree;
        else
            EXPECT_EQ (stored, "Brand New " + std::to_string (i));
    }

    EXPECT_EQ (reportedFree, 0) << reportedFree << " of 50 case-only twins were reported free";

    // The listing keeps its limits: 2000 entries examined, 1000 presets listed.
    EXPECT_EQ (listPresets (config).size(), 1000u);
}
