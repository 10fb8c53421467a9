// Small per-sample helpers shared by the engine's components: sanitising, clamps, soft clip.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace lmr::dsp
{
inline constexpr double pi = 3.14159265358979323846;
inline constexpr double twoPi = 2.0 * pi;

/** 1 - exp (-2 pi f / rate): the step of a one-pole low-pass with its corner at f. */
inline double onePoleCoefficient (double frequencyHz, double sampleRate) noexcept
{
    return 1.0 - std::exp (-twoPi * frequencyHz / sampleRate);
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

/** sin (pi x) and cos (pi x) together, for the small steps of a rotor (|x| <= 1/16): their
    series to the term below about 1e-16 there, much cheaper than sinPi and cosPi. */
struct SinCos
{
    double sin, cos;
};

inline SinCos sinCosPiSmall (double x) noexcept
{
    const double d = x * pi;
    const double d2 = d * d;
    return { d * (1.0 - d2 / 6.0 * (1.0 - d2 / 20.0 * (1.0 - d2 / 42.0 * (1.0 - d2 / 72.0)))),
             1.0 - d2 / 2.0 * (1.0 - d2 / 12.0 * (1.0 - d2 / 30.0 * (1.0 - d2 / 56.0 * (1.0 - d2 / 90.0)))) };
}

namespace detail
{
    /** 2^(j/32) split into the nearest double and the rest, so the table adds no error of
        its own to the exp below. */
    struct ExpStep
    {
        double high, low;
    };

    inline constexpr ExpStep expSteps[32] {
        { 0x1.0000000000000p+0, 0x0.0p+0 },
        { 0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55 },
        { 0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54 },
        { 0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54 },
        { 0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55 },
        { 0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54 },
        { 0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54 },
        { 0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55 },
        { 0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55 },
        { 0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54 },
        { 0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55 },
        { 0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59 },
        { 0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56 },
        { 0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55 },
        { 0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54 },
        { 0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54 },
        { 0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54 },
        { 0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55 },
        { 0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55 },
        { 0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54 },
        { 0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54 },
        { 0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57 },
        { 0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56 },
        { 0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54 },
        { 0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54 },
        { 0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56 },
        { 0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55 },
        { 0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56 },
        { 0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55 },
        { 0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54 },
        { 0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54 },
        { 0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54 }
    };

    /** exp (y) for 0 <= y < 40, without the library call: within 0.54 of an ulp, so it
        rarely differs from the library's in the last bit of a double. */
    inline double exp (double y) noexcept
    {
        // y = k ln2 / 32 + r with |r| <= ln2 / 64; the high part of ln2 / 32 ends in eleven
        // zero bits, so k times it is exact for every k of the range.
        const auto k = static_cast<std::int32_t> (y * 0x1.71547652b82fep+5 + 0.5);
        const auto kd = static_cast<double> (k);
        const double r = (y - kd * 0x1.62e42fefa3800p-6) - kd * 0x1.ef35793c76730p-50;

        // exp (r) - 1 up to r^7; the first term left out is below 2e-20
        const double q = r + r * r * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0
                                    + r * (1.0 / 720.0 + r * (1.0 / 5040.0))))));
        const auto& step = expSteps[k & 31];
        const auto scale = std::bit_cast<double> (static_cast<std::uint64_t> ((k >> 5) + 1023) << 52);
        return (step.high + (step.high * q + step.low)) * scale;
    }
} // namespace detail

/** tanh in float, evaluated through a double exp: within an ulp of std::tanh and several
    times faster than the C library's tanhf, which runs three times per sample in each loop.
    Every float in [1e-4, 10) gives the same result here as through the library's exp (a
    test samples that), so swapping one for the other changes no output. */
inline float tanh (float x) noexcept
{
    const double magnitude = std::abs (static_cast<double> (x));
    double t;
    if (magnitude < 1.0e-4)
        t = magnitude * (1.0 - magnitude * magnitude * (1.0 / 3.0));
    else if (magnitude < 10.0)
        t = 1.0 - 2.0 / (detail::exp (2.0 * magnitude) + 1.0);
    else
        t = 1.0;   // NaN lands here too and keeps its sign below
    const auto y = static_cast<float> (t);
    return x < 0.0f ? -y : (x > 0.0f ? y : x);
}

/** softClip over a run in place, with the tanh of a whole run at once (`tanhRun` is a kernel
    giving lmr::dsp::tanh's bits). */
template <typename TanhRun>
inline void softClipRun (float* x, int n, TanhRun tanhRun) noexcept
{
    constexpr float threshold = 0.8f;
    constexpr float knee = 1.0f - threshold;
    float curve[64];

    for (int i = 0; i < n; ++i)
        curve[i] = (std::abs (x[i]) - threshold) / knee;
    tanhRun (curve, curve, n);

    for (int i = 0; i < n; ++i)
    {
        if (std::abs (x[i]) > threshold)
        {
            const float y = threshold + knee * curve[i];
            x[i] = x[i] < 0.0f ? -y : y;
        }
    }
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
