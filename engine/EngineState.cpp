// What one engine's runs carry: the wow and flutter drawn ahead of the runs, and how long the
// next run may be.
#include "engine/EngineState.h"

#include "engine/EngineRun.h"

#include <algorithm>

EngineState::EngineState() = default;
EngineState::~EngineState() = default;

void EngineState::topUpModulation (int wanted) noexcept
{
    if (modulationCount < wanted)
    {
        WowFlutter::fillPair (wowFlutter[0], wowFlutter[1], modulationAhead[0] + modulationCount, modulationAhead[1] + modulationCount,
                              wanted - modulationCount);
        modulationCount = wanted;
    }

    // The run's reads are planned over whole groups past its end: those places take the last
    // sample's modulation, which moves neither the run's length nor any read of the run.
    for (int k = modulationCount; k < DelayLine::readWidth (modulationCount); ++k)
        for (int c = 0; c < 2; ++c)
            modulationAhead[c][k] = modulationAhead[c][modulationCount - 1];
}

int EngineState::runLength (int wanted) const noexcept
{
    // The loop tap of the run's last sample must read a sample written before the run began.
    // The lowest modulation is taken over the wanted samples rounded up to four (the places
    // past them repeat the last), two at a time: this file is built for baseline x86-64.
    using V = lmr::lanes::Doubles<2>;
    const int roundedUp = (wanted + 3) & ~3;
    int run = wanted;
    for (int c = 0; c < 2; ++c)
    {
        V lowest = lmr::lanes::load<V> (modulationAhead[c]);
        for (int k = 2; k < roundedUp; k += 2)
            lowest = lmr::lanes::min (lowest, lmr::lanes::load<V> (modulationAhead[c] + k));
        const double shortest = loopTime[c].shortestLoopRead (std::min (lowest[0], lowest[1]));
        run = std::min (run, static_cast<int> (shortest) - 1);
    }
    return std::max (run, 1);
}

void EngineState::consumeModulation (int run) noexcept
{
    for (int c = 0; c < 2; ++c)
        std::copy (modulationAhead[c] + run, modulationAhead[c] + modulationCount, modulationAhead[c]);
    modulationCount -= run;
}
