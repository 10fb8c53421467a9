// Two plug-in windows on one preset folder: two processes with the real preset manager, released together.
#include "tests/support/ChildProgram.h"
#include "PresetTestSupport.h"

#include "presets/PresetFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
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

/** Starts both windows on the folder, lets both get ready, then releases them at once. */
Shown runTogether (const std::string& folder, const Action& first, const Action& second)
{
    int release[2];

    if (::pipe2 (release, O_CLOEXEC) != 0)
        return {};

    const auto command = [&folder] (const Action& action)
    {
        Action arguments { PRESET_WINDOW_PATH, folder };
        arguments.insert (arguments.end(), action.begin(), action.end());
        return arguments;
    };

    ChildProgram a (command (first), release[0]), b (command (second), release[0]);
    ::close (release[0]);

    const auto ready = a.readLine() == "ready" && b.readLine() == "ready";
    ::close (release[1]);  // both read the end of their input now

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

    /** Saves that a window reported as done but that no file holds. */
    std::function<int (const std::string& folder, const Shown&)> lostSaves;
};

void PrintTo (const TwoWindowCase& c, std::ostream* os) { *os << c.label; }

class PresetTwoWindows : public ::testing::TestWithParam<TwoWindowCase> {};

TEST_P (PresetTwoWindows, NoSaveIsLostUnseen)
{
    const auto& c = GetParam();
    TemporaryFolder root;
    int lost = 0;
    std::map<std::string, int> outcomes;

    for (int trial = 0; trial < trials; ++trial)
    {
        const auto folder = root / ("trial " + std::to_string (trial));
        std::filesystem::create_directories (folder);

        if (c.setUp)
            c.setUp (folder);

        const auto shown = runTogether (folder, c.first, c.second);

        EXPECT_NE (std::find (c.firstMayShow.begin(), c.firstMayShow.end(), shown.first), c.firstMayShow.end())
            << "trial " << trial << " first window showed: " << shown.first;
        EXPECT_NE (std::find (c.secondMayShow.begin(), c.secondMayShow.end(), shown.second), c.secondMayShow.end())
            << "trial " << trial << " second window showed: " << shown.second;

        const auto lostHere = c.lostSaves (folder, shown);
        lost += lostHere;

        if (lostHere != 0)
            std::cout << "trial " << trial << " lost a save; the folder holds " << presettest::listFolder (folder) << "\n";

        ++outcomes["first: " + shown.first + "second: " + shown.second];
    }

    std::cout << c.label << ": " << lost << " of " << trials << " trials lost a save\n";

    for (const auto& [outcome, count] : outcomes)
        std::cout << count << " trials:\n" << outcome;

    EXPECT_EQ (lost, 0);
}

void writeLead (const std::string& folder)
{
    std::string text;
    ASSERT_TRUE (sarvel::presets::writePresetText ({ "Tsd1", "Lead", { { "a_feedback", 0.5f } }, {} }, text).wasOk());
    presettest::writeBytes (folder + "/Lead.svpreset", text);
}

INSTANTIATE_TEST_SUITE_P (
    Trials, PresetTwoWindows,
    ::testing::Values (
        // Both save one new name without overwriting: one saves, the other is asked "Replace?".
        TwoWindowCase { "sameNewName", {}, { "save", "Pad", "0.25" }, { "save", "Pad", "0.75" },
                        { saved, "confirm Replace preset?: A preset called \"Pad\" already exists. Replace it with the current settings?\n" },
                        { saved, "confirm Replace preset?: A preset called \"Pad\" already exists. Replace it with the current settings?\n" },
                        [] (const std::string& folder, const Shown& shown)
                        {
                            const auto pad = folder + "/Pad.svpreset";
                            return int (shown.first == saved && ! holds (pad, 0.25f))
                                 + int (shown.second == saved && ! holds (pad, 0.75f));
                        } },
        // One renames Lead to Solo while the other replaces Lead: the replaced settings live on.
        TwoWindowCase { "renameWhileReplaced", writeLead, { "rename", "Lead", "Solo" }, { "replace", "Lead", "0.75" },
                        { saved, "message Could not rename preset: Could not rename the preset.\n" },
                        { saved },
                        [] (const std::string& folder, const Shown& shown)
                        {
                            const auto lead = folder + "/Lead.svpreset", solo = folder + "/Solo.svpreset";
                            return int (shown.first == saved && ! std::filesystem::exists (solo))
                                 + int (shown.second == saved && ! holds (lead, 0.75f) && ! holds (solo, 0.75f));
                        } }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });
} // namespace
