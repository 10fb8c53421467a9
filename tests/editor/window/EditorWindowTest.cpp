// The plug-in window as it opens: its size rules, its children with their texts, tooltips and
// accessibility, the preset box's list, the compare buttons and the reduced-effects setting.
#include "tests/editor/window/EditorWindowRig.h"

#include "processor/FactoryPresets.h"
#include "toolkit/ui/SharedSettingsFile.h"

#include <climits>
#include <cmath>
#include <limits>

namespace
{
using namespace windowtest;

// The expected texts hold UTF-8 byte escapes; reading them through fromUTF8 makes them compare
// equal to the window's strings instead of each byte counting as a character of its own.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

TEST_F (WindowRig, OpensAt1240By840AsAResizableFixedRatioWindow)
{
    EXPECT_EQ (window->getWidth(), 1240);
    EXPECT_EQ (window->getHeight(), 840);
    EXPECT_TRUE (window->isResizable());
    EXPECT_TRUE (window->getWantsKeyboardFocus());
    EXPECT_EQ (window->getTitle(), "Sarvel Tessaline Delay");
    EXPECT_EQ (window->getDescription(), "Dual-engine character delay with depth staging");

    // The minimum width is 1000, yet 1004 is the narrowest width the ratio lets the window reach,
    // as the size requests below show.
    auto* constrainer = window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1000);
    EXPECT_EQ (constrainer->getMinimumHeight(), 680);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1860);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1260);
    // 1240 / 840 is about 1.476, the same ratio as 31:21.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1240.0 / 840.0);

    // A corner resizer for the user, on top of everything.
    juce::Component* corner = nullptr;

    // Were there more than one corner resizer among the children, the last one found is the one
    // checked.
    for (auto* child : window->getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            corner = child;

    ASSERT_NE (corner, nullptr);
    EXPECT_TRUE (corner->isAlwaysOnTop());
    // An 18-pixel square flush with the bottom-right corner: x = 1240 - 18 = 1222, y = 840 - 18 =
    // 822.
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (1240 - 18, 840 - 18, 18, 18));
}

// requested goes to setBoundsConstrained; given is the bounds the window must end with.
struct SizeRequest
{
    juce::Rectangle<int> requested;
    juce::Rectangle<int> given;
};

class WindowSizeRequests : public WindowRig, public ::testing::WithParamInterface<SizeRequest> {};

TEST_P (WindowSizeRequests, AreHeldToTheLimitsAndTheRatio)
{
    const auto& c = GetParam();
    window->setBoundsConstrained (c.requested);
    // When the height is within limits the width follows it, e.g. 1000 x 700 gives 700 x 31 / 21 =
    // 1033.3, so 1033 wide; 5000 x 5000 is held to the largest size.
    EXPECT_EQ (window->getBounds(), c.given) << c.requested.toString();

    // whatever it gives keeps 31:21 to within a pixel
    EXPECT_NEAR ((double) window->getWidth() * 21.0 / 31.0, (double) window->getHeight(), 1.0);
}

// The smallest size the constrainer reaches is 1004 x 680: 1000 x 680 is not 31:21.
INSTANTIATE_TEST_SUITE_P (Requests, WindowSizeRequests, ::testing::Values (
    SizeRequest { { 0, 0, 1, 1 }, { 0, 0, 1004, 680 } },
    SizeRequest { { 0, 0, 1000, 680 }, { 0, 0, 1004, 680 } },
    SizeRequest { { 0, 0, 1000, 700 }, { 0, 0, 1033, 700 } },
    SizeRequest { { 0, 0, 1550, 1050 }, { 0, 0, 1550, 1050 } },
    SizeRequest { { 0, 0, 1860, 1260 }, { 0, 0, 1860, 1260 } },
    SizeRequest { { 0, 0, 5000, 5000 }, { 0, 0, 1860, 1260 } }));

