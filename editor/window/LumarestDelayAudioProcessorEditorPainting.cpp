// The window's layout and what it paints itself: background, header with logo and title,
// footer with its group labels, the floating bar's panel and the bar's drop shadow.
#include "editor/window/LumarestDelayAudioProcessorEditor.h"

#include "editor/window/HeaderLogo.h"
#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/ui/Juce7Compat.h"

namespace
{
namespace palette = halvorn::glass::palette;

// The bar's shadow: black at alpha 140, radius 22, 8 px down; the margin holds all of it.
constexpr int shadowRadius = 22;
constexpr int shadowOffsetY = 8;
constexpr int shadowMargin = shadowRadius + shadowOffsetY;

juce::Colour withAlpha (juce::uint32 colour, float alpha)
{
    return juce::Colour (colour).withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}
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

juce::Path LumarestDelayAudioProcessorEditor::FloatingBar::makeOutline (int width, int height)
{
    juce::Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), 16.0f);
    return outline;
}

void LumarestDelayAudioProcessorEditor::FloatingBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto outline = makeOutline (getWidth(), getHeight());

    // What lies behind, where the corners leave room.
    {
        juce::Graphics::ScopedSaveState clipped (g);
        juce::Path outside;
        outside.addRectangle (getLocalBounds().toFloat());
        outside.addPath (outline);
        outside.setUsingNonZeroWinding (false);
        g.reduceClipRegion (outside);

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
    const auto& logo = lmr::getHeaderLogo();
    const auto l = lmr::layOutEditor (getWidth(), getHeight(), logo.isValid());

    headerArea = l.header;
    footerArea = l.footer;
    barArea = l.bar;
    wideHeader = l.wideHeader;
    noticeSlot = l.noticeSlot;
    titleArea = l.titleArea;
    logoArea = lmr::placeLogo (l.logoBox, logo.getWidth(), logo.getHeight());

    for (int i = 0; i < lmr::EditorLayout::numGroups; ++i)
    {
        groupAreas[i] = l.groupAreas[(size_t) i];
        groupLabelWidths[i] = halvorn::compat::getStringWidth (lmr::makeGroupLabelFont(), lmr::groupNames[(size_t) i]);
    }

    for (int i = 0; i < lmr::EditorLayout::numGroups - 1; ++i)
        groupSeparatorX[i] = l.groupSeparatorX[(size_t) i];

    const auto fit = lmr::fitTitle (titleArea.getWidth());
    titleFontHeight = fit.fontHeight;
    titleKerning = fit.kerning;

    if (routingSelector != nullptr)
        routingSelector->setBounds (l.routing);

    presetBox.setBounds (l.presetBox);
    previousButton.setBounds (l.previous);
    nextButton.setBounds (l.next);
    previousButton.setVisible (l.stepButtonsVisible);
    nextButton.setVisible (l.stepButtonsVisible);
    slotAButton.setBounds (l.slotA);
    slotBButton.setBounds (l.slotB);
    copyButton.setBounds (l.copy);
    undoButton.setBounds (l.undo);
    redoButton.setBounds (l.redo);
    bypassButton.setBounds (l.bypass);
    optionsButton.setBounds (l.options);
    updateNotice.setBounds (noticeSlot);

    stage.setBounds (l.stage);
    stage.setBottomInset (l.stageBottomInset);

    if (floatingBar.getBounds() != l.bar)
        barShadow = {};

    floatingBar.setBounds (l.bar);

    for (size_t i = 0; i < floatingBar.columns.size(); ++i)
        if (auto& column = floatingBar.columns[i])
            column->setBounds (l.columns[i]);

    const auto knobs = footerKnobs();

    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] != nullptr)
            knobs[i]->setBounds (l.knobs[i]);

    freezeButton.setBounds (l.freeze);
    killDryButton.setBounds (l.killDry);
    lockButton.setBounds (l.lock);
}

//==============================================================================
void LumarestDelayAudioProcessorEditor::renderBarShadow()
{
    const auto w = floatingBar.getWidth();
    const auto h = floatingBar.getHeight();

    if (w <= 0 || h <= 0)
    {
        barShadow = {};
        return;
    }

    barShadow = juce::Image (juce::Image::ARGB, w + 2 * shadowMargin, h + 2 * shadowMargin, true, juce::SoftwareImageType());
    juce::Graphics g (barShadow);
    auto outline = FloatingBar::makeOutline (w, h);
    outline.applyTransform (juce::AffineTransform::translation ((float) shadowMargin, (float) shadowMargin));

    // Only outside the outline: inside, the panel covers it, and its corners must stay clear.
    juce::Path outside;
    outside.addRectangle (barShadow.getBounds().toFloat());
    outside.addPath (outline);
    outside.setUsingNonZeroWinding (false);
    g.reduceClipRegion (outside);

    juce::DropShadow (juce::Colour (0x8c000000), shadowRadius, { 0, shadowOffsetY }).drawForPath (g, outline);
}

