// The product's knob: a precision dial with caption and value readout, bound to one parameter.
#include "editor/controls/PrecisionKnob.h"

#include "editor/controls/LumarestLookAndFeel.h"
#include "editor/controls/ParameterSteps.h"
#include "editor/controls/ValueText.h"
#include "toolkit/glass/Palette.h"
#include "toolkit/ui/ModifierConvention.h"

#include <cmath>
#include <utility>

namespace lmrui
{
namespace palette = halvorn::glass::palette;

namespace
{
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
PrecisionKnob::Slider::~Slider() = default;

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

template <typename Handler>
bool PrecisionKnob::Slider::runWithHostHeldBack (Handler&& handler)
{
    // JUCE's handlers go on using the slider's members after they have told its listeners; a
    // host that deletes the window from inside a gesture or value call would leave them touching
    // freed memory. So the attachment hears nothing while they run, and the host hears what it
    // would have sent once they have returned.
    if (attachmentListener == nullptr)
    {
        handler();
        return true;
    }

    const SafePointer<Slider> safe (this);

    if (holdDepth++ == 0)
        removeListener (attachmentListener);

    handler();

    if (safe == nullptr)
        return false;

    if (--holdDepth > 0)
        return true;

    if (attachmentListener != nullptr)
        addListener (attachmentListener);

    return sendHeldCalls();
}

bool PrecisionKnob::Slider::sendHeldCalls()
{
    const SafePointer<Slider> safe (this);
    auto* const param = parameter;   // the host may delete the knob during any of these calls
    const auto calls = std::exchange (heldCalls, {});

    for (const auto& call : calls)
    {
        switch (call.kind)
        {
            case HeldCall::Kind::begin:
                if (hostGestureDepth > 0)
                {
                    ++hostGestureDepth;
                    continue;
                }

                // opening the step ends the open bursts, and a host may delete the knob as it
                // hears one end: then no gesture of the knob's has begun
                steps.begin (stepName);

                if (safe == nullptr)
                    return false;

                // counted before the host hears it: a knob deleted during this call ends the
                // gesture from its destructor
                ++hostGestureDepth;
                param->beginChangeGesture();
                break;

            case HeldCall::Kind::value:
            {
                const auto normalised = param->convertTo0to1 ((float) call.value);

                if (param->getValue() == normalised)
                    continue;

                param->setValueNotifyingHost (normalised);
                break;
            }

            case HeldCall::Kind::end:
                if (hostGestureDepth == 0 || --hostGestureDepth > 0)
                    continue;

                param->endChangeGesture();

                if (safe != nullptr)
                    steps.flush();

                break;
        }

        if (safe == nullptr)
            return false;
    }

    return true;
}

void PrecisionKnob::Slider::finishDrag()
{
    if (! dragActive || ! lastDragEvent.has_value())
        return;

    dragActive = false;
    const auto event = *lastDragEvent;
    lastDragEvent.reset();
    runWithHostHeldBack ([this, &event] { FeelSlider::mouseUp (event); });
}

void PrecisionKnob::Slider::makeValueFinite()
{
    // JUCE's drag starts from the slider's value, which a NaN from the host would poison
    if (parameter != nullptr && ! std::isfinite (getValue()))
        setValue (lmr::finitePlainValue (*parameter, (float) getValue()), juce::dontSendNotification);
}

bool PrecisionKnob::Slider::clearForInteraction (bool endStepBurst)
{
    if (! prepareInteraction())
        return false;

    const SafePointer<Slider> safe (this);

    if (endStepBurst)
    {
        endStepGesture();

        if (safe == nullptr)
            return false;
    }

    finishDrag();
    return safe != nullptr && isEnabled();
}

void PrecisionKnob::Slider::mouseDown (const juce::MouseEvent& e)
{
    if (! halvorn::ui::isLeftPressOnly (e.mods) || ! clearForInteraction (true))
        return;

    makeValueFinite();
    lastDragEvent.emplace (e);
    dragActive = true;
    runWithHostHeldBack ([this, &e] { FeelSlider::mouseDown (e); });
}

void PrecisionKnob::Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragActive)
        return;

    lastDragEvent.emplace (e);
    runWithHostHeldBack ([this, &e] { FeelSlider::mouseDrag (e); });
}