// A host can force a size past the constrainer (a damaged saved size, a size for another
// window): the parts stay within the largest window, every picture fits, and it paints.
TEST_F (WindowRig, ASizeForcedPastTheLimitsKeepsThePartsWithinTheLargestAndPaints)
{
    // resize passes these through setSize rather than the constrainer; the list runs from far past
    // the limits, to INT_MAX, the largest an int holds, down to 4000 x 3000.
    for (const auto forced : { WindowSize { 100000, 100000 }, WindowSize { INT_MAX, INT_MAX }, WindowSize { 4000, 3000 } })
    {
        resize (forced);

        // Long enough for the stage to settle at the size and render its pictures.
        for (int i = 0; i < 40; ++i)
            window->advanceFrame (12.5f);

        // The largest allowed window, placed at the origin: every part must sit inside it whatever
        // size was forced.
        const juce::Rectangle<int> largest (largestSize.width, largestSize.height);
        EXPECT_TRUE (largest.contains (window->getStage().getBounds())) << forced.width << ": " << window->getStage().getBounds().toString();
        EXPECT_TRUE (largest.contains (window->getFloatingBar().getBounds())) << forced.width;
        EXPECT_TRUE (largest.contains (window->getFooterArea())) << forced.width;

        // What a screen could show of it is painted: the stage's floor lines and the bar are there.
        juce::Image frame (juce::Image::RGB, largestSize.width, largestSize.height, true);
        {
            // The Graphics is scoped so it is gone before the image is read back for its
            // lightness.
            juce::Graphics g (frame);
            // The second argument, ignoreAlphaLevel, paints the window at full opacity whatever
            // its own alpha.
            window->paintEntireComponent (g, true);
        }

        // The image started cleared to black, so a lightness over 40 within the stage means
        // something was drawn there.
        EXPECT_GT (tessaline::test::editor::maxLightness (frame, window->getStage().getBounds()), 40) << forced.width;
        // Saved under the forced width, e.g. window-forced-4000.
        tessaline::test::ui::saveRender (frame, "window-forced-" + juce::String (forced.width));
    }
}

