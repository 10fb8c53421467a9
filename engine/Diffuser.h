// Loop diffusion of both channels of an engine: four allpasses in series, the last two slowly modulated.
#pragma once

#include "engine/AllpassChain.h"
#include "engine/LastInputs.h"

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

    /** n samples of the left and right lanes in place. */
    void processRun (float* left, float* right, int n) noexcept { chain.processRun (left, right, n); }

    void processSample (float& left, float& right) noexcept { chain.processSample (left, right); }

    /** The same value in both lanes: the left lane's output. */
    float processSample (float input) noexcept { return chain.processSample (input); }

    /** The chain itself, for runs that take several engines' diffusers side by side. */
    using Chain = AllpassChain<4, 2>;
    Chain& getChain() noexcept { return chain; }

    double getLatency() const noexcept { return chain.getLatency(); }
    double getAmountTarget() const noexcept { return chain.getAmountTarget(); }

private:
    Chain chain;
    lmr::dsp::LastInputs<float, bool> amountFrom;   // the diffusion and the GHOST switch `amount` is for
    double amount = 0.0;
};
