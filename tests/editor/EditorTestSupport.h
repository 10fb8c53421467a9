// Shared helpers of the editor tests: plain parameter values of the real processor, a settled
// undo history, double-clicks and the renders of the controls.
#pragma once

#include "processor/LumarestDelayAudioProcessor.h"

#include "tests/support/UiTestFixtures.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaline::test::editor
{
inline float plain (LumarestDelayAudioProcessor& p, const juce::String& id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

inline float defaultPlain (LumarestDelayAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

/** Sets a plain value as automation would, hands it to the tree and forgets the undo history,
    so a test starts from a known, settled state. */
inline void setPlain (LumarestDelayAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    p.valueTreeState.copyState();
    p.undoManager.clearUndoHistory();
}

/** Press, release, second press, double-click and release, as a mouse delivers them. */
inline void doubleClick (juce::Component& c, juce::Point<float> at, double timeMs = 1000.0)
{
    namespace ui = tessaline::test::ui;
    const juce::Component::SafePointer<juce::Component> safe (&c);
    c.mouseDown (ui::mouseEvent (c, at, ui::leftButton, timeMs, at, 1));

    if (safe != nullptr)
        c.mouseUp (ui::mouseEvent (c, at, {}, timeMs + 40.0, at, 1));

    if (safe != nullptr)
        c.mouseDown (ui::mouseEvent (c, at, ui::leftButton, timeMs + 80.0, at, 2));

    if (safe != nullptr)
        c.mouseDoubleClick (ui::mouseEvent (c, at, ui::leftButton, timeMs + 80.0, at, 2));

    if (safe != nullptr)
        c.mouseUp (ui::mouseEvent (c, at, {}, timeMs + 120.0, at, 2));
}

/** Paints the component into an image and saves it under the renders folder. */
inline juce::Image render (juce::Component& c, const juce::String& name, float scale = 2.0f)
{
    auto image = tessaline::test::ui::paint (c, scale);
    tessaline::test::ui::saveRender (image, name);
    return image;
}

/** The brightest channel times alpha, the largest in the area: how light it looks over black. */
inline int maxLightness (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto channel = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
            best = juce::jmax (best, (int) channel * (int) c.getAlpha() / 255);
        }
    }

    return best;
}

/** Counts pixels of about that colour (each channel within the tolerance, alpha at least 64). */
inline int countColourPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (image.getBounds());
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = data.getPixelColour (x, y);

            if (c.getAlpha() < 64)
                continue;

            const auto close = std::abs (c.getRed() - colour.getRed()) <= tolerance
                            && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                            && std::abs (c.getBlue() - colour.getBlue()) <= tolerance;
            n += close ? 1 : 0;
        }
    }

    return n;
}
} // namespace tessaline::test::editor