// A host's scale factor: one that is no scale (nothing, negative, not a number, endless) is not
// taken, so the window never shrinks to nothing or turns inside out; one a display has is taken,
// and one past any display's is held at 8.
TEST_F (WindowRig, TakesTheScaleFactorsOfDisplaysOnly)
{
    // For a uniform scale s the transform's determinant is s squared, so its root gives s back,
    // e.g. 1.5 gives 2.25 and back to 1.5; abs keeps a flipped transform's negative determinant
    // from giving NaN.
    const auto scaleOf = [this] { return std::sqrt (std::abs (window->getTransform().getDeterminant())); };
    window->setScaleFactor (1.5f);
    ASSERT_FLOAT_EQ (scaleOf(), 1.5f);

    for (const auto factor : { 0.0f, -0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        // Each of these must leave the 1.5 already taken and the 1240 width unchanged.
        window->setScaleFactor (factor);
        EXPECT_FLOAT_EQ (scaleOf(), 1.5f) << factor;
        EXPECT_EQ (window->getWidth(), 1240) << factor;
    }

    struct Factor { float asked, taken; };

    // Factors from 0.25 to 8 are taken as asked; 100 and 1e30 are held at 8, and 0.001 is raised
    // to 0.25, so there is a lower hold as well as the upper one.
    for (const auto f : { Factor { 0.25f, 0.25f }, Factor { 2.0f, 2.0f }, Factor { 8.0f, 8.0f }, Factor { 100.0f, 8.0f },
                          Factor { 1.0e30f, 8.0f }, Factor { 0.001f, 0.25f } })
    {
        window->setScaleFactor (f.asked);
        EXPECT_FLOAT_EQ (scaleOf(), f.taken) << f.asked;
    }
}

//==============================================================================
struct HeaderButtonCase
{
    HeaderButton which;
    const char* text;
    const char* tooltip;
    // A null title means the case checks no title or description, as for the slot and edit
    // buttons.
    const char* title;
    const char* description;
    bool togglesOnClick;
    bool wantsFocus;   // asked for by name; JUCE's buttons want it by default anyway
};

class WindowHeaderButtons : public WindowRig, public ::testing::WithParamInterface<HeaderButtonCase> {};

TEST_P (WindowHeaderButtons, CarryTheirTextsAndBehaviour)
{
    const auto& c = GetParam();
    auto& button = window->getHeaderButton (c.which);
    EXPECT_EQ (button.getButtonText(), c.text);
    EXPECT_EQ (button.getTooltip(), utf8 (c.tooltip)) << c.text;
    EXPECT_EQ (button.getClickingTogglesState(), c.togglesOnClick) << c.text;
    // Fails only when the case asks for focus and the button does not want it; a false wantsFocus
    // checks nothing.
    EXPECT_TRUE (button.getWantsKeyboardFocus() || ! c.wantsFocus) << c.text;
    // The header buttons are direct children of the window, not of a header component.
    EXPECT_EQ (button.getParentComponent(), window.get()) << c.text;

    if (c.title != nullptr)
    {
        EXPECT_EQ (button.getTitle(), c.title);
        EXPECT_EQ (button.getDescription(), c.description);
    }
}

// Only bypass toggles on click, and only previous, next and options carry a title and description.
INSTANTIATE_TEST_SUITE_P (Buttons, WindowHeaderButtons, ::testing::Values (
    HeaderButtonCase { HeaderButton::previous, "<", "PREVIOUS \xe2\x80\x94 step back through the preset bank; wraps at the ends",
                       "Previous preset", "load the previous factory preset", false, true },
    HeaderButtonCase { HeaderButton::next, ">", "NEXT \xe2\x80\x94 step forward through the preset bank; wraps at the ends",
                       "Next preset", "load the next factory preset", false, true },
    HeaderButtonCase { HeaderButton::slotA, "A", "SLOT A \xe2\x80\x94 switch to comparison slot A; both slots persist with the session",
                       nullptr, nullptr, false, false },
    HeaderButtonCase { HeaderButton::slotB, "B", "SLOT B \xe2\x80\x94 switch to comparison slot B; both slots persist with the session",
                       nullptr, nullptr, false, false },
    HeaderButtonCase { HeaderButton::copy, "COPY", "COPY \xe2\x80\x94 copy the active slot's state to the other slot", nullptr, nullptr, false, false },
    HeaderButtonCase { HeaderButton::undo, "UNDO", "UNDO \xe2\x80\x94 step back through parameter edits", nullptr, nullptr, false, false },
    HeaderButtonCase { HeaderButton::redo, "REDO", "REDO \xe2\x80\x94 reapply an undone edit", nullptr, nullptr, false, false },
    HeaderButtonCase { HeaderButton::bypass, "BYPASS", "BYPASS \xe2\x80\x94 true bypass with a click-free crossfade; hosts can automate it",
                       nullptr, nullptr, true, false },
    HeaderButtonCase { HeaderButton::options, "...", "OPTIONS \xe2\x80\x94 UI preferences; tooltips and reduced effects, saved across all Sarvel plugins",
                       "Options", "open the UI options menu", false, true }));

TEST_F (WindowRig, TheRoutingSelectorAndPresetBoxCarryTheirTooltips)
{
    auto* routing = window->getRoutingSelector();
    ASSERT_NE (routing, nullptr);
    EXPECT_EQ (routing->getTooltip(), utf8 ("ROUTING \xe2\x80\x94 how the engines connect: DUAL parallel, PING-PONG alternating, "
                                            "SERIAL A into B, MID/SIDE centre and sides"));
    // The selector's title is the generic word; its description lists the four routings.
    EXPECT_EQ (routing->getTitle(), "Selector");
    EXPECT_EQ (routing->getDescription(), "DUAL, PING-PONG, SERIAL, MID/SIDE");
    // The figure 44 in this text must match the factory list; the counting test below checks it
    // against the menu.
    EXPECT_EQ (window->getPresetBox().getTooltip(),
               utf8 ("PRESETS \xe2\x80\x94 44 factory presets in six sections; < and > walk the bank. "
                     "MIX holds if LOCK is on. Save, recall, rename and delete your own presets from this menu"));
}

//==============================================================================
TEST_F (WindowRig, ThePresetBoxListsDefaultThenTheFactoryProgrammesUnderTheirCategories)
{
    auto& box = window->getPresetBox();
    // Id 1 is Default, selected as the window opens, and Default is also the text shown when
    // nothing is selected.
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getText(), "Default");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Default");
    EXPECT_EQ (box.manager, &window->getPresetManager());
    // User presets start at id 10000, well above the factory ids 2 to 45.
    EXPECT_EQ (box.firstUserItemId, 10000);

    // Headings and items in menu order: a heading before the first programme of each category.
    juce::StringArray expected { "item 1 Default" };
    juce::String category;
    // Factory ids follow straight after Default's 1.
    int id = 2;

    for (const auto& preset : getFactoryPresets())
    {
        // id == 2 forces a heading before the first preset even though category starts empty;
        // after that a heading comes only when the category differs from the preset before.
        if (id == 2 || category != utf8 (preset.category))
            expected.add ("heading " + (category = utf8 (preset.category)));

        // id++ gives each programme the next id in list order, the order the menu must keep.
        expected.add ("item " + juce::String (id++) + " " + utf8 (preset.name));
    }

    juce::StringArray listed;

    // Walks the root menu; headings are kept by text, other entries by id and text, and entries
    // with id 0 that are not headings, such as separators, are dropped.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
            listed.add ("heading " + item.text);
        else if (item.itemID != 0)
            listed.add ("item " + juce::String (item.itemID) + " " + item.text);
    }

    EXPECT_EQ (listed, expected);
    // 45 items: Default plus the 44 factory programmes, with the headings not counted as items.
    EXPECT_EQ (box.getNumItems(), 45);
    // expected holds Default, the 44 programmes and one line per heading, so taking 45 away leaves
    // the six headings.
    EXPECT_EQ (expected.size() - 45, 6);   // six categories
}

