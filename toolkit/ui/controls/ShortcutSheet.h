// The keyboard-shortcut and gesture guide: a dimmed overlay with a scrolling panel of rows.
#pragma once

#include "toolkit/ui/ShortcutRegistry.h"

namespace halvorn::ui
{
/** Covers its parent; Escape or a click outside the panel hides it. The owner refreshes its rows
    from the registry on every opening. */
class ShortcutSheet : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    /** The rows, grouped under section headers; key texts draw as caps and plain words. */
    class ListComponent : public juce::Component
    {
    public:
        static constexpr int rowHeight = 25;
        static constexpr int headerHeight = 24;
        static constexpr int sectionSpacing = 10;
        static constexpr int bottomPadding = 4;
        static constexpr float tokenGap = 4.0f;

        int getContentHeight() const;
        void paint (juce::Graphics& g) override;

        /** Tokens as drawn: split at every single blank, so doubled blanks give empty words. */
        static juce::StringArray splitKeyTokens (const juce::String& keysText);
        static bool isKeyCap (const juce::String& token);
        static float getTokenWidth (const juce::String& token);
        static float getKeysTextWidth (const juce::String& keysText);

        std::vector<ShortcutEntry> entries;
        int keyColumnWidth = 150;
    };

    ShortcutSheet();
    ~ShortcutSheet() override;

    void setRows (const std::vector<ShortcutEntry>& rows);

    /** Hides the sheet, then tells onClose. */
    void close();

    void parentSizeChanged() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;

    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }
    const ListComponent& getList() const noexcept { return list; }
    const juce::Viewport& getViewport() const noexcept { return viewport; }

    std::function<void()> onClose;

private:
    juce::Rectangle<int> panel;
    juce::Viewport viewport;
    ListComponent list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutSheet)
};
} // namespace halvorn::ui
