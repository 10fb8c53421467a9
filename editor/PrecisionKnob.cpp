// The product's knob: a precision dial with caption and value readout, bound to one parameter.
#include "editor/PrecisionKnob.h"

#include "editor/LumarestLookAndFeel.h"
#include "editor/ParameterSteps.h"
#include "editor/ValueText.h"
#include "toolkit/glass/Palette.h"

#include <cmath>

namespace lmrui
{
namespace palette = halvorn::glass::palette;

namespace
{
bool isLeftPressOnly (const juce::ModifierKeys& mods) noexcept
{
    return mods.isLeftButtonDown() && ! mods.isRightButtonDown();
}

/** A pointer over the component that is a mouse or pen, or that holds a button. */
bool isPointerOver (const juce::Component& c)
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();

        if (under != nullptr && (under == &c || c.isParentOf (under))
            && (source.isMouse() || source.isPen() || source.isDragging()))
            return true;
    }

    return false;
}
} // namespace

//==============================================================================
/** The slider's tie to its parameter, made as JUCE's slider attachment makes it, except that what
    the host hears can be held back while one of JUCE's own mouse handlers runs. A host may delete
    the window from inside a gesture or value call, and JUCE's slider goes on using its members
    after it has told its listeners; held back, the begin, the values and the end reach the host
    in their order once JUCE's handler has returned, where the knob can see whether it still
    exists. The host hears one gesture however deeply JUCE nests its drag notifications. */
class PrecisionKnob::Binding : private juce::Slider::Listener
{
public:
    Binding (juce::RangedAudioParameter& param, juce::Slider& s, std::function<void()> afterEnd)
        : slider (s),
          attachment (param, [this] (float f) { setValue (f); }, nullptr),
          afterGestureEnd (std::move (afterEnd))
    {
        slider.valueFromTextFunction = [&param] (const juce::String& text) { return (double) param.convertFrom0to1 (param.getValueForText (text)); };
        slider.textFromValueFunction = [&param] (double value) { return param.getText (param.convertTo0to1 ((float) value), 0); };
        slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

        const auto range = param.getNormalisableRange();
        const auto withBounds = [range] (double start, double end)
        {
            auto bounded = range;
            bounded.start = (float) start;
            bounded.end = (float) end;
            return bounded;
        };

        juce::NormalisableRange<double> sliderRange { (double) range.start, (double) range.end,
            [withBounds] (double start, double end, double normalised) { return (double) withBounds (start, end).convertFrom0to1 ((float) normalised); },
            [withBounds] (double start, double end, double mapped) { return (double) withBounds (start, end).convertTo0to1 ((float) mapped); },
            [withBounds] (double start, double end, double mapped) { return (double) withBounds (start, end).snapToLegalValue ((float) mapped); } };
        sliderRange.interval = range.interval;
        sliderRange.skew = range.skew;
        sliderRange.symmetricSkew = range.symmetricSkew;
        slider.setNormalisableRange (sliderRange);

        attachment.sendInitialUpdate();
        slider.valueChanged();
        slider.addListener (this);
    }

    ~Binding() override
    {
        slider.removeListener (this);

        // a gesture the host has heard begin hears its end, whatever went away meanwhile
        if (gestureDepth > 0)
        {
            gestureDepth = 0;
            attachment.endGesture();
        }
    }

    void holdBack() noexcept { ++holdDepth; }

    /** Sends what was held back once no handler holds it any more. False when the slider was
        deleted on the way (the binding with it). */
    bool release()
    {
        if (holdDepth > 0 && --holdDepth > 0)
            return true;

        auto events = std::move (held);
        held.clear();

        for (const auto& e : events)
            if (! send (e))
                return false;

        return true;
    }

private:
    enum class Kind { begin, value, end };

    struct Event
    {
        Kind kind;
        float value;
    };

    void setValue (float newValue)
    {
        const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
        slider.setValue (newValue, juce::sendNotificationSync);
    }

    void notify (Event e)
    {
        if (holdDepth > 0)
            held.push_back (e);
        else
            send (e);
    }

    void sliderValueChanged (juce::Slider*) override
    {
        if (! ignoreCallbacks)
            notify ({ Kind::value, (float) slider.getValue() });
    }

    void sliderDragStarted (juce::Slider*) override { notify ({ Kind::begin, 0.0f }); }
    void sliderDragEnded (juce::Slider*) override { notify ({ Kind::end, 0.0f }); }