TEST_F (WindowRig, ThePresetBoxTooltipCountsWhatTheBoxHolds)
{
    auto& box = window->getPresetBox();
    int programmes = 0, headings = 0;

    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        headings += item.isSectionHeader ? 1 : 0;
        // itemID > 1 skips Default's 1 and the 0 of headings.
        programmes += item.itemID > 1 ? 1 : 0;   // every item but "Default"
    }

    using tessaline::test::editor::countBefore;
    const auto tooltip = box.getTooltip();
    // The tooltip's figures must match what the box holds, programmes against factory presets and
    // headings against sections, so changing the list without the text fails here.
    EXPECT_EQ (countBefore (tooltip, "factory presets"), programmes) << tooltip;
    EXPECT_EQ (countBefore (tooltip, "factory presets"), (int) getFactoryPresets().size());
    EXPECT_EQ (countBefore (tooltip, "sections"), headings) << tooltip;
}

TEST_F (WindowRig, TheCompareButtonsShowTheActiveSlotAndAClickDoesNotToggleThem)
{
    // A processor left as made starts on slot A.
    EXPECT_TRUE (window->getHeaderButton (HeaderButton::slotA).getToggleState());
    EXPECT_FALSE (window->getHeaderButton (HeaderButton::slotB).getToggleState());

    // The window is dropped before the slot changes, so the new window reads slot B as it is
    // built.
    window.reset();
    processor.switchToSlot (true);
    makeWindow();
    auto& a = window->getHeaderButton (HeaderButton::slotA);
    EXPECT_FALSE (a.getToggleState());
    EXPECT_TRUE (window->getHeaderButton (HeaderButton::slotB).getToggleState());

    // A click switches the slot and the buttons follow it; a click on the active one leaves
    // it on, where a toggling button would turn off.
    fake::click (a, a.getLocalBounds().getCentre().toFloat());
    // The click on A moves the processor off B.
    EXPECT_FALSE (processor.slotIsB.load());
    EXPECT_TRUE (a.getToggleState());
    fake::click (a, a.getLocalBounds().getCentre().toFloat());
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (window->getHeaderButton (HeaderButton::slotB).getToggleState());
}

//==============================================================================
struct ToggleCase
{
    FooterToggle which;
    const char* text;
    const char* parameterId;
    const char* tooltip;
};

class WindowFooterToggles : public WindowRig, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P (WindowFooterToggles, CarryTheirTextsAndTooltips)
{
    const auto& c = GetParam();
    auto& button = window->getFooterToggle (c.which);
    EXPECT_EQ (button.getButtonText(), c.text);
    EXPECT_EQ (button.getTooltip(), utf8 (c.tooltip));
    // All three footer toggles flip on click, unlike the slot buttons.
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_TRUE (button.isVisible());
}

