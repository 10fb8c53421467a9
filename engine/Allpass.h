// One allpass of the loop and depth diffusers, for the left and right lanes at once: one ring
// holding both lanes side by side, optionally read at a moving position.
#pragma once

#include "engine/Lanes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

/** A fixed-length ring allocated in prepare, its two lanes interleaved, written at the same
    position. Unmodulated it delays by its length; modulated it reads `baseLength` plus an
    excursion of at most 12 samples behind the write position, the same point in both lanes. */
class Allpass
{
public:
    void prepare (double sampleRate, double timeMs, bool isModulated);
    void reset() noexcept;

    /** The two lanes of the sample at ring position `index`; the ring's first sample is
        repeated past its end, so the sample after the last one lies beside it too. */
    float* frame (std::int32_t index) noexcept { return buffer.data() + 2 * index; }

    /** Writes both lanes at ring position `index`. */
    void write (std::int32_t index, lmr::lanes::Floats<2> lanes) noexcept
    {
        lmr::lanes::store (frame (index), lanes);
        if (index == 0)
            lmr::lanes::store (frame (length), lanes);
    }

    /** Where the reads of n samples from the write position `write` on land, each `sway` times
        its excursion (at most 13 samples either way) beyond the base length: the ring position
        at or before the read, and how far past it (in both lanes). */
    void readPoints (std::int32_t write, double sway, const double* excursions, int n, std::int32_t* index,
                     lmr::lanes::Floats<2>* fraction) const noexcept
    {
        using namespace lmr::lanes;
        using D = Doubles<4>;
        // four samples at a time: the arrays have room for n rounded up to four
        for (int j = 0; j < n; j += 4)
        {
            // the base keeps 14 clear of the write position, so the position wraps at most once
            const D written = convert<D> (Ints<4> { write + j, write + j + 1, write + j + 2, write + j + 3 });
            D position = written - (baseLengthSamples + sway * load<D> (excursions + j));
            position = select (position >= lengthSamples, position - lengthSamples, position);
            position = select (position < 0.0, position + lengthSamples, position);
            const auto whole = convert<Ints<4>> (position);
            store (index + j, whole);
            const auto f = convert<Floats<4>> (position - convert<D> (whole));
            store (reinterpret_cast<float*> (fraction + j), __builtin_shufflevector (f, f, 0, 0, 1, 1));
            store (reinterpret_cast<float*> (fraction + j + 2), __builtin_shufflevector (f, f, 2, 2, 3, 3));
        }
    }

    std::int32_t getLength() const noexcept { return length; }
    std::int32_t getBaseLength() const noexcept { return baseLength; }
    std::int32_t getWriteIndex() const noexcept { return writeIndex; }
    bool isModulated() const noexcept { return modulated; }

    /** Moves the write position on by n samples. */
    void advance (int n) noexcept { writeIndex = (writeIndex + n) % length; }

private:
    std::vector<float> buffer = std::vector<float> (66, 0.0f);   // [position][lane], and the first again
    std::int32_t length = 32;
    std::int32_t writeIndex = 0;
    std::int32_t baseLength = 32;
    bool modulated = false;
    double lengthSamples = 32.0, baseLengthSamples = 32.0;   // the two lengths, converted once
};
