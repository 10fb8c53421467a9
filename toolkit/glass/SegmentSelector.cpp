// A row (or column) of labelled segments for one choice parameter, with a gliding lit pill.
#include "toolkit/glass/SegmentSelector.h"

#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/ui/AccessibleText.h"

#include <cmath>

namespace halvorn::glass
{
namespace
{
    // Each frame the pill covers 32% of the distance still left, so a one-segment move leaves
    // 0.68, 0.46, 0.31 and so on. It needs 17 frames to fall within the settled distance, where
    // the glide stops short of the exact index.
    constexpr float glideFraction = 0.32f;
    constexpr float glideSettledDistance = 0.002f;
    // Both sizes are cut down by jmin when the component is shorter than the title band plus the
    // gap.
    constexpr float titleBandHeight = 15.0f;
    constexpr float titleGap = 2.0f;
} // namespace

SegmentSelector::SegmentSelector (juce::RangedAudioParameter& parameterToUse, const juce::StringArray& itemsToShow, bool isVertical, const juce::String& titleText)
    : parameter (parameterToUse),
      items (itemsToShow),
      vertical (isVertical),
      title (titleText)
{
    setWantsKeyboardFocus (true);
    ui::setAccessibleText (*this, title.isEmpty() ? juce::String ("Selector") : title, items.joinIntoString (", "));

    // The callback turns the parameter's plain value into a segment index. With 3 items, 1.6
    // rounds to 2, and 7 is clamped to 2.
    attachment = std::make_unique<juce::ParameterAttachment> (parameterToUse, [this] (float newValue)
    {
        // Clamped as a float first: a host may report anything, NaN included.
        const auto last = (float) juce::jmax (items.size() - 1, 0);
        selected = std::isfinite (newValue) ? (int) std::lround (juce::jlimit (0.0f, last, newValue)) : 0;
        repaint();
    });
    // The initial update must come before the pill position is copied, so the pill starts on the
    // current value instead of gliding in from segment 0.
    attachment->sendInitialUpdate();
    highlightPosition = (float) selected;
}

SegmentSelector::~SegmentSelector()
{
    // Removes the parameter listener first thing in destruction, so no value callback can reach a
    // selector that is being torn down.
    attachment.reset();
}

void SegmentSelector::advanceAnimation()
{
    // The distance is measured in segments, and it is signed so the glide works in either
    // direction.
    const auto distance = (float) selected - highlightPosition;

    if (std::abs (distance) > glideSettledDistance)
    {
        highlightPosition += glideFraction * distance;
        repaint();
    }
}

int SegmentSelector::clampIndex (int index) const noexcept
{
    return juce::jlimit (0, juce::jmax (items.size() - 1, 0), index);
}

int SegmentSelector::getSegmentAt (juce::Point<int> point) const
{
    const auto trough = getTroughBounds().toDouble();
    const auto position = point.toDouble();

    // The bounds are half-open, and the title band lies above the trough, so both give -1.
    if (position.x < trough.getX() || position.y < trough.getY() || position.x >= trough.getRight() || position.y >= trough.getBottom())
        return -1;

    const auto n = (double) juce::jmax (items.size(), 1);
    const auto fraction = vertical ? (position.y - trough.getY()) / trough.getHeight()
                                   : (position.x - trough.getX()) / trough.getWidth();
    // Example: with 4 items across a 200 px trough, x = 120 gives a fraction of 0.6, then 2.4,
    // then segment 2.
    return clampIndex ((int) (n * fraction));
}

void SegmentSelector::select (int index)
{
    // A local from here on, as the parameter outlives the selector: JUCE's attachment would go
    // on using its members after the host, hearing the gesture, had deleted the selector.
    auto& target = parameter;
    const auto normalised = target.convertTo0to1 ((float) index);

    // This is an exact float comparison. Re-picking the segment already held opens no host gesture
    // at all.
    if (target.getValue() == normalised)
        return;

    // The host may delete the selector inside beginChangeGesture, so the value is sent only while
    // it still exists. The gesture is still ended through the local reference.
    const SafePointer<SegmentSelector> safe (this);
    target.beginChangeGesture();

    if (safe != nullptr)
        target.setValueNotifyingHost (normalised);

    target.endChangeGesture();
}

void SegmentSelector::mouseMove (const juce::MouseEvent& event)
{
    const auto segment = getSegmentAt (event.getPosition());

    if (segment != hover)
    {
        hover = segment;
        repaint();
    }
}

void SegmentSelector::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void SegmentSelector::mouseDown (const juce::MouseEvent& event)
{
    const auto segment = getSegmentAt (event.getPosition());

    if (segment >= 0)
        select (segment);
}

void SegmentSelector::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheelDetails)
{
    // The accumulator gives back whole steps, and 0 while a gesture has not yet added up to a
    // step.
    const auto steps = wheel.consume (wheelDetails, event.eventTime.toMilliseconds());

    if (steps == 0)
        return;

    // Wheel up moves toward the first segment.
    const auto index = clampIndex (selected - steps);

    if (index != selected)
        select (index);
}

