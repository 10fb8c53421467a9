// One engine's control strip: header row, time, feedback and depth, four pages of knobs, a hint.
#include "editor/column/EngineColumn.h"

#include "editor/controls/EngineCharacter.h"
#include "editor/controls/KnobTexts.h"
#include "editor/controls/ParameterSelector.h"
#include "editor/controls/ParameterSteps.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/ParamIDs.h"
#include "toolkit/glass/GlassDrawing.h"
#include "toolkit/glass/Palette.h"
#include "toolkit/ui/AccessibleText.h"

#include <cmath>
#include <utility>

namespace
{
namespace palette = halvorn::glass::palette;
using halvorn::ui::StepGrid;

// Literals in this file carry UTF-8 byte sequences; fromUTF8 decodes them so the labels, tooltips
// and hints show as written.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Values index pageRows and pageButtons, match KnobRow::page and are compared with currentPage;
// the default branches of the page switches stand for outPage.
enum Page
{
    machinePage = 0,
    filterPage = 1,
    spacePage = 2,
    outPage = 3
};

// Positions in knobRows and pageKnobs, so this order must follow knobRows; updateHints and
// layOutPage reach a knob only through these values.
enum Knob
{
    ageKnob = 0,
    driveKnob,
    freqKnob,
    resKnob,
    diffuseKnob,
    pitchKnob,
    panKnob,
    widthKnob,
    levelKnob
};

// Rounded routing value that updateHints treats as MID/SIDE: PAN is disabled on both engines,
// WIDTH only on engine A, and the OUT page hint changes.
constexpr int midSideRouting = 3;
// Alpha of the page knobs, page buttons, NOISE and the two page selectors while the column is not
// focused; setFocused applies it.
constexpr float unfocusedAlpha = 0.78f;
// Length of the accent glide that setCharacterAccent starts when asked to glide.
constexpr float accentGlideMs = 280.0f;

// One page knob: its page, parameter id suffix, label, step grid, value-to-text function and
// tooltips for engines A and B.
struct KnobRow
{
    int page;
    const char* suffix;
    const char* label;
    StepGrid grid;
    juce::String (*text) (double);
    const char* tooltipA;
    const char* tooltipB;   // null: the same as A's
};

// Absolute grids anchored at 0, following the pattern of semitoneSteps: 5 per step and 1 with
// SHIFT for percentages, 1 and 0.1 for the fine knobs.
const StepGrid percentSteps { StepGrid::absolute, 5.0, 1.0, 0.0 };
const StepGrid fineSteps { StepGrid::absolute, 1.0, 0.1, 0.0 };
// equal-tempered semitones of A = 440 Hz, tenths with SHIFT
const StepGrid semitoneSteps { StepGrid::ratio, std::pow (2.0, 1.0 / 12.0), std::pow (2.0, 1.0 / 120.0), 440.0 };

// Row order must follow Knob; the constructor builds pageKnobs and knobPage from these rows in the
// same order, and only the WIDTH row has a separate text for engine B.
const std::array<KnobRow, EngineColumn::numPageKnobs> knobRows { {
    { machinePage, "age", "AGE", percentSteps, lmrui::percentText,
      "AGE \xe2\x80\x94 wear: calibrated-new at 0, worn machine at 100; drives wow/flutter, head-gap loss, scrape, splice. Double-click resets",
      nullptr },
    { machinePage, "drive", "DRIVE", percentSteps, lmrui::percentText,
      "DRIVE \xe2\x80\x94 saturation inside the loop, compounding every repeat; 0 is bit-transparent. Double-click resets", nullptr },
    { filterPage, "filterFreq", "FREQ", semitoneSteps, lmrui::frequencyText,
      "FREQ \xe2\x80\x94 loop filter corner; every recirculation is filtered again, so repeats darken or thin as they decay. Double-click resets",
      nullptr },
    { filterPage, "filterRes", "RES", percentSteps, lmrui::percentText,
      "RES \xe2\x80\x94 loop filter resonance; high settings plus high feedback will sing. Double-click resets", nullptr },
    { spacePage, "diffuse", "DIFFUSE", percentSteps, lmrui::percentText,
      "DIFFUSE \xe2\x80\x94 smears each repeat through four allpasses without moving its timing; 0 is bit-exact. Steps aside when the "
      "first echo (TIME, with NUDGE) is under 41 ms, where it cannot fit. Double-click resets",
      nullptr },
    { spacePage, "pitch", "PITCH", fineSteps, lmrui::semitoneText,
      "PITCH \xe2\x80\x94 shift inside the loop, compounding per repeat into a shimmer ladder; \xc2\xb1" "24 st, raises the minimum time to about 72 ms",
      nullptr },
    { outPage, "pan", "PAN", percentSteps, lmrui::panText,
      "PAN \xe2\x80\x94 where this engine's repeats sit in the image; no effect in MID/SIDE routing. Double-click resets", nullptr },
    { outPage, "width", "WIDTH", percentSteps, lmrui::percentText,
      "WIDTH \xe2\x80\x94 stereo width of this engine's repeats; 0\xe2\x80\x93" "200 %, DEPTH narrows toward the back. In MID/SIDE, A is the "
      "mono centre and WIDTH is stored. Double-click resets",
      "WIDTH \xe2\x80\x94 stereo width of this engine's repeats; 0\xe2\x80\x93" "200 %, DEPTH narrows toward the back. In MID/SIDE it sets "
      "how wide B's side echoes are. Double-click resets" },
    { outPage, "level", "LEVEL", fineSteps, lmrui::decibelText,
      "LEVEL \xe2\x80\x94 this engine's level, how A and B balance; \xe2\x88\x92" "60 to +6 dB. Double-click resets", nullptr },
} };

// Text and tooltip of one page button; pageRows is indexed by Page.
struct PageRow
{
    const char* text;
    const char* tooltip;
};

const std::array<PageRow, EngineColumn::numPages> pageRows { {
    { "MACHINE", "MACHINE \xe2\x80\x94 how much of the machine you hear: wear, drive, noise floor" },
    { "FILTER", "FILTER \xe2\x80\x94 the tone control inside the feedback loop; every repeat is filtered again" },
    { "SPACE", "SPACE \xe2\x80\x94 diffusion and pitch inside the loop; smear and shimmer compound per repeat" },
    { "OUT", "OUT \xe2\x80\x94 this engine's placement and level in the mix" },
} };

// Only the grid and the reset value are set here; the level knob adds its snap fields to the
// returned copy afterwards.
halvorn::ui::FeelSettings makeFeel (const StepGrid& grid, double resetValue)
{
    halvorn::ui::FeelSettings feel;
    feel.grid = grid;
    feel.resetValue = resetValue;
    return feel;
}

// For the page row, a 300 px high column gives 300 * 11 / 100 = 33, clamped down to 26; a 150 px
// column gives 16, raised to 20.
int clampInt (int value, int low, int high) noexcept
{
    // the lower bound wins when the bounds cross
    return juce::jmax (low, juce::jmin (value, high));
}
} // namespace

