// Loop buffer of one channel with its four-point Lagrange read.
#pragma once

#include "engine/DspHelpers.h"

#include <cstdint>
#include <vector>

/** A power-of-two ring holding up to 17 s of loop. Reads are clamped to [3, size - 6], so
    no read leaves the buffer or reaches a sample not yet written. */
class DelayLine
{
public:
    void prepare (double sampleRate);
    void reset() noexcept;

    /** The sample written `delay` samples ago, interpolated. Empty before prepare: reads 0. */
    float read (double delay) const noexcept
    {
        if (size == 0)
            return 0.0f;

        const double maxDelay = static_cast<double> (size - 6);
        double d = delay;
        if (! (d >= 3.0))
            d = 3.0;
        else if (d > maxDelay)
            d = maxDelay;

        return getReader().read (d);
    }

    /** read() for a delay the caller has already clamped to [3, size - 6]. Even a delay out
        of that range stays inside the buffer through the mask; it only reads the wrong sample. */
    float readInRange (double delay) const noexcept
    {
        return getReader().read (delay);
    }

    /** What every read between two writes shares, taken once so that several reads in a row
        keep it in registers instead of fetching it from the line each time. */
    struct Reader
    {
        const float* data;     // null while the line is empty
        std::int32_t origin;   // writeIndex + size
        std::int32_t mask;

        /** readInRange() of the line this came from, valid until the line is written. */
        float read (double delay) const noexcept
        {
            if (data == nullptr)
                return 0.0f;

            const auto whole = static_cast<std::int32_t> (delay);
            const double a = delay - static_cast<double> (whole);
            const std::int32_t c = origin - whole;

            const double am1 = a - 1.0;
            const double am2 = a - 2.0;
            const double ap1 = a + 1.0;
            const double w0 = -a * am1 * am2 * (1.0 / 6.0);
            const double w1 = ap1 * am1 * am2 * 0.5;
            const double w2 = -ap1 * a * am2 * 0.5;
            const double w3 = ap1 * a * am1 * (1.0 / 6.0);

            return static_cast<float> (w0 * data[(c + 1) & mask] + w1 * data[c & mask]
                                       + w2 * data[(c - 1) & mask] + w3 * data[(c - 2) & mask]);
        }
    };

    Reader getReader() const noexcept
    {
        return { size == 0 ? nullptr : buffer.data(), writeIndex + size, mask };
    }

    void write (float x) noexcept
    {
        if (size == 0)
            return;
        buffer[static_cast<std::size_t> (writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    std::int32_t getSize() const noexcept { return size; }
    std::int32_t getWriteIndex() const noexcept { return writeIndex; }

    /** Smallest power of two holding 17 s of loop plus the interpolation guard. */
    static std::int32_t sizeForRate (double sampleRate) noexcept;

private:
    std::vector<float> buffer;
    std::int32_t size = 0;
    std::int32_t mask = 0;
    std::int32_t writeIndex = 0;
};
