// Open bursts by undo history: a coalescer's or a feel slider's burst is listed while its gesture
// is open, and ending a history's bursts ends exactly those, once, even when the host deletes a
// source as it hears another one end.
#include "toolkit/ui/FeelSlider.h"
#include "toolkit/ui/GestureCoalescer.h"
#include "toolkit/ui/OpenBurst.h"

#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using halvorn::ui::OpenBurst;
using halvorn::ui::StepGrid;
using tessaline::test::GestureRecorder;
using tessaline::test::ManualTimeline;
using tessaline::test::UiTestProcessor;
using Kind = GestureRecorder::Kind;

constexpr StepGrid fivePercent { StepGrid::normalised, 0.05, 0.01, 0.0 };

/** Something that keeps a gesture open across steps: a coalescer, or a feel slider stepped by
    its arrow keys, bound to one parameter and one undo history. */
class Source
{
public:
    virtual ~Source() = default;
    virtual void step() = 0;
    virtual int afterGestureCalls() const = 0;
};

class CoalescerSource : public Source
{
public:
    CoalescerSource (juce::RangedAudioParameter& parameter, const juce::UndoManager* history)
    {
        coalescer.setParameter (&parameter);
        coalescer.setUndoHistory (history);
        coalescer.setAfterGestureCallback ([calls = afterCalls] { ++*calls; });
    }

    void step() override { coalescer.step (1, fivePercent, false); }
    int afterGestureCalls() const override { return *afterCalls; }

private:
    std::shared_ptr<int> afterCalls = std::make_shared<int> (0);
    halvorn::ui::GestureCoalescer coalescer;
};

/** Bound as a parameter attachment binds a slider: a listener, which JUCE stops calling once a
    call has deleted the slider. */
class SliderSource : public Source,
                     private juce::Slider::Listener
{
public:
    SliderSource (juce::RangedAudioParameter& p, const juce::UndoManager* history) : parameter (p)
    {
        slider.setRange (0.0, 100.0);
        slider.setValue (parameter.convertFrom0to1 (parameter.getValue()), juce::dontSendNotification);
        slider.feel.grid = { StepGrid::absolute, 5.0, 1.0, 0.0 };
        slider.setUndoHistory (history);
        slider.addListener (this);
    }

    ~SliderSource() override
    {
        // as a window's knob does: what it holds open ends while the host still listens
        slider.endStepGesture();
        slider.removeListener (this);
    }

    void step() override { slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); }
    int afterGestureCalls() const override { return afterCalls; }

private:
    void sliderDragStarted (juce::Slider*) override { parameter.beginChangeGesture(); }

    void sliderDragEnded (juce::Slider*) override
    {
        ++afterCalls;
        parameter.endChangeGesture();
    }

    void sliderValueChanged (juce::Slider*) override
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) slider.getValue()));
    }

    juce::RangedAudioParameter& parameter;
    halvorn::ui::FeelSlider slider;
    int afterCalls = 0;
};

enum class SourceKind { coalescer, slider };

void PrintTo (SourceKind kind, std::ostream* os) { *os << (kind == SourceKind::coalescer ? "coalescer" : "feel slider"); }

std::unique_ptr<Source> makeSource (SourceKind kind, juce::RangedAudioParameter& parameter, const juce::UndoManager* history)
{
    if (kind == SourceKind::coalescer)
        return std::make_unique<CoalescerSource> (parameter, history);

    return std::make_unique<SliderSource> (parameter, history);
}

class OpenBursts : public ::testing::TestWithParam<SourceKind>
{
protected:
    UiTestProcessor processor;
    juce::UndoManager otherHistory;
    GestureRecorder recorder { processor };
    ManualTimeline timeline;
};

TEST_P (OpenBursts, EndingAHistorysBurstsEndsOnlyThoseOfThatHistory)
{
    auto mine = makeSource (GetParam(), processor.parameter ("mix"), &processor.undoManager);
    auto theirs = makeSource (GetParam(), processor.parameter ("pan"), &otherHistory);
    mine->step();
    mine->step();
    theirs->step();
    ASSERT_EQ (recorder.begins ("mix"), 1);

    OpenBurst::endAll (&processor.undoManager);
    EXPECT_EQ (recorder.ends ("mix"), 1);
    EXPECT_EQ (mine->afterGestureCalls(), 1);
    EXPECT_EQ (recorder.ends ("pan"), 0);

    // Ended once: nothing more to end, and the next step is a burst of its own.
    OpenBurst::endAll (&processor.undoManager);
    EXPECT_EQ (recorder.ends ("mix"), 1);
    mine->step();
    EXPECT_EQ (recorder.begins ("mix"), 2);

    OpenBurst::endAll (&otherHistory);
    EXPECT_EQ (recorder.ends ("pan"), 1);
    OpenBurst::endAll (&processor.undoManager);
    EXPECT_EQ (recorder.ends ("mix"), 2);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

TEST_P (OpenBursts, ABurstWithoutAHistoryIsNotListed)
{
    auto source = makeSource (GetParam(), processor.parameter ("mix"), nullptr);
    source->step();
    OpenBurst::endAll (&processor.undoManager);
    EXPECT_EQ (recorder.ends ("mix"), 0);

    source.reset();
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

TEST_P (OpenBursts, AHostDeletingTheOtherSourceAsItHearsAnEndLeavesEveryGestureEndedOnce)
{
    auto first = makeSource (GetParam(), processor.parameter ("mix"), &processor.undoManager);
    auto second = makeSource (GetParam(), processor.parameter ("pan"), &processor.undoManager);
    first->step();
    second->step();

    recorder.onEvent = [&] (const GestureRecorder::Event& e)
    {
        if (e.kind == Kind::end)
        {
            first.reset();
            second.reset();
        }
    };

    OpenBurst::endAll (&processor.undoManager);
    recorder.onEvent = nullptr;

    EXPECT_EQ (recorder.ends ("mix"), 1);
    EXPECT_EQ (recorder.ends ("pan"), 1);
    EXPECT_TRUE (recorder.gesturesAreWellFormed());
}

INSTANTIATE_TEST_SUITE_P (Sources, OpenBursts, ::testing::Values (SourceKind::coalescer, SourceKind::slider),
                          [] (const auto& testInfo) { return testInfo.param == SourceKind::coalescer ? "coalescer" : "feelSlider"; });
} // namespace