//==============================================================================
EngineColumn::EngineColumn (LumarestDelayAudioProcessor& processorToUse, int engine)
    : processor (processorToUse),
      engineIndex (engine),
      steps (processorToUse.valueTreeState),
      timeBlock (processorToUse, engine)
{
    auto& tree = processor.valueTreeState;
    // Builds this engine's parameter id from a suffix, so both columns run the same code on their
    // own parameters.
    const auto id = [this] (const char* suffix) { return engineParamId (engineIndex, suffix); };
    const auto parameter = [&tree, &id] (const char* suffix)
    {
        auto* p = tree.getParameter (id (suffix));
        jassert (p != nullptr);   // every id is one of the layout's
        return p;
    };
    const auto isA = engineIndex == 0;

    // The children added below inherit this look and feel; the destructor clears it again before
    // the columnLookAndFeel member is destroyed.
    setLookAndFeel (&columnLookAndFeel);

    // Raw values that updateHints reads on every frame; routing is one parameter shared by both
    // engines, while the other two belong to this engine.
    filterTypeValue = tree.getRawParameterValue (id ("filterType"));
    routingValue = tree.getRawParameterValue (ParamIDs::routing);
    characterValue = tree.getRawParameterValue (id ("character"));

    characterSelector = makeSegmentSelector (parameter ("character"), { "STUDIO", "TAPE", "BUCKET", "GHOST" }, false, steps);
    characterSelector->setTooltip (utf8 ("CHARACTER \xe2\x80\x94 the machine inside the feedback loop: STUDIO clean, TAPE saturating, "
                                         "BUCKET BBD, GHOST lo-fi. Sets the engine's light"));
    addAndMakeVisible (*characterSelector);

    noiseButton.setButtonText ("NOISE");
    noiseButton.setClickingTogglesState (true);
    noiseButton.setTooltip (utf8 ("NOISE \xe2\x80\x94 the machine's noise floor: hiss, splice, clock whine; wear behaviours stay when off"));
    noiseAttachment = std::make_unique<lmrui::ToggleAttachment> (*parameter ("noise"), noiseButton, steps);
    addAndMakeVisible (noiseButton);

    reverseButton.setButtonText ("REVERSE");
    reverseButton.setClickingTogglesState (true);
    reverseButton.setTooltip (utf8 ("REVERSE \xe2\x80\x94 plays this engine's repeats backwards; the loop keeps recirculating forwards"));
    reverseAttachment = std::make_unique<lmrui::ToggleAttachment> (*parameter ("reverse"), reverseButton, steps);
    addAndMakeVisible (reverseButton);

    engineButton.setButtonText (isA ? "A" : "B");
    engineButton.setClickingTogglesState (true);
    engineButton.setTooltip (utf8 (isA ? "ENGINE A \xe2\x80\x94 engine on/off; tails ring out" : "ENGINE B \xe2\x80\x94 engine on/off; tails ring out"));
    onAttachment = std::make_unique<lmrui::ToggleAttachment> (*parameter ("on"), engineButton, steps);
    addAndMakeVisible (engineButton);

    addAndMakeVisible (timeBlock);

    // Every knob resets to its parameter's default, which differs between the engines.
    const auto resetOf = [&parameter] (const char* suffix) { return (double) lmr::defaultPlainValue (*parameter (suffix)); };

    // FEEDBACK resets to this engine's own default and steps in percent, like the percentage page
    // knobs.
    feedbackKnob = std::make_unique<lmrui::PrecisionKnob> (tree, id ("feedback"), "FEEDBACK", resetOf ("feedback"),
                                                           makeFeel (percentSteps, resetOf ("feedback")), 1);
    feedbackKnob->slider.textFromValueFunction = lmrui::percentText;
    feedbackKnob->slider.setTooltip (utf8 ("FEEDBACK \xe2\x80\x94 repeat decay; over 100 % the loop self-oscillates (bounded). "
                                           "Wheel over a stage lane rides it, double-click resets"));
    addAndMakeVisible (*feedbackKnob);

    depthRail = std::make_unique<DepthRail> (parameter ("depth"), "DEPTH", steps);
    addAndMakeVisible (*depthRail);

    // i indexes knobRows, pageKnobs and knobPage alike, all numPageKnobs long.
    for (size_t i = 0; i < knobRows.size(); ++i)
    {
        const auto& row = knobRows[i];
        const auto reset = resetOf (row.suffix);
        auto feel = makeFeel (row.grid, reset);

        // Only LEVEL gets snapping on top of its grid.
        if (i == levelKnob)
        {
            // whole decibels pull while dragging, 0 dB more strongly
            feel.snapGrid = 1.0;
            feel.snapPoint = 0.0;
            feel.snapRadius = 0.35;
        }

        pageKnobs[i] = std::make_unique<lmrui::PrecisionKnob> (tree, id (row.suffix), row.label, reset, feel, 0);
        // Engine A always takes tooltipA; engine B takes tooltipB where a row has one, which only
        // WIDTH does.
        pageKnobs[i]->slider.setTooltip (utf8 (isA || row.tooltipB == nullptr ? row.tooltipA : row.tooltipB));
        // setPage shows this knob only while its page is current.
        knobPage[i] = row.page;
        addAndMakeVisible (*pageKnobs[i]);
    }

    for (size_t i = 0; i < knobRows.size(); ++i)
        pageKnobs[i]->slider.textFromValueFunction = knobRows[i].text;

    // FEEDBACK repaints on mouse activity; the page knobs are not asked to here.
    feedbackKnob->slider.setRepaintsOnMouseActivity (true);

    filterTypeSelector = makeSegmentSelector (parameter ("filterType"), { "OFF", "LP", "HP", "BP" }, false, steps);
    filterTypeSelector->setTooltip (utf8 ("FILTER \xe2\x80\x94 loop filter type; OFF is bit-transparent. It sits inside the feedback path, "
                                          "so its effect compounds"));
    addAndMakeVisible (*filterTypeSelector);

    pitchModeSelector = makeSegmentSelector (parameter ("pitchMode"), { "QUARTZ", "SLIDE" }, false, steps);
    pitchModeSelector->setTooltip (utf8 ("PITCH MODE \xe2\x80\x94 QUARTZ randomises splices (H949 lineage), SLIDE glides the ratio"));
    addAndMakeVisible (*pitchModeSelector);

    // Prefix of the page buttons' accessible titles, giving for example "A MACHINE" and "B
    // MACHINE".
    const juce::String prefix = isA ? "A " : "B ";

    for (size_t i = 0; i < pageButtons.size(); ++i)
    {
        auto& button = pageButtons[i];
        button.setButtonText (pageRows[i].text);
        button.setToggleable (true);
        // A click does not toggle the button by itself; setPage sets every page button's state, so
        // the lit button always follows currentPage.
        button.setClickingTogglesState (false);
        button.setTooltip (utf8 (pageRows[i].tooltip));
        // Each engine's page buttons use a radio group id of their own.
        button.setRadioGroupId (pageRadioGroup + engineIndex, juce::dontSendNotification);
        button.onClick = [this, page = (int) i] { setPage (page); };
        halvorn::ui::setAccessibleText (button, prefix + pageRows[i].text, "select this engine's control page");
        button.setWantsKeyboardFocus (true);
        addAndMakeVisible (button);
    }

    // The hint ignores the mouse, so presses pass through to whatever lies beneath it.
    hintLabel.setInterceptsMouseClicks (false, false);
    hintLabel.setFont (halvorn::glass::makeFont (11.0f, false));
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    addAndMakeVisible (hintLabel);

    // Every drag or edit in the column reports through callOnInteraction; the knobs call it before
    // their gesture starts.
    for (auto& knob : pageKnobs)
        knob->onBeforeInteraction = [this] { callOnInteraction(); };

    feedbackKnob->onBeforeInteraction = [this] { callOnInteraction(); };
    depthRail->onInteraction = [this] { callOnInteraction(); };
    timeBlock.onInteraction = [this] { callOnInteraction(); };

    // The accent starts at baseAccent with no glide.
    accentTransition.reset (baseAccent);
    // Opens on MACHINE: this sets the button states, hides the other pages' knobs and fills in the
    // hint.
    setPage (machinePage);

    // every press inside the column activates its engine, however deep the child it lands on;
    // presses on the column itself arrive through its own mouseDown
    for (auto* child : getChildren())
        child->addMouseListener (this, true);
}

