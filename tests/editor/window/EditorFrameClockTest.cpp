// The window's frame clock driven from its seam: pacing of the display's vertical blanks, the
// watchdog's frames when they stop, a hidden window, the intro and the accent colours.
#include "tests/editor/window/EditorWindowRig.h"

#include "toolkit/ui/ColourTransition.h"
#include "toolkit/ui/SharedSettingsFile.h"

#include <cmath>

namespace
{
using namespace windowtest;
using halvorn::ui::easeTransition;

// The accents for a_character 0 to 3, in that order, as the WindowAccent cases below show.
constexpr juce::uint32 studio = 0xff6fd8ff, tape = 0xffffa94d, bucket = 0xffc46bff, ghost = 0xff86efc1;

/** The shared "reduceVisualEffects" setting for one scope. */
class ScopedReducedEffects
{
public:
    // The setting is on or off for this scope only. It is set back to false at destruction
    // whatever it was before, so a reduced-effects case cannot reach later tests.
    explicit ScopedReducedEffects (bool on) { set (on); }
    ~ScopedReducedEffects() { set (false); }

private:
    // Writes the setting into the shared settings file's single instance and saves it there.
    static void set (bool on)
    {
        halvorn::ui::setSharedSettingAndSave (halvorn::ui::detail::SharedSettingsFile::getInstance(),
                                              halvorn::ui::settingKeys::reduceVisualEffects, on);
    }
};

//==============================================================================
struct PacingCase
{
    const char* label;
    // Runs the case with the shared reduceVisualEffects setting on.
    bool reduced;
    // Offsets in ms from 100 s, one per vertical blank, in the order they arrive.
    std::vector<double> blanksMs;
    // The frame lengths in ms the window must hand out, one per frame it produces.
    std::vector<float> frames;
};

void PrintTo (const PacingCase& c, std::ostream* os) { *os << c.label; }

class WindowFramePacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P (WindowFramePacing, TurnsVerticalBlanksIntoFrames)
{
    const auto& c = GetParam();
    // Put in place before the window is built, so the window sees the setting from its first
    // blank.
    const ScopedReducedEffects reduced (c.reduced);
    // A fresh processor and window without the rig, so no frame comes before the case's blanks.
    LumarestDelayAudioProcessor processor;
    TestWindow window (processor);

    for (const auto ms : c.blanksMs)
    {
        // The window takes seconds, so offsets {0, 8, 16} become 100.000, 100.008 and 100.016.
        window.handleVerticalBlank (100.0 + ms / 1000.0);

        // skipped blanks count for the watchdog too
        EXPECT_DOUBLE_EQ (window.getFrameWatchdog().lastVsyncSeconds, 100.0 + ms / 1000.0);
    }

    // Skipped blanks make no frame, so the count alone shows the pacing.
    ASSERT_EQ (window.frames.size(), c.frames.size()) << c.label;

