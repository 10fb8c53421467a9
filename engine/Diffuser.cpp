// Loop diffusion of both channels: allpass sizing and the amount mapping.
#include "engine/Diffuser.h"

Diffuser::Diffuser()
{
    prepare (48000.0);
}

void Diffuser::prepare (double newSampleRate)
{
    chain.prepare (newSampleRate, { { { 2.39, 0.0 }, { 4.73, 0.0 }, { 7.91, 1.0 }, { 12.97, -1.0 } } });
}

void Diffuser::update (float diffuse, bool ghost) noexcept
{
    // The amount is mapped again only when the diffusion or the GHOST switch changes; the target
    // is still set every block.
    if (amountFrom.changed (diffuse, ghost))
    {
        double d = lmr::dsp::clampOrLow (diffuse, 0.0f, 1.0f);
        // Under GHOST the diffusion never falls below 0.35.
        if (ghost)
            d = std::fmax (d, 0.35);
        amount = AllpassChain<4, 2>::amountFor (d);
    }
    chain.setAmountTarget (amount);
}
