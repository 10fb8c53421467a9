// The gesture coalescer's state machine: hook, begin, values, deferred end on idle or request.
#include "toolkit/ui/GestureCoalescer.h"

#include "toolkit/ui/OpenBurst.h"
#include "toolkit/ui/UiClock.h"

#include <cmath>

namespace halvorn::ui
{
namespace
{
// The idle timer polls at this interval, so a gesture ends between idleTimeoutMs and about 60 ms
// later than that after the last step or touch, e.g. 400 to roughly 460 ms.
constexpr int idleCheckIntervalMs = 60;
}

/** Shared so that an operation holding its own pointer survives the owner being deleted by a
    hook or host call in the middle of it. depth counts calls into the host in progress; an
    end asked for meanwhile waits until they return. */
class GestureCoalescer::State : public juce::Timer,
                                public std::enable_shared_from_this<State>
{
public:
    juce::RangedAudioParameter* parameter = nullptr;
    // The parameter that received beginChangeGesture, kept apart from parameter so that the end
    // goes to it even after another parameter has been bound.
    juce::RangedAudioParameter* openParameter = nullptr;
    std::function<void()> beforeGesture;
    std::function<void()> afterGesture;
    const juce::UndoManager* history = nullptr;
    OpenBurst burst;
    int idleTimeoutMs = 400;
    int depth = 0;
    bool enabled = true;
    bool open = false;
    bool pendingEnd = false;
    // Bumped by every requestEnd, so that step can notice an end asked for during its before hook
    // even when that end has already been carried out and pendingEnd is clear again.
    juce::int64 generation = 0;
    juce::uint32 lastActivityMs = 0;

    // While a host call is in progress, only pendingEnd is set; flushPendingEnd closes the gesture
    // once the call has returned.
    void requestEnd()
    {
        stopTimer();
        ++generation;
        pendingEnd = true;

        if (depth > 0)
            return;

        pendingEnd = false;

        if (open)
            closeGesture();
    }

    void flushPendingEnd()
    {
        if (! pendingEnd || depth != 0)
            return;

        pendingEnd = false;

        if (open)
            closeGesture();
    }

    void keepAlive()
    {
        lastActivityMs = UiClock::getMillisecondCounter();

        if (! isTimerRunning())
            startTimer (idleCheckIntervalMs);
    }

    void step (int steps, const StepGrid& grid, bool fine)
    {
        // A step that arrives from inside a host call (depth != 0) is dropped rather than nested.
        if (parameter == nullptr || steps == 0 || ! enabled || depth != 0)
            return;

        auto* const param = parameter;
        const auto& range = param->getNormalisableRange();
        const auto legal = [&range] (double x) { return static_cast<double> (range.snapToLegalValue (static_cast<float> (x))); };

        // The current value is read back from the parameter's normalised value, clamped to 0..1
        // and snapped to a legal value.
        auto v = legal (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, param->getValue())));
        const auto direction = steps < 0 ? -1 : 1;

        for (int i = 0; i < std::abs (steps); ++i)
        {
            if (grid.mode == StepGrid::normalised)
            {
                const auto e = fine ? grid.fineStep : grid.step;

                // A grid step size of zero or less stops stepping, keeping the value reached so
                // far.
                if (e <= 0.0)
                    break;

                auto p = static_cast<double> (range.convertTo0to1 (static_cast<float> (legal (v))));
                // The position in grid units (p / e) goes to StepGrid::nextIndex, and the result
                // is scaled back by e and clamped to 0..1.
                p = juce::jlimit (0.0, 1.0, StepGrid::nextIndex (p / e, direction) * e);
                v = legal (range.convertFrom0to1 (static_cast<float> (p)));
            }
            else
            {
                v = StepGrid::stepValue (v, direction, grid, fine, range.start, range.end);
            }
        }

        // A non-finite result is dropped before any gesture opens.
        if (! std::isfinite (v))
            return;

        const auto target = range.convertTo0to1 (static_cast<float> (legal (v)));

        if (! enabled || parameter != param || depth != 0 || pendingEnd)
            return;

