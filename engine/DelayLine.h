// Loop buffer of one channel with its four-point Lagrange read, one sample or many lanes at a time.
#pragma once

#include "engine/Lanes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

/** A power-of-two ring holding up to 17 s of loop. Reads are clamped to [3, size - 6], so
    no read leaves the buffer or reaches a sample not yet written. The first few samples are
    mirrored past the end, so the four neighbours of any read lie side by side in memory. */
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

    /** What every read between two writes shares, taken once. */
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

            using V = lmr::lanes::Floats<1>;
            const auto whole = static_cast<std::int32_t> (delay);
            const V a = lmr::lanes::splat<V> (static_cast<float> (delay - static_cast<double> (whole)));
            const float* at = data + ((origin - whole - 2) & mask);
            const lmr::lanes::LagrangeWeights<V> w (a);
            return w.apply (lmr::lanes::splat<V> (at[3]), lmr::lanes::splat<V> (at[2]),
                            lmr::lanes::splat<V> (at[1]), lmr::lanes::splat<V> (at[0]))[0];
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
        if (writeIndex < guard)
            buffer[static_cast<std::size_t> (writeIndex + size)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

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

    /** Four-point Lagrange reads of four (line, position) entries at once: four loads of four
        neighbours each, turned into columns so the weights apply lane by lane. `starts` are
        the ring indices of each entry's sample two further back than its integer delay. */
    LMR_LANES_INLINE static lmr::lanes::Floats<4> readFour (const float* const (&lines)[4], const std::int32_t (&starts)[4],
                                                            lmr::lanes::Floats<4> fractions) noexcept
    {
        using V = lmr::lanes::Floats<4>;
        const V rows[4] { lmr::lanes::load<V> (lines[0] + starts[0]), lmr::lanes::load<V> (lines[1] + starts[1]),
                          lmr::lanes::load<V> (lines[2] + starts[2]), lmr::lanes::load<V> (lines[3] + starts[3]) };
        V columns[4];
        lmr::lanes::transpose (rows, columns);
        return interpolate (columns, fractions);
    }

    /** Splits four clamped positions (samples behind `origins`) into ring starts for readFour
        and the fractions. */
    LMR_LANES_INLINE static lmr::lanes::Floats<4> splitPositions (const double (&positions)[4], const std::int32_t (&origins)[4],
                                                                  std::int32_t ringMask, std::int32_t (&starts)[4]) noexcept
    {
        using namespace lmr::lanes;
        const auto p = load<Doubles<4>> (positions);
        const auto whole = convert<Ints<4>> (p);
        store (starts, (load<Ints<4>> (origins) - whole - 2) & ringMask);
        return convert<Floats<4>> (p - convert<Doubles<4>> (whole));
    }

    /** Reads of a line over `count` samples, a multiple of readGroup (every position of the
        count is read, so each must be one the caller wrote): sample j reads `positions[j]` (clamped) samples behind origin + j, origin being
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
    /** The value between the columns of the samples two further back, one further back, at
        and one nearer than each integer delay. */
    LMR_LANES_INLINE static lmr::lanes::Floats<4> interpolate (const lmr::lanes::Floats<4> (&columns)[4],
                                                                lmr::lanes::Floats<4> fractions) noexcept
    {
        const lmr::lanes::LagrangeWeights<lmr::lanes::Floats<4>> w (fractions);
        return w.apply (columns[3], columns[2], columns[1], columns[0]);
    }

    std::vector<float> buffer;
    std::int32_t size = 0;
    std::int32_t mask = 0;
    std::int32_t writeIndex = 0;
};
