// One allpass of the loop and depth diffusers, for the left and right lanes at once: one ring
// holding both lanes side by side, optionally read at a moving position.
#pragma once

#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

LMR_LANES_BEGIN

/** A fixed-length ring allocated in prepare, its two lanes interleaved, written at the same
    position. Unmodulated it delays by its length; modulated it reads `baseLength` plus an
    excursion of at most 13 samples behind the write position, the same point in both lanes. */
class Allpass
{
public:
    void prepare (double sampleRate, double timeMs, bool isModulated);
    void reset() noexcept;

    /** n samples (at most maxStretch) of both lanes in place, interleaved ([sample][lane]),
        each with its coefficient (one for all when `coefficients` is null: then
        `coefficient`). A modulated allpass reads each sample `excursions[j]` samples beyond its
        base length (the array has room for n rounded up to four). A stretch of samples whose
        reads lie between the same neighbours of their write positions, all written before the
        stretch, is taken at once; every sample comes out as it would alone. */
    void process (float* lanes, const float* coefficients, float coefficient, const double* excursions, int n) noexcept
    {
        // The read lies whole + fraction behind (writeIndex - baseLength) with
        // whole = ceil (excursion), the same split for every sample however it is taken.
        alignas (32) std::int32_t wholes[maxStretch];
        alignas (32) float fractions[2 * maxStretch];
        bool oneWhole = true;   // every sample of the n between the same neighbours
        if (modulated)
            oneWhole = splitExcursions (excursions, n, wholes, fractions);

        for (int j = 0; j < n;)
        {
            int stretch = std::min (n - j, length - writeIndex);
            float* const to = frame (writeIndex);
            float* const x = lanes + 2 * j;
            const float* const c = coefficients != nullptr ? coefficients + j : nullptr;

            if (! modulated)
            {
                runStretch<false> (x, to, to, nullptr, c, coefficient, stretch);
            }
            else
            {
                const int whole = wholes[j];
                int together = stretch;
                if (! oneWhole)
                {
                    together = 1;
                    while (together < stretch && wholes[j + together] == whole)
                        ++together;
                }
                // the newer of the two neighbours lies baseLength + whole - 1 behind
                stretch = std::min (together, baseLength + whole - 1);

                std::int32_t at = writeIndex - baseLength - whole;
                if (at < 0)
                    at += length;
                stretch = std::min (stretch, static_cast<int> (length - at));
                runStretch<true> (x, to, frame (at), fractions + 2 * j, c, coefficient, stretch);
            }

            advancePast (to, stretch);
            j += stretch;
        }
    }

    /** n samples of both lanes in place with no diffusion at all (coefficient 0, no sway): each
        sample goes into the ring and the one `baseLength` behind it comes out, as process gives
        them. */
    void delay (float* lanes, int n) noexcept
    {
        for (int j = 0; j < n;)
        {
            std::int32_t at = writeIndex - baseLength;
            if (at < 0)
                at += length;
            // every read of the stretch was written before it, and neither end wraps
            const int stretch = std::min ({ n - j, length - writeIndex, length - at, baseLength });
            float* const to = frame (writeIndex);
            const float* const from = frame (at);
            if (from == to)
                exchange (lanes + 2 * j, to, 2 * stretch);
            else
                passThrough (lanes + 2 * j, to, from, 2 * stretch);

            advancePast (to, stretch);
            j += stretch;
        }
    }

    std::int32_t getBaseLength() const noexcept { return baseLength; }

    /** The longest stretch process takes at once. */
    static constexpr int maxStretch = 32;

private:
    /** Moves the write position past a stretch just written at `to`. */
    void advancePast (const float* to, int stretch) noexcept
    {
        // the ring's first sample is repeated past its end, so a read never wraps between two
        if (writeIndex == 0)
        {
            float* const copy = frame (length);
            copy[0] = to[0];
            copy[1] = to[1];
        }

        writeIndex += stretch;
        if (writeIndex >= length)
            writeIndex = 0;
    }

    float* frame (std::int32_t index) noexcept { return buffer.data() + 2 * index; }

    static void exchange (float* __restrict x, float* __restrict ring, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const float v = ring[i];
            ring[i] = x[i];
            x[i] = v;
        }
    }

    /** x into `to` and what lies at `from` (apart from `to` in the same ring) into x. */
    static void passThrough (float* __restrict x, float* to, const float* from, int count) noexcept
    {
        float v[2 * maxStretch];
        for (int i = 0; i < count; ++i)
            v[i] = from[i];
        for (int i = 0; i < count; ++i)
        {
            to[i] = x[i];
            x[i] = v[i];
        }
    }

    /** ceil (excursion) and what it leaves (whole - excursion, once for each lane) for n
        samples, four at a time; whether the whole is the same for all of them. */
    static bool splitExcursions (const double* excursions, int n, std::int32_t* wholes, float* fractions) noexcept
    {
        using namespace lmr::lanes;
        using D = Doubles<4>;
        Ints<4> differs {};
        for (int j = 0; j < n; j += 4)
        {
            // the ceiling worked out in doubles: a compare's mask of doubles narrows to ints
            // only slowly, and the whole is exact either way
            const D e = load<D> (excursions + j);
            const D t = convert<D> (convert<Ints<4>> (e));
            const D up = select (t < e, splat<D> (1.0), splat<D> (0.0));
            const D wholeAsDouble = t + up;
            const auto whole = convert<Ints<4>> (wholeAsDouble);
            store (wholes + j, whole);
            differs |= whole ^ wholes[0];
            const auto f = convert<Floats<4>> (wholeAsDouble - e);
            store (fractions + 2 * j, __builtin_shufflevector (f, f, 0, 0, 1, 1));
            store (fractions + 2 * j + 4, __builtin_shufflevector (f, f, 2, 2, 3, 3));
        }

        // the samples past n repeat the first one (the caller fills them so)
        const auto words = (Longs<2>) differs;
        return (words[0] | words[1]) == 0;
    }

    /** One stretch in which the ring's write position does not wrap: reads from `from` (this
        sample and the next, interpolated, when modulated), writes at `to`. */
    template <bool readBetween>
    static void runStretch (float* __restrict x, float* to, const float* from, const float* __restrict fractions,
                            const float* __restrict coefficients, float coefficient, int stretch) noexcept
    {
        float v[2 * maxStretch];
        for (int i = 0; i < 2 * stretch; ++i)
        {
            if constexpr (readBetween)
                v[i] = from[i] + (from[i + 2] - from[i]) * fractions[i];
            else
                v[i] = from[i];
        }

        if (coefficients == nullptr)
        {
            for (int i = 0; i < 2 * stretch; ++i)
            {
                const float w = x[i] - coefficient * v[i];
                to[i] = w;
                x[i] = v[i] + coefficient * w;
            }
        }
        else
        {
            for (int i = 0; i < 2 * stretch; ++i)
            {
                const float c = coefficients[i / 2];
                const float w = x[i] - c * v[i];
                to[i] = w;
                x[i] = v[i] + c * w;
            }
        }
    }

    std::vector<float> buffer = std::vector<float> (66, 0.0f);   // [position][lane], and the first again
    std::int32_t length = 32;
    std::int32_t writeIndex = 0;
    std::int32_t baseLength = 32;
    bool modulated = false;
};

LMR_LANES_END
