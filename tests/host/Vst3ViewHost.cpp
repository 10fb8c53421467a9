// A bare VST3 host of the tests' own for the plug-in's window (see the header).
#include "tests/host/Vst3ViewHost.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace tessaline::test
{
namespace
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;

// Milliseconds elapsed on the steady clock since start, with fractions kept; it times each plug-in
// callback and bounds the length of runFor.
double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** The bundle's shared library, loaded and entered once for the whole test program. */
class Module
{
public:
    // A function-local static: the library is loaded and entered on the first call only, and the
    // destructor runs at program exit, so the factory release and ModuleExit happen then.
    static Module& get()
    {
        static Module module;
        return module;
    }

    // Null when the library did not open, a symbol was missing or ModuleEntry returned false;
    // makeInstance checks it and gives up.
    IPluginFactory* factory() const noexcept { return pluginFactory; }
    void* handle() const noexcept { return library; }

private:
    Module()
    {
        // The path follows the Linux x86_64 layout inside a VST3 bundle, under the bundle
        // directory fixed at build time.
        const auto path = std::string (TESSALINE_VST3_BUNDLE) + "/Contents/x86_64-linux/Tessaline Delay.so";
        // RTLD_NOW resolves every symbol here, so an unresolved one fails the load at once;
        // RTLD_LOCAL keeps the plug-in's symbols out of the program's global lookup.
        library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        // On failure the factory stays null, and every host object made later reports not ready.
        if (library == nullptr)
            return;

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (PLUGIN_API*) ();
        // ModuleEntry is handed the library handle; the factory is asked for only when both
        // symbols exist and the entry returned true.
        auto entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));

        if (entry != nullptr && getFactory != nullptr && entry (library))
        {
            // Records that ModuleExit is owed, so the destructor calls it only after a successful
            // entry.
            entered = true;
            pluginFactory = getFactory();
        }
    }

    // The factory reference is given back before ModuleExit, while the library can still serve the
    // call.
    ~Module()
    {
        if (pluginFactory != nullptr)
            pluginFactory->release();

        using Exit = bool (*)();

        if (entered)
            if (auto exit = reinterpret_cast<Exit> (dlsym (library, "ModuleExit")))
                exit();
        // The library stays mapped: JUCE's own hosting in this program may hold it too.
    }

    void* library = nullptr;
    IPluginFactory* pluginFactory = nullptr;
    bool entered = false;
};

// Returning 0 makes Xlib drop the error and carry on, where its default handler would end the
// process.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

