// Loop buffer of one channel with its four-point Lagrange reads over runs of samples.
#pragma once

#include "engine/Lanes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

LMR_LANES_BEGIN

/** A power-of-two ring holding up to 17 s of loop. Its reader (LoopTimeState) keeps every read
    within [3, size - 6], so no read leaves the buffer or reaches a sample not yet written. The
    first few samples are mirrored past the end, so the four neighbours of any read lie side by
    side in memory. */
class DelayLine
{
public:
    /** How many samples past the end of the ring repeat its start. */
    static constexpr int guard = 4;

    /** readRun takes its positions this many at a time. */
    static constexpr int readGroup = 8;

    /** How many positions readRun reads for `count` samples: whole groups. */
    static constexpr int readWidth (int count) noexcept { return (count + readGroup - 1) / readGroup * readGroup; }

    void prepare (double sampleRate);
    void reset() noexcept;

    /** Writes n samples, the i-th taken from samples[i x stride]. */
    void writeRun (const float* samples, int stride, int n) noexcept
    {
        if (size == 0)
            return;

        float* const ring = buffer.data();
        for (int i = 0; i < n;)
        {
            const int segment = std::min (n - i, static_cast<int> (size - writeIndex));
            float* const to = ring + writeIndex;
            for (int k = 0; k < segment; ++k)
                to[k] = samples[(i + k) * stride];
            if (writeIndex < guard)
                std::copy (ring, ring + guard, ring + size);
            writeIndex = (writeIndex + segment) & mask;
            i += segment;
        }
    }

    /** writeRun for N lines at once from one array of N lanes per sample ([sample][lane]).
        Four lines away from their rings' ends take four samples of each at a time. */
    template <int N>
    LMR_LANES_INLINE static void writeLanes (DelayLine* const* lines, const float* samples, int n) noexcept
    {
        bool whole = N == 4;
        for (int lane = 0; lane < N; ++lane)
        {
            const auto& line = *lines[lane];
            whole = whole && line.size != 0 && line.writeIndex >= guard && line.writeIndex + n <= line.size;
        }

        if (! whole)
        {
            for (int lane = 0; lane < N; ++lane)
                lines[lane]->writeRun (samples + lane, N, n);
            return;
        }

        using Four = lmr::lanes::Floats<4>;
        float* to[4];
        for (int lane = 0; lane < 4; ++lane)
            to[lane] = lines[lane]->buffer.data() + lines[lane]->writeIndex;

        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            const float* const from = samples + j * 4;
            const Four rows[4] { lmr::lanes::load<Four> (from), lmr::lanes::load<Four> (from + 4), lmr::lanes::load<Four> (from + 8),
                                 lmr::lanes::load<Four> (from + 12) };
            Four columns[4];
            lmr::lanes::transpose (rows, columns);
            for (int lane = 0; lane < 4; ++lane)
                lmr::lanes::store (to[lane] + j, columns[lane]);
        }
        for (; j < n; ++j)
            for (int lane = 0; lane < 4; ++lane)
                to[lane][j] = samples[j * 4 + lane];

        for (int lane = 0; lane < N; ++lane)
            lines[lane]->writeIndex = (lines[lane]->writeIndex + n) & lines[lane]->mask;
    }

    /** Reads of a line over `count` samples, a multiple of readGroup (every position of the
        count is read, so each must be one the caller wrote): sample j reads `positions[j]` (within [3, size - 6]) samples behind origin + j, origin being
        the write index and the size at the first sample. Eight samples at a time; where their
        integer delays agree, which is nearly always, each neighbour of the eight is one load.
        A reverse grain's delay grows by two a sample, so its reads step back along the ring:
        there each neighbour of the eight is one load too, its lanes turned round. */
    LMR_LANES_INLINE static void readRun (const float* data, std::int32_t ringMask, std::int32_t origin,
                                          const double* positions, float* out, int count) noexcept
    {
        using namespace lmr::lanes;
        using V = Floats<8>;
        using I = Ints<8>;
        for (int j = 0; j < count; j += 8)
        {
            const auto p = load<Doubles<8>> (positions + j);
            const auto whole = convert<I> (p);
            const V fractions = convert<V> (p - convert<Doubles<8>> (whole));
            const I starts = (origin + j + I { 0, 1, 2, 3, 4, 5, 6, 7 }) - whole - 2;

            V columns[4];
            const I apart = whole - __builtin_shufflevector (whole, whole, 0, 0, 0, 0, 0, 0, 0, 0);
            const auto words = (Longs<4>) apart;
            const std::int32_t first = starts[0] & ringMask;
            const auto backWords = (Longs<4>) (apart - I { 0, 2, 4, 6, 8, 10, 12, 14 });
            if ((words[0] | words[1] | words[2] | words[3]) == 0 && first <= ringMask - 10)
            {
                // the eight reads step along the ring together: a column is eight neighbours
                for (int k = 0; k < 4; ++k)
                    columns[k] = load<V> (data + first + k);
            }
            else if ((backWords[0] | backWords[1] | backWords[2] | backWords[3]) == 0 && first >= 7)
            {
                // the eight reads step back along the ring, one sample each
                for (int k = 0; k < 4; ++k)
                {
                    const V ahead = load<V> (data + first - 7 + k);
                    columns[k] = __builtin_shufflevector (ahead, ahead, 7, 6, 5, 4, 3, 2, 1, 0);
                }
            }
            else
            {
                using Four = Floats<4>;
                Four quarters[2][4];
                for (int half = 0; half < 2; ++half)
                {
                    const Four rows[4] { load<Four> (data + (starts[4 * half] & ringMask)), load<Four> (data + (starts[4 * half + 1] & ringMask)),
                                         load<Four> (data + (starts[4 * half + 2] & ringMask)), load<Four> (data + (starts[4 * half + 3] & ringMask)) };
                    transpose (rows, quarters[half]);
                }
                // whole halves joined, not lane by lane, which GCC would insert one at a time
                for (int k = 0; k < 4; ++k)
                    columns[k] = __builtin_shufflevector (quarters[0][k], quarters[1][k], 0, 1, 2, 3, 4, 5, 6, 7);
            }

            const LagrangeWeights<V> w (fractions);
            store (out + j, w.apply (columns[3], columns[2], columns[1], columns[0]));
        }
    }

    std::int32_t getSize() const noexcept { return size; }
    std::int32_t getMask() const noexcept { return mask; }
    std::int32_t getWriteIndex() const noexcept { return writeIndex; }
    const float* data() const noexcept { return size == 0 ? nullptr : buffer.data(); }

    /** Smallest power of two holding 17 s of loop plus the interpolation guard. */
    static std::int32_t sizeForRate (double sampleRate) noexcept;

private:
    std::vector<float> buffer;
    std::int32_t size = 0;
    std::int32_t mask = 0;
    std::int32_t writeIndex = 0;
};

LMR_LANES_END
