// Shared UI test fixtures: a small processor with a parameter tree, a gesture recorder, synthesised
// mouse, wheel and key events, a manual clock that fires timers, and painting into images.
#pragma once

#include "toolkit/ui/UiClock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

namespace tessaline::test
{
/** A processor with a handful of parameters of every kind, an undo manager and a tree. */
class UiTestProcessor : public juce::AudioProcessor
{
public:
    // The tree state is handed the address of undoManager, which is constructed first because it
    // is declared before valueTreeState; the processor has a stereo input and a stereo output bus.
    UiTestProcessor()
        : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo())),
          valueTreeState (*this, &undoManager, "PARAMETERS", createLayout())
    {
    }

    // Six parameters, each with version hint 1: continuous floats mix (0 to 100), time and pan
    // (-100 to 100), an int division (0 to 20, default 10), a four-way choice routing starting at
    // "DUAL", and a bool freeze that starts off.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix",
                                                                 juce::NormalisableRange<float> (0.0f, 100.0f), 50.0f));
        // A skew of 0.3 gives low values most of the slider travel: normalised 0.5 maps to 1 +
        // 3999 × 0.5^(1/0.3), about 398, far below the midpoint 2000.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "time", 1 }, "Time",
                                                                 juce::NormalisableRange<float> (1.0f, 4000.0f, 0.0f, 0.3f), 250.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "pan", 1 }, "Pan",
                                                                 juce::NormalisableRange<float> (-100.0f, 100.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "division", 1 }, "Division", 0, 20, 10));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "routing", 1 }, "Routing",
                                                                  juce::StringArray { "DUAL", "PING-PONG", "SERIAL", "MID/SIDE" }, 0));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "freeze", 1 }, "Freeze", false));
        return layout;
    }

    // The id must be one of the layout's; only a debug build asserts on that.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = valueTreeState.getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    // The plain, unnormalised value from the tree state's atomic: mix at its default reads 50, not
    // 0.5.
    float plainValue (const juce::String& id)
    {
        return valueTreeState.getRawParameterValue (id)->load();
    }

    // The remaining overrides do nothing; they exist only to make the processor concrete.
    const juce::String getName() const override { return "UiTestProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Must stay declared before valueTreeState, whose constructor takes its address.
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState valueTreeState;
};

/** Records what the host would see: gesture begins and ends and values, per parameter, with the
    toolkit clock's time. onEvent runs after each record, so a test can misbehave like a host. */
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    enum class Kind { begin, value, end };

    // One thing the host would see, in the order it arrived.
    struct Event
    {
        juce::String id;
        Kind kind;
        float value;     // normalised; for begin and end the value at that moment
        double timeMs;
    };

    // Listens to every parameter of the processor, which must outlive the recorder.
    explicit GestureRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // Counts by a linear scan over all recorded events.
    int count (const juce::String& id, Kind kind) const
    {
        int n = 0;

        for (const auto& e : events)
            n += (e.id == id && e.kind == kind) ? 1 : 0;

        return n;
    }

    int begins (const juce::String& id) const { return count (id, Kind::begin); }
    int ends (const juce::String& id) const { return count (id, Kind::end); }

    // Only value events, oldest first.
    std::vector<float> values (const juce::String& id) const
    {
        std::vector<float> result;

        for (const auto& e : events)
            if (e.id == id && e.kind == Kind::value)
                result.push_back (e.value);

        return result;
    }

    /** Time of the last event of that kind on the parameter, or -1. */
    double lastTime (const juce::String& id, Kind kind) const
    {
        // Scans from the newest, so the latest matching event wins.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->id == id && it->kind == kind)
                return it->timeMs;

        return -1.0;
    }

    /** Every value lies inside a gesture, and begins and ends pair up, per parameter. */
    bool gesturesAreWellFormed() const
    {
        // Nesting depth per parameter id, starting at 0 the first time an id is seen.
        std::map<juce::String, int> open;

        for (const auto& e : events)
        {
            auto& depth = open[e.id];

            // A second begin while one is open fails: gestures must not nest.
            if (e.kind == Kind::begin && depth++ != 0)
                return false;
            // A value outside a gesture fails; begin, value, end runs through depths 1, 1, 0 and
            // passes, while a lone value sees depth 0 and fails.
            if (e.kind == Kind::value && depth != 1)
                return false;
            // An end without a begin drops the depth to -1 and fails.
            if (e.kind == Kind::end && --depth != 0)
                return false;
        }

        // A gesture left open at the end of the record also fails.
        for (const auto& [id, depth] : open)
            if (depth != 0)
                return false;

        return true;
    }

    // Clears the record only; onEvent stays set.
    void clear() { events.clear(); }

    // Public so tests can inspect or trim the record directly.
    std::vector<Event> events;
    std::function<void (const Event&)> onEvent;

