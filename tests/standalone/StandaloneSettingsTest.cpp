// The standalone program's settings file when it does not parse whole: what is read back from a
// file damaged at each of its places, and where the file goes so that nothing writes over it.
#include "targets/StandaloneSettings.h"
#include "tests/support/Sandbox.h"

#include <gtest/gtest.h>

namespace
{
// As JUCE writes the file: an element with a child, and values in attributes.
const juce::String whole = R"(<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="filterState" val="VC2!3AoAAA+PQVJBTUVURVJTIHNsb3RJc0I9IjAiIHByb2dyYW09IjAiIGxtckRz"/>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="windowX" val="&quot;&gt;120"/>
</PROPERTIES>
)";

const juce::String setup = R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>)";

struct DamageCase
{
    const char* label;
    juce::String text;
    std::vector<const char*> kept;
};

void PrintTo (const DamageCase& c, std::ostream* os) { *os << c.label; }

juce::String upTo (const char* marker, int extra = 0) { return whole.substring (0, whole.indexOf (marker) + extra); }

const DamageCase damages[] {
    { "Whole", whole, { "audioSetup", "filterState", "shouldMuteInput", "windowX" } },
    { "ClosingTagCutOff", upTo ("</PROPERTIES>"), { "audioSetup", "filterState", "shouldMuteInput", "windowX" } },
    { "CutInTheLastValue", upTo ("120\"/>"), { "audioSetup", "filterState", "shouldMuteInput" } },
    { "CutInAStateBlob", upTo ("IHByb2dy"), { "audioSetup" } },
    { "CutInAValuesChild", upTo ("audioDeviceRate"), {} },
    { "CutBetweenChildAndEnd", upTo ("</VALUE>"), {} },
    { "DamagedInTheMiddle", whole.replace ("<VALUE name=\"shouldMuteInput\" val=\"0\"/>", "<VALUE name=\"should\x01\x02 val=\"0\">"),
      { "audioSetup", "filterState", "windowX" } },
    { "Garbage", "\x01\x02\x03 <<< not a settings file >>> <VALUE", {} },
    { "Empty", "", {} },
};

class DamagedSettings : public ::testing::TestWithParam<DamageCase> {};

TEST_P (DamagedSettings, GiveBackEveryCompleteValue)
{
    const auto values = StandaloneSettings::readWhatCan (GetParam().text);

    juce::StringArray expected;
    for (const auto* key : GetParam().kept)
        expected.add (key);

    EXPECT_EQ (values.getAllKeys().joinIntoString (","), expected.joinIntoString (","));

    // in the form JUCE's own loading gives them
    if (values.containsKey ("audioSetup"))
    {
        EXPECT_EQ (values["audioSetup"], setup);
    }

    if (values.containsKey ("windowX"))
    {
        EXPECT_EQ (values["windowX"], "\">120");
    }
}

INSTANTIATE_TEST_SUITE_P (Places, DamagedSettings, ::testing::ValuesIn (damages),
                          [] (const auto& testCase) { return std::string (testCase.param.label); });

juce::PropertiesFile::Options optionsIn (const tessaline::test::TemporaryFolder& folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaline Delay";
    options.filenameSuffix = ".settings";
    options.folderName = folder.path().string();
    return options;
}

juce::File fileIn (const tessaline::test::TemporaryFolder& folder, const juce::String& name)
{
    return juce::File (folder.path().string()).getChildFile (name);
}

// The file cut short goes beside, never over an earlier one; what could be read is used and
// saved in its place; and the user hears of both, naming both files.
TEST (DamagedSettingsFile, IsMovedAsideAndWhatItHeldIsKept)
{
    tessaline::test::TemporaryFolder folder;
    const auto settings = fileIn (folder, "Tessaline Delay.settings");
    const auto earlier = fileIn (folder, "Tessaline Delay.settings.unreadable");
    settings.replaceWithText (upTo ("</PROPERTIES>"));
    earlier.replaceWithText ("an earlier one");
    const auto cut = settings.loadFileAsString();

    StandaloneSettings opened (optionsIn (folder));

    const auto aside = fileIn (folder, "Tessaline Delay.settings.unreadable-2");
    EXPECT_EQ (aside.loadFileAsString(), cut);
    EXPECT_EQ (earlier.loadFileAsString(), "an earlier one");
    EXPECT_TRUE (opened.getTrouble().contains (settings.getFullPathName())) << opened.getTrouble();
    EXPECT_TRUE (opened.getTrouble().contains (aside.getFullPathName())) << opened.getTrouble();
    EXPECT_TRUE (opened.getTrouble().contains ("the audio set-up, the last state")) << opened.getTrouble();
    EXPECT_EQ (opened.getFile().getValue ("windowX"), "\">120");

    EXPECT_EQ (opened.save(), juce::String());
    juce::PropertiesFile reread (settings, optionsIn (folder));
    EXPECT_TRUE (reread.isValidFile());
    EXPECT_EQ (reread.getValue ("audioSetup"), setup);
    EXPECT_EQ (reread.getValue ("filterState"), "VC2!3AoAAA+PQVJBTUVURVJTIHNsb3RJc0I9IjAiIHByb2dyYW09IjAiIGxtckRz");
}

TEST (DamagedSettingsFile, AGoodOneOrNoneIsNoTrouble)
{
    tessaline::test::TemporaryFolder folder;

    {
        StandaloneSettings none (optionsIn (folder));
        EXPECT_EQ (none.getTrouble(), juce::String());
        none.getFile().setValue ("windowX", 5);
        EXPECT_EQ (none.save(), juce::String());
    }

    StandaloneSettings good (optionsIn (folder));
    EXPECT_EQ (good.getTrouble(), juce::String());
    EXPECT_EQ (good.getFile().getIntValue ("windowX"), 5);
    EXPECT_FALSE (fileIn (folder, "Tessaline Delay.settings.unreadable").exists());
}

// A folder where the file should be: nothing can be read or written there, and both the start
// and the save say so.
TEST (DamagedSettingsFile, AFolderInItsPlaceIsToldOfAndLeftAlone)
{
    tessaline::test::TemporaryFolder folder;
    const auto settings = fileIn (folder, "Tessaline Delay.settings");
    settings.createDirectory();

    StandaloneSettings opened (optionsIn (folder));
    EXPECT_TRUE (opened.getTrouble().contains (settings.getFullPathName())) << opened.getTrouble();

    opened.getFile().setValue ("windowX", 5);
    const auto saved = opened.save();
    EXPECT_TRUE (saved.contains (settings.getFullPathName())) << saved;
    EXPECT_TRUE (settings.isDirectory());
    EXPECT_FALSE (fileIn (folder, "Tessaline Delay.settings.unreadable").exists());
}
} // namespace
