// Small per-sample helpers shared by the engine's components: sanitising, clamps, soft clip.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace lmr::dsp
{
inline constexpr double pi = 3.14159265358979323846;

/** True for NaN and both infinities: every exponent bit set. Works on the bits so that it
    survives any optimisation setting. */
inline bool isNonFinite (float x) noexcept
{
    return (std::bit_cast<std::uint32_t> (x) & 0x7f800000u) == 0x7f800000u;
}

inline float finiteOrZero (float x) noexcept { return isNonFinite (x) ? 0.0f : x; }

/** Clamp where the lower bound wins over the upper one and NaN lands on the lower bound,
    so a bad tempo or time can never become a read position. */
inline double clampLowerWins (double x, double lo, double hi) noexcept
{
    if (! (x > lo))
        return lo;
    return x > hi ? std::max (hi, lo) : x;
}

/** Clamp that maps NaN to the lower bound. */
inline float clampOrLow (float x, float lo, float hi) noexcept
{
    if (! (x > lo))
        return lo;
    return x > hi ? hi : x;
}

/** sin (pi x) for |x| below 2^30, from a series on the nearest half period: within 1e-15
    of the true value (a test holds it to that), so wherever the result ends up in float it
    rounds as the library's sine does, at a fraction of its cost. */
inline double sinPi (double x) noexcept
{
    const auto k = static_cast<std::int64_t> (x + (x < 0.0 ? -0.5 : 0.5));
    const double z = (x - static_cast<double> (k)) * pi;   // |z| <= pi/2
    const double z2 = z * z;

    // Taylor terms up to z^21; the first one left out is below 2e-18 on this range.
    double p = -1.0 / 51090942171709440000.0;
    p = p * z2 + 1.0 / 121645100408832000.0;
    p = p * z2 - 1.0 / 355687428096000.0;
    p = p * z2 + 1.0 / 1307674368000.0;
    p = p * z2 - 1.0 / 6227020800.0;
    p = p * z2 + 1.0 / 39916800.0;
    p = p * z2 - 1.0 / 362880.0;
    p = p * z2 + 1.0 / 5040.0;
    p = p * z2 - 1.0 / 120.0;
    p = p * z2 + 1.0 / 6.0;
    const double s = z - z * z2 * p;
    return (k & 1) != 0 ? -s : s;
}

/** cos (pi x), under the same terms as sinPi. The shift by half a period is made after the
    reduction, where it costs at most an ulp of 1. */
inline double cosPi (double x) noexcept
{
    const auto k = static_cast<std::int64_t> (x + (x < 0.0 ? -0.5 : 0.5));
    const double c = sinPi ((x - static_cast<double> (k)) + 0.5);
    return (k & 1) != 0 ? -c : c;
}

/** tanh in float, evaluated through the double exp: within an ulp of std::tanh and several
    times faster than the C library's tanhf, which runs three times per sample in each loop. */
inline float tanh (float x) noexcept
{
    const double magnitude = std::abs (static_cast<double> (x));
    double t;
    if (magnitude < 1.0e-4)
        t = magnitude * (1.0 - magnitude * magnitude * (1.0 / 3.0));
    else if (magnitude < 10.0)
        t = 1.0 - 2.0 / (std::exp (2.0 * magnitude) + 1.0);
    else
        t = 1.0;   // NaN lands here too and keeps its sign below
    const auto y = static_cast<float> (t);
    return x < 0.0f ? -y : (x > 0.0f ? y : x);
}

/** Soft clip above 0.8: approaches 1 and never exceeds it. */
inline float softClip (float x) noexcept
{
    constexpr float threshold = 0.8f;
    constexpr float knee = 1.0f - threshold;
    const float magnitude = std::abs (x);

    if (magnitude <= threshold)
        return x;

    const float y = threshold + knee * lmr::dsp::tanh ((magnitude - threshold) / knee);
    return x < 0.0f ? -y : y;
}
} // namespace lmr::dsp
