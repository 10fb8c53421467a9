// How long the effect rings on after its input stops, as the host is told.
#pragma once

#include "engine/EngineParameters.h"

namespace lmr
{
inline constexpr double shortestTailSeconds = 10.0;
inline constexpr double longestTailSeconds = 60.0;

/** The latest first echo of the engines that are heard, plus the time its repeats take to
    fall 60 dB below the input, within 10 and 60 s; infinite for a loop that never falls (freeze,
    or a gain of 1 or more per pass through the loop), which VST3 tells as its infinite tail. In
    SERIAL the second engine rings on what the first one leaves. Worked out from the settings
    alone, without allocating or locking. */
double tailSeconds (const EngineParameters& a, const EngineParameters& b, const GlobalParameters& g) noexcept;
} // namespace lmr