INSTANTIATE_TEST_SUITE_P (Toggles, WindowFooterToggles, ::testing::Values (
    ToggleCase { FooterToggle::freeze, "FREEZE", "freeze",
                 "FREEZE \xe2\x80\x94 holds the loops forever: input mutes, repeats sustain, click-free in and out" },
    ToggleCase { FooterToggle::killDry, "KILL DRY", "killDry", "KILL DRY \xe2\x80\x94 mutes the dry path; for send/return use" },
    ToggleCase { FooterToggle::lock, "LOCK", "mixLock", "LOCK \xe2\x80\x94 keeps MIX where it is when presets or A/B load" }));

struct FooterKnobCase
{
    int index;
    const char* label;
    const char* parameterId;
    const char* tooltip;
    // resetValue is in the parameter's plain units, the same units plain() reads back.
    float resetValue;
    const char* resetText;
};

class WindowFooterKnobs : public WindowRig, public ::testing::WithParamInterface<FooterKnobCase> {};

TEST_P (WindowFooterKnobs, CarryTheirLabelTextTooltipAndResetValue)
{
    const auto& c = GetParam();
    auto* knob = window->getFooterKnob (c.index);
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (ControlsTestAccess::getCaption (*knob).getText(), c.label);
    // The readout carries the parameter ID as its component ID.
    EXPECT_EQ (knob->getReadout().getComponentID(), c.parameterId);
    EXPECT_EQ (ControlsTestAccess::getSizeVariant (*knob), 2);
    EXPECT_EQ (knob->slider.getTooltip(), utf8 (c.tooltip));
    // The reset value's text, e.g. REL's 250 shows with no decimal while the others show one.
    EXPECT_EQ (knob->slider.getTextFromValue (c.resetValue), c.resetText);

    // a double-click brings a moved knob back to its reset value
    auto* parameter = processor.valueTreeState.getParameter (c.parameterId);
    // Moves the parameter away from where it was: a normalised value under 0.5 goes to 0.9,
    // otherwise to 0.1, so the double-click has a change to undo.
    parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 0.9f : 0.1f);
    tessaline::test::editor::doubleClick (knob->slider, knob->slider.getLocalBounds().getCentre().toFloat());
    // Checked in plain units within 0.001, so a reset that lands near but not exactly on the value
    // still passes.
    EXPECT_NEAR (plain (c.parameterId), c.resetValue, 1.0e-3f) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Knobs, WindowFooterKnobs, ::testing::Values (
    FooterKnobCase { 0, "SWING", "swing", "SWING \xe2\x80\x94 shuffles synced repeats; 50 % straight, 66.7 % triplet feel. Double-click resets",
                     50.0f, "50.0 %" },
    FooterKnobCase { 1, "NUDGE", "nudge", "NUDGE \xe2\x80\x94 every repeat ahead of (-) or behind (+) the pocket; \xc2\xb1" "30 ms. Double-click resets",
                     0.0f, "0.0 ms" },
    FooterKnobCase { 2, "AMT", "duckAmount", "DUCK \xe2\x80\x94 how far repeats dip under the dry signal; 0\xe2\x80\x93" "100 %. Double-click resets",
                     0.0f, "0.0 %" },
    FooterKnobCase { 3, "ATK", "duckAttack", "DUCK ATTACK \xe2\x80\x94 how fast the dip clamps on when the dry hits; 0.1\xe2\x80\x93" "100 ms. Double-click resets",
                     5.0f, "5.0 ms" },
    FooterKnobCase { 4, "REL", "duckRelease", "DUCK RELEASE \xe2\x80\x94 how fast repeats bloom back after the dry drops; 20\xe2\x80\x93" "2000 ms. Double-click resets",
                     250.0f, "250 ms" },
    FooterKnobCase { 5, "MIX", "mix", "MIX \xe2\x80\x94 dry is preserved to 50 %, wet reaches unity from 50 % (send-friendly). Double-click resets",
                     22.0f, "22.0 %" },
    FooterKnobCase { 6, "WIDTH", "globalWidth", "WIDTH \xe2\x80\x94 stereo width of the whole wet output; 0\xe2\x80\x93" "200 %. Double-click resets",
                     100.0f, "100.0 %" },
    FooterKnobCase { 7, "OUTPUT", "outTrim", "OUTPUT \xe2\x80\x94 final trim after the mix; \xc2\xb1" "24 dB. Double-click resets",
                     0.0f, "0.0 dB" }));

