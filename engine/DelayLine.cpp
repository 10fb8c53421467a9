// Loop buffer of one channel: sizing and clearing.
#include "engine/DelayLine.h"

#include <algorithm>
#include <cmath>

std::int32_t DelayLine::sizeForRate (double sampleRate) noexcept
{
    // At 48000 Hz, 17 s plus 8 samples is 816008, which the loop doubles up to 1048576 (2^20); a
    // power of two lets the mask wrap indices.
    const auto needed = static_cast<std::int64_t> (std::ceil (17.0 * sampleRate)) + 8;
    std::int64_t result = 1;
    while (result < needed)
        result <<= 1;
    return static_cast<std::int32_t> (result);
}

void DelayLine::prepare (double sampleRate)
{
    size = sizeForRate (sampleRate);
    mask = size - 1;
    // The guard samples past the end hold the mirrored start of the ring.
    buffer.assign (static_cast<std::size_t> (size + guard), 0.0f);
    writeIndex = 0;
}

void DelayLine::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}