    for (size_t i = 0; i < c.frames.size(); ++i)
        EXPECT_NEAR (window.frames[i], c.frames[i], 1.0e-3f) << c.label << ", frame " << i;
}

// Worked numbers: the first blank has nothing before it and gets 16.666666 ms. Blanks at 0, 20 and
// 2020 give a last frame of 100 ms, not 2000. Seven 8 ms blanks give frames at 0, 16, 32 and 48.
// With reduced effects, nine give frames at 0, 32 and 64. A blank at 90 after one at 100 makes no
// frame, and 120 then measures 20 ms from 100.
INSTANTIATE_TEST_SUITE_P (Blanks, WindowFramePacing, ::testing::Values (
    PacingCase { "the first frame", false, { 0.0 }, { 16.666666f } },
    PacingCase { "after a 2 s pause", false, { 0.0, 20.0, 2020.0 }, { 16.666666f, 20.0f, 100.0f } },
    PacingCase { "8 ms blanks: every second one", false, { 0, 8, 16, 24, 32, 40, 48 }, { 16.666666f, 16.0f, 16.0f, 16.0f } },
    PacingCase { "8 ms blanks, reduced effects: every fourth one", true, { 0, 8, 16, 24, 32, 40, 48, 56, 64 },
                 { 16.666666f, 32.0f, 32.0f } },
    PacingCase { "12.5 ms blanks: every one", false, { 0.0, 12.5, 25.0, 37.5 }, { 16.666666f, 12.5f, 12.5f, 12.5f } },
    PacingCase { "a blank from the past is skipped", false, { 100.0, 90.0, 120.0 }, { 16.666666f, 20.0f } }));

// While the window is not showing, neither the blanks nor the watchdog nor a direct frame moves
// anything.
TEST (WindowFrameClock, AHiddenOrMinimisedWindowAdvancesNothing)
{
    ManualTimeline timeline;
    LumarestDelayAudioProcessor processor;
    TestWindow window (processor);
    // The window now reports itself as not showing.
    window.showing = false;
    // The watchdog is registered with the manual timeline, so advanceMs can run its timer; forget
    // at the end takes it off again before the window goes.
    timeline.watch (window.getFrameWatchdog());

    const auto accentBefore = window.getRoutingSelector()->accent;

    // 200 blanks, 10 ms apart, make 2 s of time.
    for (int i = 0; i < 200; ++i)
    {
        window.handleVerticalBlank (timeline.nowMs() / 1000.0);
        timeline.advanceMs (10.0);
    }

    // A further 2 s with no blanks is long enough for the watchdog to take over a showing window,
    // yet it must stay silent here.
    timeline.advanceMs (2000.0);
    EXPECT_TRUE (window.frames.empty());
    EXPECT_EQ (window.getFrameWatchdog().frameCount, 0);

    // a frame asked for directly does nothing either
    window.advanceFrame (16.0f);
    EXPECT_EQ (window.getIntro().mode, IntroAnimation::pending);
    EXPECT_EQ (window.getRoutingSelector()->accent, accentBefore);
    EXPECT_FLOAT_EQ (StageTestAccess::getReveal (window.getStage()), 0.0f);
    timeline.forget (window.getFrameWatchdog());
}

TEST (WindowFrameClock, TheWatchdogTakesOverOnlyWhileTheBlanksHaveStopped)
{
    ManualTimeline timeline;
    LumarestDelayAudioProcessor processor;
    TestWindow window (processor);
    timeline.watch (window.getFrameWatchdog());
    // Before any blank, the watchdog runs at 33 ms, about 30 frames a second.
    EXPECT_EQ (window.getFrameWatchdog().getTimerInterval(), 33);

    // Blanks every 16 ms for a second: every frame comes from them, and the watchdog only
    // looks twice per stall gap whether they have stopped.
    for (int i = 0; i < 63; ++i)
    {
        window.handleVerticalBlank (timeline.nowMs() / 1000.0);
        timeline.advanceMs (16.0);
    }

    EXPECT_EQ (window.getFrameWatchdog().frameCount, 0);
    // Once blanks arrive, the watchdog slows to 125 ms. That is two looks per 250 ms stall gap.
    EXPECT_EQ (window.getFrameWatchdog().getTimerInterval(), 125);
    const auto fromBlanks = window.frames.size();
    // At 16 ms, every blank becomes a frame.
    EXPECT_EQ (fromBlanks, 63u);

    // They stop: a quarter of a second on, the watchdog notices within one look and from then
    // on delivers 30 frames a second.
    const auto lastBlankMs = timeline.nowMs() - 16.0;
    double firstWatchdogFrameMs = -1.0;

    // The clock moves in 1 ms steps until the first frame the blanks did not make, or for at most
    // a second.
    while (firstWatchdogFrameMs < 0.0 && timeline.nowMs() < lastBlankMs + 1000.0)
    {
        timeline.advanceMs (1.0);

        if (window.frames.size() > fromBlanks)
            firstWatchdogFrameMs = timeline.nowMs();
    }

    // With a 250 ms stall gap and a look every 125 ms, the first watchdog frame comes between 250
    // and 375 ms after the last blank. The extra 1 covers the 1 ms stepping.
    EXPECT_GE (firstWatchdogFrameMs - lastBlankMs, 250.0);
    EXPECT_LE (firstWatchdogFrameMs - lastBlankMs, 375.0 + 1.0);
    // Once it has taken over, the watchdog is back at 33 ms.
    EXPECT_EQ (window.getFrameWatchdog().getTimerInterval(), 33);

    timeline.advanceMs (200.0);
    const auto atStall = window.frames.size();
    timeline.advanceMs (1000.0);
    // 1000 / 33 is about 30.3 frames a second, so 29 to 31 allows for where the second starts and
    // ends.
    const auto perSecond = window.frames.size() - atStall;
    EXPECT_GE (perSecond, 29u);
    EXPECT_LE (perSecond, 31u);
    EXPECT_NEAR (window.frames.back(), 33.0f, 1.0f);

    // They come back: the watchdog falls silent again.
    const auto before = window.frames.size();
    const auto watchdogFrames = window.getFrameWatchdog().frameCount;

    // Ten blanks, each of them a frame.
    for (int i = 0; i < 10; ++i)
    {
        window.handleVerticalBlank (timeline.nowMs() / 1000.0);
        timeline.advanceMs (16.0);
    }

    EXPECT_EQ (window.frames.size(), before + 10);
    // The watchdog adds nothing more once the blanks are back.
    EXPECT_EQ (window.getFrameWatchdog().frameCount, watchdogFrames);
    EXPECT_EQ (window.getFrameWatchdog().getTimerInterval(), 125);
    // The last frame measures 16 ms since the previous blank, not time since the watchdog's last
    // frame.
    EXPECT_FLOAT_EQ (window.frames.back(), 16.0f);
    timeline.forget (window.getFrameWatchdog());
}

//==============================================================================
struct IntroCase
{
    float elapsedMs;
    // The expected alphas of the header and footer groups, and the stage's reveal, after
    // elapsedMs.
    float headerAlpha, footerAlpha, reveal;
};

void PrintTo (const IntroCase& c, std::ostream* os) { *os << c.elapsedMs << " ms"; }

class WindowIntro : public WindowRig, public ::testing::WithParamInterface<IntroCase> {};

// Worked numbers: at 140 ms the header is eased at 140 / 280 = 0.5, and the footer, 80 ms behind,
// at 60 / 280. The stage, from 156 ms, is at 0. At 280 ms the stage is at (280 − 156) / 364 = 124
// / 364.
TEST_P (WindowIntro, FadesAndRaisesTheGroupsAndRevealsTheStage)
{
    const auto& c = GetParam();

    // The first frame only starts it.
    window->advanceFrame (16.666666f);
    // The intro starts running on the first frame but counts none of that frame's 16.67 ms.
    ASSERT_EQ (window->getIntro().mode, IntroAnimation::running);
    ASSERT_FLOAT_EQ (window->getIntro().elapsedMs, 0.0f);

    // Frames of at most 10 ms; for example, 80 ms is eight frames, 0 ms is none, and 515 would end
    // with a 5 ms frame.
    for (auto left = c.elapsedMs; left > 0.0f; left -= 10.0f)
        window->advanceFrame (juce::jmin (10.0f, left));

    // A component keeps its alpha in 1/255 steps.
    constexpr auto alphaStep = 0.5f / 255.0f + 1.0e-4f;
    const auto& header = window->getPresetBox();
    const auto& footer = window->getFloatingBar();
    EXPECT_NEAR (header.getAlpha(), c.headerAlpha, alphaStep);
    // The options button is checked with the header's alpha, and footer knob 7 with the footer's.
    EXPECT_NEAR (window->getHeaderButton (HeaderButton::options).getAlpha(), c.headerAlpha, alphaStep);
    EXPECT_NEAR (footer.getAlpha(), c.footerAlpha, alphaStep);
    EXPECT_NEAR (window->getFooterKnob (7)->getAlpha(), c.footerAlpha, alphaStep);
    EXPECT_NEAR (StageTestAccess::getReveal (window->getStage()), c.reveal, 1.0e-3f);

    // Each group sits (1 - alpha) x 8 px low, with no transform once in place.
    const auto expectOffset = [] (const juce::Component& component, float alpha)
    {
        // For example, alpha 0.5 sits 4 px low, and alpha 1 has offset 0, so it must have no
        // transform at all.
        const auto offset = (1.0f - alpha) * 8.0f;
        const auto transform = component.getTransform();
        EXPECT_TRUE (transform.isOnlyTranslation());
        EXPECT_NEAR (transform.getTranslationY(), offset, 1.0e-4f);
        EXPECT_EQ (component.isTransformed(), offset != 0.0f);
    };

    expectOffset (header, c.headerAlpha);
    expectOffset (footer, c.footerAlpha);
    // The intro reports done from 520 ms and running before that.
    EXPECT_EQ (window->getIntro().mode, c.elapsedMs >= 520.0f ? IntroAnimation::done : IntroAnimation::running);
}

// The header starts at once, the footer 80 ms later, each over 280 ms; the stage lights up from
// 156 ms over 364 ms, and it all ends after 520 ms.
INSTANTIATE_TEST_SUITE_P (Times, WindowIntro, ::testing::Values (
    IntroCase { 0.0f, 0.0f, 0.0f, 0.0f },
    IntroCase { 80.0f, easeTransition (80.0f / 280.0f), 0.0f, 0.0f },
    IntroCase { 140.0f, easeTransition (0.5f), easeTransition (60.0f / 280.0f), 0.0f },
    IntroCase { 280.0f, 1.0f, easeTransition (200.0f / 280.0f), easeTransition (124.0f / 364.0f) },
    IntroCase { 360.0f, 1.0f, 1.0f, easeTransition (204.0f / 364.0f) },
    IntroCase { 510.0f, 1.0f, 1.0f, easeTransition (354.0f / 364.0f) },
    IntroCase { 520.0f, 1.0f, 1.0f, 1.0f }));

TEST_F (WindowRig, BeforeItsFirstFrameTheWindowShowsItsGroupsInvisibleAndLow)
{
    EXPECT_EQ (window->getIntro().mode, IntroAnimation::pending);
    EXPECT_FLOAT_EQ (window->getRoutingSelector()->getAlpha(), 0.0f);
    // The groups wait at alpha 0, at (1 − 0) × 8 = 8 px below their place.
    EXPECT_EQ (window->getRoutingSelector()->getTransform(), juce::AffineTransform::translation (0.0f, 8.0f));
    EXPECT_FLOAT_EQ (window->getFooterToggle (FooterToggle::lock).getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (StageTestAccess::getReveal (window->getStage()), 0.0f);
    // The stage is shown through its reveal, which starts at 0; its own alpha stays at 1.
    EXPECT_FLOAT_EQ (window->getStage().getAlpha(), 1.0f);
}

TEST_F (WindowRig, HiddenDuringAFrameItEndsTheIntroAndTheGlideAtOnce)
{
    // The first frame starts the intro and the second moves it on.
    window->advanceFrame (16.0f);
    window->advanceFrame (16.0f);
    // The next frame starts a glide towards ghost.
    setPlain ("a_character", 3.0f);
    window->advanceFrame (16.0f);
    ASSERT_EQ (window->getIntro().mode, IntroAnimation::running);
    // The glide is still under way.
    ASSERT_GT (window->getAccentTransition().durationMs, window->getAccentTransition().elapsedMs);

    int asked = 0;
    // The window reads as showing only on the first check in this frame, so it goes hidden during
    // the frame itself.
    window->showingRule = [&asked] { return ++asked == 1; };
    window->advanceFrame (16.0f);

    // Hidden mid-frame, the intro and the glide both jump to their ends, not merely stop.
    EXPECT_EQ (window->getIntro().mode, IntroAnimation::done);
    EXPECT_FLOAT_EQ (window->getPresetBox().getAlpha(), 1.0f);
    EXPECT_EQ (window->getRoutingSelector()->accent, ghost);
}

//==============================================================================
struct CharacterCase
{
    float raw;
    juce::uint32 accent, tint;
};

void PrintTo (const CharacterCase& c, std::ostream* os) { *os << "character " << c.raw; }

class WindowAccent : public WindowRig, public ::testing::WithParamInterface<CharacterCase> {};

// Worked cases: 2.6 gives ghost like 3, and NaN gives studio like −3.
TEST_P (WindowAccent, FollowsTheFocusedEnginesCharacter)
{
    const auto& c = GetParam();
    // Stored straight into the raw value with no notification, so only the frame's own read can
    // pick it up.
    processor.valueTreeState.getRawParameterValue ("a_character")->store (c.raw);
    window->advanceFrame (16.0f);

    EXPECT_EQ (window->getRoutingSelector()->accent, c.accent);
    EXPECT_EQ (window->getRoutingSelector()->accent2, c.tint);
    // The stage takes the same accent as the routing selector.
    EXPECT_EQ (StageTestAccess::getAccentColour (window->getStage()), c.accent);
}

// A value outside the four characters is clamped, the same way everywhere.
INSTANTIATE_TEST_SUITE_P (Characters, WindowAccent, ::testing::Values (
    CharacterCase { 0.0f, studio, 0xff94e2ff },
    CharacterCase { 1.0f, tape, 0xffffbf7b },
    CharacterCase { 2.0f, bucket, 0xffd391ff },
    CharacterCase { 3.0f, ghost, 0xffa5f3d1 },
    CharacterCase { 2.6f, ghost, 0xffa5f3d1 },
    CharacterCase { 7.0f, ghost, 0xffa5f3d1 },
    CharacterCase { -3.0f, studio, 0xff94e2ff },
    CharacterCase { std::nanf (""), studio, 0xff94e2ff }));

TEST_F (WindowRig, TheAccentStartsAsStudioAndJumpsToTheEngineOnTheFirstFrame)
{
    EXPECT_EQ (window->getRoutingSelector()->accent, studio);
    window->advanceFrame (16.0f);
    // The first frame jumps straight to engine A's accent, with no glide.
    EXPECT_EQ (window->getRoutingSelector()->accent, tape);   // engine A's default
    // No glide is left running.
    EXPECT_FALSE (window->getAccentTransition().durationMs > window->getAccentTransition().elapsedMs);
}

TEST_F (WindowRig, ACharacterChangeGlidesTheAccentOver280Ms)
{
    finishIntro();
    ASSERT_EQ (window->getRoutingSelector()->accent, tape);

    setPlain ("a_character", 3.0f);
    // The stage takes the new accent on the first frame; only the window's accent glides.
    window->advanceFrame (10.0f);
    EXPECT_EQ (StageTestAccess::getAccentColour (window->getStage()), ghost);   // the stage cross-fades on its own
    EXPECT_FLOAT_EQ (window->getAccentTransition().durationMs, 280.0f);

    // 14 frames of 10 ms make 140 ms of the 280 ms glide, so the accent is between tape and ghost.
    for (int i = 0; i < 13; ++i)
        window->advanceFrame (10.0f);

    const auto halfway = window->getRoutingSelector()->accent;
    EXPECT_NE (halfway, tape);
    EXPECT_NE (halfway, ghost);

    // 28 frames make 280 ms, so the glide is complete.
    for (int i = 0; i < 14; ++i)
        window->advanceFrame (10.0f);

    EXPECT_EQ (window->getRoutingSelector()->accent, ghost);
    EXPECT_EQ (window->getRoutingSelector()->accent2, 0xffa5f3d1u);
}

TEST_F (WindowRig, TheOtherEnginesCharacterLeavesTheWindowAccentAlone)
{
    finishIntro();
    // Engine B's character must not reach the window accent or the stage while engine A is
    // focused.
    setPlain ("b_character", 3.0f);

    for (int i = 0; i < 40; ++i)
        window->advanceFrame (10.0f);

    EXPECT_EQ (window->getRoutingSelector()->accent, tape);
    EXPECT_EQ (StageTestAccess::getAccentColour (window->getStage()), tape);
}

TEST_F (WindowRig, TheColumnsTakeTheirCharactersAccentsOnTheFirstFrame)
{
    // Before any frame, both columns hold tape.
    EXPECT_EQ (window->getColumn (0)->baseAccent, tape);   // before any frame
    EXPECT_EQ (window->getColumn (1)->baseAccent, tape);

    // On the first frame each column jumps to its own engine's character: B's default is bucket.
    window->advanceFrame (16.0f);
    EXPECT_EQ (window->getColumn (0)->baseAccent, tape);
    EXPECT_EQ (window->getColumn (1)->baseAccent, bucket);
    EXPECT_EQ (window->getColumn (1)->accentTransition.getCurrentColour(), bucket);   // a jump, not a glide
}

TEST_F (WindowRig, TheOtherEnginesCharacterGlidesItsColumnAndLeavesTheWindowAccentAlone)
{
    // Set before the intro so that the first frame jumps column B to tape; the change afterwards
    // is then a glide.
    setPlain ("b_character", 1.0f);
    finishIntro();
    ASSERT_EQ (window->getColumn (1)->accentTransition.getCurrentColour(), tape);

    setPlain ("b_character", 3.0f);
    window->advanceFrame (10.0f);
    auto& glide = window->getColumn (1)->accentTransition;
    EXPECT_EQ (glide.target, ghost);
    EXPECT_FLOAT_EQ (glide.durationMs, 280.0f);

    // 14 frames make 140 ms of 280, so the glide is still running.
    for (int i = 0; i < 13; ++i)
        window->advanceFrame (10.0f);

    EXPECT_NE (glide.getCurrentColour(), ghost);

    // 29 frames make 290 ms, more than the 280 ms glide.
    for (int i = 0; i < 15; ++i)
        window->advanceFrame (10.0f);

    EXPECT_EQ (glide.getCurrentColour(), ghost);
    EXPECT_EQ (window->getColumn (1)->baseAccent, ghost);
    EXPECT_EQ (window->getRoutingSelector()->accent, tape);
    EXPECT_EQ (window->getColumn (0)->accentTransition.getCurrentColour(), tape);
}

TEST_F (WindowRig, APressInTheOtherColumnFocusesItsEngineAndDimsTheFirstOnesPages)
{
    finishIntro();
    auto& a = *window->getColumn (0);
    auto& b = *window->getColumn (1);
    EXPECT_TRUE (a.focused);
    EXPECT_FALSE (b.focused);
    // Before the press, B is unfocused and its page knobs are dimmed to about 0.78.
    EXPECT_NEAR (b.pageKnobs[0]->getAlpha(), 0.78f, 0.005f);

    // A press anywhere in B, here on its FEEDBACK knob: JUCE tells the knob and then the column,
    // which listens to all its children.
    auto& feedback = b.feedbackKnob->slider;
    const auto press = [&feedback, &b]
    {
        const auto at = feedback.getLocalBounds().getCentre().toFloat();
        fake::click (feedback, at);
        // Converts the knob-local point into the column's coordinates for the column's own
        // mouseDown.
        const auto inColumn = b.getLocalPoint (&feedback, at);
        b.mouseDown (fake::mouseEvent (b, inColumn, fake::leftButton, 1000.0, inColumn));
    };

    press();

    // The stage's focused lane follows the press.
    EXPECT_EQ (window->getStage().getFocusedLane(), 1);
    EXPECT_FALSE (a.focused);
    EXPECT_TRUE (b.focused);

    // A's page controls and selectors are now dimmed the way B's were.
    const std::vector<juce::Component*> dimmed { a.pageKnobs[0].get(), a.pageKnobs[8].get(), &a.pageButtons[2], &a.noiseButton,
                                                 a.filterTypeSelector.get(), a.pitchModeSelector.get() };

    for (auto* c : dimmed)
        EXPECT_NEAR (c->getAlpha(), 0.78f, 0.005f);

    for (auto* c : { (juce::Component*) b.pageKnobs[0].get(), (juce::Component*) &b.pageButtons[2], (juce::Component*) &b.noiseButton })
        EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);

    // What stays at full strength in the unfocused column.
    for (auto* c : { (juce::Component*) &a.timeBlock, (juce::Component*) a.depthRail.get(), (juce::Component*) a.feedbackKnob.get(),
                     (juce::Component*) &a.engineButton, (juce::Component*) &a.reverseButton, (juce::Component*) a.characterSelector.get() })
        EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);

