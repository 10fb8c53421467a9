// Counters every benchmark of the audio path reports: time per stereo frame and real-time factor.
#pragma once

#include <benchmark/benchmark.h>

/** frames: stereo frames processed over the whole run. Prints as seconds per frame with an
    SI prefix (so "420n" is 420 ns) and as multiples of real time. */
inline void reportPerFrame (benchmark::State& state, double frames, double sampleRate)
{
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}
