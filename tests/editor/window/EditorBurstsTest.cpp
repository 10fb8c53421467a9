// A wheel or arrow-key burst and the window's other actions: an action that begins a step of its
// own ends every open burst first, so that the burst's later notches begin a step of their own
// instead of joining the action's, and the host hears every gesture end before the next begins.
#include "tests/editor/window/EditorWindowRig.h"

#include <map>

namespace
{
using namespace windowtest;
using Kind = GestureRecorder::Kind;

// The platform's command modifier, so 'z' with it reaches the window as UNDO on any system.
constexpr auto command = juce::ModifierKeys::commandModifier;

/** The window at its largest, settled, with the clock stopped: no burst times out by itself. */
class BurstRig : public WindowRig
{
public:
    // The members timeline and recorder are constructed before this body runs, so both already
    // exist when makeWindow opens the window.
    BurstRig()
    {
        // The host listens before the window opens, as a real one does.
        makeWindow();
        resize (largestSize);
        finishIntro();

        // 160 frames of 12.5 ms make 2000 ms, well past the 520 ms intro and any 280 ms accent
        // glide, so nothing is still animating when a case starts.
        for (int i = 0; i < 160; ++i)
            window->advanceFrame (12.5f);

        // Emptied last so that the first undo step a case sees is its own first notch; the closing
        // canUndo check counts on nothing from the setup being below it.
        processor.undoManager.clearUndoHistory();
    }

    using WindowRig::window;

    // Column 0 is engine A's; a source's inEngineAColumn flag refers to this column.
    EngineColumn& columnA() { return *window->getColumn (0); }

    // wheelTimeMs moves 100 ms on before each notch, so every notch carries a later timestamp than
    // the one before it.
    void wheel (juce::Component& c, juce::Point<float> at)
    {
        wheelTimeMs += 100.0;
        c.mouseWheelMove (fake::mouseEvent (c, at, {}, wheelTimeMs, at, 0), fake::wheelDetails (0.5f));
    }

    // Clicks at the centre of the component's own bounds.
    void click (juce::Component& c) { fake::click (c, c.getLocalBounds().getCentre().toFloat()); }

    // Takes a snapshot of every ranged parameter's normalised value, keyed by ID. Parameters that
    // are not RangedAudioParameter are skipped. Cases compare whole snapshots, so a parameter that
    // an UNDO leaves wrong shows up even when it is not the source's.
    std::map<juce::String, float> values()
    {
        std::map<juce::String, float> all;

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                all[ranged->paramID] = ranged->getValue();

        return all;
    }

    // Cases pass false while the second notch's gesture may still be open, and true once
    // cancelAllInteractions has ended everything.
    bool beginsAndEndsAlternate (bool allEnded) const
    {
        return tessaline::test::editor::beginsAndEndsAlternate (recorder, allEnded);
    }

