// Depth smear of both output channels of an engine: two modulated allpasses in series.
#pragma once

#include "engine/AllpassChain.h"
#include "engine/LastInputs.h"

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

    /** n samples of the left and right lanes in place. */
    void processRun (float* left, float* right, int n) noexcept { chain.processRun (left, right, n); }

    void processSample (float& left, float& right) noexcept { chain.processSample (left, right); }

    /** The same value in both lanes: the left lane's output. */
    float processSample (float input) noexcept { return chain.processSample (input); }

    /** The chain itself, for runs that take several engines' diffusers side by side. */
    using Chain = AllpassChain<2, 0>;
    Chain& getChain() noexcept { return chain; }

    double getLatency() const noexcept { return chain.getLatency(); }
    double getAmountTarget() const noexcept { return chain.getAmountTarget(); }

private:
    Chain chain;
    lmr::dsp::LastInputs<float> amountFrom;   // the smear `amount` is for
    double amount = 0.0;
};
