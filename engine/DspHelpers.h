// Small per-sample helpers shared by the engine's components: sanitising, clamps, soft clip.
#pragma once

#include "engine/Lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

LMR_LANES_BEGIN

namespace lmr::dsp
{
inline constexpr double pi = 3.14159265358979323846;
inline constexpr double twoPi = 2.0 * pi;

/** 1 - exp (-2 pi f / rate): the step of a one-pole low-pass with its corner at f. */
inline double onePoleCoefficient (double frequencyHz, double sampleRate) noexcept
{
    return 1.0 - std::exp (-twoPi * frequencyHz / sampleRate);
}

inline double decibelsToGain (double decibels) noexcept
{
    return std::pow (10.0, decibels / 20.0);
}

/** 1 - exp (-1 / (t rate)): the step of a glide with the time constant t seconds. */
inline double glideCoefficient (double seconds, double sampleRate) noexcept
{
    return 1.0 - std::exp (-1.0 / (seconds * sampleRate));
}

/** Next state of a 32-bit xorshift generator (13, 17, 5). Every noise source of the engine
    uses it with a fixed seed, so the same input always gives the same bits. */
inline std::uint32_t nextXorshift32 (std::uint32_t& state) noexcept
{
    auto x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

/** White noise in [-1, 1): the next state read as a signed integer. Scaling by a power of
    two commutes with rounding, so the float conversion may come first. */
inline float whiteFromXorshift32 (std::uint32_t& state) noexcept
{
    return (float) (std::int32_t) nextXorshift32 (state) * (1.0f / 2147483648.0f);
}

/** The same draw in full double precision. */
inline double whiteFromXorshift32Double (std::uint32_t& state) noexcept
{
    return (double) (std::int32_t) nextXorshift32 (state) * (1.0 / 2147483648.0);
}

/** True for NaN and both infinities: every exponent bit set. Works on the bits so that it
    survives any optimisation setting. */
inline bool isNonFinite (float x) noexcept
{
    return (std::bit_cast<std::uint32_t> (x) & 0x7f800000u) == 0x7f800000u;
}

inline float finiteOrZero (float x) noexcept { return isNonFinite (x) ? 0.0f : x; }

/** True when one more one-pole step of `value` towards `target` would leave every bit of it
    as it is. A glide stalls on such a point (often a little short of its target), and while
    the target and coefficient hold, no later step moves it either. */
inline bool onePoleHolds (double value, double target, double coefficient) noexcept
{
    const double next = value + (target - value) * coefficient;
    return std::bit_cast<std::uint64_t> (value) == std::bit_cast<std::uint64_t> (next);
}

/** onePoleHolds for a glide kept in float. */
inline bool onePoleHolds (float value, float target, float coefficient) noexcept
{
    const float next = value + (target - value) * coefficient;
    return std::bit_cast<std::uint32_t> (value) == std::bit_cast<std::uint32_t> (next);
}

/** Clamp where the lower bound wins over the upper one and NaN lands on the lower bound,
    so a bad tempo or time can never become a read position. */
inline double clampLowerWins (double x, double lo, double hi) noexcept
{
    if (! (x > lo))
        return lo;
    return x > hi ? std::max (hi, lo) : x;
}

/** Clamp that maps NaN to the lower bound, so a bad setting never reaches a filter or a gain. */
template <typename T>
inline T clampOrLow (T x, T lo, T hi) noexcept
{
    if (! (x > lo))
        return lo;
    return x > hi ? hi : x;
}

/** sin z for |z| <= pi/2, for a double or for lanes of doubles: Taylor terms up to z^21; the
    first one left out is below 2e-18 on this range. */
template <typename T>
LMR_LANES_INLINE T sinSeriesHalfPeriod (T z) noexcept
{
    const T z2 = z * z;
    T p = z2 * (-1.0 / 51090942171709440000.0) + 1.0 / 121645100408832000.0;
    p = p * z2 - 1.0 / 355687428096000.0;
    p = p * z2 + 1.0 / 1307674368000.0;
    p = p * z2 - 1.0 / 6227020800.0;
    p = p * z2 + 1.0 / 39916800.0;
    p = p * z2 - 1.0 / 362880.0;
    p = p * z2 + 1.0 / 5040.0;
    p = p * z2 - 1.0 / 120.0;
    p = p * z2 + 1.0 / 6.0;
    return z - z * z2 * p;
}

/** sin (pi x) for |x| below 2^30, from a series on the nearest half period: within 1e-15
    of the true value (a test holds it to that), so wherever the result ends up in float it
    rounds as the library's sine does, at a fraction of its cost. */
inline double sinPi (double x) noexcept
{
    const auto k = static_cast<std::int64_t> (x + (x < 0.0 ? -0.5 : 0.5));
    const double z = (x - static_cast<double> (k)) * pi;   // |z| <= pi/2
    const double s = sinSeriesHalfPeriod (z);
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

/** x less its nearest whole number of half periods (halves away from zero, as sinPi and cosPi
    round), and whether that number is odd. */
template <typename D>
LMR_LANES_INLINE auto splitHalfPeriods (D x) noexcept
{
    using namespace lmr::lanes;
    const auto k = convert<Ints<widthOf<D>>> (x + copySign (splat<D> (0.5), x));
    struct Split
    {
        D rest;
        decltype (convert<Longs<widthOf<D>>> (k) != 0) odd;
    };
    return Split { x - convert<D> (k), convert<Longs<widthOf<D>>> (k & 1) != 0 };
}

/** sinPi and cosPi of double lanes, step for step as they are, so to the bit the same; |x|
    below 2^30. */
template <typename D>
LMR_LANES_INLINE D sinPiLanes (D x) noexcept
{
    const auto [rest, odd] = splitHalfPeriods (x);
    const D s = sinSeriesHalfPeriod (rest * pi);
    return lmr::lanes::select (odd, -s, s);
}

template <typename D>
LMR_LANES_INLINE D cosPiLanes (D x) noexcept
{
    const auto [rest, odd] = splitHalfPeriods (x);
    const D c = sinPiLanes (rest + 0.5);
    return lmr::lanes::select (odd, -c, c);
}

/** Soft clip above 0.8 of float lanes: approaches 1 and never exceeds it. */
template <typename V>
LMR_LANES_INLINE V softClipLanes (V x) noexcept
{
    constexpr float threshold = 0.8f;
    constexpr float knee = 1.0f - threshold;
    const V magnitude = lmr::lanes::abs (x);
    const V y = threshold + knee * lmr::lanes::tanh ((magnitude - threshold) / knee);
    return lmr::lanes::select (magnitude > threshold, lmr::lanes::copySign (y, x), x);
}
} // namespace lmr::dsp

LMR_LANES_END