    /** One event to the host; false when the slider went away meanwhile. */
    bool send (Event e)
    {
        const juce::Component::SafePointer<juce::Component> safe (&slider);

        switch (e.kind)
        {
            case Kind::begin:
                // counted before the host hears it, so an end is owed even if the host deletes us now
                if (gestureDepth++ == 0)
                    attachment.beginGesture();
                break;

            case Kind::value:
                attachment.setValueAsPartOfGesture (e.value);
                break;

            case Kind::end:
                if (gestureDepth == 0 || --gestureDepth > 0)
                    break;

                attachment.endGesture();

                if (safe != nullptr && afterGestureEnd != nullptr)
                    afterGestureEnd();

                break;
        }

        return safe != nullptr;
    }

    juce::Slider& slider;
    juce::ParameterAttachment attachment;
    std::function<void()> afterGestureEnd;
    std::vector<Event> held;
    int holdDepth = 0;
    int gestureDepth = 0;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (Binding)
};

//==============================================================================
PrecisionKnob::Slider::~Slider() = default;

bool PrecisionKnob::Slider::runHeldBack (const std::function<void()>& handler)
{
    const SafePointer<Slider> safe (this);
    auto* held = binding;

    if (held != nullptr)
        held->holdBack();

    handler();

    if (safe == nullptr)
        return false;

    return held == nullptr || held->release();
}

bool PrecisionKnob::Slider::prepareInteraction()
{
    if (! isEnabled())
        return false;

    const SafePointer<Slider> safe (this);

    if (auto gate = canInteract)
        if (! gate())
            return false;

    return safe != nullptr && isEnabled();
}

void PrecisionKnob::Slider::finishDrag()
{
    if (! dragActive || ! lastDragEvent.has_value())
        return;

    dragActive = false;
    const auto event = *lastDragEvent;
    lastDragEvent.reset();
    runHeldBack ([this, &event] { FeelSlider::mouseUp (event); });
}

void PrecisionKnob::Slider::makeValueFinite()
{
    // JUCE's drag starts from the slider's value, which a NaN from the host would poison
    if (parameter != nullptr && ! std::isfinite (getValue()))
        setValue (lmr::finitePlainValue (*parameter, (float) getValue()), juce::dontSendNotification);
}

void PrecisionKnob::Slider::mouseDown (const juce::MouseEvent& e)
{
    if (! isLeftPressOnly (e.mods))
        return;

    const SafePointer<Slider> safe (this);

    if (! prepareInteraction())
        return;

    endStepGesture();

    if (safe == nullptr)
        return;

    finishDrag();

    if (safe == nullptr || ! isEnabled())
        return;

    makeValueFinite();
    lastDragEvent.emplace (e);
    dragActive = true;
    runHeldBack ([this, &e] { FeelSlider::mouseDown (e); });
}

void PrecisionKnob::Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragActive)
        return;

    lastDragEvent.emplace (e);
    runHeldBack ([this, &e] { FeelSlider::mouseDrag (e); });
}

void PrecisionKnob::Slider::mouseUp (const juce::MouseEvent& e)
{
    if (! dragActive)
        return;

    dragActive = false;
    lastDragEvent.reset();
    runHeldBack ([this, &e] { FeelSlider::mouseUp (e); });
}

void PrecisionKnob::Slider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isLeftPressOnly (e.mods))
        return;

    const SafePointer<Slider> safe (this);

    if (! prepareInteraction())
        return;

    endStepGesture();

    if (safe == nullptr)
        return;

    finishDrag();

    if (safe != nullptr && isEnabled())
        runHeldBack ([this, &e] { FeelSlider::mouseDoubleClick (e); });
}

void PrecisionKnob::Slider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (e.mods.isAnyMouseButtonDown())
        return;

    const SafePointer<Slider> safe (this);

    if (! prepareInteraction())
        return;

    // an open step gesture stays open, so that a burst of notches remains one gesture
    finishDrag();

    if (safe == nullptr || ! isEnabled())
        return;

    makeValueFinite();
    FeelSlider::mouseWheelMove (e, details);
}

bool PrecisionKnob::Slider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers().withoutMouseButtons();

    // every other modifier belongs to the window's shortcuts
    if (mods != juce::ModifierKeys() && mods != juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
        return false;

    const SafePointer<Slider> safe (this);

    if (! prepareInteraction())
        return false;

    finishDrag();

    if (safe == nullptr || ! isEnabled())
        return false;

    makeValueFinite();
    return FeelSlider::keyPressed (key);
}

