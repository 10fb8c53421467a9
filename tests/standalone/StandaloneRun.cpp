// The standalone program itself, started by a check in a home of its own, and its settings file.
#include "tests/standalone/StandaloneRun.h"

#include "processor/LumarestDelayAudioProcessor.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace standalonetest
{
// Creates the .config folder inside the fresh temporary home, so that writeSettings can put a
// settings file there before any run.
ProgramHome::ProgramHome()
{
    getConfigFolder().createDirectory();
}

juce::File ProgramHome::getFolder() const
{
    // Every other file of the home (settings, error log, screenshots) is derived from this folder.
    return juce::File (folder.path().string());
}

void ProgramHome::writeSettings (const juce::String& text) const
{
    // The whole file is replaced, so after each call it holds exactly this text.
    getSettingsFile().replaceWithText (text);
}

// Builds the text in the PROPERTIES and VALUE form that the settings file keeps; the rate gets
// ".0" appended, so 48000 is written as audioDeviceRate="48000.0".
juce::String jackSettings (int sampleRate, int bufferSize, const juce::String& filterState)
{
    juce::String text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
         << "  <VALUE name=\"audioSetup\">\n"
         << "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"\n"
         << "                 audioDeviceRate=\"" << sampleRate << ".0\" audioDeviceBufferSize=\"" << bufferSize << "\"/>\n"
         << "  </VALUE>\n";

    // With an empty filterState no state entry is written, so the file keeps no processor state at
    // all.
    if (filterState.isNotEmpty())
        text << "  <VALUE name=\"filterState\" val=\"" << filterState << "\"/>\n";

    text << "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n</PROPERTIES>\n";
    return text;
}

juce::String settingsValue (const juce::File& settingsFile, const juce::String& name)
{
    const auto xml = juce::parseXMLIfTagMatches (settingsFile, "PROPERTIES");

    // A missing file, a file that does not parse, or a root other than PROPERTIES gives the same
    // empty result as an absent name.
    if (xml == nullptr)
        return {};

    // The first VALUE with the name wins; a value kept as a child element (as audioSetup keeps its
    // DEVICESETUP) comes back as that element's XML text, any other as its val attribute.
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == name)
            return value->getFirstChildElement() != nullptr ? value->getFirstChildElement()->toString() : value->getStringAttribute ("val");

    return {};
}

std::optional<float> savedParameter (const juce::File& settingsFile, const juce::String& parameterId)
{
    juce::MemoryBlock blob;

    // A decoding failure and an empty block both count as no state.
    if (! blob.fromBase64Encoding (settingsValue (settingsFile, "filterState")) || blob.isEmpty())
        return {};

    // Loaded as the program loads it: a state it would ignore counts as none.
    LumarestDelayAudioProcessor processor;
    // The pointer is taken before loading and read after it, so it shows the loaded value; a count
    // that has not moved means setStateInformation turned the state down.
    auto* parameter = processor.valueTreeState.getParameter (parameterId);
    const auto before = processor.getStateReplacementCount();
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    if (parameter == nullptr || processor.getStateReplacementCount() == before)
        return {};

    // The parameter holds a 0 to 1 value; convertFrom0to1 maps it back into the parameter's own
    // range.
    return parameter->convertFrom0to1 (parameter->getValue());
}

// A fresh processor keeps its defaults except for this one parameter; parameterId must name an
// existing parameter, as the pointer is used unchecked.
juce::String filterStateWith (const juce::String& parameterId, float plainValue)
{
    LumarestDelayAudioProcessor processor;
    auto* parameter = processor.valueTreeState.getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob.toBase64Encoding();
}

//==============================================================================
namespace
{
// The program's path, as the build gives it.
const char* programPath = TESSALINE_STANDALONE_PROGRAM;

std::vector<std::string> commandFor (const std::string& program)
{
    // A user other than root starts the program directly.
    if (::geteuid() != 0)
        return { program };

    // Root reads and writes whatever the file modes say; a user cannot.
    const std::string overrides = "-dac_override,-dac_read_search";
    // Dropping both capabilities from the inherited and the bounding sets keeps them from coming
    // back in the program; "--" stops setpriv from reading the program's path as an option of its
    // own.
    return { "setpriv", "--inh-caps=" + overrides, "--bounding-set=" + overrides, "--", program };
}

std::string firstLine (const std::string& text)
{
    // Without a newline, find gives npos and the whole text comes back; an empty text stays empty.
    return text.substr (0, text.find ('\n'));
}
} // namespace