    ManualTimeline timeline;
    // Holds every gesture begin, value and end the processor reports, in order; cases index into
    // its events to see what the host heard first.
    GestureRecorder recorder { processor };
    // Only ever increases, through wheel.
    double wheelTimeMs = 1000.0;
};

//==============================================================================
/** A control whose burst keeps its gesture open between notches. */
struct BurstSource
{
    // Printed as the case's name by PrintTo below.
    const char* label;
    const char* id;          // the parameter a notch moves
    bool inEngineAColumn;    // the focused engine's page keys end what its column has open
    // Plays one wheel notch or arrow press on the control. Each case calls it twice: once before
    // the action and once after it.
    std::function<void (BurstRig&)> notch;
};

/** What an action leaves in the undo history. */
enum class Leaves { itsOwnStep, aFreshHistory, noStep };

// One of the window's actions, with the undo walk it implies and the bursts it closes.
struct WindowAction
{
    const char* label;
    // Chooses which snapshots the undo walk in the test expects to bring back.
    Leaves leaves;
    bool endsEveryBurst;     // false: it ends only what the focused engine's column has open
    // Runs the action through the window, by a click or a key.
    std::function<void (BurstRig&)> act;
};

// Lets GoogleTest print a parameter by its label in failure messages, instead of as raw bytes.
void PrintTo (const BurstSource& s, std::ostream* os) { *os << s.label; }
void PrintTo (const WindowAction& a, std::ostream* os) { *os << a.label; }

// Each instance of this fixture gets one (source, action) pair.
class BurstThenAction : public BurstRig,
                        public ::testing::WithParamInterface<std::tuple<BurstSource, WindowAction>> {};

// Seven sources. The stage wheel moves a_feedback like the FEEDBACK knob does, but it is flagged
// as outside engine A's column, so a digit key leaves its burst open.
const BurstSource sources[] {
    { "footer knob wheel", "mix", false,
      [] (BurstRig& r) { auto& s = r.window->getFooterKnob (5)->slider; r.wheel (s, s.getLocalBounds().getCentre().toFloat()); } },
    { "footer knob arrows", "mix", false,
      [] (BurstRig& r) { EXPECT_TRUE (fake::key (r.window->getFooterKnob (5)->slider, juce::KeyPress::upKey)); } },
    { "footer knob readout wheel", "mix", false,
      [] (BurstRig& r) { auto& e = r.window->getFooterKnob (5)->getReadout(); r.wheel (e, e.getLocalBounds().getCentre().toFloat()); } },
    { "FEEDBACK knob wheel", "a_feedback", true,
      [] (BurstRig& r) { auto& s = r.columnA().feedbackKnob->slider; r.wheel (s, s.getLocalBounds().getCentre().toFloat()); } },
    { "time block wheel", "a_division", true,
      [] (BurstRig& r) { auto& b = r.columnA().timeBlock; r.wheel (b, ControlsTestAccess::getReadoutArea (b).getCentre().toFloat()); } },
    { "depth rail wheel", "a_depth", true,
      [] (BurstRig& r) { auto& d = *r.columnA().depthRail; r.wheel (d, d.getLocalBounds().getCentre().toFloat()); } },
    { "stage wheel", "a_feedback", false,
      [] (BurstRig& r)
      {
          // The stage takes the wheel at lane 0's (lastX, lastY), a point read from the stage's
          // own state for that lane.
          auto& stage = r.window->getStage();
          const auto& lane = StageTestAccess::getLane (stage, 0);
          r.wheel (stage, { lane.lastX, lane.lastY });
      } },
};

// Builds an action that clicks the chosen header button of whatever window the rig holds when it
// runs.
std::function<void (BurstRig&)> clickHeader (HeaderButton which)
{
    return [which] (BurstRig& r) { r.click (r.window->getHeaderButton (which)); };
}

std::function<void (BurstRig&)> clickFooter (FooterToggle which)
{
    return [which] (BurstRig& r) { r.click (r.window->getFooterToggle (which)); };
}

// Takes a plain function pointer to pick the button out of the column. The captureless lambdas in
// the table below convert to it.
std::function<void (BurstRig&)> clickInColumnA (juce::Button& (*button) (EngineColumn&))
{
    return [button] (BurstRig& r) { r.click (button (r.columnA())); };
}

// The key goes to the whole window, not to a control, and fake::key must report true for it.
std::function<void (BurstRig&)> press (int keyCode)
{
    return [keyCode] (BurstRig& r) { EXPECT_TRUE (fake::key (*r.window, keyCode)); };
}

// Twenty-one actions. The first 17 end every open burst. The keys '1' to '4' end only what engine
// A's column has open, and they leave no step. "B" and "a" switch slots and so leave a fresh
// history.
const WindowAction actions[] {
    { "BYPASS", Leaves::itsOwnStep, true, clickHeader (HeaderButton::bypass) },
    { "FREEZE", Leaves::itsOwnStep, true, clickFooter (FooterToggle::freeze) },
    { "KILL DRY", Leaves::itsOwnStep, true, clickFooter (FooterToggle::killDry) },
    { "LOCK", Leaves::itsOwnStep, true, clickFooter (FooterToggle::lock) },
    { "engine A on", Leaves::itsOwnStep, true, clickInColumnA ([] (EngineColumn& c) -> juce::Button& { return c.engineButton; }) },
    { "NOISE", Leaves::itsOwnStep, true, clickInColumnA ([] (EngineColumn& c) -> juce::Button& { return c.noiseButton; }) },
    { "REVERSE", Leaves::itsOwnStep, true, clickInColumnA ([] (EngineColumn& c) -> juce::Button& { return c.reverseButton; }) },
    { "SYNC", Leaves::itsOwnStep, true, clickInColumnA ([] (EngineColumn& c) -> juce::Button& { return ControlsTestAccess::getSyncButton (c.timeBlock); }) },
    { "time change mode", Leaves::itsOwnStep, true,
      clickInColumnA ([] (EngineColumn& c) -> juce::Button& { return ControlsTestAccess::getTimeModeButton (c.timeBlock); }) },
    { "A while A is active", Leaves::noStep, true, clickHeader (HeaderButton::slotA) },
    { "B", Leaves::aFreshHistory, true, clickHeader (HeaderButton::slotB) },
    { "<", Leaves::itsOwnStep, true, clickHeader (HeaderButton::previous) },
    { ">", Leaves::itsOwnStep, true, clickHeader (HeaderButton::next) },
    { "b", Leaves::itsOwnStep, true, press ('b') },
    { "a", Leaves::aFreshHistory, true, press ('a') },
    { "[", Leaves::itsOwnStep, true, press ('[') },
    { "]", Leaves::itsOwnStep, true, press (']') },
    { "1", Leaves::noStep, false, press ('1') },
    { "2", Leaves::noStep, false, press ('2') },
    { "3", Leaves::noStep, false, press ('3') },
    { "4", Leaves::noStep, false, press ('4') },
};

// The burst notches, the action runs, and a second notch follows. The test then walks the history
// back with UNDO and checks every parameter after each step.
TEST_P (BurstThenAction, OneUndoRevertsOnlyTheActionAndTheNextOnlyTheBurst)
{
    const auto& [source, action] = GetParam();
    // For example, FEEDBACK wheel followed by '1' ends the burst because the source is in column
    // A. Footer knob wheel followed by '1' does not.
    const auto endsTheBurst = action.endsEveryBurst || source.inEngineAColumn;

    const auto atStart = values();
    // The first notch must move its parameter; otherwise afterBurst and atStart would be equal and
    // the walk could not tell the burst's step from nothing.
    source.notch (*this);
    const auto afterBurst = values();
    ASSERT_NE (afterBurst.at (source.id), atStart.at (source.id));

    // The index of the first event the action causes.
    const auto heardBeforeAction = recorder.events.size();
    action.act (*this);
    const auto afterAction = values();
    // The rest of the case drives the window, so the action must not have closed it.
    ASSERT_NE (window, nullptr);

    // The burst's gesture is over before the host hears anything of the action.
    if (endsTheBurst)
    {
        // The very first thing the host hears from the action is the burst's gesture ending, not
        // any of the action's own parameters.
        ASSERT_GT (recorder.events.size(), heardBeforeAction);
        EXPECT_EQ (recorder.events[heardBeforeAction].id, juce::String (source.id));
        EXPECT_EQ (recorder.events[heardBeforeAction].kind, Kind::end);
    }
    else
    {
        // With the burst still open, the source's parameter has not been ended even once.
        EXPECT_EQ (recorder.ends (source.id), 0);
    }

    // After an ended burst, this notch must begin a gesture of its own. After an open one, it
    // continues the same gesture.
    source.notch (*this);
    EXPECT_TRUE (beginsAndEndsAlternate (false));
    // This ends whatever is still open, so afterwards every begin must have its end.
    ASSERT_TRUE (window->cancelAllInteractions());
    EXPECT_TRUE (beginsAndEndsAlternate (true));

    // Newest first: what each UNDO brings back.
    std::vector<std::map<juce::String, float>> walk;

    // For example, FEEDBACK wheel then BYPASS (its own step): UNDO 1 takes back the second notch
    // and brings back afterAction, UNDO 2 takes back BYPASS and brings back afterBurst, and UNDO 3
    // takes back the first notch and brings back atStart. With "B" the history was emptied, so
    // only the second notch is undone. With a digit that ended the burst, there are two steps:
    // afterAction equals afterBurst, so the walk lists afterBurst then atStart. With one that did
    // not end it, both notches are a single step.
    switch (action.leaves)
    {
        case Leaves::itsOwnStep:    walk = { afterAction, afterBurst, atStart }; break;
        case Leaves::aFreshHistory: walk = { afterAction }; break;
        case Leaves::noStep:        walk = endsTheBurst ? decltype (walk) { afterBurst, atStart } : decltype (walk) { atStart }; break;
    }

    // Used only to ask whether anything is left to undo once the walk is done.
    lmr::UndoSteps steps (processor.valueTreeState);

    for (size_t i = 0; i < walk.size(); ++i)
    {
        // Each UNDO goes through the window's key handling, as a user's would.
        ASSERT_TRUE (fake::key (*window, 'z', command));

        // Every parameter is checked, not only the source's, so an UNDO that also moves something
        // else fails.
        for (const auto& [id, value] : walk[i])
            EXPECT_FLOAT_EQ (processor.valueTreeState.getParameter (id)->getValue(), value) << id << " after UNDO " << i + 1;
    }

    // Nothing is left to undo, so the walk's length is exactly the number of steps recorded.
    EXPECT_FALSE (steps.canUndo());
    EXPECT_TRUE (beginsAndEndsAlternate (true));
}

// Every source is paired with every action: 7 × 21 = 147 cases.
INSTANTIATE_TEST_SUITE_P (SourcesAndActions, BurstThenAction,
                          ::testing::Combine (::testing::ValuesIn (sources), ::testing::ValuesIn (actions)));

//==============================================================================
// A host may close the window as it hears the burst end that an action brings about; the action
// then touches nothing of the window, and every gesture still ends.
class BurstEndClosesTheWindow : public BurstRig,
                                public ::testing::WithParamInterface<std::tuple<BurstSource, WindowAction>> {};

TEST_P (BurstEndClosesTheWindow, EveryGestureEndsAndNothingOfTheWindowIsTouched)
{
    const auto& [source, action] = GetParam();
    // This notch opens the burst that the action will end.
    source.notch (*this);

    // The window is destroyed at the burst's end for the source's ID, which happens while the
    // action is still running inside the window's own code.
    recorder.onEvent = [this, id = juce::String (source.id)] (const GestureRecorder::Event& e)
    {
        if (e.id == id && e.kind == Kind::end)
            window.reset();
    };

    action.act (*this);
    // Cleared so the callback, which captures this, is not left on the recorder.
    recorder.onEvent = nullptr;

    // The window is gone only if the action really ended the burst, so this also proves the end
    // was heard.
    EXPECT_EQ (window, nullptr);
    EXPECT_TRUE (beginsAndEndsAlternate (true));
}

// Seven actions, all with endsEveryBurst true, so every source's burst ends and closes the window:
// BYPASS, engine A on, SYNC, A while A is active, '<', 'b' and 'a'.
INSTANTIATE_TEST_SUITE_P (SourcesAndActions, BurstEndClosesTheWindow,
                          ::testing::Combine (::testing::ValuesIn (sources), ::testing::Values (actions[0], actions[4], actions[7], actions[9],
                                                                                               actions[11], actions[13], actions[14])));
} // namespace
