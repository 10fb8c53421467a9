// Target/current pairs for per-block parameters that glide per sample, alone or side by side.
#pragma once

#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>

LMR_LANES_BEGIN

namespace lmr::dsp
{
/** One step of one-pole glides toward their targets, lane by lane. A one-pole in float stalls
    short of its target, so the step lands on the target once it is within 1e-6 or no longer
    moves: a bypass, freeze or switch-off must end exactly there. */
template <typename V>
LMR_LANES_INLINE V glideStep (V current, V target, V coefficient) noexcept
{
    const V next = current + (target - current) * coefficient;
    return lmr::lanes::select ((lmr::lanes::abs (target - next) <= 1.0e-6f) | (next == current), target, next);
}
} // namespace lmr::dsp

/** The target is set once per block; the current value follows it per sample. */
struct SmoothedPair
{
    float target = 0.0f;
    float current = 0.0f;

    void snap() noexcept { current = target; }

    /** False once the pair sits on its target. step() lands exactly there, so a settled pair
        stays put until its target changes and need not be stepped. */
    bool isMoving() const noexcept { return current != target; }

    float step (float coefficient) noexcept
    {
        using V = lmr::lanes::Floats<1>;
        current = lmr::dsp::glideStep (V { current }, V { target }, V { coefficient })[0];
        return current;
    }

    /** Linear slide by at most maxStep per sample. */
    float slide (float maxStep) noexcept
    {
        if (current < target)
            current = std::min (current + maxStep, target);
        else if (current > target)
            current = std::max (current - maxStep, target);
        return current;
    }
};

/** Sixteen pairs side by side, each with its own coefficient, stepped together. */
struct PairBank
{
    static constexpr int size = 16;

    alignas (16) float target[size] {};
    alignas (16) float current[size] {};
    alignas (16) float coefficient[size] {};

    bool isMoving() const noexcept
    {
        bool moving = false;
        for (int i = 0; i < size; ++i)
            moving = moving || current[i] != target[i];
        return moving;
    }

    void snap (int index) noexcept { current[index] = target[index]; }

    // eight at a time: two instructions' worth in an AVX2 build
    void step() noexcept
    {
        using V = lmr::lanes::Floats<8>;
        for (int i = 0; i < size; i += 8)
            lmr::lanes::store (current + i, lmr::dsp::glideStep (lmr::lanes::load<V> (current + i), lmr::lanes::load<V> (target + i),
                                                                 lmr::lanes::load<V> (coefficient + i)));
    }
};

LMR_LANES_END
