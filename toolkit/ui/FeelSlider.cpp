// The toolkit slider's drag, wheel, arrow-key, snapping and reset handling.
#include "toolkit/ui/FeelSlider.h"

#include "toolkit/ui/ModifierConvention.h"
#include "toolkit/ui/UiClock.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace halvorn::ui
{
namespace
{
// The step timer only watches for idleness, ending a step gesture once no step has come for the
// idle timeout.
constexpr int stepTimerIntervalMs = 60;
} // namespace

/** A drag notification (one host gesture) of the slider. A slider deleted while one is open ends
    it from its destructor, where JUCE's notification can still reach the slider's listeners;
    afterwards the notification must not touch the slider at all. An ended notification holds no
    slider. */
class FeelSlider::DragNotification
{
public:
    explicit DragNotification (FeelSlider& s) : slider (&s)
    {
        // The JUCE notification lives in raw storage, so end() can destroy it at a chosen moment
        // instead of at scope exit. Its constructor sends the drag start, and that may delete the
        // slider.
        new (storage) juce::Slider::ScopedDragNotification (s);

        // a slider deleted while JUCE announced the start is past reaching: ended already
        if (slider != nullptr)
            s.openNotifications.push_back (this);
    }

    ~DragNotification() { end(); }

    void end()
    {
        // let go first, so a listener reaching this notification again finds it ended
        auto* s = slider.getComponent();
        slider = nullptr;

        if (s != nullptr)
        {
            auto& open = s->openNotifications;
            open.erase (std::remove (open.begin(), open.end(), this), open.end());
            // This runs only while the slider exists. Once the slider is gone, the stored
            // notification is left undestroyed, so it never reaches the deleted slider.
            std::launder (reinterpret_cast<juce::Slider::ScopedDragNotification*> (storage))->~ScopedDragNotification();
        }
    }

    DragNotification (const DragNotification&) = delete;
    DragNotification& operator= (const DragNotification&) = delete;

private:
    juce::Component::SafePointer<FeelSlider> slider;
    alignas (juce::Slider::ScopedDragNotification) unsigned char storage[sizeof (juce::Slider::ScopedDragNotification)];
};

// The flag's previous value is saved and restored, so nested suppressions unwind correctly.
// Nothing is restored if the slider was deleted meanwhile.
FeelSlider::ScopedHookSuppression::ScopedHookSuppression (FeelSlider& s) noexcept
    : slider (&s), saved (s.suppressHook)
{
    s.suppressHook = true;
}

FeelSlider::ScopedHookSuppression::~ScopedHookSuppression()
{
    if (auto* s = slider.getComponent())
        s->suppressHook = saved;
}

FeelSlider::FeelSlider() = default;

FeelSlider::~FeelSlider()
{
    // The timer is stopped first, so no idle callback can run during destruction.
    stopTimer();
    endStepGesture();

    // a gesture still open here belongs to a handler further up the stack that is about to
    // find the slider gone; end it while the slider's listeners can still hear it
    while (! openNotifications.empty())
        openNotifications.back()->end();
}

void FeelSlider::endStepGesture()
{
    stopTimer();
    stepBurst.closed();

    // reset() clears the member before the notification ends the host gesture, so a slider
    // deleted by that end finds nothing left to end in its own destructor
    stepGesture.reset();
}

// The callback is reentrancy guarded, and it returns false when the slider is deleted or disabled
// by the hook. The hook is copied before the call, so a hook that replaces beforeGesture does not
// destroy the function while it runs.
bool FeelSlider::runBeforeGestureCallback (bool endStepGestureFirst)
{
    if (hookRunning)
        return false;

    juce::Component::SafePointer<FeelSlider> safe (this);
    hookRunning = true;

    if (endStepGestureFirst)
        endStepGesture();

    if (safe == nullptr)
        return false;

    if (auto hook = beforeGesture)
        hook();

    if (safe == nullptr)
        return false;

    hookRunning = false;
    return isEnabled();
}

void FeelSlider::step (int steps, bool fineStep)
{
    if (hookRunning || ! isEnabled())
        return;

    juce::Component::SafePointer<FeelSlider> safe (this);

    // The hook runs only when a burst of steps begins. Later steps join the gesture that is
    // already open.
    if (stepGesture == nullptr && ! runBeforeGestureCallback (false))
        return;

    const ScopedHookSuppression suppression (*this);
    lastActivityMs = UiClock::getMillisecondCounter();

    if (stepGesture == nullptr)
    {
        const auto savedOwnStart = ownStepStart;
        // This stops startedDragging, which the new notification's drag start can trigger, from
        // ending the step gesture being opened.
        ownStepStart = true;
        auto notification = std::make_unique<DragNotification> (*this);

        if (safe == nullptr)
            return;

        ownStepStart = savedOwnStart;
        stepGesture = std::move (notification);
        stepBurst.opened (undoHistory, [safe]
        {
            if (auto* slider = safe.getComponent())
                slider->endStepGesture();
        });
    }

    // Each step restarts the idle watch if it is not already running.
    if (! isTimerRunning())
        startTimer (stepTimerIntervalMs);

    auto v = getValue();
    const auto direction = steps < 0 ? -1 : 1;
    const auto& grid = feel.grid;

    for (int i = 0; i < std::abs (steps); ++i)
    {
        if (grid.mode == StepGrid::normalised)
        {
            const auto e = fineStep ? grid.fineStep : grid.step;

            // A step that is zero or negative leaves the value where it is.
            if (e <= 0.0)
                break;

            // The proportion is measured in grid units, moved by nextIndex, and scaled back by e.
            // Example: with e = 0.1, an index of 4 puts the value at proportion 0.4.
            const auto p = StepGrid::nextIndex (valueToProportionOfLength (v) / e, direction) * e;
            v = proportionOfLengthToValue (juce::jlimit (0.0, 1.0, p));
        }
        else
        {
            v = StepGrid::stepValue (v, direction, grid, fineStep, getMinimum(), getMaximum());
        }
    }

    // Only one setValue is made for all the steps, sent synchronously inside the open gesture.
    setValue (v, juce::sendNotificationSync);
}

void FeelSlider::mouseDown (const juce::MouseEvent& e)
{
    if (hookRunning)
        return;

    juce::Component::SafePointer<FeelSlider> safe (this);

    // Presses other than a plain left press end any step burst and go to JUCE untouched.
    if (! isLeftPressOnly (e.mods))
    {
        endStepGesture();

        if (safe != nullptr)
            juce::Slider::mouseDown (e);

        return;
    }

    pressWasReset = false;

    if (! runBeforeGestureCallback (true))
        return;

    const ScopedHookSuppression suppression (*this);
    const auto& convention = getModifierConvention();

    // The reset modifiers must match exactly. The reset is one whole gesture, and pressWasReset
    // makes the drag that follows do nothing.
    if (isDoubleClickReturnEnabled()
        && e.mods.withoutMouseButtons().getRawFlags() == convention.resetModifiers)
    {
        pressWasReset = true;
        const DragNotification gesture (*this);

        if (safe != nullptr)
            setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);

        return;
    }

    virtualPosition = lastMousePosition = e.position;
    fine = e.mods.testFlags (convention.fineModifiers);
    juce::Slider::mouseDown (e);
}