EngineColumn::~EngineColumn()
{
    // Open gestures end first, while all children still exist.
    cancelInteraction();

    // Takes off the mouse listeners that the constructor added to each child.
    for (auto* child : getChildren())
        child->removeMouseListener (this);

    setLookAndFeel (nullptr);
}

//==============================================================================
void EngineColumn::callOnInteraction()
{
    // The copy keeps the function alive while it runs, even if it reassigns onInteraction or
    // deletes this column.
    if (auto callback = onInteraction)
        callback();
}

// Reached for presses on the column itself and, through the listeners on its children, for any
// press inside them.
void EngineColumn::mouseDown (const juce::MouseEvent&)
{
    if (auto callback = onActivate)
        callback();
}

void EngineColumn::visibilityChanged()
{
    lmr::endInteractionWhenUnusable (*this);
}

void EngineColumn::enablementChanged()
{
    lmr::endInteractionWhenUnusable (*this);
}

void EngineColumn::cancelInteraction()
{
    // Ending a gesture may let the host delete the window and this column with it, so the pointer
    // is checked after each child before the next one is touched.
    const SafePointer<EngineColumn> safe (this);

    timeBlock.cancelInteraction();

    if (safe == nullptr)
        return;

    depthRail->cancelInteraction();

    if (safe == nullptr)
        return;

    feedbackKnob->cancelInteraction();

    for (auto& knob : pageKnobs)
    {
        if (safe == nullptr)
            return;

        knob->cancelInteraction();
    }
}

