// Two plug-in windows on one preset folder: two processes with the real preset manager, released together.
#include "PresetTestSupport.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FileSystemShims.h"

#include "presets/PresetFormat.h"
#include "presets/PresetStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <thread>
#include <unistd.h>

using tessaline::test::ChildProgram;
using presettest::TemporaryFolder;

namespace
{
constexpr int trials = 50;

/** One window's action: the arguments of preset_window after the folder. */
using Action = std::vector<std::string>;

struct Shown
{
    std::string first, second;  // what each window showed, as preset_window prints it
};

/** Starts both windows on the folder, each on a file system with the given shims, lets both get
    ready, then releases them: the one at once, the other lagging by up to two milliseconds, so
    that the trials meet each other's steps at many points. */
Shown runTogether (const std::string& folder, const Action& first, const Action& second, const std::vector<std::string>& shims,
                   std::mt19937& random)
{
    int releaseFirst[2], releaseSecond[2];

    if (::pipe2 (releaseFirst, O_CLOEXEC) != 0)
        return {};

    if (::pipe2 (releaseSecond, O_CLOEXEC) != 0)
    {
        ::close (releaseFirst[0]);
        ::close (releaseFirst[1]);
        return {};
    }

    const auto command = [&folder] (const Action& action)
    {
        Action arguments { PRESET_WINDOW_PATH, folder };
        arguments.insert (arguments.end(), action.begin(), action.end());
        return arguments;
    };

    const auto environment = shims.empty() ? std::vector<std::string> {} : tessaline::test::preloading (shims);
    ChildProgram a (command (first), releaseFirst[0], environment), b (command (second), releaseSecond[0], environment);
    ::close (releaseFirst[0]);
    ::close (releaseSecond[0]);

    const auto ready = a.readLine() == "ready" && b.readLine() == "ready";
    const auto lagMicroseconds = std::uniform_int_distribution<int> (-2000, 2000) (random);

    // Each reads the end of its input then.
    ::close (lagMicroseconds < 0 ? releaseSecond[1] : releaseFirst[1]);
    std::this_thread::sleep_for (std::chrono::microseconds (std::abs (lagMicroseconds)));
    ::close (lagMicroseconds < 0 ? releaseFirst[1] : releaseSecond[1]);

    if (! ready)
        return {};

    return { a.readAll(), b.readAll() };
}

/** The normalised "a_feedback" a preset file holds; NaN when there is no such preset. */
float storedFeedback (const std::string& file)
{
    sarvel::presets::PresetRecord record;

    if (sarvel::presets::readPresetText (presettest::readBytes (file), "Tsd1", record).wasOk())
        for (const auto& parameter : record.parameters)
            if (parameter.id == "a_feedback")
                return parameter.value;

    return std::nanf ("");
}

bool holds (const std::string& file, float value)
{
    return std::abs (storedFeedback (file) - value) < 0.001f;
}

const std::string saved = "none\n";

struct TwoWindowCase
{
    const char* label;
    std::function<void (const std::string& folder)> setUp;
    Action first, second;
    std::vector<std::string> firstMayShow, secondMayShow;

    /** How far the outcome lies from what the two give in one order or the other: saves that a
        window reported as done but that no file holds, two conflicting actions both reported as
        done, presets that no order leaves. 0 for an outcome of some order. */
    std::function<int (const std::string& folder, const Shown&)> faults;