StandaloneRun::StandaloneRun (const ProgramHome& programHome, const Spawned::Environment& extraEnvironment)
    : home (programHome)
{
    // HOME and XDG_CONFIG_HOME both point into the home, so the settings file and anything else
    // written under them stay inside it.
    const auto folder = home.getFolder().getFullPathName().toStdString();
    Spawned::Environment environment { { "HOME", folder },
                                       { "XDG_CONFIG_HOME", folder + "/.config" },
                                       // no server of another check or of the machine plays any part
                                       { "JACK_DEFAULT_SERVER", "tessaline-test-none-" + std::to_string (::getpid()) },
                                       { "JACK_NO_START_SERVER", "1" },
                                       { "SARVEL_NO_UPDATE_CHECK", "1" } };

    // These are applied after the defaults, so an extra entry replaces a default of the same name.
    for (const auto& [name, value] : extraEnvironment)
        environment[name] = value;

    // The program starts here, with its output and errors appended to the home's log; the Spawned
    // is owned here.
    program = std::make_unique<Spawned> (commandFor (programPath), environment, home.getErrorsFile().getFullPathName().toStdString());
}

bool StandaloneRun::canShowWindows()
{
    const auto* display = std::getenv ("DISPLAY");

    if (display == nullptr || *display == 0)
        return false;

    // The output is read to its end before the wait, so that xdpyinfo never blocks on a full pipe;
    // it must exit with 0 within 20 s.
    Spawned probe ({ "xdpyinfo" });
    probe.readAll();
    const auto ending = probe.waitFor (std::chrono::seconds (20));
    return ending && ending->exitedWith (0);
}

namespace
{
struct Size
{
    int width = 0, height = 0;
};

Size sizeOf (const std::string& window)
{
    Size size;
    // A failed query leaves a width and height of 0, which fail every size check made with them.
    const auto shell = juce::StringArray::fromLines (Spawned::outputOf ({ "xdotool", "getwindowgeometry", "--shell", window }));

    for (const auto& line : shell)
    {
        if (line.startsWith ("WIDTH="))
            size.width = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        else if (line.startsWith ("HEIGHT="))
            size.height = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
    }

    return size;
}
} // namespace

bool StandaloneRun::waitForWindow()
{
    // 120 attempts, 250 ms apart, make the 30 s of the message below.
    for (int attempt = 0; attempt < 120; ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (250));

        if (program->poll())
        {
            std::cout << "the program ended before showing its window (" << program->poll()->describe() << "):\n"
                      << errors() << std::endl;
            return false;
        }

        // Only the first window is used when several match the exact title.
        window = firstLine (Spawned::outputOf ({ "xdotool", "search", "--name", "^Tessaline Delay$" }));

        // It opens small and takes the editor's size (1240 x 840 and its frame) a moment later.
        if (window.empty())
            continue;

        // The window only counts once it is at least the editor's size; then it must also be
        // painted.
        if (const auto size = sizeOf (window); size.width >= 1240 && size.height >= 840)
            return waitUntilPainted();
    }

    std::cout << "no window appeared in 30 s" << std::endl;
    return false;
}

namespace
{
/** Where the editor (1240 x 840) sits in the window: at the bottom, between equal side borders. */
struct EditorPlace
{
    int left, top;
};

// The side border is half the extra width, and the bottom border is taken to be the same; for a
// 1250 x 880 window, border = 5 and top = 880 - 840 - 5 = 35.
EditorPlace editorIn (const std::string& window)
{
    const auto size = sizeOf (window);
    const auto border = (size.width - 1240) / 2;
    return { border, size.height - 840 - border };
}
} // namespace

