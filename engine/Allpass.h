// One allpass of the loop and depth diffusers, for the left and right lanes at once: a ring
// buffer per lane, optionally read at a moving position.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

/** Fixed-length rings allocated in prepare, one per lane, written at the same position.
    Unmodulated it delays by its length; modulated it reads `baseLength` plus an excursion of at
    most 12 samples behind the write position, the same point in both lanes. */
class Allpass
{
public:
    void prepare (double sampleRate, double timeMs, bool isModulated);
    void reset() noexcept;

    /** n samples of both lanes in place, with the coefficient of each sample. */
    void process (float* left, float* right, const float* coefficients, int n) noexcept
    {
        for (int j = 0; j < n;)
        {
            // up to the end of the ring, where both reads and writes run on contiguously
            const int segment = std::min (n - j, length - writeIndex);
            float* const laneL = buffer.data() + writeIndex;
            float* const laneR = laneL + length;

            for (int k = 0; k < segment; ++k)
            {
                const float c = coefficients[j + k];
                const float vl = laneL[k];
                const float vr = laneR[k];
                const float wl = left[j + k] - c * vl;
                const float wr = right[j + k] - c * vr;
                laneL[k] = wl;
                laneR[k] = wr;
                left[j + k] = vl + c * wl;
                right[j + k] = vr + c * wr;
            }

            writeIndex += segment;
            if (writeIndex >= length)
                writeIndex = 0;
            j += segment;
        }
    }

    /** process() reading `excursions[j]` samples (at most 13 either way) beyond the base length. */
    void processModulated (float* left, float* right, const float* coefficients, const double* excursions, int n) noexcept
    {
        const float* const laneL = buffer.data();
        const float* const laneR = laneL + length;

        for (int j = 0; j < n; ++j)
        {
            const auto point = readPointFor (excursions[j]);
            const float vl = readAt (laneL, point);
            const float vr = readAt (laneR, point);

            const float c = coefficients[j];
            const float wl = left[j] - c * vl;
            const float wr = right[j] - c * vr;
            buffer[static_cast<std::size_t> (writeIndex)] = wl;
            buffer[static_cast<std::size_t> (writeIndex + length)] = wr;
            left[j] = vl + c * wl;
            right[j] = vr + c * wr;

            if (++writeIndex >= length)
                writeIndex = 0;
        }
    }

    std::int32_t getLength() const noexcept { return length; }
    std::int32_t getBaseLength() const noexcept { return baseLength; }
    bool isModulated() const noexcept { return modulated; }

private:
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

    /** The read at `point` of one lane. */
    float readAt (const float* lane, ReadPoint point) const noexcept
    {
        const float v = lane[point.index];
        if (point.fraction < 1.0e-9)
            return v;
        const std::int32_t next = point.index + 1 >= length ? 0 : point.index + 1;
        return static_cast<float> (static_cast<double> (v) + (static_cast<double> (lane[next]) - static_cast<double> (v)) * point.fraction);
    }

    std::vector<float> buffer = std::vector<float> (64, 0.0f);   // left lane, then right lane
    std::int32_t length = 32;
    std::int32_t writeIndex = 0;
    std::int32_t baseLength = 32;
    bool modulated = false;
    double lengthSamples = 32.0, baseLengthSamples = 32.0;   // the two lengths, converted once
};