    std::vector<std::string> shims = {};   // what the windows' file system refuses
};

void PrintTo (const TwoWindowCase& c, std::ostream* os) { *os << c.label; }

class PresetTwoWindows : public ::testing::TestWithParam<TwoWindowCase> {};

TEST_P (PresetTwoWindows, EndAsTheyWouldInOneOrderOrTheOther)
{
    const auto& c = GetParam();
    TemporaryFolder root;
    int faulty = 0;
    std::map<std::string, int> outcomes;
    std::mt19937 random (20261215);

    for (int trial = 0; trial < trials; ++trial)
    {
        const auto folder = root / ("trial " + std::to_string (trial));
        std::filesystem::create_directories (folder);

        if (c.setUp)
            c.setUp (folder);

        const auto shown = runTogether (folder, c.first, c.second, c.shims, random);

        EXPECT_NE (std::find (c.firstMayShow.begin(), c.firstMayShow.end(), shown.first), c.firstMayShow.end())
            << "trial " << trial << " first window showed: " << shown.first;
        EXPECT_NE (std::find (c.secondMayShow.begin(), c.secondMayShow.end(), shown.second), c.secondMayShow.end())
            << "trial " << trial << " second window showed: " << shown.second;

        const auto faultsHere = c.faults (folder, shown);
        faulty += faultsHere != 0 ? 1 : 0;

        if (faultsHere != 0)
            std::cout << "trial " << trial << " ended as no order would; the folder holds " << presettest::listFolder (folder)
                      << "\nfirst: " << shown.first << "second: " << shown.second;

        ++outcomes["first: " + shown.first + "second: " + shown.second];
    }

    std::cout << c.label << ": " << faulty << " of " << trials << " trials ended as no order would\n";

    for (const auto& [outcome, count] : outcomes)
        std::cout << count << " trials:\n" << outcome;

    EXPECT_EQ (faulty, 0);
}

void writeLead (const std::string& folder)
{
    std::string text;
    ASSERT_TRUE (sarvel::presets::writePresetText ({ "Tsd1", "Lead", { { "a_feedback", 0.5f } }, {} }, text).wasOk());
    presettest::writeBytes (folder + "/Lead.svpreset", text);
}

bool exists (const std::string& folder, const char* fileName)
{
    return std::filesystem::exists (folder + "/" + fileName);
}

const std::string replaceQuestion = "confirm Replace preset?: A preset called \"Pad\" already exists. Replace it with the current settings?\n";
const std::string renameMissing = "message Could not rename preset: The preset file is missing.\n";
const std::string renameFailed = "message Could not rename preset: Could not rename the preset.\n";
const std::string deleteFailed = "message Could not delete preset: Could not delete the preset.\n";
const std::string renameNotThere = "message Could not rename preset: That is not one of this plugin's presets.\n";
const std::string deleteNotThere = "message Could not delete preset: That is not one of this plugin's presets.\n";

/** Both save "Pad" as a new preset: one saves, the other is asked "Replace?". */
int sameNewNameFaults (const std::string& folder, const Shown& shown)
{
    const auto pad = folder + "/Pad.svpreset";
    return int (shown.first == saved && ! holds (pad, 0.25f)) + int (shown.second == saved && ! holds (pad, 0.75f))
         + int (shown.first == saved && shown.second == saved);
}

INSTANTIATE_TEST_SUITE_P (
    Trials, PresetTwoWindows,
    ::testing::Values (
        TwoWindowCase { "sameNewName", {}, { "save", "Pad", "0.25" }, { "save", "Pad", "0.75" },
                        { saved, replaceQuestion }, { saved, replaceQuestion }, sameNewNameFaults },
        // Where a rename cannot refuse to replace and there are no hard links, as on some network
        // mounts.
        TwoWindowCase { "sameNewNameWithoutSafeRenameOrLinks", {}, { "save", "Pad", "0.25" }, { "save", "Pad", "0.75" },
                        { saved, replaceQuestion }, { saved, replaceQuestion }, sameNewNameFaults,
                        { tessaline::test::shims::noRenameNoReplace, tessaline::test::shims::noHardLinks } },
        // Where the folder cannot be locked (no lock service), the windows go ahead without it.
        TwoWindowCase { "sameNewNameWithoutLocks", {}, { "save", "Pad", "0.25" }, { "save", "Pad", "0.75" },
                        { saved, replaceQuestion }, { saved, replaceQuestion }, sameNewNameFaults,
                        { tessaline::test::shims::noRecordLocks } },
        // One renames Lead to Solo while the other replaces Lead: the replaced settings live on.
        TwoWindowCase { "renameWhileReplaced", writeLead, { "rename", "Lead", "Solo" }, { "replace", "Lead", "0.75" },
                        { saved, renameMissing, renameFailed, renameNotThere }, { saved },
                        [] (const std::string& folder, const Shown& shown)
                        {
                            const auto lead = folder + "/Lead.svpreset", solo = folder + "/Solo.svpreset";
                            return int (shown.first == saved && ! std::filesystem::exists (solo))
                                 + int (shown.second == saved && ! holds (lead, 0.75f) && ! holds (solo, 0.75f));
                        } },
        // Both rename Lead: one becomes Solo or Duo, the other finds Lead gone.
        TwoWindowCase { "renameTwice", writeLead, { "rename", "Lead", "Solo" }, { "rename", "Lead", "Duo" },
                        { saved, renameMissing, renameFailed, renameNotThere }, { saved, renameMissing, renameFailed, renameNotThere },
                        [] (const std::string& folder, const Shown& shown)
                        {
                            const auto solo = exists (folder, "Solo.svpreset"), duo = exists (folder, "Duo.svpreset"),
                                       lead = exists (folder, "Lead.svpreset");
                            const auto presets = int (solo) + int (duo) + int (lead);
                            return int (shown.first == saved && shown.second == saved) + int (presets != 1)
                                 + int (shown.first == saved && ! solo) + int (shown.second == saved && ! duo)
                                 + int (shown.first != saved && shown.second != saved && ! lead);
                        } },
        // One renames Lead to Solo while the other deletes Lead: either Solo stays and the delete
        // finds nothing, or nothing stays and the rename finds nothing.
        TwoWindowCase { "renameWhileDeleted", writeLead, { "rename", "Lead", "Solo" }, { "delete", "Lead" },
                        { saved, renameMissing, renameFailed, renameNotThere }, { saved, deleteFailed, deleteNotThere },
                        [] (const std::string& folder, const Shown& shown)
                        {
                            const auto solo = exists (folder, "Solo.svpreset"), lead = exists (folder, "Lead.svpreset");
                            return int (shown.first == saved && shown.second == saved) + int (lead)
                                 + int (solo != (shown.first == saved)) + int (shown.first != saved && shown.second != saved);
                        } }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });
} // namespace

