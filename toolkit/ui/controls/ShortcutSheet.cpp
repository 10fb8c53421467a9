// The keyboard-shortcut and gesture guide: a dimmed overlay with a scrolling panel of rows.
#include "toolkit/ui/controls/ShortcutSheet.h"

#include "toolkit/glass/Palette.h"
#include "toolkit/ui/AccessibleText.h"
#include "toolkit/ui/Juce7Compat.h"

#include <cmath>

namespace halvorn::ui
{
namespace
{
    namespace palette = glass::palette;

    constexpr int scrollBarThickness = 8;
    constexpr float keyCapPadding = 12.0f;

    juce::Font plainWordFont() { return glass::makeFont (11.5f, false); }
    juce::Font keyCapFont() { return glass::makeFont (9.5f, true).withExtraKerningFactor (0.08f); }
    juce::Font sectionFont() { return glass::makeFont (9.5f, true).withExtraKerningFactor (0.18f); }
} // namespace

//==============================================================================
juce::StringArray ShortcutSheet::ListComponent::splitKeyTokens (const juce::String& keysText)
{
    juce::StringArray tokens;
    auto rest = keysText;

    // Splits at every single blank: "SHIFT + drag" gives "SHIFT", "+" and "drag"; two blanks in a
    // row give an empty token.
    for (auto blank = rest.indexOfChar (' '); blank >= 0; blank = rest.indexOfChar (' '))
    {
        tokens.add (rest.substring (0, blank));
        rest = rest.substring (blank + 1);
    }

    // The text after the last blank, or the whole text when there is none, is added, so an empty
    // keysText yields one empty token.
    tokens.add (rest);
    return tokens;
}

bool ShortcutSheet::ListComponent::isKeyCap (const juce::String& token)
{
    // A key cap is any non-empty token with no ASCII lowercase letter other than "+": "SHIFT" and
    // "Z" are caps, "+" and "drag" are plain words.
    return token.isNotEmpty() && token != "+" && ! token.containsAnyOf ("abcdefghijklmnopqrstuvwxyz");
}

float ShortcutSheet::ListComponent::getTokenWidth (const juce::String& token)
{
    // Caps add padding for their rounded border around the text.
    if (isKeyCap (token))
        return compat::getStringWidth (keyCapFont(), token) + keyCapPadding;

    return compat::getStringWidth (plainWordFont(), token);
}

float ShortcutSheet::ListComponent::getKeysTextWidth (const juce::String& keysText)
{
    const auto tokens = splitKeyTokens (keysText);
    auto width = 0.0f;

    for (const auto& token : tokens)
        width += getTokenWidth (token);

    // Gaps fall only between tokens: three tokens get two gaps, and a single token gets none.
    return width + tokenGap * (float) juce::jmax (tokens.size() - 1, 0);
}

int ShortcutSheet::ListComponent::getContentHeight() const
{
    auto height = 0;
    juce::String previousSection;
    auto headers = 0;

    for (const auto& entry : entries)
    {
        if (entry.section != previousSection)
        {
            // The first header adds headerHeight alone and each later one adds sectionSpacing
            // before it, matching paint; sections A, A, B give header, two rows, spacing, header
            // and one row.
            height += headers++ == 0 ? headerHeight : sectionSpacing + headerHeight;
            previousSection = entry.section;
        }

        height += rowHeight;
    }

    return height + bottomPadding;
}

void ShortcutSheet::ListComponent::paint (juce::Graphics& g)
{
    const auto listWidth = (float) getWidth();
    auto y = 0.0f;
    juce::String previousSection;
    auto firstHeader = true;

    for (const auto& entry : entries)
    {
        // A header starts wherever the section differs from the previous row's, so rows of one
        // section must be adjacent to share a single header.
        if (entry.section != previousSection)
        {
            if (! firstHeader)
                y += (float) sectionSpacing;

            firstHeader = false;
            previousSection = entry.section;

            const auto name = entry.section.toUpperCase();
            const auto font = sectionFont();
            const auto textWidth = compat::getStringWidth (font, name);

            g.setColour (juce::Colour (palette::textMuted));
            g.setFont (font);
            g.drawText (name, juce::Rectangle<float> (0.0f, y, textWidth + 2.0f, (float) headerHeight), juce::Justification::centredLeft, false);

            const auto ruleX = textWidth + 8.0f;

            // The rule after the section name is drawn only when more than 1 px of width is left
            // for it.
            if (listWidth - ruleX > 1.0f)
            {
                g.setColour (juce::Colour (0xff1a1e25));
                g.fillRect (juce::Rectangle<float> (ruleX, y + 11.5f, listWidth - ruleX, 1.0f));
            }

            y += (float) headerHeight;
        }

        auto x = 0.0f;

        for (const auto& token : splitKeyTokens (entry.keysText))
        {
            const auto width = getTokenWidth (token);

            if (isKeyCap (token))
            {
                const juce::Rectangle<float> cap (x, y + 3.5f, width, 17.0f);
                g.setColour (juce::Colour (palette::panel));
                g.fillRoundedRectangle (cap, 4.0f);
                g.setColour (juce::Colour (palette::edge));
                g.drawRoundedRectangle (cap.reduced (0.5f), 4.0f, 1.0f);
                g.setColour (juce::Colour (palette::text));
                g.setFont (keyCapFont());
                g.drawText (token, cap, juce::Justification::centred, false);
            }
            else
            {
                g.setColour (juce::Colour (palette::textMuted));
                g.setFont (plainWordFont());
                g.drawText (token, juce::Rectangle<float> (x, y, width + 2.0f, (float) rowHeight), juce::Justification::centredLeft, false);
            }

            x += width + tokenGap;
        }

        // Descriptions line up on keyColumnWidth, which resized sets from the widest keys text.
        const auto descriptionX = (float) keyColumnWidth + 14.0f;
        g.setColour (juce::Colour (palette::text));
        g.setFont (glass::makeFont (13.0f, false));
        // Descriptions that are too long for the space are shortened with an ellipsis rather than
        // wrapped.
        g.drawText (entry.description, juce::Rectangle<float> (descriptionX, y, listWidth - descriptionX, (float) rowHeight),
                    juce::Justification::centredLeft, true);

        y += (float) rowHeight;
    }
}

//==============================================================================
ShortcutSheet::ShortcutSheet()
{
    setWantsKeyboardFocus (true);
    setAccessibleText (*this, "Keyboard shortcuts", "The plugin's shortcut and gesture guide");
    setTooltip (juce::String::fromUTF8 ("KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes"));

    // false: the viewport does not own list, which is a member; the destructor detaches it.
    viewport.setViewedComponent (&list, false);
    // Vertical scroll bar only, since the list is sized to the viewport's width.
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);

