// The plug-in's window as a VST3 host shows it on a real (virtual) display: its size and limits,
// closing and reopening, a host that deletes it while a drag or a menu is open, a host that
// changes the programme or loads a state under a drag, and UNDO and REDO while the host plays
// automation. The pointer is moved by the display server (xdotool), as a user would move it.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace juce
{
// JUCE's own single step of the message queue; false when nothing was waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// A display JUCE cannot open (headless runs name one that cannot exist) counts as none.
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Runs the host's message loop (which also runs the plug-in's) for a while. */
void pumpFor (double ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

    // The plug-in's window animates, so messages keep coming: one at a time, against the clock.
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Runs the message loop until the condition holds, or gives up after a long while. */
template <typename Condition>
bool pumpUntil (Condition&& condition, double giveUpMs = 30000.0)
{
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + giveUpMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > giveUp)
            return false;

        pumpFor (5.0);
    }

    return true;
}

/** The display's top-level windows that are on screen, of every program in the session. */
int countMappedTopLevelWindows()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return -1;

    ::Window root {}, parent {};
    ::Window* children = nullptr;
    unsigned int count = 0;
    int mapped = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                ++mapped;
        }

        XFree (children);
    }

    XCloseDisplay (display);
    return mapped;
}

/** The pointer, moved by the display server. */
void pointer (const juce::String& xdotoolArguments)
{
    ASSERT_EQ (std::system (("xdotool " + xdotoolArguments).toRawUTF8()), 0) << xdotoolArguments;
}

/** Gesture begins and ends the host hears, per parameter name. */
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureLog (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }

    ~GestureLog() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }

    /** Every parameter's gestures that began also ended, once each. */
    bool balanced() const
    {
        for (const auto& [name, count] : begins)
            if (ends.count (name) == 0 || ends.at (name) != count)
                return false;

        return ends.size() == begins.size();
    }

    std::map<juce::String, int> begins, ends;

private:
    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool starting) override
    {
        auto& counts = starting ? begins : ends;
        ++counts[plugin.getParameters()[index]->getName (100)];
    }

    juce::AudioPluginInstance& plugin;
};

// The header's UNDO, REDO and BYPASS buttons and the routing selector's SERIAL segment in a
// 1240 x 840 window.
constexpr juce::Point<int> undoButton { 1025, 23 }, redoButton { 1083, 23 }, bypassButton { 1156, 23 },
                           serialSegment { 407, 23 };

class Vst3Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, TESSALINE_VST3_BUNDLE);
        ASSERT_EQ (found.size(), 1);

        juce::String error;
        plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        windowsBefore = countMappedTopLevelWindows();
    }

    void TearDown() override
    {
        closeEditor();
        window.reset();
        plugin.reset();
        pumpFor (50.0);
    }

    /** Opens the editor in a host window at the screen's top left, as a host would. */
    juce::AudioProcessorEditor* openEditor()
    {
        editor = plugin->createEditorIfNeeded();

        if (editor == nullptr)
            return nullptr;

        sizeAsOpened = editor->getBounds();
        // Without a window manager some of the atoms JUCE asks about do not exist. Both JUCE
        // builds in this process ignore X errors, but loading and unloading the plug-in's
        // module can leave Xlib's default handler, which ends the process, in place.
        XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

        window = std::make_unique<juce::DocumentWindow> ("Tessaline host", juce::Colours::black, 0, false);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (editor, true);
        window->addToDesktop();
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);

        // the plug-in's view is attached and sizes the host's window to itself
        pumpUntil ([this] { return editor->getWidth() > 100; });
        pumpFor (500.0);
        return editor;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;

        // JUCE 7.0.5's host-side XEmbed component posts a call to itself on each configure of the
        // plug-in's window and leaves it queued when deleted: a resize still settling as the
        // window goes would run it on freed memory. Hosts see the same; here the window waits.
        waitForASteadySize();

        if (window != nullptr)
            window->clearContentComponent();

        delete editor;
        editor = nullptr;
    }

    /** Runs the message loop until the editor has kept its size for a while. */
    void waitForASteadySize()
    {
        const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 5000.0;
        auto size = editor->getBounds();
        auto steadySince = juce::Time::getMillisecondCounterHiRes();

        while (juce::Time::getMillisecondCounterHiRes() < giveUp
               && juce::Time::getMillisecondCounterHiRes() - steadySince < 300.0)
        {
            pumpFor (5.0);

            if (editor->getBounds() != std::exchange (size, editor->getBounds()))
                steadySince = juce::Time::getMillisecondCounterHiRes();
        }
    }

    /** Presses on the footer's MIX knob and drags upwards until the host hears the gesture begin. */
    void beginMixDrag (GestureLog& log)
    {
        // The footer's MIX knob, 781..902 x 760..834 in a 1240 x 840 window; its dial's centre.
        mixKnob = onScreen (841, 791);
        pointer ("mousemove " + juce::String (mixKnob.x) + " " + juce::String (mixKnob.y));
        pumpFor (100.0);
        pointer ("mousedown 1");
        pumpFor (100.0);

        for (int step = 1; step <= 6; ++step)
            dragTo (mixKnob.y - 8 * step);

        ASSERT_TRUE (pumpUntil ([&log] { return log.begins["Mix"] == 1; }, 5000.0)) << "the drag began no gesture";
        EXPECT_EQ (log.ends["Mix"], 0);
    }

    void dragTo (int y)
    {
        pointer ("mousemove " + juce::String (mixKnob.x) + " " + juce::String (y));
        pumpFor (40.0);
    }

    juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }

    juce::Point<int> mixKnob;

    /** A click of the user's at a point of the plug-in's window, and time for the window to act. */
    void clickAt (juce::Point<int> inWindow)
    {
        const auto at = onScreen (inWindow.x, inWindow.y);
        pointer ("mousemove " + juce::String (at.x) + " " + juce::String (at.y) + " click 1");
        pumpFor (300.0);
    }

    /** Plays automation of the parameter from one normalised value to another the way a DAW does
        during playback: an audio thread sets the value between blocks of audio while the message
        loop runs. Then the window has time for a few polls. */
    void playAutomation (juce::AudioProcessorParameter& parameter, float from, float to)
    {
        constexpr int blocks = 120;
        std::atomic<bool> done { false };

        std::thread audio ([this, &parameter, &done, from, to]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int block = 0; block < blocks; ++block)
            {
                parameter.setValue (from + (to - from) * (float) block / (float) (blocks - 1));
                buffer.clear();
                plugin->processBlock (buffer, midi);
                juce::Thread::sleep (5);
            }

            done = true;
        });

        pumpUntil ([&done] { return done.load(); });
        audio.join();
        pumpFor (600.0);
    }

    /** Every parameter's normalised value as the host sees it, by name. */
    std::map<juce::String, float> hostValues() const
    {
        std::map<juce::String, float> values;

        for (auto* parameter : plugin->getParameters())
            values[parameter->getName (100)] = parameter->getValue();

        return values;
    }

    /** The names whose values differ between two looks. */
    static std::vector<juce::String> changed (const std::map<juce::String, float>& a, const std::map<juce::String, float>& b)
    {
        std::vector<juce::String> names;

        for (const auto& [name, value] : a)
            if (std::abs (b.at (name) - value) > 1.0e-6f)
                names.push_back (name);

        return names;
    }

    /** A point of the plug-in's window, in screen coordinates. */
    juce::Point<int> onScreen (int x, int y) const { return editor->localPointToGlobal (juce::Point<int> (x, y)); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::AudioProcessorEditor* editor = nullptr;
    juce::Rectangle<int> sizeAsOpened;   // the view's size as the plug-in first reports it
    int windowsBefore = 0;
};

