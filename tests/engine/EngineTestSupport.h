// Shared fixtures of the engine tests: neutral parameter records, impulse helpers and a tone meter.
#pragma once

#include "engine/EngineParameters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace tessaline::test
{
/** A clean engine: STUDIO, no feedback, filter, drive, diffusion, pitch, depth or noise, so
    an impulse comes back as an impulse. */
inline EngineParameters neutralEngine (float timeMs)
{
    EngineParameters e;
    e.on = true;
    e.sync = false;
    e.time = timeMs;
    e.timeMode = TimeMode::repitch;
    e.feedback = 0.0f;
    e.character = Character::studio;
    e.age = 0.0f;
    e.noise = false;
    e.filterType = FilterType::off;
    e.drive = 0.0f;
    e.diffuse = 0.0f;
    e.pitch = 0.0f;
    e.depth = 0.0f;
    e.pan = 0.0f;
    e.width = 1.0f;
    e.level = 0.0f;
    e.reverse = false;
    return e;
}

/** Globals that leave the engines alone: no swing, nudge, ducking or freeze, full wet. */
inline GlobalParameters neutralGlobals()
{
    GlobalParameters g;
    g.mix = 1.0f;
    g.pingPongCollapse = true;
    return g;
}

/** n samples of silence with one impulse at `at`; half scale, as the loop's soft clip starts
    at 0.8. */
inline std::vector<float> impulseAt (int n, int at, float value = 0.5f)
{
    std::vector<float> x (static_cast<std::size_t> (n), 0.0f);
    x[static_cast<std::size_t> (at)] = value;
    return x;
}

/** A 220 Hz tone at 0.3 whose sides differ in phase, faded in over 50 ms at 48 kHz so that no
    echo of its onset bends more sharply than the tone itself. */
inline std::pair<std::vector<float>, std::vector<float>> phasedTone (int n)
{
    std::vector<float> left (static_cast<std::size_t> (n)), right (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const double phase = 2.0 * 3.14159265358979 * 220.0 * i / 48000.0;
        const double onset = 0.5 - 0.5 * std::cos (3.14159265358979 * std::min (i / 2400.0, 1.0));
        left[static_cast<std::size_t> (i)] = static_cast<float> (0.3 * onset * std::sin (phase));
        right[static_cast<std::size_t> (i)] = static_cast<float> (0.3 * onset * std::sin (phase + 1.5));
    }
    return { left, right };
}

/** Index of the first sample whose magnitude exceeds the threshold, or -1. */
inline int firstAbove (const std::vector<float>& x, float threshold, std::size_t from = 0)
{
    for (std::size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return static_cast<int> (i);
    return -1;
}

/** Indices of the local peaks above the threshold, in order (one per echo for clean echoes). */
inline std::vector<int> peaksAbove (const std::vector<float>& x, float threshold)
{
    std::vector<int> peaks;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const float m = std::abs (x[i]);
        if (m <= threshold)
            continue;
        const float before = i > 0 ? std::abs (x[i - 1]) : 0.0f;
        const float after = i + 1 < x.size() ? std::abs (x[i + 1]) : 0.0f;
        if (m >= before && m > after)
            peaks.push_back (static_cast<int> (i));
    }
    return peaks;
}

inline bool allFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

/** Largest jump between neighbouring samples over [from, to): a click stands out as a step. */
inline float largestStep (const std::vector<float>& x, int from, int to)
{
    float step = 0.0f;
    for (int i = std::max (from, 1); i < to; ++i)
        step = std::max (step, std::abs (x[static_cast<std::size_t> (i)] - x[static_cast<std::size_t> (i - 1)]));
    return step;
}

/** Sharpest bend over [from, to): the largest second difference. A step bends as sharply as
    it jumps, while a low tone bends by its amplitude times (2 pi f / rate) squared. */
inline float largestBend (const std::vector<float>& x, int from, int to)
{
    float bend = 0.0f;
    for (int i = std::max (from, 2); i < to; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        bend = std::max (bend, std::abs (x[k] - 2.0f * x[k - 1] + x[k - 2]));
    }
    return bend;
}

/** Amplitude of the component at frequencyHz in x over [start, start + n): one bin of a DFT. */
template <typename Sample>
double toneAmplitude (const std::vector<Sample>& x, int start, int n, double frequencyHz, double sampleRate)
{
    const double twoPi = 6.283185307179586476925;
    double c = 0.0, s = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double w = twoPi * frequencyHz * (start + i) / sampleRate;
        c += x[(size_t) (start + i)] * std::cos (w);
        s += x[(size_t) (start + i)] * std::sin (w);
    }

    return 2.0 * std::sqrt (c * c + s * s) / n;
}
} // namespace tessaline::test
