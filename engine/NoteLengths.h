// Lengths of the 21 note values in whole notes, as the engine needs them for synced times.
#pragma once

#include <algorithm>

/** Index order: for 1/64, 1/32, ... 1/1, the triplet, the straight and the dotted value.
    The engine keeps its own copy of the lengths so that it needs nothing above it. */
inline double wholeNotesForDivision (int index) noexcept
{
    constexpr double denominators[7] { 64.0, 32.0, 16.0, 8.0, 4.0, 2.0, 1.0 };
    constexpr double factors[3] { 2.0 / 3.0, 1.0, 1.5 };
    const int i = std::clamp (index, 0, 20);
    return (1.0 / denominators[i / 3]) * factors[i % 3];
}
