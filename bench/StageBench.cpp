// Cost of one moving frame of the echo stage: the frame update and a full paint with JUCE's
// software renderer, at the stage's size in a 1240 x 840 window; and at a display's pixel scale,
// with the memory its cached pictures hold; and the pictures a settled resize renders again.
#include "editor/controls/EngineCharacter.h"
#include "editor/stage/EchoStageDisplay.h"
#include "editor/window/EditorLayout.h"
#include "processor/LumarestDelayAudioProcessor.h"

#include "bench/PaintBench.h"
#include "tests/editor/stage/StageTestAccess.h"

#include <benchmark/benchmark.h>

namespace
{
enum Caches { allCaches = 0, noComposite = 1, noCaches = 2 };
enum Trains { defaultTrains = 0, longTrains = 1, glidingDepths = 2 };
enum Painting { everyFrame = 0, whenAsked = 1 };

void setPlain (LumarestDelayAudioProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** One frame while music plays: the meters move, the stage glides and paints all of itself,
    on every frame or, as in the window, only on the frames it asks to be repainted. */
void stageFrame (benchmark::State& state)
{
    const auto reduced = state.range (0) != 0;
    const auto caches = (Caches) state.range (1);
    const auto trains = (Trains) state.range (2);
    const auto painting = (Painting) state.range (3);

    LumarestDelayAudioProcessor processor;
    auto& meters = processor.core.meters;

    if (trains == longTrains)
    {
        // Engine B repeats 30 times across a span that engine A's long echoes stretch.
        setPlain (processor, "a_feedback", 90.0f);
        setPlain (processor, "b_feedback", 110.0f);
        meters.echoMs[0] = 2400.0f;
        meters.echoMs[1] = 90.0f;
    }

    EchoStageDisplay stage (processor);
    stage.setBottomInset (247);
    stage.setSize (1240, 696);   // stage area 1204 x 429
    stage.setReducedVisualEffects (reduced);
    StageTestAccess::renderer (stage).setCompositeCacheEnabled (caches == allCaches);

    // Opaque, as the window a host shows the stage in.
    juce::Image frame (juce::Image::RGB, stage.getWidth(), stage.getHeight(), true, juce::SoftwareImageType());
    const auto geometry = StageTestAccess::getGeometry (stage);
    juce::Image accentScratch;
    int n = 0;

    const auto runFrame = [&]
    {
        ++n;
        tessaline::bench::moveMeters (meters, n);

        // Depths that keep gliding resize every repeat on every frame, as a depth drag does.
        if (trains == glidingDepths && n % 30 == 0)
        {
            setPlain (processor, "a_depth", (n / 30) % 2 == 0 ? 70.0f : -60.0f);
            setPlain (processor, "b_depth", (n / 30) % 2 == 0 ? -80.0f : 50.0f);
        }
        const auto asked = stage.advanceAnimation (12.5f);

        if (painting == whenAsked && ! asked)
            return;

        if (caches == noCaches)
        {
            // What the frame would draw without any cache: the background, the haze and both
            // lanes' sprites from scratch.
            benchmark::DoNotOptimize (lmr::renderStageBackground (stage.getWidth(), stage.getHeight(), geometry, 1.0f));
            lmr::renderAccentLayer (accentScratch, stage.getWidth(), stage.getHeight(), geometry, 1.0f, StageTestAccess::getAccentColour (stage));
            accentScratch = {};

            for (int lane = 0; lane < 2; ++lane)
                benchmark::DoNotOptimize (lmr::LaneSprites::render (lmr::characterColour (StageTestAccess::getLane (stage, lane).character)));
        }

        juce::Graphics g (frame);
        stage.paintEntireComponent (g, true);
    };

    for (int i = 0; i < 40; ++i)
        runFrame();

    for (auto _ : state)
        runFrame();

    int repeats = 0;

    for (int lane = 0; lane < 2; ++lane)
    {
        const auto& view = StageTestAccess::getLane (stage, lane);
        repeats += lmr::RepeatTrain::layOut (StageTestAccess::getGeometry (stage), view.displayTimeMs, view.displayFeedback, view.displayDepth).count;
    }

    state.counters["repeats"] = (double) repeats;
}

/** One moving frame painted at a display's pixel scale (a host's content scale times the
    screen's): the time, and the memory the stage's cached pictures hold by then. */
void stageFrameAtScale (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    LumarestDelayAudioProcessor processor;
    auto& meters = processor.core.meters;
    EchoStageDisplay stage (processor);
    stage.setBottomInset (247);
    stage.setSize (1240, 696);

    juce::Image frame (juce::Image::RGB, juce::roundToInt (1240 * scale), juce::roundToInt (696 * scale), true, juce::SoftwareImageType());
    int n = 0;

    const auto runFrame = [&]
    {
        ++n;
        tessaline::bench::moveMeters (meters, n);
        stage.advanceAnimation (12.5f);
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        stage.paintEntireComponent (g, true);
    };

    for (int i = 0; i < 40; ++i)
        runFrame();

    for (auto _ : state)
        runFrame();

    state.counters["cacheMB"] = (double) StageTestAccess::renderer (stage).getCacheBytes() / (1024.0 * 1024.0);
}

/** What a settled resize renders again for the stage in a window of that width, a step a frame:
    the background (0), the haze's glows (1) and the rest of the haze (2). */
void stageLayers (benchmark::State& state)
{
    const auto windowWidth = (int) state.range (0);
    const auto step = (int) state.range (1);
    const auto layout = lmr::layOutEditor (windowWidth, windowWidth * 21 / 31, true);
    LumarestDelayAudioProcessor processor;
    EchoStageDisplay stage (processor);
    stage.setBottomInset (layout.stageBottomInset);
    stage.setSize (layout.stage.getWidth(), layout.stage.getHeight());
    const auto geometry = StageTestAccess::getGeometry (stage);
    const auto w = stage.getWidth(), h = stage.getHeight();
    constexpr juce::uint32 tape = 0xffffa94d;
    juce::Image haze;

    for (auto _ : state)
    {
        if (step == 0)
        {
            benchmark::DoNotOptimize (lmr::renderStageBackground (w, h, geometry, 1.0f));
            continue;
        }

        state.PauseTiming();
        haze = {};

        if (step == 2)
            lmr::beginAccentLayer (haze, w, h, geometry, 1.0f, tape);

        state.ResumeTiming();

        if (step == 1)
            lmr::beginAccentLayer (haze, w, h, geometry, 1.0f, tape);
        else
            lmr::finishAccentLayer (haze, w, h, geometry, 1.0f, tape);
    }
}
} // namespace

BENCHMARK (stageLayers)
    ->ArgNames ({ "width", "step" })
    ->ArgsProduct ({ { 1004, 1240, 1860 }, { 0, 1, 2 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (stageFrameAtScale)
    ->ArgNames ({ "scale" })
    ->Args ({ 1 })
    ->Args ({ 2 })
    ->Args ({ 8 })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (stageFrame)
    ->ArgNames ({ "reduced", "caches", "trains", "painting" })
    ->Args ({ 0, allCaches, defaultTrains, everyFrame })
    ->Args ({ 1, allCaches, defaultTrains, everyFrame })
    ->Args ({ 0, noComposite, defaultTrains, everyFrame })
    ->Args ({ 0, noCaches, defaultTrains, everyFrame })
    ->Args ({ 0, allCaches, longTrains, everyFrame })
    ->Args ({ 1, allCaches, longTrains, everyFrame })
    ->Args ({ 0, allCaches, glidingDepths, everyFrame })
    ->Args ({ 0, allCaches, defaultTrains, whenAsked })
    ->Args ({ 1, allCaches, defaultTrains, whenAsked })
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return tessaline::bench::runWithJuceGui (argc, argv);
}
