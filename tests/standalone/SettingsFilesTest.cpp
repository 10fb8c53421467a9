// The standalone program's settings file when it cannot be read or saved: the program never
// writes over a file it could not read (it moves it aside, or leaves it be), keeps what can be
// read of a file cut short, and says so once, on its window and on standard error; settings it
// cannot save it names at the start and again, with a status that is not 0, at the end.
#include "tests/standalone/StandaloneRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <thread>

namespace
{
using namespace standalonetest;
using namespace std::chrono_literals;

const char* const messageTitle = "^Tessaline Delay settings$";
const char* const asideName = "Tessaline Delay.settings.unreadable";

struct SettingsCase
{
    const char* label;
    std::function<void (const juce::File&)> rewrite;   // the contents, after a good file with a feedback of 77 is written
    std::function<void (const ProgramHome&)> lock;      // permissions
    bool movedAside;     // the file the program found ends up beside, under asideName
    bool feedbackKept;   // the state in the file is used, and saved again
    bool saved;          // this run's settings are written
};

void PrintTo (const SettingsCase& c, std::ostream* os) { *os << c.label; }

void cutTheClosingTag (const juce::File& file)
{
    file.replaceWithText (file.loadFileAsString().upToLastOccurrenceOf ("</PROPERTIES>", false, false));
}

void writeGarbage (const juce::File& file) { file.replaceWithText ("\x01\x02 not settings at all <<<"); }

void makeAFolder (const juce::File& file)
{
    file.deleteFile();
    file.createDirectory();
}

void makeUnreadable (const ProgramHome& home) { ::chmod (home.getSettingsFile().getFullPathName().toRawUTF8(), 0); }
void makeFolderReadOnly (const ProgramHome& home) { ::chmod (home.getConfigFolder().getFullPathName().toRawUTF8(), 0555); }

void makeBoth (const ProgramHome& home)
{
    makeUnreadable (home);
    makeFolderReadOnly (home);
}

const SettingsCase cases[] {
    { "Good", nullptr, nullptr, false, true, true },
    { "Unreadable", nullptr, makeUnreadable, true, false, true },
    { "ClosingTagCutOff", cutTheClosingTag, nullptr, true, true, true },
    { "Garbage", writeGarbage, nullptr, true, false, true },
    { "InAReadOnlyFolder", nullptr, makeFolderReadOnly, false, true, false },
    { "UnreadableInAReadOnlyFolder", nullptr, makeBoth, false, false, false },
    { "AFolder", makeAFolder, nullptr, false, false, false },
};

class SettingsFile : public ::testing::TestWithParam<SettingsCase>
{
protected:
    void SetUp() override
    {
        if (! StandaloneRun::canShowWindows())
            GTEST_SKIP() << "no display to show the program's window on";
    }
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    ::chmod (file.getFullPathName().toRawUTF8(), 0600);
    file.loadFileAsData (bytes);
    return bytes;
}

int linesNaming (const juce::String& text, const juce::String& name)
{
    int count = 0;

    for (const auto& line : juce::StringArray::fromLines (text))
        count += line.contains (name) ? 1 : 0;

    return count;
}

TEST_P (SettingsFile, IsNeverWrittenOverAndItsTroubleIsToldOnce)
{
    const auto& c = GetParam();
    const bool troubled = std::string (c.label) != "Good";

    ProgramHome home;
    const auto settings = home.getSettingsFile();
    home.writeSettings (jackSettings (48000, 256, filterStateWith ("a_feedback", 77.0f)));

    if (c.rewrite != nullptr)
        c.rewrite (settings);

    juce::MemoryBlock before;
    settings.loadFileAsData (before);

    if (c.lock != nullptr)
        c.lock (home);

    StandaloneRun run (home);
    ASSERT_TRUE (run.waitForWindow());

    // Once the window is up, whatever was to be said at the start has been said.
    std::this_thread::sleep_for (1s);
    const auto errorsAtStart = run.errors();
    EXPECT_EQ (linesNaming (errorsAtStart, "Tessaline Delay.settings"), troubled ? 1 : 0) << errorsAtStart;
    EXPECT_EQ (StandaloneRun::isWindowShown (messageTitle), troubled) << "the window " << (troubled ? "did not say" : "said") << " so";

    run.dismissMessage (messageTitle);
    const auto ending = run.closeAndWait (30s);
    ASSERT_TRUE (ending.has_value()) << "the program still runs 30 s after its close button";
    EXPECT_TRUE (ending->exitedWith (c.saved ? 0 : 1)) << ending->describe() << "\n" << run.errors();

    if (! c.saved)
    {
        EXPECT_GE (linesNaming (run.errors().substring (errorsAtStart.length()), "Tessaline Delay.settings"), 1)
            << "the end did not say the settings were not saved:\n" << run.errors();
    }

    for (const auto& line : juce::StringArray::fromLines (run.errors()))
        if (line.contains ("Tessaline Delay.settings"))
            std::cout << "the program said: " << line << std::endl;

    ::chmod (home.getConfigFolder().getFullPathName().toRawUTF8(), 0755);
    const auto aside = home.getConfigFolder().getChildFile (asideName);

    if (c.movedAside)
    {
        EXPECT_TRUE (aside.existsAsFile()) << "the file was not kept beside as " << asideName;
        EXPECT_TRUE (! aside.existsAsFile() || bytesOf (aside) == before) << "the file kept beside is not the one the program found";
    }
    else
    {
        EXPECT_FALSE (aside.exists());
    }

    if (! c.saved)
    {
        EXPECT_TRUE (settings.isDirectory() || bytesOf (settings) == before) << "the file was written over";
    }
    else
    {
        EXPECT_EQ (savedParameter (settings, "a_feedback"), std::optional<float> (c.feedbackKept ? 77.0f : 38.0f));

        if (c.feedbackKept)
        {
            EXPECT_TRUE (settingsValue (settings, "audioSetup").contains ("deviceType=\"JACK\"")) << "the JACK set-up was lost";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Program, SettingsFile, ::testing::ValuesIn (cases),
                          [] (const auto& testCase) { return std::string (testCase.param.label); });
} // namespace