void PrecisionKnob::Slider::startedDragging()
{
    const SafePointer<Slider> safe (this);
    FeelSlider::startedDragging();

    if (safe == nullptr)
        return;

    // the binding begins the host gesture after this, and names nothing itself
    steps.begin (stepName);
}

void PrecisionKnob::Slider::stoppedDragging()
{
    // what has reached the host so far joins the step; the binding flushes again after the end
    steps.flush();
    FeelSlider::stoppedDragging();
}

//==============================================================================
PrecisionKnob::Readout::Readout (juce::RangedAudioParameter& parameterToUse, const juce::String& entryName,
                                 juce::UndoManager* undoManagerToUse)
    : ParameterValueEntry (parameterToUse, entryName, {}, undoManagerToUse)
{
}

PrecisionKnob::Readout::~Readout() = default;

bool PrecisionKnob::Readout::showsEntryBox() const
{
    return isEditing() || isShowingError() || hasKeyboardFocus (true) || isPointerOver (*this) || displayText == nullptr;
}

void PrecisionKnob::Readout::paint (juce::Graphics& g)
{
    if (showsEntryBox())
    {
        ParameterValueEntry::paint (g);
        return;
    }

    const auto w = getWidth();
    const auto h = juce::jmax (getHeight(), 0);

    g.setColour (halvorn::glass::withAlphaByte (palette::textBright, isEnabled() ? 0xff : 0x66));
    g.setFont (halvorn::glass::makeFont (14.0f, false));
    g.drawText (displayText (getValue()), juce::Rectangle<int> (3, 0, juce::jmax (w - 6, 0), h),
                juce::Justification::centred, false);

    const auto lineY = (float) h - 1.5f;
    g.setColour (halvorn::glass::withAlphaByte (palette::textMuted, 0x1f));
    g.drawLine (8.0f, lineY, (float) juce::jmax (w - 16, 0) + 8.0f, lineY, 0.7f);
}

//==============================================================================
PrecisionKnob::PrecisionKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                              const juce::String& labelText, double resetValue, halvorn::ui::FeelSettings feel,
                              int sizeVariant)
    : parameter (tree.getParameter (parameterId)),
      steps (tree),
      readout (*parameter, labelText, steps.getUndoManager()),
      size (sizeVariant)
{
    jassert (parameter != nullptr);   // every caller binds a parameter of the layout

    feel.resetValue = resetValue;

    slider.parameter = parameter;
    slider.steps = steps;
    slider.stepName = parameter->getName (32);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setVelocityBasedMode (true);
    slider.setVelocityModeParameters (0.85, 1, 0.05, false);

    if (feel.resetOnDoubleClick)
        slider.setDoubleClickReturnValue (true, resetValue);

    slider.setName (labelText);
    slider.setTitle (labelText);
    slider.setWantsKeyboardFocus (true);
    slider.feel = feel;
    slider.getProperties().set (lmr::LumarestLookAndFeel::precisionProperty, true);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRepaintsOnMouseActivity (true);

    readout.displayText = [this] (float value) { return tidyNumberText (slider.getTextFromValue ((double) value)); };

    slider.canInteract = [this] { return sliderGate(); };
    readout.canInteract = [this] { return ! busy; };
    readout.onBeforeInteraction = [this] { readoutHook(); };

    readout.hideName();
    readout.setFeel (feel);
    readout.setComponentID (parameterId);
    readout.setTextFunctions ([this] (float value) { return readout.displayText (value); },
                              [parameterId] (const juce::String& text) { return valueFromDisplayText (parameterId, text); });
    lmr::useUndoSteps (readout, steps);

    label.setText (labelText, juce::dontSendNotification);
    label.setInterceptsMouseClicks (false, false);
    label.setFont (halvorn::glass::makeFont (10.0f, true).withExtraKerningFactor (0.12f));
    label.setColour (juce::Label::textColourId, juce::Colour (palette::textMuted));

    addAndMakeVisible (slider);
    addAndMakeVisible (label);
    addAndMakeVisible (readout);

    // Last: from here on the slider shows and sets the parameter, and a double-click restores
    // its default. The binding opens no undo transactions itself; the slider names its own.
    attachment = std::make_unique<Binding> (*parameter, slider, [this] { slider.steps.flush(); });
    slider.binding = attachment.get();

    setAccent (0xffffa94d);
}

