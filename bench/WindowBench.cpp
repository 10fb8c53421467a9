// Cost of one frame of the whole window while the echo stage moves: the frame clock's work and a
// paint with JUCE's software renderer, at the opening and the largest size; and the cost of a
// resize as a host's drag makes them, one size after another, each followed by its frame.
#include "editor/window/EditorLayout.h"
#include "editor/window/HeaderLogo.h"
#include "editor/window/LumarestDelayAudioProcessorEditor.h"
#include "processor/LumarestDelayAudioProcessor.h"

#include "bench/PaintBench.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
/** The window, showing as far as its frame clock is concerned (there is no display here). */
class ShownWindow : public LumarestDelayAudioProcessorEditor
{
public:
    using LumarestDelayAudioProcessorEditor::LumarestDelayAudioProcessorEditor;

protected:
    bool isShowingForFrames() const override { return true; }
};

enum Region { wholeWindow = 0, stageRegion = 1 };

/** Frame n of the window while music plays: the meters move, every animation advances and the
    window paints the area into the frame. */
void runFrame (ShownWindow& window, DualEngineCore::Meters& meters, int n, juce::Image& frame, juce::Rectangle<int> area)
{
    tessaline::bench::moveMeters (meters, n);
    window.advanceFrame (12.5f);

    juce::Graphics g (frame);
    g.reduceClipRegion (area);
    window.paintEntireComponent (g, true);
}

/** One 80 fps frame while music plays: the meters move, the window advances every animation
    and paints, either all of itself or the stage's area, which the stage asks for when it moves
    (the floating bar and the columns over it are painted with it). */
void windowFrame (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    const auto height = width * 21 / 31;
    const auto region = (Region) state.range (1);

    LumarestDelayAudioProcessor processor;
    auto& meters = processor.core.meters;
    ShownWindow window (processor);
    window.setSize (width, height);

    // Opaque, as the window a host shows it in.
    juce::Image frame (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    const auto stageArea = lmr::layOutEditor (width, height, lmr::getHeaderLogo().isValid()).stage;
    const auto area = region == wholeWindow ? window.getLocalBounds() : stageArea;
    int n = 0;

    // Past the intro, with every cache warm.
    for (int i = 0; i < 60; ++i)
        runFrame (window, meters, ++n, frame, area);

    for (auto _ : state)
        runFrame (window, meters, ++n, frame, area);
}

/** A host dragging the window's corner: every step a new size within the limits, laid out (what
    a host's onSize waits for) and then painted whole in the frame that follows. The sizes run
    from the smallest to the largest and back, 31:21 as the window keeps them. */
void windowResize (benchmark::State& state)
{
    const auto painted = state.range (0) != 0;
    LumarestDelayAudioProcessor processor;
    auto& meters = processor.core.meters;
    ShownWindow window (processor);
    window.setSize (1240, 840);

    juce::Image frame (juce::Image::RGB, 1860, 1260, true, juce::SoftwareImageType());
    std::vector<juce::Point<int>> sizes;

    for (int width = 1004; width <= 1860; width += 24)
        sizes.push_back ({ width, juce::roundToInt (width * 21.0 / 31.0) });

    for (int i = (int) sizes.size() - 2; i > 0; --i)
        sizes.push_back (sizes[(size_t) i]);

    size_t step = 0;
    int n = 0;

    for (int i = 0; i < 60; ++i)
        runFrame (window, meters, ++n, frame, window.getLocalBounds());

    for (auto _ : state)
    {
        const auto size = sizes[step++ % sizes.size()];
        window.setSize (size.x, size.y);

        if (painted)
            runFrame (window, meters, ++n, frame, window.getLocalBounds());
    }
}
} // namespace

BENCHMARK (windowResize)
    ->ArgNames ({ "painted" })
    ->Args ({ 0 })
    ->Args ({ 1 })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (windowFrame)
    ->ArgNames ({ "width", "region" })
    ->Args ({ 1240, wholeWindow })
    ->Args ({ 1240, stageRegion })
    ->Args ({ 1860, wholeWindow })
    ->Args ({ 1860, stageRegion })
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return tessaline::bench::runWithJuceGui (argc, argv);
}