void PrecisionKnob::Slider::mouseUp (const juce::MouseEvent& e)
{
    if (! dragActive)
        return;

    dragActive = false;
    lastDragEvent.reset();
    runWithHostHeldBack ([this, &e] { FeelSlider::mouseUp (e); });
}

void PrecisionKnob::Slider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (halvorn::ui::isLeftPressOnly (e.mods) && clearForInteraction (true))
        runWithHostHeldBack ([this, &e] { FeelSlider::mouseDoubleClick (e); });
}

void PrecisionKnob::Slider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    // an open step gesture stays open, so that a burst of notches remains one gesture
    if (e.mods.isAnyMouseButtonDown() || ! clearForInteraction (false))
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

    if (! clearForInteraction (false))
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

    if (holdDepth > 0)
    {
        heldCalls.push_back ({ HeldCall::Kind::begin, 0.0 });
        return;
    }

    // the attachment begins the host gesture right after this returns (unless the knob went
    // while the step opened and ended the open bursts); from here on the knob owes the host an
    // end, even if the host deletes it during that begin
    steps.begin (stepName);

    if (safe != nullptr)
        ++hostGestureDepth;
}

void PrecisionKnob::Slider::stoppedDragging()
{
    if (holdDepth > 0)
    {
        heldCalls.push_back ({ HeldCall::Kind::end, 0.0 });
    }
    else
    {
        hostGestureDepth = juce::jmax (0, hostGestureDepth - 1);

        // the gesture's values are all sent; the attachment ends the host gesture right after this
        steps.flush();
    }

    FeelSlider::stoppedDragging();
}

void PrecisionKnob::Slider::valueChanged()
{
    FeelSlider::valueChanged();

    if (holdDepth == 0)
        return;

    // the attachment would send only the value the slider has when it hears of the change
    if (! heldCalls.empty() && heldCalls.back().kind == HeldCall::Kind::value)
        heldCalls.back().value = getValue();
    else
        heldCalls.push_back ({ HeldCall::Kind::value, getValue() });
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
    slider.setUndoHistory (steps.getUndoManager());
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
    // its default. The attachment opens no undo transactions itself; the slider names its own.
    attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);

    // The attachment listens to the slider through a private base, which only this form of
    // cast may name; the slider takes it off itself while JUCE's mouse handlers run.
    slider.attachmentListener = (juce::Slider::Listener*) attachment.get();

    setAccent (0xffffa94d);
}

PrecisionKnob::~PrecisionKnob()
{
    cancelInteraction();
    slider.attachmentListener = nullptr;
    attachment.reset();

    // a gesture the host began while deleting the knob from inside that very call, or one whose
    // begin it heard just before it deleted the knob from inside a value call
    if (slider.hostGestureDepth > 0)
    {
        slider.hostGestureDepth = 0;
        parameter->endChangeGesture();
    }

    steps.flush();
}

bool PrecisionKnob::endReadoutInteraction()
{
    const SafePointer<PrecisionKnob> safe (this);
    readout.cancelEditing();
    readout.endInteraction();
    return safe != nullptr;
}

bool PrecisionKnob::endSliderInteraction()
{
    const SafePointer<PrecisionKnob> safe (this);
    slider.endStepGesture();

    if (safe == nullptr)
        return false;

    slider.finishDrag();
    return safe != nullptr;
}

bool PrecisionKnob::runOwnerHook()
{
    if (auto hook = onBeforeInteraction)
    {
        const SafePointer<PrecisionKnob> safe (this);
        hook();
        return safe != nullptr;
    }

    return true;
}

bool PrecisionKnob::sliderGate()
{
    if (busy)
        return false;

    busy = true;

    if (! endReadoutInteraction() || ! runOwnerHook())
        return false;

    busy = false;
    return isEnabled() && ! readout.isEditing();
}

void PrecisionKnob::readoutHook()
{
    if (busy)
        return;

    busy = true;

    if (endSliderInteraction() && runOwnerHook())
        busy = false;
}

void PrecisionKnob::cancelInteraction()
{
    const auto saved = busy;
    busy = true;

    if (endReadoutInteraction() && endSliderInteraction())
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
    lmr::endInteractionWhenUnusable (*this);
}

void PrecisionKnob::enablementChanged()
{
    lmr::endInteractionWhenUnusable (*this);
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