bool StandaloneRun::waitUntilPainted()
{
    // A program that is slow to start (a sanitised build, a loaded machine) shows its window
    // before it paints it, and takes no input until it has: the header must look the same twice.
    auto previous = -1.0;

    // Up to 120 looks, 500 ms apart: about a minute.
    for (int look = 0; look < 120; ++look)
    {
        // previous starts at -1, so the first look can never pass; two looks in a row must agree
        // within 0.005, and both must be brighter than 0.05.
        const auto now = brightnessOf (bypassButton);

        if (now > 0.05 && std::abs (now - previous) < 0.005)
            return true;

        previous = now;
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
    }

    std::cout << "the window was never painted" << std::endl;
    return false;
}

double StandaloneRun::brightnessOf (Area area) const
{
    const auto editor = editorIn (window);
    const auto shot = home.getFolder().getChildFile ("area.png").getFullPathName().toStdString();
    // Geometry in the form WxH+X+Y, in window pixels; for bypassButton with the editor at (5, 35)
    // this gives "50x14+1137+49".
    const auto crop = std::to_string (area.width) + "x" + std::to_string (area.height) + "+" + std::to_string (editor.left + area.x) + "+"
                    + std::to_string (editor.top + area.y);

    // The screenshot file is overwritten on each call; convert prints the mean brightness from 0
    // to 1, and atof gives 0 when that output is not a number.
    Spawned::outputOf ({ "import", "-window", window, "-crop", crop, shot });
    return std::atof (Spawned::outputOf ({ "convert", shot, "-format", "%[fx:mean]", "info:" }).c_str());
}

bool StandaloneRun::pressKeyUntilSeen (const std::string& key, Area changes)
{
    // The brightness is taken before any press, so every round compares against the same baseline.
    const auto before = brightnessOf (changes);
    const auto editor = editorIn (window);

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // The header's title, 150 px in and 23 px down: a click there gives the window the keys.
        Spawned::outputOf ({ "xdotool", "mousemove", "--window", window, std::to_string (editor.left + 150),
                             std::to_string (editor.top + 23), "click", "1" });
        // A pause between the click and the key, so that the click has given the window the keys
        // first.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        Spawned::outputOf ({ "xdotool", "key", key });

        // Each press is watched for 5 s (20 looks at 250 ms); a brightness change of more than
        // 0.02 means the key was taken.
        for (int look = 0; look < 20; ++look)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (250));

            if (std::abs (brightnessOf (changes) - before) > 0.02)
                return true;
        }
    }

    std::cout << "pressing \"" << key << "\" changed nothing on the window" << std::endl;
    return false;
}

void StandaloneRun::clickCloseButton()
{
    const auto size = sizeOf (window);
    // 20 px from the window's right edge and 16 px down, in the window's own coordinates.
    Spawned::outputOf ({ "xdotool", "mousemove", "--window", window, std::to_string (size.width - 20), "16", "click", "1" });
}

std::optional<Ending> StandaloneRun::closeAndWait (std::chrono::milliseconds patience)
{
    const auto giveUp = std::chrono::steady_clock::now() + patience;

    // Each round clicks and then waits up to 5 s, so the whole call can run up to 5 s past
    // patience.
    while (std::chrono::steady_clock::now() < giveUp)
    {
        clickCloseButton();

        if (const auto ending = program->waitFor (std::chrono::seconds (5)))
            return ending;
    }

    // A last look, for a program that ended after the final wait gave up.
    return program->poll();
}

bool StandaloneRun::isWindowShown (const std::string& titlePattern)
{
    // The title is a pattern for xdotool's search; any output means at least one window matched.
    return ! Spawned::outputOf ({ "xdotool", "search", "--name", titlePattern }).empty();
}

void StandaloneRun::dismissMessage (const std::string& titlePattern)
{
    const auto message = firstLine (Spawned::outputOf ({ "xdotool", "search", "--name", titlePattern }));

    if (message.empty())
        return;

    // --sync waits for the focus to arrive, so that Return reaches the message window; the 500 ms
    // that follow give the program time to react.
    Spawned::outputOf ({ "xdotool", "windowfocus", "--sync", message, "key", "Return" });
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
}

juce::String StandaloneRun::errors() const
{
    return home.getErrorsFile().loadFileAsString();
}
} // namespace standalonetest