private:
    juce::AudioProcessor& processor;

    // Parameters that are not hosted parameters are named by their index as text, such as "3".
    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (processor.getParameters()[index]))
            return p->getParameterID();

        return juce::String (index);
    }

    void add (int index, Kind kind, float value)
    {
        // The time comes from the toolkit clock, so under a ManualTimeline it is the manual time.
        events.push_back ({ idOf (index), kind, value, halvorn::ui::UiClock::getMillisecondCounterHiRes() });

        // The callback is copied first, so it can replace or clear onEvent while it runs without
        // destroying the function being called.
        if (auto callback = onEvent)
            callback (events.back());
    }

    void parameterValueChanged (int index, float value) override { add (index, Kind::value, value); }

    void parameterGestureChanged (int index, bool starting) override
    {
        // A gesture callback carries no value, so the parameter's normalised value at that moment
        // is read instead.
        add (index, starting ? Kind::begin : Kind::end, processor.getParameters()[index]->getValue());
    }
};

/** A manual toolkit clock that also plays JUCE's timer thread for the timers it watches:
    while advancing it fires each running timer every interval, counted from when it was
    first seen running. */
class ManualTimeline
{
public:
    // Time starts well above zero at 100000 ms.
    explicit ManualTimeline (double startMs = 100000.0) : clock (startMs) {}

    // -1 marks a timer not yet seen running; it is scheduled at the next noticeTimers.
    void watch (juce::Timer& timer) { timers[&timer] = -1.0; }

    /** Stops watching a timer, before its owner is deleted. */
    void forget (juce::Timer& timer) { timers.erase (&timer); }

    double nowMs() const { return clock.nowMs(); }

    // Moves in 1 ms steps, so a fractional amount rounds up: advanceMs (2.5) moves three steps. A
    // timer of interval 30 started before advanceMs (100) fires at +30, +60 and +90.
    void advanceMs (double ms)
    {
        // Schedules timers started since the last advance, counting their interval from now.
        noticeTimers();
        const auto end = clock.nowMs() + ms;

        while (clock.nowMs() < end)
        {
            clock.advanceMs (1.0);

            for (auto& [timer, nextFire] : timers)
            {
                // Skips timers stopped by an earlier callback in this step and those not yet
                // noticed; each timer fires at most once per step.
                if (timer->isTimerRunning() && nextFire >= 0.0 && clock.nowMs() >= nextFire)
                {
                    // The next firing is counted from the schedule, not from when the callback
                    // ran, so firings do not drift.
                    nextFire += timer->getTimerInterval();
                    timer->timerCallback();
                }
            }

            // Picks up timers that callbacks started or stopped during this step.
            noticeTimers();
        }
    }

private:
    halvorn::ui::UiClock::ScopedManualTime clock;
    std::map<juce::Timer*, double> timers;

    // A stopped timer is reset to -1, so when it restarts its interval is counted afresh from when
    // it is next noticed.
    void noticeTimers()
    {
        for (auto& [timer, nextFire] : timers)
        {
            if (! timer->isTimerRunning())
                nextFire = -1.0;
            else if (nextFire < 0.0)
                nextFire = clock.nowMs() + timer->getTimerInterval();
        }
    }
};

//==============================================================================
namespace ui
{
inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// The time is truncated to whole milliseconds and used both as the event time and the press time;
// the event comes from the main mouse source with c as both target and originator.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                    double timeMs, juce::Point<float> downPosition, int clicks = 1,
                                    bool dragged = false)
{
    const auto time = juce::Time (static_cast<juce::int64> (timeMs));
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, time, downPosition, time, clicks, dragged);
}

