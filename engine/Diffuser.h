// Loop diffusion of one channel: four allpasses in series, the last two slowly modulated.
#pragma once

#include "engine/AllpassChain.h"

/** With amount 0 the chain is a pure delay of `getLatency()` samples, which the loop time
    compensates. */
class Diffuser
{
public:
    Diffuser();

    void prepare (double newSampleRate);
    void reset() noexcept { chain.reset(); }

    /** Per block: diffusion 0..1, raised to 0.35 while the engine runs GHOST. */
    void update (float diffuse, bool ghost) noexcept;

    float processSample (float input) noexcept { return chain.processSample (input); }

    /** processSample on `a` here and on `b` in `other`, a twin prepared and set alike. */
    void processPair (Diffuser& other, float& a, float& b) noexcept { chain.processPair (other.chain, a, b); }

    double getLatency() const noexcept { return chain.getLatency(); }
    double getAmountTarget() const noexcept { return chain.getAmountTarget(); }

private:
    AllpassChain<4, 2> chain;
};
