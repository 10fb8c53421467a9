// Ending the window's interactions before its state is replaced, hiding it, and deleting it,
// also from inside a host's gesture callback; and the preset box's actions that rely on it.
#include "tests/editor/window/EditorWindowRig.h"

#include "presets/PresetStore.h"
#include "tests/support/MessagePump.h"

#include <functional>

namespace
{
using namespace windowtest;
using Kind = GestureRecorder::Kind;

/** Something left open in the window when its interactions must end. */
struct OpenCase
{
    // Shown in test names and failure messages through PrintTo below, so each case reads by this
    // text rather than by its bytes.
    const char* label;
    const char* parameterId;
    // Starts the interaction on the given window and leaves it open; ending it is up to each test.
    std::function<void (TestWindow&)> open;
    int gestures;   // gestures on the parameter once everything has ended
};

// GoogleTest calls this for a parameter it has to print, so a failing case names its label.
void PrintTo (const OpenCase& c, std::ostream* os) { *os << c.label; }

// In the slider's own coordinates, which is what fake::mouseEvent receives for the slider as its
// target.
juce::Point<float> knobCentre (lmrui::UtilityKnob& knob) { return knob.slider.getLocalBounds().getCentre().toFloat(); }

// Presses at the centre of footer knob 5 and drags 30 pixels up 10 ms later without releasing, so
// one gesture on "mix" stays begun.
const OpenCase knobDrag { "a footer knob's drag", "mix", [] (TestWindow& w)
{
    auto& slider = w.getFooterKnob (5)->slider;
    const auto from = knobCentre (*w.getFooterKnob (5));
    slider.mouseDown (fake::mouseEvent (slider, from, fake::leftButton, 1000, from));
    slider.mouseDrag (fake::mouseEvent (slider, from.translated (0, -30), fake::leftButton, 1010, from, 1, true));
}, 1 };

// A single up-arrow on footer knob 7; the case expects this to leave one gesture on "outTrim"
// begun and still open.
const OpenCase knobSteps { "a footer knob's arrow burst", "outTrim", [] (TestWindow& w)
{
    fake::key (w.getFooterKnob (7)->slider, juce::KeyPress::upKey);
}, 1 };

// The typed text is never committed, so no gesture begins (gestures 0); the cancel test checks
// "swing" stays at 50 afterwards.
const OpenCase readoutEdit { "a footer knob's typed value, not yet committed", "swing", [] (TestWindow& w)
{
    auto& readout = w.getFooterKnob (0)->getReadout();
    readout.beginEditing();
    readout.getEditor().setText ("70", true);
}, 0 };

// Reads lane 0's node position, which is only valid once the stage has been laid out, and drags
// from it 40 pixels up.
const OpenCase stageDrag { "a drag on the stage's head node", "a_depth", [] (TestWindow& w)
{
    auto& stage = w.getStage();
    const auto& lane = StageTestAccess::getLane (stage, 0);
    const auto node = juce::Point<float> (lane.nodeX, lane.nodeY);
    stage.mouseDown (fake::mouseEvent (stage, node, fake::leftButton, 1000, node));
    stage.mouseDrag (fake::mouseEvent (stage, node.translated (0, -40), fake::leftButton, 1010, node, 1, true));
}, 1 };

// Every TEST_P below runs once for each of the eight cases given to INSTANTIATE_TEST_SUITE_P.
class WindowInteractions : public WindowRig, public ::testing::WithParamInterface<OpenCase>
{
protected:
    WindowInteractions()
    {
        // A host listens before the window opens (JUCE calls a parameter's listeners latest
        // first, and one that goes away while they are called shifts the others).
        makeWindow();
        // Shown first, so that the hiding test's setVisible (false) is a real change of
        // visibility.
        window->setVisible (true);
        finishIntro();   // lays the stage's lanes out
        // Drops whatever the recorder heard while the window opened and ran its intro, so the
        // counts that follow are the case's alone.
        recorder.clear();
    }

    /** Opens the case's interaction, then ends it the given way while a host deletes the window
        as it hears the first gesture end. */
    void endWithAHostThatDeletesTheWindowAtTheFirstEnd (const std::function<void (TestWindow&)>& end)
    {
        // A case that begins no gesture never sends an end, so the host would never delete the
        // window and the null check would fail.
        if (GetParam().gestures == 0)
            GTEST_SKIP() << "nothing for a host to hear";

        // Opened before the listener is installed, so only the ending step can trigger the
        // deletion.
        open();
        recorder.onEvent = [this] (const GestureRecorder::Event& e)
        {
            // Deletes the window from inside its own end notification, while the call that ends
            // the gesture is still on the stack.
            if (e.kind == Kind::end)
                window.reset();
        };

        end (*window);
        // Removed before anything else happens, so no later event runs a callback that resets an
        // already empty window.
        recorder.onEvent = nullptr;
        EXPECT_EQ (window, nullptr);
        expectEverythingEnded();
    }

