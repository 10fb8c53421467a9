// Depth smear of both output channels: allpass sizing and the smear mapping.
#include "engine/DepthDiffuser.h"

DepthDiffuser::DepthDiffuser()
{
    prepare (48000.0);
}

void DepthDiffuser::prepare (double newSampleRate)
{
    chain.prepare (newSampleRate, { { { 5.23, 1.0 }, { 9.41, -1.0 } } });
}

void DepthDiffuser::setSmear (float smear) noexcept
{
    if (amountFrom.changed (smear))
        amount = AllpassChain<2, 0>::amountFor (lmr::dsp::clampOrLow (smear, 0.0f, 1.0f));
    chain.setAmountTarget (amount);
}