void FeelSlider::mouseDrag (const juce::MouseEvent& e)
{
    fine = e.mods.testFlags (getModifierConvention().fineModifiers);
    // Example: at a scale of 0.1, a 20 px pointer move shifts the virtual position by only 2 px.
    const auto scale = static_cast<float> (fine ? feel.fineDragScale : 1.0);
    virtualPosition += (e.position - lastMousePosition) * scale;
    lastMousePosition = e.position;

    if (isEnabled() && ! pressWasReset)
        juce::Slider::mouseDrag (e.withNewPosition (virtualPosition));
}

void FeelSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<FeelSlider> safe (this);
    // The release is reported at the scaled position, so JUCE ends the drag where it last saw it.
    juce::Slider::mouseUp (e.withNewPosition (virtualPosition));

    if (safe != nullptr)
        fine = false;
}

void FeelSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (hookRunning)
        return;

    if (! isLeftPressOnly (e.mods))
    {
        if (isEnabled())
            juce::Slider::mouseDoubleClick (e);

        return;
    }

    if (! runBeforeGestureCallback (true))
        return;

    const ScopedHookSuppression suppression (*this);
    juce::Slider::mouseDoubleClick (e);
}

void FeelSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    const auto style = getSliderStyle();
    const auto multiValue = style == TwoValueHorizontal || style == TwoValueVertical
                         || style == ThreeValueHorizontal || style == ThreeValueVertical;

    if (! isEnabled() || ! isScrollWheelEnabled() || multiValue)
    {
        juce::Slider::mouseWheelMove (e, details);
        return;
    }

    const auto eventMs = e.eventTime.toMilliseconds();

    // some platforms deliver the same wheel event twice
    if (eventMs == lastWheelEventTime)
        return;

    lastWheelEventTime = eventMs;

    // A wheel used while a button is held, or on an empty range, is swallowed.
    if (e.mods.isAnyMouseButtonDown() || getMaximum() <= getMinimum())
        return;

    const auto steps = wheel.consume (details, eventMs);

    if (steps != 0)
    {
        juce::Component::SafePointer<FeelSlider> safe (this);
        // Hiding the text box discards its edits, and that may delete the slider, hence the check.
        hideTextBox (true);

        if (safe != nullptr)
            step (steps, e.mods.isShiftDown());
    }
    else if (stepGesture != nullptr)
    {
        // Wheel movement too small to make a step still keeps an open step burst from timing out.
        lastActivityMs = UiClock::getMillisecondCounter();
    }
}