TEST_F (Vst3Editor, OpensAt1240By840KeepsItsLimitsAndReopens)
{
    ASSERT_TRUE (plugin->hasEditor());
    ASSERT_NE (openEditor(), nullptr);
    EXPECT_EQ (sizeAsOpened, juce::Rectangle<int> (0, 0, 1240, 840));
    EXPECT_EQ (editor->getWidth(), 1240);
    EXPECT_EQ (editor->getHeight(), 840);
    EXPECT_EQ (countMappedTopLevelWindows(), windowsBefore + 1);

    struct Request { int width, height; };

    for (const auto request : { Request { 500, 300 }, Request { 4000, 4000 }, Request { 1400, 950 }, Request { 1000, 680 } })
    {
        editor->setSize (request.width, request.height);
        pumpFor (200.0);
        const auto w = editor->getWidth();
        const auto h = editor->getHeight();
        EXPECT_GE (w, 1000) << request.width;
        EXPECT_GE (h, 680) << request.width;
        EXPECT_LE (w, 1860) << request.width;
        EXPECT_LE (h, 1260) << request.width;
        EXPECT_NEAR ((double) w * 21.0 / 31.0, (double) h, 1.5) << w << " x " << h;
    }

    closeEditor();
    window.reset();
    pumpFor (300.0);
    EXPECT_EQ (countMappedTopLevelWindows(), windowsBefore);

    // A window opened again starts afresh.
    ASSERT_NE (openEditor(), nullptr);
    EXPECT_EQ (editor->getWidth(), 1240);
    EXPECT_EQ (editor->getHeight(), 840);
}

TEST_F (Vst3Editor, DeletedDuringADragItEndsTheHostsGesture)
{
    ASSERT_NE (openEditor(), nullptr);
    GestureLog log (*plugin);
    beginMixDrag (log);

    closeEditor();
    pumpFor (200.0);
    EXPECT_EQ (log.ends["Mix"], 1);

    // The release lands on the host's window, not on a deleted editor.
    pointer ("mouseup 1");
    pumpFor (200.0);
    EXPECT_EQ (log.begins["Mix"], 1);
    EXPECT_EQ (log.ends["Mix"], 1);
}

/** Something a host does to the plug-in while the user holds a knob in its window. */
struct HostReplacement
{
    const char* name;
    std::function<void (juce::AudioPluginInstance&, const juce::MemoryBlock& savedState)> act;
};

class Vst3EditorUnderAHostChange : public Vst3Editor, public ::testing::WithParamInterface<HostReplacement> {};