//==============================================================================
void EngineColumn::setPage (int page)
{
    const SafePointer<EngineColumn> safe (this);
    cancelInteraction();

    if (safe == nullptr)
        return;

    // Out-of-range pages are clamped: 7 shows OUT, -1 shows MACHINE.
    currentPage = juce::jlimit (0, numPages - 1, page);

    // No notification is sent, so onClick and setPage are not entered again.
    for (size_t i = 0; i < pageButtons.size(); ++i)
        pageButtons[i].setToggleState ((int) i == currentPage, juce::dontSendNotification);

    for (size_t i = 0; i < pageKnobs.size(); ++i)
    {
        // hiding a knob ends its gestures, and a host may answer that by deleting the window
        pageKnobs[i]->setVisible (knobPage[i] == currentPage);

        if (safe == nullptr)
            return;
    }

    // NOISE and the two selectors are not knobs and have no knobPage entry, so their visibility is
    // set here.
    noiseButton.setVisible (currentPage == machinePage);
    filterTypeSelector->setVisible (currentPage == filterPage);
    pitchModeSelector->setVisible (currentPage == spacePage);

    // updateHints returns false when the column is gone or a knob's enablement stopped it; only
    // otherwise is the new page laid out.
    if (updateHints())
        resized();
}

bool EngineColumn::updateHints()
{
    // Reads atomics only, so it can run on every frame; the pointer matters because changing a
    // knob's enablement may end its gesture.
    const SafePointer<EngineColumn> safe (this);
    // Filter type 0 is OFF; any other type turns FREQ and RES on.
    const auto filterOn = filterTypeValue->load() > 0.5f;
    const auto routing = juce::roundToInt (routingValue->load());
    // Index 0 is STUDIO, the first segment of the CHARACTER selector.
    const auto character = lmr::characterIndex (characterValue->load());
    // Set by the processor per engine; while it is on, DIFFUSE is disabled and the SPACE hint
    // explains why.
    const auto shortEcho = processor.core.meters.shortEcho[engineIndex].load() > 0.5f;
    const auto isA = engineIndex == 0;

    // Each row pairs a knob with whether it stays usable: engine B in MID/SIDE, for example, keeps
    // WIDTH enabled but loses PAN.
    const std::pair<Knob, bool> enablement[] {
        { diffuseKnob, ! shortEcho },
        { freqKnob, filterOn },
        { resKnob, filterOn },
        { panKnob, routing != midSideRouting },
        { widthKnob, ! (routing == midSideRouting && isA) },
    };

    // Stops at once when enabling fails or the column was deleted, returning false so callers stop
    // touching it.
    for (const auto& [knob, enabled] : enablement)
        if (! pageKnobs[(size_t) knob]->setEnabledSafely (enabled) || safe == nullptr)
            return false;

    // Null leaves the hint empty.
    const char* text = nullptr;

    switch (currentPage)
    {
        case machinePage:
            // MACHINE shows a hint only for STUDIO.
            text = character == 0 ? "STUDIO \xe2\x80\x94 clean character" : nullptr;
            break;
        case filterPage:
            text = filterOn ? "loop filter compounds per repeat; other engine stays separate"
                            : "FILTER OFF \xe2\x80\x94 FREQ / RES stored; other engine stays separate";
            break;
        case spacePage:
            text = shortEcho ? "SHORT ECHO \xe2\x80\x94 first echo (TIME + NUDGE) under 41 ms: diffusion and depth smear step aside"
                             : "diffusion and pitch compound inside this loop";
            break;
        // OUT has a hint only in MID/SIDE, with different texts for the centre engine A and the
        // sides engine B.
        default:
            if (routing == midSideRouting)
                text = isA ? "MID/SIDE centre \xe2\x80\x94 PAN and WIDTH are stored; level remains active"
                           : "MID/SIDE sides \xe2\x80\x94 WIDTH sets their width; PAN is stored";
            break;
    }

    // Each hint is prefixed with its engine, "A: " or "B: ".
    const auto hint = text != nullptr ? juce::String (isA ? "A: " : "B: ") + utf8 (text) : juce::String();

    if (hint != hintLabel.getText())
        hintLabel.setText (hint, juce::dontSendNotification);

    hintLabel.setTooltip (hint);
    return true;
}

