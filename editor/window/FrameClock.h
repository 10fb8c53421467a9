// The window's frame clock: the display's vertical blank, paced, with a watchdog behind it.
#pragma once

#include "toolkit/ui/FrameWatchdog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class WindowTestAccess;

namespace lmr
{
/** Delivers the window's frames: one per vertical blank of its display, at most one per minimum
    interval (12.5 ms, or 30 ms with reduced visual effects), each with its time since the last
    one limited to 0..100 ms. When the blanks stop arriving for a quarter of a second, a watchdog
    timer takes over at 30 frames per second until they return. No frame runs while the window
    is not showing. Message thread only; a frame may delete the window, and the clock with it. */
class FrameClock
{
public:
    static constexpr double normalFrameInterval = 0.0125;
    static constexpr double reducedFrameInterval = 0.03;

    /** isShowing says whether frames run; onFrame runs one frame of that many milliseconds. */
    FrameClock (juce::Component& window, std::function<bool()> isShowing, std::function<void (float)> onFrame);
    ~FrameClock();

    /** Starts the watchdog's timer; until then only the blanks bring frames. */
    void start();

    /** The display's vertical blank at that time (seconds, the toolkit clock's counter). */
    void handleVerticalBlank (double timestampSeconds);

    void setMinFrameInterval (double seconds) noexcept { minFrameInterval = seconds; }

    /** JUCE's own test: visible, on a showing parent or in an unminimised window. Whether the
        native window is minimised is a round trip to the display server on Linux, so the answer
        is kept for a tenth of a second, or until forgetWhetherShowing. */
    bool isWindowShowing() const;

    /** Drops the kept answer, as the window's visibility or its parents change. */
    void forgetWhetherShowing() noexcept { showingCheckedAtMs = -1.0; }

private:
    // Tests look inside through it (tests/editor/window/WindowTestAccess.h).
    friend class ::WindowTestAccess;

    int watchdogFrameIntervalMs() const noexcept;

    juce::Component& window;
    const std::function<bool()> isShowing;
    const std::function<void (float)> onFrame;
    double previousFrameTime = -1.0;
    double minFrameInterval = normalFrameInterval;
    double lastAcceptedFrameTime = -1.0;
    mutable bool showingWhenChecked = false;
    mutable double showingCheckedAtMs = -1.0;   // toolkit clock; -1: ask again
    static constexpr double showingRecheckMs = 100.0;

    // The blanks stop first as the clock goes, then the watchdog's timer.
    halvorn::ui::FrameWatchdog watchdog;
    std::unique_ptr<juce::VBlankAttachment> vblank;

    JUCE_DECLARE_NON_COPYABLE (FrameClock)
};
} // namespace lmr
