// One allpass of the loop and depth diffusers: a ring buffer, optionally read at a moving position.
#pragma once

#include <cstdint>
#include <vector>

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

    float processModulated (float x, float coefficient, double excursion) noexcept
    {
        double position = static_cast<double> (writeIndex) - (baseLengthSamples + excursion);
        while (position < 0.0)
            position += lengthSamples;

        auto index = static_cast<std::int32_t> (position);
        const double fraction = position - static_cast<double> (index);
        if (index >= length)
            index -= length;
        const float* data = buffer.data();
        float v = data[index];

        if (fraction >= 1.0e-9)
        {
            const std::int32_t next = index + 1 >= length ? 0 : index + 1;
            v = static_cast<float> (static_cast<double> (v) + (static_cast<double> (data[next]) - static_cast<double> (v)) * fraction);
        }

        return finish (x, v, coefficient);
    }

    std::int32_t getLength() const noexcept { return length; }
    std::int32_t getBaseLength() const noexcept { return baseLength; }
    bool isModulated() const noexcept { return modulated; }

private:
    float finish (float x, float v, float coefficient) noexcept
    {
        const float w = x - coefficient * v;
        buffer[static_cast<std::size_t> (writeIndex)] = w;
        if (++writeIndex >= length)
            writeIndex = 0;
        return v + coefficient * w;
    }

    std::vector<float> buffer = std::vector<float> (32, 0.0f);
    std::int32_t length = 32;
    std::int32_t writeIndex = 0;
    std::int32_t baseLength = 32;
    bool modulated = false;
    double lengthSamples = 32.0, baseLengthSamples = 32.0;   // the two lengths, converted once
};