//==============================================================================
void EngineColumn::setAccentColour (juce::uint32 accent)
{
    // The tint derived from the accent travels with it to the look and feel and the selectors.
    const auto tint = lmr::accentTint (accent);
    columnLookAndFeel.setAccentColours (accent, tint);

    // The selectors' colours are plain fields, so each one is repainted here.
    for (auto* selector : { characterSelector.get(), filterTypeSelector.get(), pitchModeSelector.get() })
    {
        selector->accent = accent;
        selector->accent2 = tint;
        selector->repaint();
    }

    // Both value entries, DEPTH's and TIME's, get the same dark background, bright text and the
    // accent; applyEditorColours then carries them to the entry's editor.
    const auto colourEntry = [accent] (halvorn::ui::ParameterValueEntry& entry)
    {
        entry.backgroundColour = 0xff171b20;
        entry.textColour = palette::textBright;
        entry.accentColour = accent;
        entry.applyEditorColours();
        entry.repaint();
    };

    depthRail->setAccent (accent);
    colourEntry (depthRail->getValueEntry());
    depthRail->repaint();

    feedbackKnob->setAccent (accent);

    timeBlock.setAccent (accent);

    // The time block may have no entry, in which case that step is skipped.
    if (auto* entry = timeBlock.getTimeEntry())
        colourEntry (*entry);

    timeBlock.repaint();

    for (auto& knob : pageKnobs)
        knob->setAccent (accent);

    repaint();
}

