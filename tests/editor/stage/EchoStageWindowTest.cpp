// The stage in a real window on a desktop: frames from the display's vertical blank repaint it,
// and its lane menu opens inside the window and closes without a choice.
#include "tests/editor/stage/EchoStageRig.h"

#include "tests/support/Desktop.h"

namespace
{
using tessaline::test::hasDisplay;
using tessaline::test::pumpUntil;
using namespace stagetest;

// Counts paint calls so the test can tell that frames from the vertical blank really repaint the
// stage, not only advance its animation.
class CountingStage : public TestStage
{
public:
    using TestStage::TestStage;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        // Runs the stage's own painting so the saved snapshots show exactly what the stage draws.
        EchoStageDisplay::paint (g);
    }

    int paints = 0;
};

TEST (EchoStageWindow, RunsOnTheDisplaysFramesAndOpensItsMenuInside)
{
    // The test relies on a real desktop window, so machines without a display skip it instead of
    // failing.
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    LumarestDelayAudioProcessor processor;
    juce::DocumentWindow window ("Echo stage", juce::Colours::black, 0, false);
    auto* stage = new CountingStage (processor);
    stage->setBottomInset (247);
    stage->setSize (1240, 696);
    // The window owns the stage from here and sizes itself to the stage's 1240 x 696, so the stage
    // created with new is deleted along with the window.
    window.setContentOwned (stage, true);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    window.addToDesktop();
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);

    int frames = 0;
    double last = -1.0;
    // Each vertical blank advances the animation by the real time since the previous frame,
    // clamped to 0 to 100 ms; the first frame has no previous time and uses 16.7 ms.
    juce::VBlankAttachment vblank (stage, [&]
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        stage->advanceAnimation (last < 0.0 ? 16.7f : (float) juce::jlimit (0.0, 100.0, now - last));
        last = now;
        ++frames;
        // Alternates engine 0's meter between 0.6 and 0.2 every three frames, so the stage always
        // has changing input to animate.
        processor.core.meters.engineLevel[0] = (frames % 6) < 3 ? 0.6f : 0.2f;
    });

    // More than ten frames and more than ten paints show the vertical blank keeps driving
    // repaints, not just a single first paint.
    ASSERT_TRUE (pumpUntil ([&] { return frames > 10 && stage->paints > 10; }));
    ASSERT_TRUE (stage->isShowing());
    fake::saveRender (window.createComponentSnapshot (window.getLocalBounds()), "stage-window");

    const auto menusBefore = window.getNumChildComponents();
    std::vector<int> before;
    // Records the lane of each lane interaction the stage announces; lane 1's node is then checked
    // to be hit-tested as lane 1 before it is right-clicked.
    stage->onBeforeLaneInteraction = [&] (int lane) { before.push_back (lane); };
    const auto at = juce::Point<float> (stage->getLane (1).nodeX, stage->getLane (1).nodeY);
    ASSERT_EQ (stage->findPartAt (at).lane, 1);
    stage->mouseDown (fake::mouseEvent (*stage, at, fake::rightButton, 1000.0, at));

    // The menu opens inside the window.
    EXPECT_TRUE (pumpUntil ([&] { return window.getNumChildComponents() > menusBefore; }));
    EXPECT_EQ (stage->getFocusedLane(), 1);
    // The single right-click announces lane 1 twice.
    EXPECT_EQ (before, (std::vector<int> { 1, 1 }));
    fake::saveRender (window.createComponentSnapshot (window.getLocalBounds()), "stage-window-lane-menu");

    // Closes the menu without a choice; the window's child count falling back to its earlier value
    // shows the menu component left the window.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpUntil ([&] { return window.getNumChildComponents() == menusBefore; }));
}
} // namespace
