// The window's layout and what it paints itself: its background with the header's and the
// footer's bands, the floating bar's panel and the bar's drop shadow.
#include "editor/window/LumarestDelayAudioProcessorEditor.h"

#include "editor/window/HeaderLogo.h"
#include "toolkit/glass/GlassDrawing.h"

namespace
{
namespace palette = halvorn::glass::palette;
} // namespace

//==============================================================================
LumarestDelayAudioProcessorEditor::FloatingBar::FloatingBar()
{
    setInterceptsMouseClicks (false, true);
    setOpaque (true);
    setBufferedToImage (true);
}

void LumarestDelayAudioProcessorEditor::FloatingBar::repaintCorners()
{
    const auto right = getWidth() - cornerSize;
    const auto bottom = getHeight() - cornerSize;
    repaint (0, 0, cornerSize, cornerSize);
    repaint (right, 0, cornerSize, cornerSize);
    repaint (0, bottom, cornerSize, cornerSize);
    repaint (right, bottom, cornerSize, cornerSize);
}

LumarestDelayAudioProcessorEditor::FloatingBar::~FloatingBar() = default;

void LumarestDelayAudioProcessorEditor::FloatingBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto outline = lmr::makeFloatingBarOutline (getWidth(), getHeight());

    // What lies behind, under the whole bar: the open corners and the outline's soft edge show
    // it, and the bar's kept picture (opaque, so JUCE does not clear it) has no pixel left
    // undefined for that edge to blend with.
    {
        juce::Graphics::ScopedSaveState saved (g);

        if (auto backdrop = paintBackdrop)
            backdrop (g);
        else
            g.fillAll (juce::Colour (palette::window));
    }

    // The drop shadow lies outside the bar, so the window paints it (paintOverChildren).
    g.setColour (juce::Colour (palette::bgRaised));
    g.fillPath (outline);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (outline);
        halvorn::glass::drawGrain (g, { 0.5f, 0.5f, w - 1.0f, h - 1.0f }, 0.008f);

        const auto x0 = 11.7f;
        const auto x1 = w - 0.5f - 11.2f;
        g.setColour (juce::Colour (0x14ffffff));
        g.fillRect (juce::Rectangle<float> (x0, 1.8f, x1 - x0, 1.0f));
        g.setColour (juce::Colour (0x08ffffff));
        g.fillRect (juce::Rectangle<float> (x0, 2.8f, x1 - x0, 1.0f));
        g.setColour (juce::Colour (0x2e000000));
        g.fillRect (juce::Rectangle<float> (x0, h - 2.0f, x1 - x0, 1.0f));
    }

    g.setColour (juce::Colour (0xe6272c35));
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    g.setColour (juce::Colour (0xb2272c35));
    g.fillRect (juce::Rectangle<float> (std::floor (w * 0.5f), 14.5f, 1.0f, juce::jmax (0.0f, h - 29.0f)));
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::resized()
{
    // A size forced past the limits (a host restoring a damaged size without asking) lays the
    // parts out no larger than the largest window: nothing grows past what it is made for.
    auto width = getWidth(), height = getHeight();

    if (const auto* limits = getConstrainer())
    {
        width = juce::jmin (width, limits->getMaximumWidth());
        height = juce::jmin (height, limits->getMaximumHeight());
    }

    const auto l = lmr::layOutEditor (width, height, lmr::getHeaderLogo().isValid());

    header.layOut (l);
    updateNotice.setBounds (header.getNoticeSlot());

    // The inset first: the stage is then laid out once for both.
    stage.setBottomInset (l.stageBottomInset);
    stage.setBounds (l.stage);

    if (floatingBar.getBounds() != l.bar)
        barShadow.forget();

    floatingBar.setBounds (l.bar);

    for (size_t i = 0; i < floatingBar.columns.size(); ++i)
        if (auto& column = floatingBar.columns[i])
            column->setBounds (l.columns[i]);

    footer.layOut (l);
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::window));

    const auto look = intro.evaluate();
    header.paint (g, look.headerAlpha, look.headerOffset);
    footer.paintBackground (g, look.footerAlpha);

    // The part of the bar's shadow that falls on the footer; the rest is painted over the stage.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (footer.getArea());
        barShadow.draw (g, floatingBar.getBoundsInParent(), look.footerAlpha);
    }

    footer.paintLabels (g, look.footerAlpha);
}

void LumarestDelayAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (floatingBar.getWidth() <= 0 || floatingBar.getHeight() <= 0 || ! floatingBar.isVisible())
        return;

    // Over the stage, under the bar and under everything stacked above the bar (tooltips,
    // overlays): the window's own children after the bar keep their pixels.
    // Only the part of a child over the stage is left out: one placed by a window forced far past
    // its limits (the corner resizer) lies where the renderer's arithmetic no longer holds.
    juce::Graphics::ScopedSaveState state (g);
    const auto stageArea = stage.getBoundsInParent();
    g.reduceClipRegion (stageArea);
    bool aboveBar = false;

    for (auto* child : getChildren())
    {
        if (child == &floatingBar)
            aboveBar = true;
        else if (aboveBar && child->isVisible())
            g.excludeClipRegion (child->getBoundsInParent().getIntersection (stageArea));
    }

    // The shadow lies in a ring around the bar: inside the bar's outline the image is empty, so
    // only the bar's four corners are drawn of what lies within its bounds.
    const auto bar = floatingBar.getBoundsInParent();
    g.excludeClipRegion (bar.reduced (FloatingBar::cornerSize, 0));
    g.excludeClipRegion (bar.reduced (0, FloatingBar::cornerSize));
    barShadow.draw (g, bar, intro.evaluate().footerAlpha);
}