struct KnobTextCase
{
    int index;
    double value;
    const char* text;
};

class WindowFooterKnobTexts : public WindowRig, public ::testing::WithParamInterface<KnobTextCase> {};

TEST_P (WindowFooterKnobTexts, FollowTheirUnits)
{
    const auto& c = GetParam();
    // Each case's index is one of the footer's knobs; knobs other than REL keep one decimal, e.g.
    // -23.96 dB reads -24.0 and 187.26 % reads 187.3.
    EXPECT_EQ (window->getFooterKnob (c.index)->slider.getTextFromValue (c.value), c.text);
}

// REL rounds to whole milliseconds with halves going to the even neighbour.
INSTANTIATE_TEST_SUITE_P (Values, WindowFooterKnobTexts, ::testing::Values (
    KnobTextCase { 4, 20.5, "20 ms" },
    KnobTextCase { 4, 21.5, "22 ms" },
    KnobTextCase { 4, 1999.4, "1999 ms" },
    KnobTextCase { 1, -12.34, "-12.3 ms" },
    KnobTextCase { 3, 0.1, "0.1 ms" },
    KnobTextCase { 7, -23.96, "-24.0 dB" },
    KnobTextCase { 6, 187.26, "187.3 %" }));

//==============================================================================
TEST_F (WindowRig, ChildrenStackWithTheBarOverTheStage)
{
    // A higher child index paints later, so that child sits over the lower ones.
    const auto indexOf = [this] (juce::Component& c) { return window->getIndexOfChildComponent (&c); };
    EXPECT_LT (indexOf (window->getStage()), indexOf (window->getFloatingBar()));
    EXPECT_LT (indexOf (window->getFloatingBar()), indexOf (*window->getFooterKnob (0)));
    EXPECT_LT (indexOf (*window->getRoutingSelector()), indexOf (window->getStage()));

    // Both start at the opposite of the expected answer, so the checks fail if the call leaves
    // them unwritten.
    bool barTakesClicks = true, childrenTakeClicks = false;
    window->getFloatingBar().getInterceptsMouseClicks (barTakesClicks, childrenTakeClicks);
    // With the bar itself not taking clicks, a click on its empty area falls through to what is
    // behind it, while its children still take theirs.
    EXPECT_FALSE (barTakesClicks);
    EXPECT_TRUE (childrenTakeClicks);
}

// A plain test rather than the fixture: the setting must be saved before any window is made, since
// each window below is checked for it as built.
TEST (WindowSettings, ReducedVisualEffectsSlowTheFramesAndCalmTheStage)
{
    const auto settings = halvorn::ui::detail::SharedSettingsFile::getInstance();
    // The setting lives in a shared file on disk, so the test turns it back off before it ends.
    ASSERT_TRUE (halvorn::ui::setSharedSettingAndSave (settings, halvorn::ui::settingKeys::reduceVisualEffects, true));

    LumarestDelayAudioProcessor processor;
    {
        // The reduced window is scoped so it is gone before the setting is turned off and the
        // normal one is made.
        TestWindow reduced (processor);
        // 0.03 s between frames with effects reduced, against 0.0125 s normally.
        EXPECT_DOUBLE_EQ (reduced.getMinFrameInterval(), 0.03);
        EXPECT_TRUE (StageTestAccess::isReducedVisualEffects (reduced.getStage()));
    }

    ASSERT_TRUE (halvorn::ui::setSharedSettingAndSave (settings, halvorn::ui::settingKeys::reduceVisualEffects, false));
    TestWindow normal (processor);
    EXPECT_DOUBLE_EQ (normal.getMinFrameInterval(), 0.0125);
    EXPECT_FALSE (StageTestAccess::isReducedVisualEffects (normal.getStage()));
}
} // namespace
