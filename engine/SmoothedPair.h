// Target/current pair for per-block parameters that glide per sample.
#pragma once

#include <algorithm>
#include <cmath>

/** The target is set once per block; the current value follows it per sample. A one-pole
    in float stalls short of its target, so the step lands on the target once it is within
    1e-6 or no longer moves: a bypass, freeze or switch-off must end exactly there. */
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
        const float next = current + (target - current) * coefficient;
        current = (std::abs (target - next) <= 1.0e-6f || next == current) ? target : next;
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
