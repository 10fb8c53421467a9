// One allpass of the loop and depth diffusers: a ring buffer, optionally read at a moving position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <std::size_t numStages, std::size_t numFixedStages>
class AllpassChain;

/** Fixed-length ring allocated in prepare. Unmodulated it delays by its length; modulated it
    reads `baseLength` plus an excursion of at most 12 samples behind the write position. */
class Allpass
{
public:
    void prepare (double sampleRate, double timeMs, bool isModulated);
    void reset() noexcept;

    float process (float x, float coefficient) noexcept
    {
        const float v = buffer[static_cast<std::size_t> (writeIndex)];
        return finish (x, v, coefficient);
    }

    /** Reads `excursion` samples (at most 13 either way) beyond the base length. */
    float processModulated (float x, float coefficient, double excursion) noexcept
    {
        const auto point = readPointFor (excursion);
        return finish (x, readAt (buffer.data(), point), coefficient);
    }

    std::int32_t getLength() const noexcept { return length; }
    std::int32_t getBaseLength() const noexcept { return baseLength; }
    bool isModulated() const noexcept { return modulated; }

private:
    template <std::size_t, std::size_t>
    friend class AllpassChain;

    /** Where a modulated read lands: the sample at or before the read position and how far
        past it. */
    struct ReadPoint
    {
        std::int32_t index;
        double fraction;
    };

    ReadPoint readPointFor (double excursion) const noexcept
    {
        // The chain keeps the excursion within 13 samples either way and the base keeps 14
        // clear of the write position, so the position wraps at most once.
        double position = static_cast<double> (writeIndex) - (baseLengthSamples + excursion);
        if (position < 0.0)
            position += lengthSamples;

        auto index = static_cast<std::int32_t> (position);
        const double fraction = position - static_cast<double> (index);
        if (index >= length)
            index -= length;
        return { index, fraction };
    }

    /** The read at `point` in `data`, this allpass's buffer or its twin's. */
    float readAt (const float* data, ReadPoint point) const noexcept
    {
        const float v = data[point.index];
        if (point.fraction < 1.0e-9)
            return v;
        const std::int32_t next = point.index + 1 >= length ? 0 : point.index + 1;
        return interpolate (v, data[next], point.fraction);
    }

    static float interpolate (float v, float next, double fraction) noexcept
    {
        return static_cast<float> (static_cast<double> (v) + (static_cast<double> (next) - static_cast<double> (v)) * fraction);
    }

    float finish (float x, float v, float coefficient) noexcept
    {
        const float w = x - coefficient * v;
        buffer[static_cast<std::size_t> (writeIndex)] = w;
        if (++writeIndex >= length)
            writeIndex = 0;
        return v + coefficient * w;
    }

    /** process() here on `a` and in `twin` on `b`, for a twin of the same length at the same
        write position (the chain makes sure): the index arithmetic is done once for both. */
    void processPair (Allpass& twin, float& a, float& b, float coefficient) noexcept
    {
        float* const dataA = buffer.data();
        float* const dataB = twin.buffer.data();
        finishPair (twin, dataA, dataB, a, b, dataA[writeIndex], dataB[writeIndex], coefficient);
    }

    /** processModulated() likewise, with the read position worked out once for both. */
    void processModulatedPair (Allpass& twin, float& a, float& b, float coefficient, double excursion) noexcept
    {
        const auto point = readPointFor (excursion);
        float* const dataA = buffer.data();
        float* const dataB = twin.buffer.data();
        finishPair (twin, dataA, dataB, a, b, readAt (dataA, point), readAt (dataB, point), coefficient);
    }

    void finishPair (Allpass& twin, float* dataA, float* dataB, float& a, float& b, float va, float vb, float coefficient) noexcept
    {
        const float wa = a - coefficient * va;
        const float wb = b - coefficient * vb;
        dataA[writeIndex] = wa;
        dataB[writeIndex] = wb;
        const std::int32_t next = writeIndex + 1 >= length ? 0 : writeIndex + 1;
        writeIndex = next;
        twin.writeIndex = next;
        a = va + coefficient * wa;
        b = vb + coefficient * wb;
    }

    std::vector<float> buffer = std::vector<float> (32, 0.0f);
    std::int32_t length = 32;
    std::int32_t writeIndex = 0;
    std::int32_t baseLength = 32;
    bool modulated = false;
    double lengthSamples = 32.0, baseLengthSamples = 32.0;   // the two lengths, converted once
};