PrecisionKnob::~PrecisionKnob()
{
    cancelInteraction();

    // the binding ends a gesture the host has heard begin, also one it began while deleting the
    // knob from inside that very call
    slider.binding = nullptr;
    attachment.reset();
    steps.flush();
}

bool PrecisionKnob::sliderGate()
{
    if (busy)
        return false;

    const SafePointer<PrecisionKnob> safe (this);
    busy = true;
    readout.cancelEditing();
    readout.endInteraction();

    if (safe == nullptr)
        return false;

    if (auto hook = onBeforeInteraction)
    {
        hook();

        if (safe == nullptr)
            return false;
    }

    busy = false;
    return isEnabled() && ! readout.isEditing();
}

void PrecisionKnob::readoutHook()
{
    if (busy)
        return;

    const SafePointer<PrecisionKnob> safe (this);
    busy = true;
    slider.endStepGesture();

    if (safe == nullptr)
        return;

    slider.finishDrag();

    if (safe == nullptr)
        return;

    if (auto hook = onBeforeInteraction)
    {
        hook();

        if (safe == nullptr)
            return;
    }

    busy = false;
}

void PrecisionKnob::cancelInteraction()
{
    const SafePointer<PrecisionKnob> safe (this);
    const auto saved = busy;
    busy = true;

    readout.cancelEditing();
    readout.endInteraction();

    if (safe == nullptr)
        return;

    slider.endStepGesture();

    if (safe == nullptr)
        return;

    slider.finishDrag();

    if (safe != nullptr)
        busy = saved;
}

bool PrecisionKnob::setEnabledSafely (bool shouldBeEnabled)
{
    if (isEnabled() == shouldBeEnabled)
        return true;

    const SafePointer<PrecisionKnob> safe (this);
    cancelInteraction();

    if (safe == nullptr)
        return false;

    setEnabled (shouldBeEnabled);
    return safe != nullptr;
}

void PrecisionKnob::setAccent (juce::uint32 accent)
{
    readout.backgroundColour = 0xff171b20;
    readout.textColour = palette::textBright;
    readout.accentColour = accent;
    readout.applyEditorColours();
    readout.repaint();
}

void PrecisionKnob::visibilityChanged()
{
    if (! isVisible())
        cancelInteraction();
}

void PrecisionKnob::enablementChanged()
{
    if (! isEnabled())
        cancelInteraction();
}

void PrecisionKnob::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (size == 0)
    {
        const auto d = juce::jmax (32, juce::jmin (58, juce::jmin (w - 64, h)));
        const auto kw = juce::jmin (w, d);
        slider.setBounds ((kw - d) / 2, (h - d) / 2, d, d);

        const auto gap = juce::jmin (3, w - kw);
        const auto x = kw + gap;
        const auto textWidth = w - kw - gap;
        const auto top = (h - 40) / 2;
        label.setJustificationType (juce::Justification::centredLeft);
        label.setBounds (x, top, textWidth, 14);
        readout.setBounds (x, top + 14, textWidth, 26);
    }
    else
    {
        label.setJustificationType (juce::Justification::centred);
        const auto captionHeight = juce::jmin (12, h);
        label.setBounds (0, 0, w, captionHeight);

        const auto rest = h - captionHeight;
        const auto readoutHeight = juce::jmin (24, rest);
        const auto space = rest - readoutHeight;
        readout.setBounds (0, captionHeight + space, w, readoutHeight);

        const auto d = juce::jmin (space, w, size == 2 ? 38 : 64);
        slider.setBounds ((w - d) / 2, captionHeight + (space - d) / 2, d, d);
    }

    // owners set the tooltip on the slider only; the readout follows at each layout
    readout.setTooltip (slider.getTooltip());
}

//==============================================================================
UtilityKnob::UtilityKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                          const juce::String& labelText, double resetValue, halvorn::ui::FeelSettings feel)
    : PrecisionKnob (tree, parameterId, labelText, resetValue, std::move (feel), 2)
{
}

std::unique_ptr<UtilityKnob> makeUtilityKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                              const char* labelText, double resetValue, halvorn::ui::FeelSettings feel)
{
    return std::make_unique<UtilityKnob> (tree, parameterId, juce::String::fromUTF8 (labelText), resetValue, std::move (feel));
}
} // namespace lmrui