TEST_P (Vst3EditorUnderAHostChange, EndsTheDragAndKeepsWhatTheHostSet)
{
    ASSERT_NE (openEditor(), nullptr);
    auto* mix = parameterNamed ("Mix");
    ASSERT_NE (mix, nullptr);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    GestureLog log (*plugin);
    beginMixDrag (log);

    GetParam().act (*plugin, saved);
    const auto setByTheHost = mix->getValue();

    // The window notices within a few frames and lets go of the knob.
    EXPECT_TRUE (pumpUntil ([&log] { return log.ends["Mix"] == 1; }, 5000.0)) << "the drag stayed open";

    // The pointer is still down and moving: the knob no longer follows it.
    for (int step = 7; step <= 12; ++step)
        dragTo (mixKnob.y - 8 * step);

    pointer ("mouseup 1");
    pumpFor (200.0);

    EXPECT_EQ (mix->getValue(), setByTheHost);
    EXPECT_EQ (log.begins["Mix"], 1);
    EXPECT_TRUE (log.balanced());
}

INSTANTIATE_TEST_SUITE_P (Host, Vst3EditorUnderAHostChange, ::testing::Values (
    HostReplacement { "ProgrammeChange", [] (juce::AudioPluginInstance& p, const juce::MemoryBlock&)
                      {
                          p.setCurrentProgram (7);
                      } },
    HostReplacement { "StateLoad", [] (juce::AudioPluginInstance& p, const juce::MemoryBlock& saved)
                      {
                          p.setStateInformation (saved.getData(), (int) saved.getSize());
                      } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// UNDO is for the user's edits in the window: the host has its own undo for its automation, and
// a value UNDO put back would be written into the host's automation lane as the user's.
TEST_F (Vst3Editor, AutomationAloneLeavesNothingToUndo)
{
    ASSERT_NE (openEditor(), nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto* mix = parameterNamed ("Mix");
    ASSERT_NE (mix, nullptr);

    playAutomation (*mix, 0.1f, 0.9f);
    const auto automated = hostValues();
    EXPECT_FLOAT_EQ (automated.at ("Mix"), 0.9f);

    clickAt (undoButton);
    EXPECT_EQ (changed (automated, hostValues()), std::vector<juce::String>());

    plugin->releaseResources();
}

/** One click of the user's, then the host automates another parameter. */
struct ActionUnderAutomation
{
    const char* label;
    juce::Point<int> click;
    const char* changes;     // the parameter the click sets
    const char* automated;   // the parameter the host plays
};

void PrintTo (const ActionUnderAutomation& c, std::ostream* os) { *os << c.label; }

class Vst3EditorUnderAutomation : public Vst3Editor, public ::testing::WithParamInterface<ActionUnderAutomation> {};

TEST_P (Vst3EditorUnderAutomation, UndoTakesBackTheUsersActionOnlyAndRedoBringsItBack)
{
    const auto& c = GetParam();
    ASSERT_NE (openEditor(), nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto* automated = parameterNamed (c.automated);
    ASSERT_NE (automated, nullptr);

    const auto atStart = hostValues();
    clickAt (c.click);
    const auto afterClick = hostValues();
    ASSERT_EQ (changed (atStart, afterClick), std::vector<juce::String> { c.changes }) << "the click did something else";

    playAutomation (*automated, 0.1f, 0.9f);
    auto expected = hostValues();
    ASSERT_FLOAT_EQ (expected.at (c.automated), 0.9f);

    clickAt (undoButton);
    expected[c.changes] = atStart.at (c.changes);
    EXPECT_EQ (changed (expected, hostValues()), std::vector<juce::String>()) << "after UNDO";

    clickAt (redoButton);
    expected[c.changes] = afterClick.at (c.changes);
    EXPECT_EQ (changed (expected, hostValues()), std::vector<juce::String>()) << "after REDO";

    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Host, Vst3EditorUnderAutomation, ::testing::Values (
    ActionUnderAutomation { "SerialThenAFeedback", serialSegment, "Routing", "A Feedback" },
    ActionUnderAutomation { "BypassThenMix", bypassButton, "Bypass", "Mix" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (Vst3Editor, DeletedWithAMenuOpenItLeavesNoWindowBehind)
{
    ASSERT_NE (openEditor(), nullptr);
    const auto withEditor = countMappedTopLevelWindows();

    // The preset box, 532..714 x 9..37 in a 1240 x 840 window.
    const auto box = onScreen (600, 23);
    pointer ("mousemove " + juce::String (box.x) + " " + juce::String (box.y) + " click 1");
    ASSERT_TRUE (pumpUntil ([withEditor] { return countMappedTopLevelWindows() > withEditor; }, 5000.0)) << "no menu opened";

    closeEditor();
    window.reset();
    EXPECT_TRUE (pumpUntil ([this] { return countMappedTopLevelWindows() == windowsBefore; }, 5000.0))
        << countMappedTopLevelWindows() << " windows, " << windowsBefore << " before";

    // The plug-in still works and opens its window again.
    ASSERT_NE (openEditor(), nullptr);
    EXPECT_EQ (editor->getWidth(), 1240);
}
} // namespace
