// An engine column on the real processor: what each engine's column is made of, its pages, the
// hints and enablement that follow the engine's state, focus dimming, accents and frames, the
// knobs' texts and steps, and the selector factory.
#include "editor/controls/EngineCharacter.h"
#include "editor/controls/KnobTexts.h"
#include "editor/controls/ParameterSelector.h"
#include "toolkit/glass/GlassLookAndFeel.h"

#include "tests/editor/column/EngineColumnRig.h"

#include <cmath>
#include <limits>

namespace
{
using namespace columntest;
using juce::ModifierKeys;

// Drives both engine columns of the rig's processor through gtest fixtures and parameterised
// suites, reading hidden state back through ColumnTestAccess and ControlsTestAccess. column(e)
// gives engine e, setPlain and setRaw move parameters as the host would, and the recorder counts
// gesture begins, ends and values per parameter id. Several tests depend on an order: a parameter
// changes first, then updateHints or advanceFrame carries it into enablement, hints, selector
// highlights and accents, so without that step the old state is still shown. The knob and text
// suites pin down wording, units, step grids and reset values for each engine.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Page names in page order, so index i names page i and pageButtons[i] must carry pageNames[i].
const char* const pageNames[] { "MACHINE", "FILTER", "SPACE", "OUT" };

TEST_F (ColumnRig, EachEngineHasItsOwnNamesGroupsAndDefaults)
{
    // Engine 0 is A with the "a_" id prefix and engine 1 is B with "b_"; each check below runs for
    // both.
    for (int e = 0; e < 2; ++e)
    {
        auto& col = column (e);
        const juce::String prefix = e == 0 ? "a_" : "b_";
        // Failures name the prefix of the engine being checked.
        SCOPED_TRACE (prefix);

        EXPECT_EQ (ColumnTestAccess::getEngineIndex (col), e);
        EXPECT_EQ (col.engineButton.getButtonText(), e == 0 ? "A" : "B");
        EXPECT_TRUE (col.engineButton.getTooltip().startsWith (e == 0 ? "ENGINE A" : "ENGINE B"));
        EXPECT_EQ (col.noiseButton.getButtonText(), "NOISE");
        EXPECT_EQ (col.reverseButton.getButtonText(), "REVERSE");

        // All three buttons flip their own toggle state when clicked.
        for (auto* b : { &col.engineButton, &col.noiseButton, &col.reverseButton })
            EXPECT_TRUE (b->getClickingTogglesState()) << b->getButtonText();

        for (size_t i = 0; i < col.pageButtons.size(); ++i)
        {
            auto& b = col.pageButtons[i];
            EXPECT_EQ (b.getButtonText(), pageNames[i]);
            // Each engine's page buttons share a radio group of their own, 9100 for A and 9101 for
            // B, so lighting a page of A cannot unlight one of B.
            EXPECT_EQ (b.getRadioGroupId(), 9100 + e);
            EXPECT_TRUE (b.isToggleable());
            // Toggleable but not click-toggling: the page tests read the toggle state back after
            // setPage, so the column sets it, not the click.
            EXPECT_FALSE (b.getClickingTogglesState());
            EXPECT_TRUE (b.getWantsKeyboardFocus());
            EXPECT_EQ (b.getTitle(), (e == 0 ? "A " : "B ") + juce::String (pageNames[i]));
            EXPECT_EQ (b.getDescription(), "select this engine's control page");
        }

        // the readouts carry the ids they edit
        const char* const suffixes[] { "age", "drive", "filterFreq", "filterRes", "diffuse", "pitch", "pan", "width", "level" };

        for (size_t k = 0; k < col.pageKnobs.size(); ++k)
        {
            // The suffixes follow pageKnobs order, so pageKnobs[k] edits prefix + suffixes[k]; for
            // example pageKnobs[2] of engine B edits b_filterFreq.
            EXPECT_EQ (col.pageKnobs[k]->getReadout().getComponentID(), prefix + suffixes[k]);
            EXPECT_EQ (ControlsTestAccess::getSizeVariant (*col.pageKnobs[k]), 0);
        }

        EXPECT_EQ (col.feedbackKnob->getReadout().getComponentID(), prefix + "feedback");
        EXPECT_EQ (col.depthRail->getValueEntry().getComponentID(), prefix + "depth");
        EXPECT_EQ (col.characterSelector->getTitle(), "Selector");
        EXPECT_EQ (col.characterSelector->getDescription(), "STUDIO, TAPE, BUCKET, GHOST");
        EXPECT_EQ (col.filterTypeSelector->getDescription(), "OFF, LP, HP, BP");
        EXPECT_EQ (col.pitchModeSelector->getDescription(), "QUARTZ, SLIDE");

        // A fresh column starts focused, on page 0, with its base accent and its accent transition
        // already on the same colour, so no glide is pending.
        EXPECT_TRUE (col.focused);
        EXPECT_EQ (col.baseAccent, 0xffffa94du);
        EXPECT_EQ (col.accentTransition.getCurrentColour(), 0xffffa94du);
        EXPECT_EQ (ColumnTestAccess::getCurrentPage (col), 0);
    }
}

TEST_F (ColumnRig, EveryControlExplainsItselfInItsTooltip)
{
    for (int e = 0; e < 2; ++e)
    {
        auto& col = column (e);
        // A tooltip must begin with the caption followed by a space, a UTF-8 separator and a
        // space; a caption found only later in the text does not pass.
        const auto startsWith = [] (const juce::String& tooltip, const juce::String& head)
        {
            return tooltip.startsWith (head + juce::String::fromUTF8 (" \xe2\x80\x94 "));
        };

        const char* const captions[] { "AGE", "DRIVE", "FREQ", "RES", "DIFFUSE", "PITCH", "PAN", "WIDTH", "LEVEL" };

        // Each page is shown before its knobs are checked, because the readout copies the dial's
        // tooltip only once that page has laid it out.
        for (int page = 0; page < EngineColumn::numPages; ++page)
        {
            col.setPage (page);

            for (size_t k = 0; k < col.pageKnobs.size(); ++k)
            {
                // Knobs on other pages are skipped here and checked when their own page comes
                // round.
                if (ColumnTestAccess::getKnobPage (col, (int) k) != page)
                    continue;

                EXPECT_TRUE (startsWith (col.pageKnobs[k]->slider.getTooltip(), captions[k])) << captions[k];
                EXPECT_EQ (ControlsTestAccess::getCaption (*col.pageKnobs[k]).getText(), captions[k]);
                // the readout repeats the dial's tooltip once its page has laid it out
                EXPECT_EQ (col.pageKnobs[k]->getReadout().getTooltip(), col.pageKnobs[k]->slider.getTooltip()) << captions[k];
            }
        }

        EXPECT_TRUE (startsWith (col.feedbackKnob->slider.getTooltip(), "FEEDBACK"));
        EXPECT_TRUE (startsWith (col.noiseButton.getTooltip(), "NOISE"));
        EXPECT_TRUE (startsWith (col.reverseButton.getTooltip(), "REVERSE"));
        EXPECT_TRUE (startsWith (col.characterSelector->getTooltip(), "CHARACTER"));
        EXPECT_TRUE (startsWith (col.filterTypeSelector->getTooltip(), "FILTER"));
        EXPECT_TRUE (startsWith (col.pitchModeSelector->getTooltip(), "PITCH MODE"));

        for (size_t i = 0; i < col.pageButtons.size(); ++i)
            EXPECT_TRUE (startsWith (col.pageButtons[i].getTooltip(), pageNames[i]));
    }

    // WIDTH says what it does in MID/SIDE for its own engine
    EXPECT_TRUE (column (0).pageKnobs[width]->slider.getTooltip().contains ("A is the mono centre"));
    EXPECT_TRUE (column (1).pageKnobs[width]->slider.getTooltip().contains ("B's side echoes"));
}

//==============================================================================
struct PageCase
{
    // The page passed to setPage.
    int requested;
    // The page the column must end on once the request is clamped into 0 to numPages - 1.
    int shown;
};

class ColumnPages : public ColumnRig, public ::testing::WithParamInterface<PageCase> {};

TEST_P (ColumnPages, ShowOnlyTheirOwnControlsAndLightTheirButton)
{
    const auto c = GetParam();

    for (int e = 0; e < 2; ++e)
    {
        auto& col = column (e);
        col.setPage (c.requested);
        // Out-of-range requests clamp: 7 gives the last page 3, while -2 and the smallest int both
        // give page 0.
        EXPECT_EQ (ColumnTestAccess::getCurrentPage (col), c.shown);

        for (size_t i = 0; i < col.pageButtons.size(); ++i)
            EXPECT_EQ (col.pageButtons[i].getToggleState(), (int) i == c.shown) << i;

        // A page knob is visible exactly when the knob table puts it on the shown page.
        for (int k = 0; k < EngineColumn::numPageKnobs; ++k)
            EXPECT_EQ (col.pageKnobs[(size_t) k]->isVisible(), ColumnTestAccess::getKnobPage (col, k) == c.shown) << k;

        // NOISE shows only on page 0, the filter type selector only on page 1 and the pitch mode
        // selector only on page 2, so page 3 shows none of them.
        EXPECT_EQ (col.noiseButton.isVisible(), c.shown == 0);
        EXPECT_EQ (col.filterTypeSelector->isVisible(), c.shown == 1);
        EXPECT_EQ (col.pitchModeSelector->isVisible(), c.shown == 2);

        // what every page keeps
        for (juce::Component* always : { (juce::Component*) &col.timeBlock, (juce::Component*) col.feedbackKnob.get(),
                                         (juce::Component*) col.depthRail.get(), (juce::Component*) col.characterSelector.get(),
                                         (juce::Component*) &col.engineButton, (juce::Component*) &col.reverseButton })
            EXPECT_TRUE (always->isVisible());
    }
}

// Four in-range requests and three that must clamp; the last reaches the lower bound from as far
// away as an int allows.
INSTANTIATE_TEST_SUITE_P (Requests, ColumnPages, ::testing::Values (
    PageCase { 0, 0 }, PageCase { 1, 1 }, PageCase { 2, 2 }, PageCase { 3, 3 },
    PageCase { 7, 3 }, PageCase { -2, 0 }, PageCase { std::numeric_limits<int>::min(), 0 }));

TEST_F (ColumnRig, KnobPagesFollowTheKnobTable)
{
    // Knob k sits on pages[k]: AGE and DRIVE on MACHINE, FREQ and RES on FILTER, DIFFUSE and PITCH
    // on SPACE, and PAN, WIDTH and LEVEL on OUT.
    const int pages[] { 0, 0, 1, 1, 2, 2, 3, 3, 3 };

    for (int k = 0; k < EngineColumn::numPageKnobs; ++k)
        EXPECT_EQ (ColumnTestAccess::getKnobPage (column (1), k), pages[k]) << k;
}

TEST_F (ColumnRig, PageButtonsSelectTheirPage)
{
    auto& col = column (1);

    // Page 0 is clicked twice in a row, so re-selecting the current page must keep its button lit
    // rather than toggle it off.
    for (int page : { 2, 3, 1, 0, 0 })
    {
        click (col.pageButtons[(size_t) page]);
        EXPECT_EQ (ColumnTestAccess::getCurrentPage (col), page);
        EXPECT_TRUE (col.pageButtons[(size_t) page].getToggleState());
    }

    // engine A's buttons form their own group
    EXPECT_EQ (ColumnTestAccess::getCurrentPage (column (0)), 0);
    // Engine A's OUT button must leave engine B on page 0 with B's own first button still lit.
    click (column (0).pageButtons[3]);
    EXPECT_EQ (ColumnTestAccess::getCurrentPage (col), 0);
    EXPECT_TRUE (col.pageButtons[0].getToggleState());
    EXPECT_TRUE (column (0).pageButtons[3].getToggleState());
}

TEST_F (ColumnRig, SwitchingPagesEndsAnOpenDragBeforeItsKnobHides)
{
    // DRIVE lives on page 0, the page a fresh column shows, so it can be dragged at once.
    auto& knob = *column (0).pageKnobs[drive];
    const auto from = centreOf (knob.slider);
    // A press then a drag 40 pixels up, 10 ms later, opens exactly one a_drive gesture.
    knob.slider.mouseDown (ui::mouseEvent (knob.slider, from, ui::leftButton, 1000, from));
    knob.slider.mouseDrag (ui::mouseEvent (knob.slider, from.translated (0, -40), ui::leftButton, 1010, from, 1, true));
    ASSERT_EQ (recorder.begins ("a_drive"), 1);

    bool visibleAtEnd = false;
    // Records whether the knob was still visible at the moment its gesture ended.
    recorder.onEvent = [&] (const GestureRecorder::Event& event)
    {
        if (event.id == "a_drive" && event.kind == Kind::end)
            visibleAtEnd = knob.isVisible();
    };

    // Moving to OUT hides DRIVE; its gesture must end exactly once and before the knob is hidden,
    // leaving the recorded gestures well formed.
    column (0).setPage (3);
    EXPECT_EQ (recorder.ends ("a_drive"), 1);
    EXPECT_TRUE (visibleAtEnd);
    EXPECT_FALSE (knob.isVisible());
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

//==============================================================================
struct HintCase
{
    // Case name shown by operator<< in failure output.
    const char* label;
    int engine;
    int page;
    // routing and filterType are plain values; rawCharacter goes through setRaw, so it can be NaN
    // or out of range to test how the column reads it.
    float routing, filterType, rawCharacter;
    bool shortEcho;
    const char* hint;   // the whole hint line
    // Expected enablement of the five knobs the engine's state can switch off.
    bool diffuseOn, freqOn, resOn, panOn, widthOn;
};

// Gives each hint case its label in gtest's output instead of a byte dump.
std::ostream& operator<< (std::ostream& os, const HintCase& c) { return os << c.label; }

class ColumnHints : public ColumnRig, public ::testing::WithParamInterface<HintCase> {};

TEST_P (ColumnHints, FollowRoutingFilterCharacterAndShortEchoes)
{
    const auto& c = GetParam();
    auto& col = column (c.engine);
    setPlain (ParamIDs::routing, c.routing);
    setPlain (id (c.engine, "filterType"), c.filterType);
    setRaw (id (c.engine, "character"), c.rawCharacter);
    // The short-echo flag is read from the processor's meters, written here directly as 1 or 0 for
    // this engine.
    processor.core.meters.shortEcho[c.engine].store (c.shortEcho ? 1.0f : 0.0f);

    col.setPage (c.page);
    // updateHints applies the state now instead of waiting for a frame.
    ASSERT_TRUE (col.updateHints());

    const auto hint = juce::String::fromUTF8 (c.hint);
    EXPECT_EQ (ColumnTestAccess::getHintLabel (col).getText(), hint);
    // The label's tooltip must equal its text, including the empty string when no hint applies.
    EXPECT_EQ (ColumnTestAccess::getHintLabel (col).getTooltip(), hint);
    EXPECT_EQ (col.pageKnobs[diffuse]->isEnabled(), c.diffuseOn);
    EXPECT_EQ (col.pageKnobs[freq]->isEnabled(), c.freqOn);
    EXPECT_EQ (col.pageKnobs[res]->isEnabled(), c.resOn);
    EXPECT_EQ (col.pageKnobs[pan]->isEnabled(), c.panOn);
    EXPECT_EQ (col.pageKnobs[width]->isEnabled(), c.widthOn);

    // AGE, DRIVE, PITCH and LEVEL stay enabled in every case.
    for (auto k : { age, drive, pitch, level })
        EXPECT_TRUE (col.pageKnobs[(size_t) k]->isEnabled()) << k;
}

// Per the labels, routing 3 is MID/SIDE and filter type 0 is OFF. Raw characters that are NaN or
// below 0 read as STUDIO, 7 reads as GHOST and 0.4 rounds to STUDIO, and only STUDIO on MACHINE
// gives a hint there. A short echo turns DIFFUSE off on any page, filter OFF turns FREQ and RES
// off, and MID/SIDE turns off PAN and WIDTH for A but only PAN for B. States with nothing to say
// on the shown page give an empty hint.
INSTANTIATE_TEST_SUITE_P (EngineStates, ColumnHints, ::testing::Values (
    HintCase { "A, MACHINE, STUDIO", 0, 0, 0, 0, 0.0f, false, "A: STUDIO \xe2\x80\x94 clean character", true, false, false, true, true },
    HintCase { "B, MACHINE, STUDIO", 1, 0, 1, 0, 0.0f, false, "B: STUDIO \xe2\x80\x94 clean character", true, false, false, true, true },
    HintCase { "A, MACHINE, TAPE", 0, 0, 0, 0, 1.0f, false, "", true, false, false, true, true },
    HintCase { "A, MACHINE, GHOST", 0, 0, 0, 0, 3.0f, false, "", true, false, false, true, true },
    HintCase { "B, MACHINE, a character that is not a number reads as STUDIO", 1, 0, 0, 0, nan, false,
               "B: STUDIO \xe2\x80\x94 clean character", true, false, false, true, true },
    HintCase { "A, MACHINE, a character above GHOST reads as GHOST", 0, 0, 0, 0, 7.0f, false, "", true, false, false, true, true },
    HintCase { "A, MACHINE, a character below STUDIO reads as STUDIO", 0, 0, 0, 0, -3.0f, false,
               "A: STUDIO \xe2\x80\x94 clean character", true, false, false, true, true },
    HintCase { "A, MACHINE, 0.4 rounds to STUDIO", 0, 0, 0, 0, 0.4f, false, "A: STUDIO \xe2\x80\x94 clean character", true, false, false, true, true },
    HintCase { "A, FILTER, LP", 0, 1, 0, 1, 1.0f, false, "A: loop filter compounds per repeat; other engine stays separate", true, true, true, true, true },
    HintCase { "B, FILTER, BP", 1, 1, 2, 3, 1.0f, false, "B: loop filter compounds per repeat; other engine stays separate", true, true, true, true, true },
    HintCase { "B, FILTER, OFF", 1, 1, 0, 0, 1.0f, false, "B: FILTER OFF \xe2\x80\x94 FREQ / RES stored; other engine stays separate", true, false, false, true, true },
    HintCase { "A, SPACE, short echo", 0, 2, 0, 0, 1.0f, true,
               "A: SHORT ECHO \xe2\x80\x94 first echo (TIME + NUDGE) under 41 ms: diffusion and depth smear step aside", false, false, false, true, true },
    HintCase { "B, SPACE", 1, 2, 0, 0, 1.0f, false, "B: diffusion and pitch compound inside this loop", true, false, false, true, true },
    HintCase { "A, OUT, MID/SIDE", 0, 3, 3, 0, 1.0f, false,
               "A: MID/SIDE centre \xe2\x80\x94 PAN and WIDTH are stored; level remains active", true, false, false, false, false },
    HintCase { "B, OUT, MID/SIDE", 1, 3, 3, 0, 1.0f, false,
               "B: MID/SIDE sides \xe2\x80\x94 WIDTH sets their width; PAN is stored", true, false, false, false, true },
    HintCase { "A, OUT, DUAL", 0, 3, 0, 0, 1.0f, false, "", true, false, false, true, true },
    HintCase { "B, OUT, SERIAL", 1, 3, 2, 2, 1.0f, false, "", true, true, true, true, true },
    HintCase { "A, OUT, short echo: DIFFUSE is off on every page", 0, 3, 1, 0, 1.0f, true, "", false, false, false, true, true },
    HintCase { "A, MACHINE, MID/SIDE: PAN and WIDTH off on every page", 0, 0, 3, 1, 2.0f, false, "", true, true, true, false, false }));

TEST_F (ColumnRig, HintsFollowTheEngineFromFrameToFrame)
{
    auto& col = column (0);
    col.setPage (1);
    EXPECT_FALSE (col.pageKnobs[freq]->isEnabled());

    setPlain ("a_filterType", 1.0f);
    // Setting the parameter alone changes nothing; enablement and hint catch up only on the next
    // frame.
    EXPECT_FALSE (col.pageKnobs[freq]->isEnabled());   // until the next frame
    // One 16 ms frame picks up filter type 1, enabling FREQ and RES and switching the hint to the
    // loop-filter line.
    ASSERT_TRUE (col.advanceFrame (16.0f));
    EXPECT_TRUE (col.pageKnobs[freq]->isEnabled());
    EXPECT_TRUE (col.pageKnobs[res]->isEnabled());
    EXPECT_TRUE (ColumnTestAccess::getHintLabel (col).getText().startsWith ("A: loop filter"));

    // Back to OFF, FREQ is disabled again on the following frame and the hint says so.
    setPlain ("a_filterType", 0.0f);
    ASSERT_TRUE (col.advanceFrame (16.0f));
    EXPECT_FALSE (col.pageKnobs[freq]->isEnabled());
    EXPECT_TRUE (ColumnTestAccess::getHintLabel (col).getText().startsWith ("A: FILTER OFF"));
}

TEST_F (ColumnRig, DisablingAKnobEndsItsDragAndClosesItsEntry)
{
    auto& col = column (0);
    // Filter type 1 first, so FREQ starts enabled and can be dragged on page 1.
    setPlain ("a_filterType", 1.0f);
    col.setPage (1);
    auto& knob = *col.pageKnobs[freq];
    ASSERT_TRUE (knob.isEnabled());

    const auto from = centreOf (knob.slider);
    knob.slider.mouseDown (ui::mouseEvent (knob.slider, from, ui::leftButton, 1000, from));
    // A 30-pixel upward drag opens one a_filterFreq gesture.
    knob.slider.mouseDrag (ui::mouseEvent (knob.slider, from.translated (0, -30), ui::leftButton, 1010, from, 1, true));
    ASSERT_EQ (recorder.begins ("a_filterFreq"), 1);

    // Switching the filter off disables FREQ on updateHints, which must end the open gesture once
    // and leave the slider with no drag in progress.
    setPlain ("a_filterType", 0.0f);
    ASSERT_TRUE (col.updateHints());
    EXPECT_EQ (recorder.ends ("a_filterFreq"), 1);
    EXPECT_FALSE (ControlsTestAccess::isDragActive (knob.slider));

    // a short echo closes DIFFUSE's open entry without taking its text
    col.setPage (2);
    auto& entry = col.pageKnobs[diffuse]->getReadout();
    // An entry opened with text "77" but not submitted: disabling DIFFUSE through a short echo
    // must close it without writing, so the value, begin count and recorded values all stay as
    // they were.
    const auto before = plain ("a_diffuse");
    entry.beginEditing();
    entry.getEditor().setText ("77", true);
    processor.core.meters.shortEcho[0].store (1.0f);
    ASSERT_TRUE (col.updateHints());
    EXPECT_FALSE (entry.isEditing());
    EXPECT_FALSE (col.pageKnobs[diffuse]->isEnabled());
    EXPECT_FLOAT_EQ (plain ("a_diffuse"), before);
    EXPECT_EQ (recorder.begins ("a_diffuse"), 0);
    EXPECT_TRUE (recorder.values ("a_diffuse").empty());
}

//==============================================================================
TEST_F (ColumnRig, TheUnfocusedColumnDimsItsPagesButNotItsMainControls)
{
    auto& col = column (1);
    // Controls that dim when the column loses focus; every page knob and page button joins them
    // below.
    std::vector<juce::Component*> dimmed { &col.noiseButton, col.filterTypeSelector.get(), col.pitchModeSelector.get() };
    // Controls that keep full alpha whatever the focus, including the hint label.
    std::vector<juce::Component*> kept { &col.timeBlock, col.depthRail.get(), col.feedbackKnob.get(), &col.engineButton,
                                         &col.reverseButton, col.characterSelector.get(), &ColumnTestAccess::getHintLabel (col) };

    for (auto& knob : col.pageKnobs)
        dimmed.push_back (knob.get());

    for (auto& button : col.pageButtons)
        dimmed.push_back (&button);

    // Paints the column at scale 1 and reads the alpha of the separator row at x 300.
    const auto separatorAlpha = [&col]
    {
        return ui::paint (col, 1.0f).getPixelAt (300, ColumnTestAccess::getSeparatorY (col)).getAlpha();
    };

    EXPECT_EQ (separatorAlpha(), 140);   // 0.55 of the edge colour

    // Unfocus, refocus, unfocus, so the dimming must be undone and redone, not only applied once.
    for (bool focus : { false, true, false })
    {
        col.setFocused (focus);
        EXPECT_EQ (col.focused, focus);

        // JUCE keeps a component's alpha as a byte
        for (auto* c : dimmed)
            EXPECT_NEAR (c->getAlpha(), focus ? 1.0f : 0.78f, 0.5f / 255.0f);

        for (auto* c : kept)
            EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);

        // Unfocused, the separator drops to 77, which is 0.55 of its focused 140.
        EXPECT_EQ (separatorAlpha(), focus ? 140 : 77);
    }

    // the other column is left alone
    EXPECT_FLOAT_EQ (column (0).pageKnobs[age]->getAlpha(), 1.0f);
}

//==============================================================================
/** Every place the column's accent reaches, read back. */
void expectAccent (EngineColumn& col, juce::uint32 accent)
{
    // The second accent is derived from the first by accentTint; the look-and-feel and all three
    // selectors must carry both.
    const auto tint = lmr::accentTint (accent);
    // The dynamic_cast to a reference throws if AGE's look-and-feel is not a GlassLookAndFeel, so
    // the test fails instead of reading another type.
    auto& lookAndFeel = dynamic_cast<halvorn::glass::GlassLookAndFeel&> (col.pageKnobs[age]->slider.getLookAndFeel());
    EXPECT_EQ (lookAndFeel.getAccentColour(), accent);
    EXPECT_EQ (lookAndFeel.getAccentColour2(), tint);

    for (auto* selector : { col.characterSelector.get(), col.filterTypeSelector.get(), col.pitchModeSelector.get() })
    {
        EXPECT_EQ (selector->accent, accent);
        EXPECT_EQ (selector->accent2, tint);
    }

    // Every value entry takes the accent but keeps a fixed background and the palette's bright
    // text, so the accent is the only colour that differs between columns.
    const auto expectEntry = [accent] (halvorn::ui::ParameterValueEntry& entry)
    {
        EXPECT_EQ (entry.accentColour, accent) << entry.getComponentID();
        EXPECT_EQ (entry.backgroundColour, 0xff171b20u) << entry.getComponentID();
        EXPECT_EQ (entry.textColour, halvorn::glass::palette::textBright) << entry.getComponentID();
    };

    EXPECT_EQ (ControlsTestAccess::getAccent (*col.depthRail), accent);
    expectEntry (col.depthRail->getValueEntry());
    EXPECT_EQ (ControlsTestAccess::getAccent (col.timeBlock), accent);
    // The time block's entry is reached through a pointer that must exist before it is checked.
    ASSERT_NE (col.timeBlock.getTimeEntry(), nullptr);
    expectEntry (*col.timeBlock.getTimeEntry());
    expectEntry (col.feedbackKnob->getReadout());

    for (auto& knob : col.pageKnobs)
        expectEntry (knob->getReadout());
}

TEST_F (ColumnRig, AnAccentReachesEveryPartOfTheColumnAndNothingOutside)
{
    // A's accent changes while B keeps the same value the selector factory gives a new selector.
    column (0).setAccentColour (0xff6fd8ff);
    expectAccent (column (0), 0xff6fd8ff);
    EXPECT_EQ (column (1).characterSelector->accent, 0xffff4a2bu);   // untouched until set
    column (1).setAccentColour (0xffc46bff);
    expectAccent (column (1), 0xffc46bff);
    // Setting B's accent afterwards must leave A's as it was.
    expectAccent (column (0), 0xff6fd8ff);
}

TEST_F (ColumnRig, ACharacterChangeGlidesThroughTheFrames)
{
    constexpr juce::uint32 tape = 0xffffa94d, ghost = 0xff86efc1;
    auto& col = column (1);
    // false applies the accent at once, so the glide below starts from a known colour.
    col.setCharacterAccent (tape, false);
    expectAccent (col, tape);

    // true starts a glide: baseAccent jumps to the target while every shown accent still reads the
    // old colour.
    col.setCharacterAccent (ghost, true);
    EXPECT_EQ (col.baseAccent, ghost);
    expectAccent (col, tape);   // the glide starts where the colour was

    // A negative frame time adds nothing, so the accent stays at the start colour.
    ASSERT_TRUE (col.advanceFrame (-40.0f));   // time never runs backwards
    EXPECT_EQ (col.characterSelector->accent, tape);

    std::vector<juce::uint32> seen;

    // Sixteen 17 ms frames come to 272 ms, all inside the glide, and the first frame already moves
    // off the start colour.
    for (int frame = 0; frame < 16; ++frame)   // 16 x 17 ms = 272 ms
    {
        ASSERT_TRUE (col.advanceFrame (17.0f));
        seen.push_back (col.characterSelector->accent);
    }

    EXPECT_NE (seen.front(), tape);
    EXPECT_FLOAT_EQ (col.accentTransition.elapsedMs, 272.0f);
    // The rail takes the same colour as the selector on each frame.
    EXPECT_EQ (ControlsTestAccess::getAccent (*col.depthRail), seen.back());

    // One more 17 ms frame would reach 289 ms, but elapsedMs stops at 280, where every part shows
    // the target.
    ASSERT_TRUE (col.advanceFrame (17.0f));
    expectAccent (col, ghost);
    EXPECT_FLOAT_EQ (col.accentTransition.elapsedMs, 280.0f);

    // once there the frames leave the accent alone
    col.setAccentColour (0xff123456);
    // After the glide has ended a frame must not overwrite an accent set directly.
    ASSERT_TRUE (col.advanceFrame (17.0f));
    EXPECT_EQ (col.characterSelector->accent, 0xff123456u);

    // a jump takes effect at once
    col.setCharacterAccent (0xff6fd8ff, false);
    // A jump with false lands on every part at once and leaves column A's selector at its
    // untouched value.
    expectAccent (col, 0xff6fd8ff);
    EXPECT_EQ (column (0).characterSelector->accent, 0xffff4a2bu);
}

TEST_F (ColumnRig, FramesMoveSelectorsRailAndReadoutsAfterTheHost)
{
    auto& col = column (0);
    // Sync is set to 0 and a frame run before the other changes, since the time text below is read
    // with sync at 0.
    setPlain ("a_sync", 0.0f);
    ASSERT_TRUE (col.advanceFrame (16.0f));

    setPlain ("a_character", 3.0f);
    setPlain ("a_depth", -75.0f);
    setPlain ("a_time", 1500.0f);
    // The selected index follows the parameter at once, while the highlight stays at 1 until a
    // frame moves it.
    EXPECT_EQ (col.characterSelector->getSelectedIndex(), 3);
    EXPECT_FLOAT_EQ (col.characterSelector->getHighlightPosition(), 1.0f);

    // One 16 ms frame moves the highlight past 1 toward 3 and the rail below 0.25 toward -0.75,
    // and the time text already shows 1500 ms as 1.50 s.
    ASSERT_TRUE (col.advanceFrame (16.0f));
    EXPECT_GT (col.characterSelector->getHighlightPosition(), 1.0f);
    EXPECT_LT (ControlsTestAccess::getShownDepth (*col.depthRail), 0.25f);
    EXPECT_EQ (ControlsTestAccess::getPrimaryText (col.timeBlock), "1.50 s");

    // Thirty more 16 ms frames, 480 ms, bring the highlight and the rail within 0.002 of their
    // targets.
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_TRUE (col.advanceFrame (16.0f));

    EXPECT_NEAR (col.characterSelector->getHighlightPosition(), 3.0f, 0.002f);
    EXPECT_NEAR (ControlsTestAccess::getShownDepth (*col.depthRail), -0.75f, 0.002f);
}

//==============================================================================
struct TextCase
{
    // Formatter under test, taking a plain value.
    juce::String (*text) (double);
    double value;
    const char* expected;
};

class KnobTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P (KnobTexts, WriteTheValueInItsUnit)
{
    EXPECT_EQ (GetParam().text (GetParam().value), GetParam().expected) << GetParam().value;
}

// Percent keeps one decimal, so 37.56 gives 37.6 %. Frequency switches to kHz with four decimals
// from 1000 Hz up and stays in Hz below, 999.94 giving 999.9 Hz. Semitones of ±0.004 read OFF
// while 0.005 already rounds to 0.01 st. Pan reads C at -0.4 and L1 at -0.6, and 12.3 gives R12.
INSTANTIATE_TEST_SUITE_P (Values, KnobTexts, ::testing::Values (
    TextCase { lmrui::percentText, 12.0, "12.0 %" }, TextCase { lmrui::percentText, 37.56, "37.6 %" },
    TextCase { lmrui::frequencyText, 2000.0, "2.0000 kHz" }, TextCase { lmrui::frequencyText, 1000.0, "1.0000 kHz" },
    TextCase { lmrui::frequencyText, 999.94, "999.9 Hz" }, TextCase { lmrui::frequencyText, 20.0, "20.0 Hz" },
    TextCase { lmrui::frequencyText, 12345.67, "12.3457 kHz" },
    TextCase { lmrui::semitoneText, 0.004, "OFF" }, TextCase { lmrui::semitoneText, -0.004, "OFF" },
    TextCase { lmrui::semitoneText, -0.01, "-0.01 st" }, TextCase { lmrui::semitoneText, 7.0, "7.00 st" },
    TextCase { lmrui::semitoneText, 0.005, "0.01 st" },
    TextCase { lmrui::panText, -0.4, "C" }, TextCase { lmrui::panText, -0.6, "L1" }, TextCase { lmrui::panText, 12.3, "R12" },
    TextCase { lmrui::panText, -100.0, "L100" }, TextCase { lmrui::panText, 0.0, "C" },
    TextCase { lmrui::decibelText, -3.0, "-3.0 dB" }, TextCase { lmrui::decibelText, 6.0, "6.0 dB" }));

struct ReadoutCase
{
    // Any negative value picks FEEDBACK, since the test only checks for less than zero.
    int knob;   // -1: FEEDBACK
    float value;
    const char* shown;
};

class ColumnReadouts : public ColumnRig, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P (ColumnReadouts, ShowTheTidiedTextOfTheirKnob)
{
    const auto c = GetParam();

