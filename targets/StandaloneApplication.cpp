// The standalone program's application: JUCE's standalone window, player and settings file,
// started only where a window can be shown.
#include "ExitDeadline.h"
#include "PrepareOnDeviceStart.h"
#include "QuitSignals.h"
#include "StandaloneSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdio>
#include <cstdlib>

namespace
{
/** Why no window can be shown here; empty when one can. JUCE's window would otherwise take the
    position of a display that does not exist and crash. */
juce::String findWhyNoDisplay()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        return {};

    const auto* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return "the environment variable DISPLAY is not set";

    return "the display \"" + juce::String (name) + "\" that DISPLAY names cannot be opened";
}

void sayOnStandardError (const juce::String& line)
{
    std::fprintf (stderr, "%s\n", line.toRawUTF8());
    std::fflush (stderr);
}

/** How long closing the audio device may take once everything is saved. */
constexpr std::chrono::seconds closingLimit { 3 };
} // namespace

/** What JUCE's own standalone application does (its window, with the audio set-up and the last
    state kept in "<product>.settings" in ~/.config), except that:
    - without a display it says so and ends, before anything is opened or saved;
    - a settings file it cannot read is never written over (StandaloneSettings), and the user
      hears of it, or of settings that cannot be saved, once, on the window and standard error;
    - Ctrl+C and SIGTERM quit as the close button does;
    - quitting saves everything first, and then waits for the audio device to close for a few
      seconds at most (a JACK server that no longer answers would hold it for ever);
    - the processor is prepared for each starting device before JUCE's player prepares it under
      the lock its audio callback takes (PrepareOnDeviceStart). */
class LumarestDelayStandaloneApplication : public juce::JUCEApplication
{
public:
    LumarestDelayStandaloneApplication()
    {
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
    }

    const juce::String getApplicationName() override           { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override        { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override                 { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        if (const auto why = findWhyNoDisplay(); why.isNotEmpty())
        {
            // JUCE's windows speak X11 only; a Wayland desktop serves them through Xwayland.
            std::fprintf (stderr, "%s needs a graphical display (X11) to show its window, but %s; "
                                  "under Wayland, turn on Xwayland and set DISPLAY to its display.\n",
                          getApplicationName().toRawUTF8(), why.toRawUTF8());
            setApplicationReturnValue (1);
            quit();
            return;
        }

        settings = std::make_unique<StandaloneSettings> (options);

        if (const auto& trouble = settings->getTrouble(); trouble.isNotEmpty())
            sayOnStandardError (trouble);

        quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

        openWindowWithoutAudio();
        window->setVisible (true);
        startAudio();

        if (const auto& trouble = settings->getTrouble(); trouble.isNotEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, getApplicationName() + " settings", trouble);
    }

    void shutdown() override
    {
        if (window == nullptr)
            return;

        // Everything of the user's goes to disk first, before anything waits on the device.
        keepEverything();
        const auto notSaved = settings->save();

        if (notSaved.isNotEmpty())
        {
            sayOnStandardError (notSaved);
            setApplicationReturnValue (1);
        }

        {
            const ExitDeadline deadline (closingLimit, notSaved.isEmpty() ? 0 : 1,
                                         (getApplicationName() + ": the audio device did not close within "
                                          + juce::String (closingLimit.count()) + " s (is its JACK server hanging?); "
                                          + (notSaved.isEmpty() ? "the settings were saved before, and " : "")
                                          + "the program ends without waiting for it.").toStdString());
            window->pluginHolder->deviceManager.removeAudioCallback (prepareOnStart.get());
            window = nullptr;
        }

        prepareOnStart = nullptr;
        quitSignals = nullptr;
        settings->save();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // A modal dialog (the audio settings) closes first; the quit is asked again afterwards.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    /** JUCE's window opens the saved audio device as it is made, and its player then prepares
        the processor while the device already calls back. So the window is made while the
        settings name no device, and the device is opened afterwards, with the processor
        prepared for it first. */
    void openWindowWithoutAudio()
    {
        auto& file = settings->getFile();
        const auto hadSetup = file.containsKey (setupKey);
        const auto savedSetup = file.getValue (setupKey);
        const auto neededSaving = file.needsToBeSaved();

        juce::XmlElement noDevice ("DEVICESETUP");
        file.setValue (setupKey, &noDevice);

        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                                 &file,
                                                                 false);

        if (hadSetup)
            file.setValue (setupKey, savedSetup);
        else
            file.removeValue (setupKey);

        file.setNeedsToBeSaved (neededSaving);
    }

    void startAudio()
    {
        auto& holder = *window->pluginHolder;
        prepareOnStart = std::make_unique<PrepareOnDeviceStart> ([&holder] { return holder.processor.get(); });
        holder.deviceManager.addAudioCallback (prepareOnStart.get());
        holder.reloadAudioDeviceState (holder.getNumInputChannels() > 0, {}, nullptr);
    }

    /** What JUCE's window and player keep as they close, kept now. */
    void keepEverything()
    {
        auto& holder = *window->pluginHolder;
        holder.savePluginState();
        settings->getFile().setValue ("windowX", window->getX());
        settings->getFile().setValue ("windowY", window->getY());
        holder.saveAudioDeviceState();
    }

    static constexpr const char* setupKey = "audioSetup";

    juce::PropertiesFile::Options options;
    std::unique_ptr<StandaloneSettings> settings;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<PrepareOnDeviceStart> prepareOnStart;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

JUCE_CREATE_APPLICATION_DEFINE (LumarestDelayStandaloneApplication)