bool EngineColumn::advanceFrame (float dtMs)
{
    // Runs once per frame: animations, the time block's tick, hints, then the accent glide; false
    // tells the caller the column is gone or must not be touched further.
    const SafePointer<EngineColumn> safe (this);

    for (auto* selector : { characterSelector.get(), filterTypeSelector.get(), pitchModeSelector.get() })
        selector->advanceAnimation();

    depthRail->advanceAnimation();
    timeBlock.tick();

    if (safe == nullptr || ! updateHints())
        return false;

    // Colours are pushed only while the glide still moves, not on every frame.
    if (accentTransition.advance (dtMs))
        setAccentColour (accentTransition.getCurrentColour());

    return true;
}

void EngineColumn::setCharacterAccent (juce::uint32 colour, bool glide)
{
    // baseAccent holds the target colour even while a glide is still under way.
    baseAccent = colour;

    if (glide)
        accentTransition.setTarget (colour, accentGlideMs);
    else
        accentTransition.reset (colour);

    // Applied at once: the glide's current colour, or the new colour when jumping.
    setAccentColour (accentTransition.getCurrentColour());
}

void EngineColumn::setFocused (bool shouldBeFocused)
{
    // Returning early means an unchanged focus costs no repaint.
    if (focused == shouldBeFocused)
        return;

    focused = shouldBeFocused;
    const auto alpha = focused ? 1.0f : unfocusedAlpha;

    for (auto& knob : pageKnobs)
        knob->setAlpha (alpha);

    for (auto& button : pageButtons)
        button.setAlpha (alpha);

    // The header, time block, FEEDBACK and depth rail keep full alpha.
    noiseButton.setAlpha (alpha);
    filterTypeSelector->setAlpha (alpha);
    pitchModeSelector->setAlpha (alpha);
    repaint();
}