bool FeelSlider::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const auto mods = key.getModifiers().withoutMouseButtons();

    // Only plain or shift-held arrows step, and shift gives the fine step. Everything else goes to
    // JUCE.
    if (mods == juce::ModifierKeys() || mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
    {
        const auto code = key.getKeyCode();
        const auto shift = mods.isShiftDown();

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        {
            step (1, shift);
            return true;
        }

        if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        {
            step (-1, shift);
            return true;
        }
    }

    return juce::Slider::keyPressed (key);
}

void FeelSlider::startedDragging()
{
    // The toolkit's own paths have already run the hook, so JUCE's drag start is ignored while
    // they suppress it.
    if (suppressHook)
        return;

    juce::Component::SafePointer<FeelSlider> safe (this);

    if (! ownStepStart)
        endStepGesture();

    if (safe == nullptr)
        return;

    if (auto hook = beforeGesture)
        hook();
}

double FeelSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    // Example: with a grid of 1 and a tolerance of 0.15, 2.9 snaps to 3 but 2.7 stays. The special
    // point, when it reaches the value, wins over the grid.
    if (dragMode == notDragging || fine || feel.snapGrid <= 0.0)
        return attemptedValue;

    if (feel.snapRadius > 0.0 && std::abs (attemptedValue - feel.snapPoint) <= feel.snapRadius)
        return feel.snapPoint;

    const auto g = feel.snapGrid * std::round (attemptedValue / feel.snapGrid);
    return std::abs (attemptedValue - g) <= feel.snapTolerance ? g : attemptedValue;
}

void FeelSlider::timerCallback()
{
    // Unsigned subtraction keeps the idle time correct across a wrap of the millisecond counter.
    if (UiClock::getMillisecondCounter() - lastActivityMs >= static_cast<juce::uint32> (idleTimeoutMs))
        endStepGesture();
}
} // namespace halvorn::ui
