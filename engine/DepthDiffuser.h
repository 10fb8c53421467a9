// Depth smear of one channel's output: two modulated allpasses in series.
#pragma once

#include "engine/AllpassChain.h"

/** Smears repeats that the depth pushes back. Its latency is compensated by the output taps
    of the loop, except in the short-echo zone where the engine blends it out. */
class DepthDiffuser
{
public:
    DepthDiffuser();

    void prepare (double newSampleRate);
    void reset() noexcept { chain.reset(); }

    /** Per block: the depth smear 0..1. */
    void setSmear (float smear) noexcept;

    float processSample (float input) noexcept { return chain.processSample (input); }

    /** processSample on `a` here and on `b` in `other`, a twin prepared and set alike. */
    void processPair (DepthDiffuser& other, float& a, float& b) noexcept { chain.processPair (other.chain, a, b); }

    double getLatency() const noexcept { return chain.getLatency(); }
    double getAmountTarget() const noexcept { return chain.getAmountTarget(); }

private:
    AllpassChain<2, 0> chain;
};