        if (! open)
        {
            if (beforeGesture != nullptr)
            {
                const auto hook = beforeGesture;
                const auto generationBefore = generation;
                // The hook runs inside callHost, so an endGesture it makes is deferred; the
                // generation check below then abandons the begin.
                callHost ([&hook] { hook(); });
                flushPendingEnd();

                if (! enabled || parameter != param || pendingEnd || generation != generationBefore)
                    return;
            }

            // open is set before beginChangeGesture, so an end asked for during that call is
            // deferred and then closes this very gesture, giving the begin its end.
            openParameter = param;
            open = true;
            callHost ([param] { param->beginChangeGesture(); });
            flushPendingEnd();

            // The begin call may have ended the gesture or rebound the parameter; in that case no
            // value is set.
            if (! enabled || ! open || openParameter != param || parameter != param)
                return;

            // The end callback holds only a weak pointer, so it does nothing once the State is
            // gone.
            burst.opened (history, [weak = weak_from_this()]
            {
                if (const auto self = weak.lock())
                    self->requestEnd();
            });
        }

        if (enabled && open && ! pendingEnd)
            keepAlive();

        if (param == openParameter)
        {
            // The value is only sent to the parameter that was begun.
            callHost ([param, target] { param->setValueNotifyingHost (target); });
            flushPendingEnd();
        }
    }

    void touch()
    {
        if (enabled && open && ! pendingEnd)
            keepAlive();
    }

    void timerCallback() override
    {
        // Holds a strong reference, so the State outlives the owner's destruction by the after
        // hook inside requestEnd.
        const auto self = weak_from_this().lock();

        // Unsigned subtraction keeps this correct when the millisecond counter wraps.
        if (UiClock::getMillisecondCounter() - lastActivityMs >= static_cast<juce::uint32> (idleTimeoutMs))
            requestEnd();
    }

private:
    template <typename Call>
    void callHost (Call&& call)
    {
        ++depth;
        call();
        --depth;
    }

    void closeGesture()
    {
        // open is cleared and the burst unlisted before any host call, so a re-entrant requestEnd
        // finds nothing left to close.
        open = false;
        burst.closed();
        auto* const param = openParameter;
        openParameter = nullptr;

        if (param != nullptr)
        {
            callHost ([param] { param->endChangeGesture(); });

            if (afterGesture != nullptr)
            {
                const auto hook = afterGesture;
                callHost ([&hook] { hook(); });
            }
        }

        // Drops any end requested by the host or hook during this close.
        pendingEnd = false;
    }
};

GestureCoalescer::GestureCoalescer()
    : state (std::make_shared<State>())
{
}

GestureCoalescer::~GestureCoalescer()
{
    const auto keep = state;
    // Disabling first makes a step still running further up the stack return at its next check.
    keep->enabled = false;
    keep->requestEnd();
}

void GestureCoalescer::setParameter (juce::RangedAudioParameter* parameter)
{
    const auto keep = state;

    // Binding the same parameter again keeps an open gesture alive.
    if (parameter == keep->parameter)
        return;

    keep->parameter = parameter;
    keep->requestEnd();
}

void GestureCoalescer::setBeforeGestureCallback (std::function<void()> callback)
{
    const auto keep = state;
    keep->beforeGesture = std::move (callback);
}

void GestureCoalescer::setAfterGestureCallback (std::function<void()> callback)
{
    const auto keep = state;
    keep->afterGesture = std::move (callback);
}

void GestureCoalescer::setUndoHistory (const juce::UndoManager* history)
{
    const auto keep = state;
    keep->history = history;
}

void GestureCoalescer::step (int steps, const StepGrid& grid, bool fine)
{
    // The local copy keeps the State alive if the owner is deleted during the call.
    const auto keep = state;
    keep->step (steps, grid, fine);
}

void GestureCoalescer::touch()
{
    const auto keep = state;
    keep->touch();
}

void GestureCoalescer::endGesture()
{
    const auto keep = state;
    keep->requestEnd();
}

juce::Timer& GestureCoalescer::getIdleTimer() noexcept
{
    return *state;
}
} // namespace halvorn::ui