//==============================================================================
void EngineColumn::paint (juce::Graphics& g)
{
    // No separator is drawn before a layout has left room for the knob area.
    if (knobAreaHeight <= 0)
        return;

    // rounded half away from zero: 0.3 of 255 is 77
    const auto alpha = (int) std::lround ((focused ? 0.55f : 0.3f) * 255.0f);
    // A one-pixel line, inset 4 px on each side, at the separatorY that resized computed.
    g.setColour (halvorn::glass::withAlphaByte (palette::edge, alpha));
    g.fillRect (4, separatorY, getWidth() - 8, 1);
}

void EngineColumn::resized()
{
    // 4 px margins on each side; a zero width or height skips the layout.
    const auto w = juce::jmax (getWidth() - 8, 0);
    const auto h = juce::jmax (getHeight(), 0);

    if (w == 0 || h == 0)
        return;

    constexpr int x0 = 4;

    // header row: engine button, CHARACTER, REVERSE flush right
    const auto rowH = juce::jmin (h, 26);
    // For a 408 px wide column, w is 400: engine button 30, gap 8, REVERSE 76 wide from x 328,
    // CHARACTER 278 wide from x 42, which leaves 8 px before REVERSE.
    const auto engineWidth = juce::jmin (w, 30);
    engineButton.setBounds (x0, 0, engineWidth, rowH);
    auto rest = w - engineWidth;
    const auto headerGap = juce::jmin (rest, 8);
    rest -= headerGap;
    const auto reverseWidth = juce::jmin (rest, 76);
    reverseButton.setBounds (x0 + w - reverseWidth, 0, reverseWidth, rowH);
    const auto characterSpace = rest - reverseWidth;
    characterSelector->setBounds (x0 + engineWidth + headerGap, 0, characterSpace - juce::jmin (characterSpace, 8), rowH);

    // time block, FEEDBACK and the depth rail
    auto r = h - rowH;
    const auto gap1 = juce::jmin (r, 8);
    r -= gap1;
    const auto y = rowH + gap1;
    // For h = 300: pageRowH 26, t 227, knobRowH 86, blockWanted 141; with r at 266 after the
    // header and gap, blockH is 141 and 125 px remain below it.
    const auto pageRowH = clampInt (h * 11 / 100, 20, 26);
    const auto t = juce::jmax (h - pageRowH - 47, 0);
    const auto knobRowH = clampInt (t * 38 / 100, 58, 88);
    const auto blockWanted = juce::jmax (t - knobRowH, 64);
    const auto blockH = juce::jmin (r, blockWanted);
    r -= blockH;

    // With w 400: the block is 150 wide (29 % is 116, raised to 150), FEEDBACK 76, the depth rail
    // 158; inset (141 - 56) / 2 = 42 leaves the rail 57 px high.
    const auto blockW = juce::jmin (juce::jmax (w * 29 / 100, 150), w);
    timeBlock.setBounds (x0, y, blockW, blockH);
    auto rest2 = w - blockW;
    const auto gapB = juce::jmin (rest2, 6);
    rest2 -= gapB;
    const auto feedbackWidth = juce::jmin (clampInt (rest2 / 4, 76, 96), rest2);
    feedbackKnob->setBounds (x0 + blockW + gapB, y, feedbackWidth, blockH);
    rest2 -= feedbackWidth;
    const auto gapC = juce::jmin (rest2, 10);
    rest2 -= gapC;
    const auto inset = juce::jmax ((blockWanted - 56) / 2, 4);
    depthRail->setBounds (x0 + blockW + gapB + feedbackWidth + gapC, y + inset, juce::jmax (rest2, 0),
                          juce::jmax (blockH - 2 * inset, 0));
    // paint draws the separator 3 px below the time block row.
    separatorY = y + blockH + 3;

    // page buttons
    const auto gap2 = juce::jmin (r, 7);
    r -= gap2;
    const auto y2 = y + blockH + gap2;
    const auto pageButtonH = juce::jmin (r, pageRowH);
    r -= pageButtonH;
    // Four buttons at most 84 wide with 4 px gaps, left-aligned; each width and gap is cut to what
    // is left, so a narrow column never overflows. With w 400, (400 - 12) / 4 = 97 is cut to 84.
    const auto pageButtonMax = clampInt ((w - 12) / 4, 54, 84);
    auto x = x0;
    auto avail = w;

    for (auto& button : pageButtons)
    {
        const auto bw = juce::jmin (avail, pageButtonMax);
        button.setBounds (x, y2, bw, pageButtonH);
        const auto g = juce::jmin (avail - bw, 4);
        x += bw + g;
        avail -= bw + g;
    }

    // the page's knobs, and the hint line under them
    const auto gap3 = juce::jmin (r, 6);
    r -= gap3;
    const auto y4 = y2 + pageButtonH + gap3;
    // kh is at least 36 where r allows and never more than r, and the hint takes up to 14 px of
    // it. Continuing h 300: y4 is 214, kh 86, the knobs 72 high, the hint from 286 to 300.
    auto kh = juce::jmin (juce::jmax (juce::jmin (knobRowH, r), 36), r);
    const auto hintH = juce::jmin (kh, 14);
    kh -= hintH;
    hintLabel.setBounds (x0, y4 + kh, w, hintH);
    knobAreaY = y4;
    knobAreaHeight = kh;

    // Three equal thirds, each cell at most 156 wide and centred in its third: w 600 gives thirds
    // of 200 and cells 156 wide starting 22 px in.
    const auto third = w / 3;
    const auto cellW = juce::jmin (third, 156);
    std::array<juce::Rectangle<int>, 3> cells;

    for (int k = 0; k < 3; ++k)
        cells[(size_t) k] = { x0 + k * third + (third - cellW) / 2, y4, cellW, kh };

    layOutPage (cells, cellW, kh);
}