/** A press, drags through the given points and a release, all with the same modifiers. */
inline void drag (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
                  juce::ModifierKeys keys = {}, double timeMs = 1000.0)
{
    // The press and the drags carry the left button flag; the release is sent with keys alone.
    const auto mods = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
    // A handler may delete the component (a click that closes it); the safe pointer stops further
    // calls on it.
    juce::Component::SafePointer<juce::Component> safe (&c);
    c.mouseDown (mouseEvent (c, from, mods, timeMs, from));
    auto last = from;

    for (auto p : path)
    {
        if (safe == nullptr)
            return;

        // Each drag comes 10 ms after the one before: from 1000, two points give drags at 1010 and
        // 1020 and the release at 1030.
        timeMs += 10.0;
        c.mouseDrag (mouseEvent (c, p, mods, timeMs, from, 1, true));
        last = p;
    }

    // The release counts as dragged only when there was a path; a click is a press and release at
    // the same point, 10 ms apart.
    if (safe != nullptr)
        c.mouseUp (mouseEvent (c, last, keys, timeMs + 10.0, from, 1, path.size() > 0));
}

inline void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys keys = {}, double timeMs = 1000.0)
{
    drag (c, at, {}, keys, timeMs);
}

// Always reports a non-inertial wheel event.
inline juce::MouseWheelDetails wheelDetails (float deltaY, bool smooth = false, float deltaX = 0.0f, bool reversed = false)
{
    juce::MouseWheelDetails d;
    d.deltaX = deltaX;
    d.deltaY = deltaY;
    d.isReversed = reversed;
    d.isSmooth = smooth;
    d.isInertial = false;
    return d;
}

inline void wheel (juce::Component& c, float deltaY, double timeMs, juce::ModifierKeys keys = {}, bool smooth = false)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    // Aimed at the component's centre with a click count of 0.
    c.mouseWheelMove (mouseEvent (c, centre, keys, timeMs, centre, 0), wheelDetails (deltaY, smooth));
}

// True when the component handled the key; the key press carries no text character.
inline bool key (juce::Component& c, int keyCode, juce::ModifierKeys keys = {})
{
    return c.keyPressed (juce::KeyPress (keyCode, keys, 0));
}

/** Paints the component and its children into a fresh transparent image. */
inline juce::Image paint (juce::Component& c, float scale = 1.0f)
{
    // At least one pixel each way, so a zero-sized component still gives a usable image; 200 × 100
    // at scale 1.5 gives 300 × 150. The image starts cleared to transparent.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) c.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) c.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // true makes the painting ignore the component's own alpha level.
    c.paintEntireComponent (g, true);
    return image;
}

/** Saves a render for people to look at; tests assert only on coarse properties. */
inline void saveRender (const juce::Image& image, const juce::String& name)
{
   #ifdef TESSALINE_UI_RENDER_DIR
    // Written only when the build defines a render folder; otherwise nothing is saved.
    const juce::File folder (TESSALINE_UI_RENDER_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // Deleted first because JUCE's file output stream writes after the existing content of a file.
    file.deleteFile();

    if (auto stream = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *stream);
   #else
    juce::ignoreUnused (image, name);
   #endif
}

/** Largest alpha inside the area (in image pixels). */
inline int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int best = 0;
    // The area is clipped to the image, so parts outside it are not read and an area wholly
    // outside gives 0.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, static_cast<int> (data.getPixelColour (x, y).getAlpha()));

    return best;
}

/** Number of pixels in the area whose colour lies near the given hue with real saturation. */
inline int countHuePixels (const juce::Image& image, juce::Rectangle<int> area, float hue, float tolerance = 0.04f)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int n = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = data.getPixelColour (x, y);

            // Faint, greyish or dark pixels are not counted: alpha below 64, saturation below 0.5
            // or brightness below 0.4.
            if (c.getAlpha() < 64 || c.getSaturation() < 0.5f || c.getBrightness() < 0.4f)
                continue;

            // Hue wraps around at 1, so the shorter way round is taken: 0.98 against a target of
            // 0.01 gives 0.97, then 0.03, which lies within the default 0.04.
            auto d = std::abs (c.getHue() - hue);
            d = juce::jmin (d, 1.0f - d);
            n += d <= tolerance ? 1 : 0;
        }
    }

    return n;
}
} // namespace ui
} // namespace tessaline::test