    void open()
    {
        GetParam().open (*window);
        // A failed ASSERT here only returns from open(); the calling test goes on to its next
        // line.
        ASSERT_EQ (recorder.begins (GetParam().parameterId), GetParam().gestures) << GetParam().label;
    }

    void expectEverythingEnded()
    {
        const auto& c = GetParam();
        // Begins and ends both equal to the case's count means each gesture ended exactly once,
        // even when the window went away mid-end.
        EXPECT_EQ (recorder.begins (c.parameterId), c.gestures) << c.label;
        EXPECT_EQ (recorder.ends (c.parameterId), c.gestures) << c.label;
        EXPECT_TRUE (recorder.gesturesAreWellFormed()) << c.label;
    }

    GestureRecorder recorder { processor };
};

TEST_P (WindowInteractions, EndWhenTheWindowCancelsThem)
{
    open();
    EXPECT_TRUE (window->cancelAllInteractions());
    expectEverythingEnded();
    // The open text entry is closed along with the gestures.
    EXPECT_FALSE (window->getFooterKnob (0)->getReadout().isEditing());
    EXPECT_FLOAT_EQ (plain ("swing"), 50.0f);   // an open typed value is dropped, not committed
}

TEST_P (WindowInteractions, EndWhenTheWindowIsHidden)
{
    open();
    // Hiding alone, with no explicit cancel, must end every open gesture.
    window->setVisible (false);
    expectEverythingEnded();
}

TEST_P (WindowInteractions, EndWhenTheWindowIsDeleted)
{
    open();
    // Only the window's destruction ends the gestures here.
    window.reset();
    expectEverythingEnded();
}

TEST_P (WindowInteractions, EndOnceWhenTheHostDeletesTheWindowWhileTheyEnd)
{
    // The window is gone before the call returns, so cancelAllInteractions reports false.
    endWithAHostThatDeletesTheWindowAtTheFirstEnd ([] (TestWindow& w) { EXPECT_FALSE (w.cancelAllInteractions()); });
}

TEST_P (WindowInteractions, EndOnceWhenTheHostDeletesTheWindowWhileItHides)
{
    // The same deletion mid-end, but reached through hiding rather than cancelling.
    endWithAHostThatDeletesTheWindowAtTheFirstEnd ([] (TestWindow& w) { w.setVisible (false); });
}

const OpenCase feedbackDrag { "engine A's FEEDBACK drag", "a_feedback", [] (TestWindow& w)
{
    auto& slider = w.getColumn (0)->feedbackKnob->slider;
    const auto from = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (fake::mouseEvent (slider, from, fake::leftButton, 1000, from));
    slider.mouseDrag (fake::mouseEvent (slider, from.translated (0, -30), fake::leftButton, 1010, from, 1, true));
}, 1 };

const OpenCase pageKnobDrag { "engine B's AGE drag", "b_age", [] (TestWindow& w)
{
    auto& slider = w.getColumn (1)->pageKnobs[0]->slider;
    const auto from = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (fake::mouseEvent (slider, from, fake::leftButton, 1000, from));
    slider.mouseDrag (fake::mouseEvent (slider, from.translated (0, -30), fake::leftButton, 1010, from, 1, true));
}, 1 };

const OpenCase railSteps { "engine B's depth rail arrow burst", "b_depth", [] (TestWindow& w)
{
    // A right-arrow on column B's depth rail begins one gesture on "b_depth" and leaves it open.
    fake::key (*w.getColumn (1)->depthRail, juce::KeyPress::rightKey);
}, 1 };

const OpenCase timeWheel { "engine A's time readout wheel burst", "a_division", [] (TestWindow& w)
{
    auto& block = w.getColumn (0)->timeBlock;
    const auto at = ControlsTestAccess::getReadoutArea (block).getCentre().toFloat();
    // Wheel move with no buttons and a click count of 0 over the readout area's centre; the 0.42
    // delta begins a gesture on "a_division" that stays open.
    block.mouseWheelMove (fake::mouseEvent (block, at, {}, 1000.0, at, 0), fake::wheelDetails (0.42f));
}, 1 };

INSTANTIATE_TEST_SUITE_P (Open, WindowInteractions, ::testing::Values (knobDrag, knobSteps, readoutEdit, stageDrag,
                                                                      feedbackDrag, pageKnobDrag, railSteps, timeWheel));

//==============================================================================
TEST_F (WindowRig, APressOnALaneEndsThatEnginesDragsButNotItsPageKnobs)
{
    GestureRecorder recorder (processor);
    // Lays out the columns and the stage before any drag is opened.
    finishIntro();
    feedbackDrag.open (*window);
    pageKnobDrag.open (*window);
    const auto bFeedback = window->getColumn (1)->feedbackKnob.get();
    const auto from = bFeedback->slider.getLocalBounds().getCentre().toFloat();
    // A third drag, on engine B's feedback, so that a press on each lane has an open drag of its
    // own to end.
    bFeedback->slider.mouseDown (fake::mouseEvent (bFeedback->slider, from, fake::leftButton, 1000, from));
    bFeedback->slider.mouseDrag (fake::mouseEvent (bFeedback->slider, from.translated (0, -30), fake::leftButton, 1010, from, 1, true));
    ASSERT_EQ (recorder.begins ("b_feedback"), 1);

    // The stage asks before a press on lane A.
    window->getStage().onBeforeLaneInteraction (0);

    EXPECT_EQ (recorder.ends ("a_feedback"), 1);
    EXPECT_EQ (recorder.ends ("b_age"), 0);       // another engine's page knob
    EXPECT_EQ (recorder.ends ("b_feedback"), 0);  // the other engine

    window->getStage().onBeforeLaneInteraction (1);
    EXPECT_EQ (recorder.ends ("b_feedback"), 1);
    EXPECT_EQ (recorder.ends ("b_age"), 0);       // page knobs are left alone
    // Ends the drags still open (B's page knob), so the well-formed check sees every begin
    // matched.
    window->cancelAllInteractions();
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

TEST_F (WindowRig, AnInteractionStartingInAColumnEndsTheStagesOpenDrag)
{
    GestureRecorder recorder (processor);
    finishIntro();
    stageDrag.open (*window);
    ASSERT_EQ (recorder.begins ("a_depth"), 1);

    // A key on engine B's depth rail ends a drag on engine A's stage lane, so a column interaction
    // ends the stage drag whatever the engine.
    fake::key (*window->getColumn (1)->depthRail, juce::KeyPress::rightKey);
    EXPECT_EQ (recorder.ends ("a_depth"), 1);
    window->cancelAllInteractions();
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

//==============================================================================
class WindowPresetBox : public WindowRig
{
protected:
    // Each test gets a fresh window with the recorder already listening.
    WindowPresetBox() { makeWindow(); }

    /** Chooses an item of the box's own list, as its menu does. */
    void choose (int itemId)
    {
        auto& box = window->getPresetBox();
        // dontSendNotification keeps the box from calling onChange itself; the explicit call that
        // follows makes exactly one change, as a menu choice does.
        box.setSelectedId (itemId, juce::dontSendNotification);
        box.onChange();
    }

    GestureRecorder recorder { processor };
};

TEST_F (WindowPresetBox, ChoosingAProgrammeEndsWhatIsOpenThenLoadsItAsOneUndoStep)
{
    // Empties the undo history so the description checked below can only come from the load.
    processor.undoManager.clearUndoHistory();
    knobDrag.open (*window);
    const auto mixDragged = plain ("mix");
    // Clears the drag's begin, so the first recorded event must be whatever choose() causes.
    recorder.clear();

    choose (6);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (window->getPresetBox().getSelectedId(), 6);

    // the drag ended before the programme's values came in
    ASSERT_FALSE (recorder.events.empty());
    // An end on "mix" coming first shows the drag was closed before any of the programme's values
    // arrived.
    EXPECT_EQ (recorder.events.front().id, "mix");
    EXPECT_EQ (recorder.events.front().kind, Kind::end);
    EXPECT_EQ (recorder.ends ("mix"), 1);

    EXPECT_EQ (processor.undoManager.getUndoDescription(), Editor::StepNames::loadPreset);
    lmr::UndoSteps steps (processor.valueTreeState);
    ASSERT_TRUE (steps.undo());
    // One undo brings back the dragged value, so the whole load was a single step.
    EXPECT_FLOAT_EQ (plain ("mix"), mixDragged);
}

TEST_F (WindowPresetBox, TheCurrentProgrammeReloadsOnlyAfterAUserPreset)
{
    choose (6);
    setPlain ("a_feedback", 99.0f);

    // Choosing the already current programme again does not reload it, so the edited 99 survives.
    choose (6);
    EXPECT_FLOAT_EQ (plain ("a_feedback"), 99.0f);

    window->getPresetBox().reselectFactoryItem = true;
    // With reselectFactoryItem set, the same choice reloads the programme and the flag is cleared.
    choose (6);
    EXPECT_NE (plain ("a_feedback"), 99.0f);
    EXPECT_FALSE (window->getPresetBox().reselectFactoryItem);
}

TEST_F (WindowPresetBox, AUserPresetActionStopsWhenTheHostDeletesTheWindowFirst)
{
    knobDrag.open (*window);
    recorder.onEvent = [this] (const GestureRecorder::Event& e)
    {
        if (e.kind == Kind::end)
            window.reset();
    };

    auto& box = window->getPresetBox();
    // beforeMenuAction reports false when the window is deleted while it ends the open drag, so
    // the action goes no further.
    EXPECT_FALSE (box.beforeMenuAction());
    recorder.onEvent = nullptr;
    EXPECT_EQ (window, nullptr);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());

    // Through the box's own menu path: no dialog, nothing touched after the window went.
    makeWindow();
    knobDrag.open (*window);
    recorder.onEvent = [this] (const GestureRecorder::Event& e)
    {
        if (e.kind == Kind::end)
            window.reset();
    };

    // Takes the box's own menu path for its save item; the host deletes the window at the drag's
    // end, before any dialog.
    window->getPresetBox().handleMenuResult (10000 + sarvel::presets::PresetComboBox::saveItem);
    recorder.onEvent = nullptr;
    EXPECT_EQ (window, nullptr);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

TEST_F (WindowPresetBox, ShowsAUserPresetOnceItsSaveOrRenameHasFinished)
{
    auto& manager = window->getPresetManager();
    auto& box = window->getPresetBox();
    // A random suffix keeps this preset from colliding with one already in the user's store.
    const juce::String name ("Window box " + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));

    // A save from its dialog ends after the menu has gone.
    ASSERT_TRUE (manager.save (name, true).wasOk());
    // The box shows the saved name as soon as save returns.
    EXPECT_EQ (box.getText(), name);

    auto listing = sarvel::presets::listPresets (manager.getStoreConfig());
    const auto entry = std::find_if (listing.begin(), listing.end(), [&] (const auto& e) { return e.name == name.toStdString(); });
    ASSERT_NE (entry, listing.end());

    manager.renamePreset (*entry, name + " two");
    // A rename of the current preset is reflected in the box's text.
    EXPECT_EQ (box.getText(), name + " two");

    // Deleting the current preset shows the programme again.
    listing = sarvel::presets::listPresets (manager.getStoreConfig());
    const auto renamed = std::find_if (listing.begin(), listing.end(), [&] (const auto& e) { return e.name == (name + " two").toStdString(); });
    ASSERT_NE (renamed, listing.end());
    manager.deletePreset (*renamed);
    // With the current preset deleted, the box goes back to the programme's item (programme index
    // plus one).
    EXPECT_EQ (box.getSelectedId(), processor.getCurrentProgram() + 1);
    EXPECT_EQ (box.getText(), "Default");
}

TEST_F (WindowPresetBox, LoadingAUserPresetIsOneUndoStep)
{
    auto& manager = window->getPresetManager();
    const juce::String name ("Window undo " + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
    // Saved at 80, then moved to 20, so the load has a visible change to make and undo.
    setPlain ("a_feedback", 80.0f);
    ASSERT_TRUE (manager.save (name, true).wasOk());
    setPlain ("a_feedback", 20.0f);

    auto listing = sarvel::presets::listPresets (manager.getStoreConfig());
    const auto entry = std::find_if (listing.begin(), listing.end(), [&] (const auto& e) { return e.name == name.toStdString(); });
    ASSERT_NE (entry, listing.end());

    manager.loadPreset (*entry);
    EXPECT_FLOAT_EQ (plain ("a_feedback"), 80.0f);
    EXPECT_EQ (window->getPresetBox().getText(), name);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), Editor::StepNames::loadPreset);

    lmr::UndoSteps steps (processor.valueTreeState);
    ASSERT_TRUE (steps.undo());
    EXPECT_FLOAT_EQ (plain ("a_feedback"), 20.0f);
    // Nothing is left to undo after the load, so the setPlain changes made no undo steps of their
    // own.
    EXPECT_FALSE (steps.canUndo());

    // Removes the preset so the user store is left as the test found it.
    manager.deletePreset (*entry);
}
} // namespace
