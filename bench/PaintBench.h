// What the benchmarks that paint share: meters that move as they do while music plays, and a
// main that starts JUCE's GUI side first, for fonts, images and the desktop.
#pragma once

#include "engine/DualEngineCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace tessaline::bench
{
/** The meters of frame n: both engines and the input pulse at their own rates. */
inline void moveMeters (DualEngineCore::Meters& meters, int n)
{
    meters.engineLevel[0] = (n % 7) < 3 ? 0.55f : 0.25f;
    meters.engineLevel[1] = (n % 5) < 2 ? 0.45f : 0.15f;
    meters.inputPeak = (n % 3) == 0 ? 0.4f : 0.1f;
}

inline int runWithJuceGui (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace tessaline::bench
