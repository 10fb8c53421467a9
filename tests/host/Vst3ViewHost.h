// A bare VST3 host of the tests' own for the plug-in's window: the bundle's factory, one
// component and its controller connected to each other, the view in an X11 window of the
// host's, and the host's run loop on the calling thread, which becomes the plug-in's message
// thread once a view is attached. Nothing of JUCE's hosting stands between the test and the
// view, so the test says exactly what a host says (onSize, setContentScaleFactor).
#pragma once

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace Steinberg::Vst
{
class HostApplication;
}

namespace tessaline::test
{
/** One instance of the plug-in and, while open, its view. Message thread: the caller's. */
class Vst3ViewHost
{
public:
    using ViewRect = Steinberg::ViewRect;

    Vst3ViewHost();
    ~Vst3ViewHost();

    /** The bundle loaded, the component and the controller made and connected. */
    bool ready() const noexcept { return controller != nullptr; }

    /** Creates the view; it is attached to a new window of the host's by attach. */
    bool createView();
    bool attach();
    /** Detaches and releases the view, as a host closing the window; the window goes too. */
    void closeView();

    Steinberg::IPlugView* getView() const noexcept { return view; }
    Steinberg::IPlugViewContentScaleSupport* getScaleSupport() const noexcept { return scaleSupport; }

    /** What the view says its size is (0 x 0 when it says nothing). */
    ViewRect getSize() const;

    /** The host's onSize, timed; the host's window takes the size first, as hosts do. */
    Steinberg::tresult onSize (ViewRect rect, double* callMs = nullptr);

    /** Runs the host's loop for a while; returns the milliseconds spent inside the plug-in's
        callbacks meanwhile (its frames, timers and painting). */
    double runFor (double ms);

    /** Asks the plug-in's window to paint all of itself, as a host's window uncovered would. */
    void exposeView();

    /** The sizes the plug-in asked the host for (resizeView), oldest first. */
    std::vector<ViewRect> resizeRequests;

    /** Of the host's window as shown: the share of its pixels that are not black, 0..1. */
    double litShare();

    /** The window's size on screen. */
    ViewRect getWindowSize() const;

private:
    class Frame;

    bool makeInstance();
    void resizeWindow (ViewRect size);
    unsigned long findViewWindow() const;

    // The host owns its context: the SDK's HostApplication counts no references.
    std::unique_ptr<Steinberg::Vst::HostApplication> hostApplication;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::IPlugView* view = nullptr;
    Steinberg::IPlugViewContentScaleSupport* scaleSupport = nullptr;
    std::unique_ptr<Frame> frame;
    _XDisplay* display = nullptr;
    unsigned long window = 0;   // an X window id
};

/** Whether an X display can be opened here. */
bool hasX11Display();

/** "width x height", for messages. */
std::string describe (Steinberg::ViewRect size);
} // namespace tessaline::test