//==============================================================================
/** The host's side of the view: its frame (resizeView) and its run loop. */
class Vst3ViewHost::Frame final : public IPlugFrame,
                                   public Linux::IRunLoop
{
public:
    // The owner holds this frame through a unique_ptr, so the reference stays valid for the
    // frame's whole life.
    explicit Frame (Vst3ViewHost& o) : owner (o) {}

    // IPlugFrame and FUnknown share one pointer; IRunLoop needs its own cast, because each base of
    // a class with several bases sits at its own address. No reference is added, matching the
    // fixed counts below.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // Owned by the host object, which outlives every view.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;

        // Every request is recorded, a nested one too, before the guard decides whether to act on
        // it.
        owner.resizeRequests.push_back (*newSize);

        // As hosts do: the window takes the size, then the view hears of it. A view that asks
        // again from inside that onSize is not answered a second time.
        if (! resizing)
        {
            // Say the view asks for 1240 x 840: the window is resized, then onSize is called; if
            // the view calls resizeView again from there, that request is recorded but not
            // applied.
            resizing = true;
            owner.resizeWindow (*newSize);
            view->onSize (newSize);
            resizing = false;
        }

        return kResultTrue;
    }

    // Takes a reference that is held until unregistered; a handler may register several
    // descriptors, each as its own entry.
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        handler->addRef();
        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // Removes every descriptor of that handler; an unknown handler is a no-op that still
        // returns kResultTrue.
        releaseAll (handlers, handler);
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        handler->addRef();
        // First due one interval after registration: registered at msNow 1000 with 16 ms, it is
        // due at 1016.
        timers.push_back ({ handler, (double) ms, msNow() + (double) ms });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        releaseAll (timers, handler);
        return kResultTrue;
    }

    /** One pass of the loop: waits up to the timeout for a descriptor, then calls what is due.
        Returns the time spent inside the plug-in. */
    double runOnce (double timeoutMs)
    {
        // Rebuilt on each pass, so it reflects registrations made by callbacks in the previous
        // pass.
        std::vector<pollfd> fds;

        for (const auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });

        // The wait is cut to the soonest timer: with a timeout of 4 and a timer due in 1.3 ms,
        // poll waits ceil(1.3) = 2 ms; an overdue timer gives 0, and poll returns at once.
        for (const auto& t : timers)
            timeoutMs = std::min (timeoutMs, std::max (0.0, t.due - msNow()));

        // With no descriptors poll only sleeps. Each revents starts at 0, so a descriptor poll did
        // not report is skipped below.
        poll (fds.data(), (nfds_t) fds.size(), (int) std::ceil (timeoutMs));
        double busy = 0.0;

        for (const auto& ready : fds)
        {
            // A hang-up or an error also counts as ready, so the handler gets to see it.
            if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;

            // A callback may unregister handlers; call only those still registered.
            const auto found = std::find_if (handlers.begin(), handlers.end(), [&ready] (const auto& h) { return h.fd == ready.fd; });

            if (found == handlers.end())
                continue;

            const auto start = Clock::now();
            found->handler->onFDIsSet (ready.fd);
            busy += msSince (start);
        }

        // Indexing, with the size read again on each step, stays valid when onTimer registers a
        // timer and push_back moves the vector.
        for (size_t i = 0; i < timers.size(); ++i)
        {
            if (timers[i].due > msNow())
                continue;

            // The next due time is counted from now, not from the old due time, so a late timer
            // does not fire again to catch up: 16 ms due at 1016, served at 1030, is next due at
            // 1046.
            timers[i].due = msNow() + timers[i].interval;
            const auto start = Clock::now();
            timers[i].handler->onTimer();
            busy += msSince (start);
        }

        return busy;
    }

    // Only descriptor handlers count here; timers alone do not make runFor serve the loop.
    bool hasHandlers() const noexcept { return ! handlers.empty(); }

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Linux::ITimerHandler* handler;
        // Both are in milliseconds on msNow's scale.
        double interval, due;
    };

    /** Drops every entry of that handler, and the reference taken when it was registered. */
    template <typename Entries, typename Handler>
    static void releaseAll (Entries& entries, Handler* handler)
    {
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->handler != handler)
            {
                ++it;
                continue;
            }

            handler->release();
            it = entries.erase (it);
        }
    }

    // The steady clock since its own epoch, in milliseconds; only differences between readings are
    // used.
    static double msNow()
    {
        return std::chrono::duration<double, std::milli> (Clock::now().time_since_epoch()).count();
    }

    Vst3ViewHost& owner;
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    // True only while resizeView is inside its own resizeWindow and onSize calls.
    bool resizing = false;
};

//==============================================================================
std::string describe (Steinberg::ViewRect size)
{
    // For { 0, 0, 1240, 840 } this gives "1240 x 840".
    return std::to_string (size.getWidth()) + " x " + std::to_string (size.getHeight());
}

bool hasX11Display()
{
    // A null name means the display named in the DISPLAY environment variable; the connection is
    // closed at once, since only whether it opens matters.
    auto* d = XOpenDisplay (nullptr);

    if (d == nullptr)
        return false;

    XCloseDisplay (d);
    return true;
}

// The frame exists before makeInstance. A failure there throws nothing; it leaves the pointers
// null and ready() false.
Vst3ViewHost::Vst3ViewHost()
    : frame (std::make_unique<Frame> (*this))
{
    makeInstance();
}

Vst3ViewHost::~Vst3ViewHost()
{
    // The view, made by the controller, is released before the controller is terminated.
    closeView();

    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }

    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