    auto& scrollBar = viewport.getVerticalScrollBar();
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (palette::faint));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (palette::transparent));
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (palette::transparent));

    addAndMakeVisible (viewport);
}

ShortcutSheet::~ShortcutSheet()
{
    // Detached so the viewport holds no pointer to list while the members are destroyed.
    viewport.setViewedComponent (nullptr, false);
}

void ShortcutSheet::setRows (const std::vector<ShortcutEntry>& rows)
{
    // Only repaints; the list height and key column are worked out again in resized.
    list.entries = rows;
    list.repaint();
}

void ShortcutSheet::close()
{
    juce::Component::SafePointer<ShortcutSheet> safeThis (this);
    setVisible (false);

    // Hiding may have deleted the sheet, so nothing of it is touched before this check.
    if (safeThis == nullptr)
        return;

    // A copy, so the handler may delete the sheet or replace its own callback.
    if (auto callback = onClose)
        callback();
}

void ShortcutSheet::parentSizeChanged()
{
    // Follows its parent's size, so the dimmed overlay always covers the parent.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void ShortcutSheet::resized()
{
    const auto listHeight = list.getContentHeight();
    // The panel is 60 px narrower than the sheet, kept between 280 and 620: a 500 px sheet gives
    // 440, and a 1000 px sheet gives 620.
    const auto panelWidth = juce::jlimit (280, 620, getWidth() - 60);
    // The height fits the list plus 72 px of title and footer, capped at 80% of the sheet and at
    // least 97: a 200 px list in a 400 px sheet gives min(320, 272) = 272.
    const auto panelHeight = juce::jmax (97, juce::jmin ((int) (0.8 * getHeight()), listHeight + 72));

    panel = juce::Rectangle<int> (panelWidth, panelHeight).withCentre (getLocalBounds().getCentre());
    // The viewport is inset 22 px at each side, 40 px for the title band and 32 for the footer
    // band, which together make the 72.
    viewport.setBounds (panel.getX() + 22, panel.getY() + 40, juce::jmax (panelWidth - 44, 0), panelHeight - 72);

    auto widest = 0.0f;

    for (const auto& entry : list.entries)
        widest = juce::jmax (widest, ListComponent::getKeysTextWidth (entry.keysText));

    // The key column follows the widest keys text, rounded up and kept between 110 and 240.
    list.keyColumnWidth = juce::jlimit (110, 240, (int) std::ceil (widest));
    // The width leaves room for the scroll bar plus 2 px, with a minimum of 50; the height is the
    // full content height, so the viewport scrolls it.
    list.setSize (juce::jmax (viewport.getWidth() - viewport.getScrollBarThickness() - 2, 50), listHeight);
}

void ShortcutSheet::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));

    const auto area = panel.toFloat();
    constexpr float cornerRadius = 10.0f;

    juce::Path shape;
    shape.addRoundedRectangle (area, cornerRadius);
    // The shadow is drawn before the fill, so only the part outside the panel stays visible.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 22, { 0, 8 }).drawForPath (g, shape);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (palette::bgRaised).brighter (0.05f).withAlpha ((juce::uint8) 0xfb), area.getY(),
                                                       juce::Colour (palette::bgDeep).withAlpha ((juce::uint8) 0xfb), area.getBottom()));
    g.fillPath (shape);

    g.setColour (juce::Colour (palette::textBright).withAlpha ((juce::uint8) 0x0e));
    g.fillRect (juce::Rectangle<float> (area.getX() + 6.0f, area.getY() + 0.8f, area.getWidth() - 12.0f, 1.0f));

    g.setColour (juce::Colour (palette::edge));
    g.drawRoundedRectangle (area.reduced (0.5f), cornerRadius, 1.0f);

    const auto x = panel.getX() + 22;
    const auto textWidth = panel.getWidth() - 44;
    // Bands are limited to the panel height, so a very small panel does not get negative text
    // boxes.
    const auto titleBand = juce::jmin (panel.getHeight(), 40);
    const auto footerBand = juce::jmin (panel.getHeight(), 32);

    g.setColour (juce::Colour (palette::textMuted));
    g.setFont (glass::makeFont (11.0f, true).withExtraKerningFactor (0.22f));
    g.drawText ("KEYBOARD SHORTCUTS", x, panel.getY() + 14, textWidth, titleBand - 14, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (palette::faint));
    g.setFont (glass::makeFont (9.5f, true).withExtraKerningFactor (0.1f));
    g.drawText ("ESC OR CLICK OUTSIDE TO CLOSE", x, panel.getBottom() - footerBand, textWidth, footerBand - 14, juce::Justification::centredLeft, true);
}

bool ShortcutSheet::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false so they pass on to other handlers.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    close();
    return true;
}

void ShortcutSheet::mouseDown (const juce::MouseEvent& event)
{
    // Only clicks on the dimmed area close the sheet; clicks on the panel itself do nothing.
    if (! panel.contains (event.getPosition()))
        close();
}
} // namespace halvorn::ui