juce::Point<int> LumarestDelayAudioProcessorEditor::barShadowOrigin() const
{
    // Where the bar is drawn, so the shadow follows the intro's slide.
    return floatingBar.getBoundsInParent().getPosition() - juce::Point<int> (shadowMargin, shadowMargin);
}

void LumarestDelayAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::window));

    const auto look = intro.evaluate();
    const auto a1 = look.headerAlpha;
    const auto a2 = look.footerAlpha;

    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation (0.0f, look.headerOffset));
        g.setColour (withAlpha (palette::bgDeep, a1));
        g.fillRect (headerArea);

        const auto& logo = lmr::getHeaderLogo();

        if (logo.isValid() && ! logoArea.isEmpty())
        {
            g.setOpacity (a1);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (logo, logoArea, juce::RectanglePlacement::stretchToFit);
            g.setOpacity (1.0f);
        }

        paintTitle (g, a1);
    }

    // The header's bottom row carries its rule; the stage begins right under it.
    g.setColour (withAlpha (palette::edge, a1));
    g.fillRect (0, headerArea.getBottom() - 1, getWidth(), 1);

    paintFooter (g, a2);
}

void LumarestDelayAudioProcessorEditor::paintTitle (juce::Graphics& g, float alpha)
{
    g.setColour (withAlpha (palette::textMuted, alpha));
    g.setFont (lmr::makeTitleFont ({ titleFontHeight, titleKerning }));
    g.drawText (lmr::titleText, titleArea, juce::Justification::centredLeft, false);
}

void LumarestDelayAudioProcessorEditor::paintFooter (juce::Graphics& g, float alpha)
{
    g.setColour (withAlpha (palette::bgDeep, alpha));
    g.fillRect (footerArea);

    // The part of the bar's shadow that falls on the footer; the rest is painted over the stage.
    if (! barShadow.isValid())
        renderBarShadow();

    if (barShadow.isValid())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (footerArea);
        g.setOpacity (alpha);
        g.drawImageAt (barShadow, barShadowOrigin().x, barShadowOrigin().y);
    }

    g.setColour (withAlpha (palette::edge, alpha));
    g.fillRect (0, footerArea.getY(), getWidth(), 1);

    const auto font = lmr::makeGroupLabelFont();
    g.setFont (font);

    for (int i = 0; i < lmr::EditorLayout::numGroups; ++i)
    {
        const auto row = groupAreas[i];

        if (row.getWidth() <= 0 || row.getHeight() <= 0)
            continue;

        g.setColour (withAlpha (palette::textMuted, 0.95f * alpha));
        g.drawText (lmr::groupNames[(size_t) i], row.withTrimmedLeft (2), juce::Justification::centredLeft, true);

        const auto ruleStart = (float) row.getX() + 2.0f + groupLabelWidths[i] + 8.0f;
        const auto ruleEnd = (float) row.getRight() - 4.0f;

        if (ruleEnd > ruleStart)
        {
            g.setColour (withAlpha (palette::edge, 0.55f * alpha));
            g.fillRect (juce::Rectangle<float> (ruleStart, (float) row.getCentreY() + 0.5f, ruleEnd - ruleStart, 1.0f));
        }
    }

    g.setColour (withAlpha (palette::edge, 0.5f * alpha));

    for (const auto x : groupSeparatorX)
        if (x > 0)
            g.fillRect (x, footerArea.getY() + 12, 1, juce::jmax (0, footerArea.getHeight() - 20));
}

void LumarestDelayAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (floatingBar.getWidth() <= 0 || floatingBar.getHeight() <= 0 || ! floatingBar.isVisible())
        return;

    if (! barShadow.isValid())
        renderBarShadow();

    if (! barShadow.isValid())
        return;

    // Over the stage, under the bar and under everything stacked above the bar (tooltips,
    // overlays): the window's own children after the bar keep their pixels.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (stage.getBoundsInParent());
    bool aboveBar = false;

    for (auto* child : getChildren())
    {
        if (child == &floatingBar)
            aboveBar = true;
        else if (aboveBar && child->isVisible())
            g.excludeClipRegion (child->getBoundsInParent());
    }

    // The shadow lies in a ring around the bar: inside the bar's outline the image is empty, so
    // only the bar's four corners are drawn of what lies within its bounds.
    const auto bar = floatingBar.getBoundsInParent();
    g.excludeClipRegion (bar.reduced (FloatingBar::cornerSize, 0));
    g.excludeClipRegion (bar.reduced (0, FloatingBar::cornerSize));

    g.setOpacity (intro.evaluate().footerAlpha);
    g.drawImageAt (barShadow, barShadowOrigin().x, barShadowOrigin().y);
}