bool SegmentSelector::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Modified arrows return false, so the key goes on to other handlers.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();
    int direction = 0;

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
        direction = -1;
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
        direction = 1;
    else
        return false;

    const auto index = clampIndex (selected + direction);

    if (index != selected)
        select (index);

    // An arrow press at either end is still consumed, so it never reaches a parent.
    return true;
}

juce::Rectangle<float> SegmentSelector::getTroughBounds() const
{
    const auto height = (float) getHeight();
    // Example: a titled selector 12 px high gets a 12 px band, a gap of min(0, 2) = 0, and a
    // trough 0 px high.
    const auto titleBand = title.isNotEmpty() ? juce::jmin (height, titleBandHeight) : 0.0f;
    const auto gap = title.isNotEmpty() ? juce::jmin (height - titleBand, titleGap) : 0.0f;
    return { 0.0f, titleBand + gap, (float) getWidth(), height - titleBand - gap };
}

juce::Rectangle<float> SegmentSelector::getSegmentBounds (float position) const
{
    const auto trough = getTroughBounds();
    const auto n = (float) juce::jmax (items.size(), 1);

    if (vertical)
    {
        const auto size = trough.getHeight() / n;
        return { trough.getX(), trough.getY() + position * size, trough.getWidth(), size };
    }

    const auto size = trough.getWidth() / n;
    return { trough.getX() + position * size, trough.getY(), size, trough.getHeight() };
}

void SegmentSelector::paint (juce::Graphics& g)
{
    if (title.isNotEmpty())
    {
        const auto titleBand = juce::jmin ((float) getHeight(), titleBandHeight);
        g.setColour (juce::Colour (palette::textMuted));
        g.setFont (makeFont (9.5f, true).withExtraKerningFactor (0.12f));
        g.drawText (title, juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), titleBand), juce::Justification::centred, true);
    }

    const auto trough = getTroughBounds();
    // A vertical trough keeps a fixed 10 px corner, while a horizontal one gets fully round ends.
    const auto radius = vertical ? 10.0f : trough.getHeight() * 0.5f;

    juce::Path troughShape;
    troughShape.addRoundedRectangle (trough, radius);
    g.setColour (juce::Colour (palette::panel));
    g.fillPath (troughShape);

    {
        // The clip keeps the top shade and the faint bottom line inside the rounded corners. The
        // saved state drops the clip again before the edge is drawn.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (troughShape);

        // The top 40% of the trough darkens from black at alpha 0x47 down to clear, like an inner
        // shadow.
        const auto shade = trough.withHeight (trough.getHeight() * 0.4f);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha ((juce::uint8) 0x47), shade.getY(),
                                                           juce::Colours::transparentBlack, shade.getBottom()));
        g.fillRect (shade);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0b));
        g.fillRect (juce::Rectangle<float> (trough.getX() + 2.0f, trough.getBottom() - 1.2f - 1.0f, trough.getWidth() - 4.0f, 1.0f));
    }

    g.setColour (withAlphaByte (palette::edge, 0xe6));
    g.drawRoundedRectangle (trough.reduced (0.5f), juce::jmax (radius - 0.5f, 0.0f), 1.0f);

    if (hasKeyboardFocus (false))
    {
        g.setColour (withAlphaByte (accent, 0xa6));
        g.drawRoundedRectangle (trough.expanded (1.4f), radius + 1.4f, 1.2f);
    }

    if (items.isEmpty())
        return;

    // The pill is placed at the fractional glide position. At 1.5 it sits halfway between segments
    // 1 and 2, inset by 2.5 px on every side.
    const auto pill = getSegmentBounds (highlightPosition).reduced (2.5f);

    if (! pill.isEmpty())
        drawLitPill (g, pill, accent, accent2, pill.getHeight() * 0.5f, false);

    g.setFont (makeFont (10.5f, true).withExtraKerningFactor (0.08f));

    for (int i = 0; i < items.size(); ++i)
    {
        // The selected label is drawn dark so it reads on the lit pill. A hovered label that is
        // not selected is drawn bright, and the rest muted.
        const auto colour = i == selected ? palette::bgDeep : (i == hover ? palette::textBright : palette::textMuted);
        g.setColour (juce::Colour (colour));
        g.drawText (items[i], getSegmentBounds ((float) i), juce::Justification::centred, true);
    }
}
} // namespace halvorn::glass