bool Vst3ViewHost::makeInstance()
{
    auto* factory = Module::get().factory();

    if (factory == nullptr)
        return false;

    // One host context, owned here, is passed to both initialize calls.
    hostApplication = std::make_unique<Vst::HostApplication>();

    // Takes the first class in the audio effect category; if creating it fails, no further class
    // is tried.
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info;

        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        void* obj = nullptr;

        if (factory->createInstance (info.cid, Vst::IComponent::iid, &obj) != kResultOk || obj == nullptr)
            return false;

        component = static_cast<Vst::IComponent*> (obj);
        break;
    }

    // No audio effect class leaves the component null, and the instance stays unready.
    if (component == nullptr || component->initialize (hostApplication.get()) != kResultOk)
        return false;

    TUID controllerId {};
    void* obj = nullptr;

    if (component->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Vst::IEditController::iid, &obj) != kResultOk || obj == nullptr)
        return false;

    auto* edit = static_cast<Vst::IEditController*> (obj);

    // The controller is released on failure; the component remains, so the destructor still
    // terminates it.
    if (edit->initialize (hostApplication.get()) != kResultOk)
    {
        edit->release();
        return false;
    }

    // The two halves hear of each other, as a host connects them.
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    // Each successful query adds a reference, given back below whether or not both halves offer a
    // connection point.
    component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
    edit->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);

    // Both directions are connected, and only when both halves offer a connection point.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    if (componentPoint != nullptr)
        componentPoint->release();

    if (controllerPoint != nullptr)
        controllerPoint->release();

    // Set only after every step succeeded, so ready() means the whole chain is in place.
    controller = edit;
    return true;
}

bool Vst3ViewHost::createView()
{
    // One view at a time: a second call fails until closeView has run.
    if (controller == nullptr || view != nullptr)
        return false;

    view = controller->createView (Vst::ViewType::kEditor);

    if (view == nullptr)
        return false;

    // Optional: a view without content scaling leaves this null, and getScaleSupport returns null.
    view->queryInterface (IPlugViewContentScaleSupport::iid, (void**) &scaleSupport);
    return true;
}

bool Vst3ViewHost::attach()
{
    // Needs a created view and no open display, so each view gets one window.
    if (view == nullptr || display != nullptr)
        return false;

    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    // Without a window manager some atoms JUCE asks about do not exist.
    XSetErrorHandler (ignoreXErrors);

    // Stays all zeros if the view reports nothing, and is then clamped to 1 x 1.
    ViewRect size;
    view->getSize (&size);
    // X rejects zero sides: a 0 x 0 view gets a 1 x 1 window, and 100000 is held to 8192.
    const auto width = (unsigned int) std::clamp (size.getWidth(), 1, 8192);
    const auto height = (unsigned int) std::clamp (size.getHeight(), 1, 8192);
    // Background pixel 0, so any part the view does not paint counts as unlit in litShare.
    window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
    XMapWindow (display, window);
    // Makes the window exist on the server before the plug-in embeds into it.
    XSync (display, False);

    // The frame is set before attached, so the view can resize and register run-loop handlers
    // while attaching.
    view->setFrame (frame.get());
    const auto attached = view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) == kResultTrue;
    // Installed again afterwards, so this handler is in place whatever the plug-in set while
    // attaching.
    XSetErrorHandler (ignoreXErrors);
    return attached;
}

void Vst3ViewHost::closeView()
{
    if (scaleSupport != nullptr)
    {
        scaleSupport->release();
        scaleSupport = nullptr;
    }

    if (view != nullptr)
    {
        // removed is called only when attach got as far as opening a display; a view that was
        // never attached is just released.
        if (display != nullptr)
            view->removed();

        // Cleared before the release, so the plug-in holds no pointer to the frame afterwards.
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
    }

    if (display != nullptr)
    {
        // The window goes after the view has been removed; the fields are reset, so a new view can
        // be attached again.
        XDestroyWindow (display, (::Window) window);
        XCloseDisplay (display);
        display = nullptr;
        window = 0;
    }
}

