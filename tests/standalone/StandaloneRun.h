// The standalone program itself, started by a check in a home of its own on the display the check
// runs on, and what it leaves in its settings file.
#pragma once

#include "tests/standalone/Spawned.h"
#include "tests/support/Sandbox.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace standalonetest
{
/** A private home: the program's settings file and the log of its errors live in it. */
class ProgramHome
{
public:
    ProgramHome();

    juce::File getFolder() const;
    juce::File getConfigFolder() const { return getFolder().getChildFile (".config"); }
    juce::File getSettingsFile() const { return getConfigFolder().getChildFile ("Tessaline Delay.settings"); }
    juce::File getErrorsFile() const { return getFolder().getChildFile ("errors.log"); }

    /** Writes the settings file as a user's earlier run would have left it. */
    void writeSettings (const juce::String& text) const;

private:
    tessaline::test::TemporaryFolder folder;
};

/** The audio set-up of a JACK user (input and output "system", input not muted) at a rate, with
    the state of the processor given (empty: none kept). */
juce::String jackSettings (int sampleRate, int bufferSize, const juce::String& filterState = {});

/** A value the settings file holds; empty when it holds none. */
juce::String settingsValue (const juce::File& settingsFile, const juce::String& name);

/** The plain value of one parameter in the state the settings file keeps ("filterState"), as the
    program loads it; nothing when there is no state it would load. */
std::optional<float> savedParameter (const juce::File& settingsFile, const juce::String& parameterId);

/** The processor's state, in the form the settings file keeps it, with one parameter set. */
juce::String filterStateWith (const juce::String& parameterId, float plainValue);

/** The program started with posix_spawn on the check's display, its errors written to the home's
    log. As root the program runs without the capabilities that override file permissions, so
    unreadable files and read-only folders are what they are for a user. */
class StandaloneRun
{
public:
    StandaloneRun (const ProgramHome& home, const Spawned::Environment& extraEnvironment = {});

    /** Whether this machine can show the program's window (a display that answers). */
    static bool canShowWindows();

    /** Waits for its window, painted; false (after saying why) when none came. */
    bool waitForWindow();

    /** An area of the editor (1240 x 840 at the window's bottom), in its own pixels. */
    struct Area
    {
        int x, y, width, height;
    };

    /** The header's BYPASS button. */
    static constexpr Area bypassButton { 1132, 14, 50, 14 };

    /** Clicks the header's title, so that the window has the keys, and presses a key until the
        area shows that the key was taken (a program that is still busy starting may miss
        input); false when three presses changed nothing. */
    bool pressKeyUntilSeen (const std::string& key, Area changes);

    /** The close button at the right end of the program's own title bar, once. */
    void clickCloseButton();

    /** The close button, clicked again while the program does not end (a program busy starting
        may miss a click); how it ended, or nothing when it still runs. */
    std::optional<Ending> closeAndWait (std::chrono::milliseconds patience);

    /** Whether a window with this title is shown (a message of the program's). */
    static bool isWindowShown (const std::string& titlePattern);

    /** Presses Return in the message window with this title, if there is one. */
    void dismissMessage (const std::string& titlePattern);

    void signal (int number) { program->signal (number); }
    std::optional<Ending> waitForEnd (std::chrono::milliseconds patience) { return program->waitFor (patience); }
    bool isRunning() { return ! program->poll(); }
    pid_t getPid() const noexcept { return program->getPid(); }

    /** What it has written on standard error (and output) so far. */
    juce::String errors() const;

private:
    /** Waits until the editor's header is painted and stays as it is. */
    bool waitUntilPainted();

    /** How bright the area looks on the screen now, 0 to 1. */
    double brightnessOf (Area area) const;

    const ProgramHome& home;
    std::unique_ptr<Spawned> program;
    std::string window;
};
} // namespace standalonetest