namespace
{
/** Renames Lead to Solo in a window of its own; kills the window after killAfter unless it is
    negative. Returns how long the window took from its release until it said what it showed. */
std::chrono::microseconds renameLead (const std::string& folder, std::chrono::microseconds killAfter)
{
    int release[2];

    if (::pipe2 (release, O_CLOEXEC) != 0)
        return {};

    ChildProgram window ({ PRESET_WINDOW_PATH, folder, "rename", "Lead", "Solo" }, release[0]);
    ::close (release[0]);

    if (window.readLine() != "ready")
    {
        ::close (release[1]);
        return {};
    }

    const auto released = std::chrono::steady_clock::now();
    ::close (release[1]);

    if (killAfter.count() >= 0)
    {
        std::this_thread::sleep_until (released + killAfter);
        window.kill();
    }

    window.readLine();
    const auto took = std::chrono::steady_clock::now() - released;
    window.wait();
    return std::chrono::duration_cast<std::chrono::microseconds> (took);
}

/** Files in the folder that are no presets. */
std::vector<std::string> leftovers (const std::string& folder)
{
    std::vector<std::string> names;

    for (const auto& entry : std::filesystem::directory_iterator (folder))
    {
        const auto name = entry.path().filename().string();

        if (! sarvel::presets::hasPresetExtension (name))
            names.push_back (name);
    }

    return names;
}
} // namespace

TEST (PresetWindowKilled, ARenameCutShortIsFinishedOrUndoneByTheNextListingOrSave)
{
    constexpr int killTrials = 100;
    TemporaryFolder root;

    // How long a whole rename takes here, from the window's release until it has said what it
    // showed (the middle of five, on a busy machine); the kills fall anywhere in that time.
    std::vector<std::chrono::microseconds> renames;

    for (int reference = 0; reference < 5; ++reference)
    {
        const auto referenceFolder = root / ("reference " + std::to_string (reference));
        std::filesystem::create_directories (referenceFolder);
        writeLead (referenceFolder);
        renames.push_back (renameLead (referenceFolder, std::chrono::microseconds (-1)));
        ASSERT_TRUE (exists (referenceFolder, "Solo.svpreset"));
    }

    std::sort (renames.begin(), renames.end());
    const auto wholeRename = renames[renames.size() / 2];

    std::mt19937 random (20261216);
    int twice = 0, lost = 0, leftBehind = 0;

    for (int trial = 0; trial < killTrials; ++trial)
    {
        const auto folder = root / ("trial " + std::to_string (trial));
        std::filesystem::create_directories (folder);
        writeLead (folder);

        const auto killAfter = std::chrono::microseconds (std::uniform_int_distribution<long> (0, wholeRename.count()) (random));
        renameLead (folder, killAfter);

        // The next window to list the folder, or to save there (a preset of its own).
        std::size_t listedLeads = 1;

        if (trial % 2 == 1)
        {
            ChildProgram next ({ PRESET_WINDOW_PATH, folder, "save", "Pad", "0.5" });
            EXPECT_EQ (next.readLine(), "ready");
            EXPECT_EQ (next.readAll(), saved);
        }
        else
        {
            listedLeads = sarvel::presets::listPresets ({ "Tsd1", { folder } }).size();
        }

        const auto lead = exists (folder, "Lead.svpreset"), solo = exists (folder, "Solo.svpreset");
        const auto left = leftovers (folder);

        twice += (lead && solo) || listedLeads > 1 ? 1 : 0;
        lost += (! lead && ! solo) || listedLeads == 0 || ! holds (folder + (lead ? "/Lead.svpreset" : "/Solo.svpreset"), 0.5f) ? 1 : 0;
        leftBehind += left.empty() ? 0 : 1;

        if (lead == solo || listedLeads != 1 || ! left.empty())
            std::cout << "killed after " << killAfter.count() << " us: the folder holds " << presettest::listFolder (folder) << "\n";
    }

    std::cout << "a whole rename took " << wholeRename.count() << " us; of " << killTrials << " renames killed within that time, "
              << twice << " left the preset listed twice, " << lost << " lost it, " << leftBehind << " left files behind\n";
    EXPECT_EQ (twice, 0);
    EXPECT_EQ (lost, 0);
    EXPECT_EQ (leftBehind, 0);
}