void EngineColumn::layOutPage (const std::array<juce::Rectangle<int>, 3>& cells, int cellW, int kh)
{
    // Centres a box of the given size in a cell, rounding its offset down.
    const auto centredIn = [] (const juce::Rectangle<int>& cell, int width, int height)
    {
        return juce::Rectangle<int> (cell.getX() + (cell.getWidth() - width) / 2, cell.getY() + (cell.getHeight() - height) / 2,
                                     width, height);
    };
    const auto selectorIn = [&] (const juce::Rectangle<int>& cell)
    {
        // Selectors take the cell's width and at most 30 px of its height, centred vertically.
        return centredIn (cell, juce::jmin (cellW, 178), juce::jmin (kh, 30));
    };
    const auto knob = [this] (Knob k) -> juce::Component& { return *pageKnobs[(size_t) k]; };

    // Only the current page's controls are placed; hidden ones keep their last bounds until their
    // page returns, when setPage calls resized.
    switch (currentPage)
    {
        case machinePage:
            knob (ageKnob).setBounds (cells[0]);
            knob (driveKnob).setBounds (cells[1]);
            // NOISE is a button, not a knob: at most 96 by 28 px, centred in the third cell.
            noiseButton.setBounds (centredIn (cells[2], juce::jmin (cellW, 96), juce::jmin (kh, 28)));
            break;
        case filterPage:
            filterTypeSelector->setBounds (selectorIn (cells[0]));
            knob (freqKnob).setBounds (cells[1]);
            knob (resKnob).setBounds (cells[2]);
            break;
        case spacePage:
            knob (diffuseKnob).setBounds (cells[0]);
            knob (pitchKnob).setBounds (cells[1]);
            pitchModeSelector->setBounds (selectorIn (cells[2]));
            break;
        // setPage's clamp leaves only outPage for this branch.
        default:
            knob (panKnob).setBounds (cells[0]);
            knob (widthKnob).setBounds (cells[1]);
            knob (levelKnob).setBounds (cells[2]);
            break;
    }
}