    for (int e = 0; e < 2; ++e)
    {
        auto& col = column (e);
        auto& knob = c.knob < 0 ? *col.feedbackKnob : *col.pageKnobs[(size_t) c.knob];
        EXPECT_EQ (knob.getReadout().displayText (c.value), c.shown);
    }
}

// The readouts drop trailing zeros the knob texts keep: 2000 Hz reads 2 kHz, 38 reads 38 % and -7
// reads -7 st, while 12.5 stays 12.5 %.
INSTANTIATE_TEST_SUITE_P (Knobs, ColumnReadouts, ::testing::Values (
    ReadoutCase { -1, 38.0f, "38 %" }, ReadoutCase { age, 30.0f, "30 %" }, ReadoutCase { drive, 12.5f, "12.5 %" },
    ReadoutCase { freq, 2000.0f, "2 kHz" }, ReadoutCase { freq, 440.0f, "440 Hz" }, ReadoutCase { res, 15.0f, "15 %" },
    ReadoutCase { diffuse, 0.0f, "0 %" }, ReadoutCase { pitch, 0.0f, "OFF" }, ReadoutCase { pitch, -7.0f, "-7 st" },
    ReadoutCase { pan, -30.0f, "L30" }, ReadoutCase { pan, 0.2f, "C" }, ReadoutCase { width, 100.0f, "100 %" },
    ReadoutCase { level, -3.0f, "-3 dB" }));

//==============================================================================
struct StepCase
{
    const char* label;
    int engine;
    int knob;   // -1: FEEDBACK
    float from;
    // Key code sent to the slider, up or down.
    int key;
    // When true the key is sent with shift held, asking for a fine step.
    bool fine;
    float expected;
};

std::ostream& operator<< (std::ostream& os, const StepCase& c) { return os << c.label; }

class ColumnKnobSteps : public ColumnRig, public ::testing::WithParamInterface<StepCase> {};

TEST_P (ColumnKnobSteps, LandOnTheKnobsGrid)
{
    const auto& c = GetParam();
    auto& col = column (c.engine);
    // Filter type 1 keeps FREQ and RES enabled; it is set for every case, not only theirs.
    setPlain (id (c.engine, "filterType"), 1.0f);
    auto& knob = c.knob < 0 ? *col.feedbackKnob : *col.pageKnobs[(size_t) c.knob];
    // The readout's component id is the parameter id the knob edits.
    const auto parameterId = knob.getReadout().getComponentID();
    setPlain (parameterId, c.from);
    ASSERT_TRUE (col.updateHints());
    ASSERT_TRUE (knob.isEnabled());

    EXPECT_TRUE (ui::key (knob.slider, c.key, c.fine ? ModifierKeys (ModifierKeys::shiftModifier) : ModifierKeys()));
    // 600 ms of test time passes before the value is read and the key's gesture is expected to
    // have begun and ended once.
    timeline.advanceMs (600);
    EXPECT_NEAR (plain (parameterId), c.expected, 0.01f);
    EXPECT_EQ (recorder.begins (parameterId), 1);
    EXPECT_EQ (recorder.ends (parameterId), 1);
}

// Coarse steps land on the next point of the knob's grid rather than adding a step: FEEDBACK 38
// goes to 40, the next multiple of 5. FREQ steps on semitones of A 440: 440 × 2^(1/12) ≈ 466.1638,
// a fine tenth gives 440 × 2^(0.1/12) ≈ 442.5497, and 1000 Hz rises to 440 × 2^(15/12) ≈
// 1046.5023, the first grid point above it. Fine steps are 1 for percents and 0.1 for PITCH and
// LEVEL.
INSTANTIATE_TEST_SUITE_P (Grids, ColumnKnobSteps, ::testing::Values (
    StepCase { "FEEDBACK 38 up: next 5", 0, -1, 38.0f, juce::KeyPress::upKey, false, 40.0f },
    StepCase { "FEEDBACK fine", 1, -1, 25.0f, juce::KeyPress::upKey, true, 26.0f },
    StepCase { "AGE up", 0, age, 30.0f, juce::KeyPress::upKey, false, 35.0f },
    StepCase { "DRIVE fine down", 1, drive, 8.0f, juce::KeyPress::downKey, true, 7.0f },
    StepCase { "FREQ a semitone above A 440", 0, freq, 440.0f, juce::KeyPress::upKey, false, 466.1638f },
    StepCase { "FREQ a tenth of a semitone", 1, freq, 440.0f, juce::KeyPress::upKey, true, 442.5497f },
    StepCase { "FREQ 1 kHz up to the next semitone of A 440", 0, freq, 1000.0f, juce::KeyPress::upKey, false, 1046.5023f },
    StepCase { "RES down", 0, res, 15.0f, juce::KeyPress::downKey, false, 10.0f },
    StepCase { "DIFFUSE up", 1, diffuse, 0.0f, juce::KeyPress::upKey, false, 5.0f },
    StepCase { "PITCH a semitone", 0, pitch, 0.0f, juce::KeyPress::upKey, false, 1.0f },
    StepCase { "PITCH a tenth", 1, pitch, 0.0f, juce::KeyPress::downKey, true, -0.1f },
    StepCase { "PAN left", 0, pan, 0.0f, juce::KeyPress::downKey, false, -5.0f },
    StepCase { "WIDTH up", 1, width, 100.0f, juce::KeyPress::upKey, false, 105.0f },
    StepCase { "LEVEL a decibel", 0, level, 0.0f, juce::KeyPress::upKey, false, 1.0f },
    StepCase { "LEVEL a tenth", 1, level, -3.0f, juce::KeyPress::downKey, true, -3.1f }));

struct ResetCase
{
    int engine;
    int knob;   // -1: FEEDBACK
    // The value a double-click must restore for this engine.
    float reset;
};

class ColumnKnobResets : public ColumnRig, public ::testing::WithParamInterface<ResetCase> {};

TEST_P (ColumnKnobResets, ADoubleClickRestoresTheEnginesOwnValue)
{
    const auto c = GetParam();
    auto& col = column (c.engine);
    setPlain (id (c.engine, "filterType"), 1.0f);
    ASSERT_TRUE (col.updateHints());
    auto& knob = c.knob < 0 ? *col.feedbackKnob : *col.pageKnobs[(size_t) c.knob];
    const auto parameterId = knob.getReadout().getComponentID();
    // Moves the parameter to 3, or to 4 when the readout already shows 3, so the value always
    // changes before the double-click.
    setPlain (parameterId, knob.getReadout().getValue() == 3.0f ? 4.0f : 3.0f);

    // The slider's feel must already hold the engine's reset value.
    EXPECT_NEAR (knob.slider.feel.resetValue, c.reset, 1.0e-3);
    tessaline::test::editor::doubleClick (knob.slider, centreOf (knob.slider));
    EXPECT_NEAR (plain (parameterId), c.reset, 1.0e-3f) << parameterId;
}

// Where the engines differ both are listed: FEEDBACK 38 against 25, AGE 30 against 35, DRIVE 12
// against 8, DIFFUSE 8 against 0 and LEVEL 0 against -3.
INSTANTIATE_TEST_SUITE_P (Knobs, ColumnKnobResets, ::testing::Values (
    ResetCase { 0, -1, 38.0f }, ResetCase { 1, -1, 25.0f },
    ResetCase { 0, age, 30.0f }, ResetCase { 1, age, 35.0f }, ResetCase { 0, drive, 12.0f }, ResetCase { 1, drive, 8.0f },
    ResetCase { 0, freq, 2000.0f }, ResetCase { 1, res, 15.0f }, ResetCase { 0, diffuse, 8.0f }, ResetCase { 1, diffuse, 0.0f },
    ResetCase { 1, pitch, 0.0f }, ResetCase { 0, pan, 0.0f }, ResetCase { 1, width, 100.0f },
    ResetCase { 0, level, 0.0f }, ResetCase { 1, level, -3.0f }));

TEST_F (ColumnRig, LevelSnapsToWholeDecibelsAndHardestToZeroWhileDragged)
{
    auto& col = column (0);
    col.setPage (3);
    const auto& feel = col.pageKnobs[level]->slider.feel;
    // LEVEL has a 1 dB grid, a snap radius of 0.35 and a snap point at 0 dB.
    EXPECT_DOUBLE_EQ (feel.snapGrid, 1.0);
    EXPECT_DOUBLE_EQ (feel.snapRadius, 0.35);
    EXPECT_DOUBLE_EQ (feel.snapPoint, 0.0);

    for (int k = 0; k < EngineColumn::numPageKnobs; ++k)
    {
        const auto& f = col.pageKnobs[(size_t) k]->slider.feel;
        EXPECT_DOUBLE_EQ (f.fineDragScale, 0.1) << k;
        EXPECT_DOUBLE_EQ (f.snapTolerance, 0.15) << k;
        EXPECT_TRUE (f.resetOnDoubleClick) << k;

        // Every page knob other than LEVEL must have no grid, a snapGrid of 0 or less.
        if (k != level)
        {
            EXPECT_LE (f.snapGrid, 0.0) << k;
        }
    }
}

//==============================================================================
TEST_F (ColumnRig, TheSelectorFactoryClampsWhatTheParameterReports)
{
    // Engine A's division parameter serves only as a source of values for the factory.
    auto* division = processor.valueTreeState.getParameter ("a_division");
    // 5 lies past the last of four options, so the new selector must clamp it to index 3.
    setPlain ("a_division", 5.0f);

    auto four = makeSegmentSelector (division, { "W", "X", "Y", "Z" }, false, steps);
    EXPECT_EQ (four->getSelectedIndex(), 3);
    EXPECT_FLOAT_EQ (four->getHighlightPosition(), 3.0f);   // no glide on opening
    EXPECT_EQ (four->getTitle(), "Selector");
    EXPECT_EQ (four->getDescription(), "W, X, Y, Z");
    EXPECT_TRUE (four->getWantsKeyboardFocus());
    EXPECT_EQ (four->accent, 0xffff4a2bu);
    EXPECT_EQ (four->accent2, 0xffff7d57u);

    // With no option names the index stays 0 whatever the parameter reports.
    auto none = makeSegmentSelector (division, {}, true, steps);
    EXPECT_EQ (none->getSelectedIndex(), 0);

    // The index follows the parameter at once, while the highlight keeps 3 and the empty selector
    // stays at 0.
    setPlain ("a_division", 1.0f);
    EXPECT_EQ (four->getSelectedIndex(), 1);
    EXPECT_FLOAT_EQ (four->getHighlightPosition(), 3.0f);   // the pill glides only with frames
    EXPECT_EQ (none->getSelectedIndex(), 0);
}
} // namespace
