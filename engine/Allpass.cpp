// One allpass of the diffusers: sizing and clearing.
#include "engine/Allpass.h"

#include <cmath>

void Allpass::prepare (double sampleRate, double timeMs, bool isModulated)
{
    length = std::max (32, static_cast<std::int32_t> (std::lround (timeMs * 0.001 * sampleRate)));
    buffer.assign (2 * static_cast<std::size_t> (length + 1), 0.0f);
    writeIndex = 0;
    modulated = isModulated;
    // the modulation swings 12 samples either way, so the base keeps 14 clear of the write
    baseLength = modulated ? length - 14 : length;
}

void Allpass::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}