Vst3ViewHost::ViewRect Vst3ViewHost::getSize() const
{
    ViewRect size;

    if (view == nullptr || view->getSize (&size) != kResultTrue)
        return {};

    return size;
}

void Vst3ViewHost::resizeWindow (ViewRect size)
{
    // A no-op before attach, so an onSize sent before attach sizes only the view.
    if (display == nullptr)
        return;

    // X windows are at least 1 x 1 and at most 32767 on a side.
    XResizeWindow (display, window, (unsigned int) std::clamp (size.getWidth(), 1, 32767),
                   (unsigned int) std::clamp (size.getHeight(), 1, 32767));
    // The server has applied the size before the view hears of it or getWindowSize reads it.
    XSync (display, False);
}

tresult Vst3ViewHost::onSize (ViewRect rect, double* callMs)
{
    if (view == nullptr)
        return kResultFalse;

    resizeWindow (rect);
    // Only the view's own onSize is timed, not the window resize before it.
    const auto start = Clock::now();
    const auto result = view->onSize (&rect);

    if (callMs != nullptr)
        *callMs = msSince (start);

    return result;
}

// Returns only the time spent in callbacks: 800 ms with handlers registered is passes of up to 4
// ms each, and without any handler it is 2 ms sleeps and a result of 0.
double Vst3ViewHost::runFor (double ms)
{
    const auto start = Clock::now();
    double busy = 0.0;

    while (msSince (start) < ms)
    {
        if (! frame->hasHandlers())
        {
            // Nothing of the plug-in's to serve: its own thread runs its messages.
            poll (nullptr, 0, 2);
            continue;
        }

        // Capped at 4 ms so the deadline is checked often; with 1.5 ms left the pass waits 1.5,
        // which poll rounds up to 2.
        busy += frame->runOnce (std::min (4.0, ms - msSince (start)));
    }

    return busy;
}

// The first child of the host window, taken as the plug-in's embedded window; 0 without a display
// or a child.
unsigned long Vst3ViewHost::findViewWindow() const
{
    ::Window root {}, parent {};
    ::Window* children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;

    if (display != nullptr && XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        if (count > 0)
            found = children[0];

        XFree (children);
    }

    return found;
}

// Zero width and height clear the whole window, and True makes the server send Expose events; the
// plug-in paints on a later run-loop pass, so runFor must follow.
void Vst3ViewHost::exposeView()
{
    if (const auto child = findViewWindow())
    {
        XClearArea (display, child, 0, 0, 0, 0, True);
        XFlush (display);
    }
}

Vst3ViewHost::ViewRect Vst3ViewHost::getWindowSize() const
{
    XWindowAttributes attributes {};

    if (display == nullptr || XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    return { 0, 0, attributes.width, attributes.height };
}

double Vst3ViewHost::litShare()
{
    const auto size = getWindowSize();

    if (size.getWidth() <= 0 || size.getHeight() <= 0)
        return 0.0;

    // Reads the host window's pixels back from the server as whole pixel values.
    auto* image = XGetImage (display, window, 0, 0, (unsigned int) size.getWidth(), (unsigned int) size.getHeight(), AllPlanes, ZPixmap);

    if (image == nullptr)
        return 0.0;

    long lit = 0, all = 0;

    // Every fourth pixel in each direction: a 1240 x 840 window gives 310 x 210 = 65100 samples.
    for (int y = 0; y < image->height; y += 4)
    {
        for (int x = 0; x < image->width; x += 4)
        {
            const auto pixel = XGetPixel (image, x, y);
            // The low three bytes are taken as 8-bit channels; a sum above 12 is lit, so 0x050505
            // (15) is lit and 0x040404 (12) is not.
            const auto sum = ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
            lit += sum > 12 ? 1 : 0;
            ++all;
        }
    }

    XDestroyImage (image);
    // An image with no samples gives 0, not a division by zero.
    return all > 0 ? (double) lit / (double) all : 0.0;
}
} // namespace tessaline::test