    // Focus moved to B, so the window accent glides towards B's default character.
    EXPECT_EQ (window->getAccentTransition().target, bucket);
    EXPECT_FLOAT_EQ (window->getAccentTransition().durationMs, 280.0f);

    // A second press in the focused column changes nothing.
    for (int i = 0; i < 30; ++i)
        window->advanceFrame (10.0f);

    press();
    // A press in the column already focused starts no new glide.
    EXPECT_FALSE (window->getAccentTransition().durationMs > window->getAccentTransition().elapsedMs);
    EXPECT_TRUE (b.focused);
}

TEST_F (WindowRig, FocusingAnEngineGlidesTheAccentToItsCharacter)
{
    finishIntro();
    // Focus moves to engine B without a click.
    window->focusEngine (1);
    EXPECT_EQ (window->getStage().getFocusedLane(), 1);
    // The stage jumps at once while the window accent glides.
    EXPECT_EQ (StageTestAccess::getAccentColour (window->getStage()), bucket);   // engine B's default
    EXPECT_FLOAT_EQ (window->getAccentTransition().durationMs, 280.0f);

    for (int i = 0; i < 30; ++i)
        window->advanceFrame (10.0f);

    EXPECT_EQ (window->getRoutingSelector()->accent, bucket);

    // Focusing it again changes nothing.
    window->focusEngine (1);
    // No new glide is started.
    EXPECT_FALSE (window->getAccentTransition().durationMs > window->getAccentTransition().elapsedMs);

    // A press on the stage's lane A focuses it through the stage's callback.
    window->getStage().setFocusedLane (0);
    // The callback is called by hand after setFocusedLane, as the stage would on a press, so the
    // window hears it.
    window->getStage().onLaneFocused (0);
    EXPECT_EQ (StageTestAccess::getAccentColour (window->getStage()), tape);
}
} // namespace
