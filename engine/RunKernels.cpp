// Loops over a run of samples, written without branches so that they vectorise, in a baseline
// and an AVX2 build chosen when the program loads. No fused multiply-adds: both builds round
// every step as the sample-by-sample code does.
#include "engine/RunKernels.h"

#include "engine/DspHelpers.h"

#include <array>
#include <bit>
#include <cmath>

#if defined(__GNUC__) && defined(__x86_64__)
 #define TESSALINE_AVX2_KERNELS 1
 #define TESSALINE_INLINE_KERNEL __attribute__ ((always_inline)) inline
 #define TESSALINE_AVX2 __attribute__ ((target ("avx2")))
#else
 #define TESSALINE_AVX2_KERNELS 0
 #define TESSALINE_INLINE_KERNEL inline
#endif

namespace
{
/** a where the condition holds, else b, bit for bit and without a branch. */
inline double pick (bool condition, double a, double b) noexcept
{
    const auto mask = static_cast<std::uint64_t> (0) - static_cast<std::uint64_t> (condition);
    return std::bit_cast<double> ((std::bit_cast<std::uint64_t> (a) & mask) | (std::bit_cast<std::uint64_t> (b) & ~mask));
}

// The exp table split into two arrays, which the vectoriser gathers from more readily.
template <bool high>
constexpr std::array<double, 32> expTablePart() noexcept
{
    std::array<double, 32> t {};
    for (std::size_t i = 0; i < 32; ++i)
        t[i] = high ? lmr::dsp::detail::expSteps[i].high : lmr::dsp::detail::expSteps[i].low;
    return t;
}

alignas (64) constexpr auto expHigh = expTablePart<true>();
alignas (64) constexpr auto expLow = expTablePart<false>();

TESSALINE_INLINE_KERNEL
void lagrangeReadsLoop (const float* __restrict data, std::int32_t mask, const std::int32_t* __restrict origins,
                        const double* __restrict positions, float* __restrict out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const double delay = positions[i];
        const auto whole = static_cast<std::int32_t> (delay);
        const double a = delay - static_cast<double> (whole);
        const std::int32_t c = origins[i] - whole;

        const double am1 = a - 1.0;
        const double am2 = a - 2.0;
        const double ap1 = a + 1.0;
        const double w0 = -a * am1 * am2 * (1.0 / 6.0);
        const double w1 = ap1 * am1 * am2 * 0.5;
        const double w2 = -ap1 * a * am2 * 0.5;
        const double w3 = ap1 * a * am1 * (1.0 / 6.0);

        out[i] = static_cast<float> (w0 * data[(c + 1) & mask] + w1 * data[c & mask]
                                     + w2 * data[(c - 1) & mask] + w3 * data[(c - 2) & mask]);
    }
}

TESSALINE_INLINE_KERNEL
void tanhLoop (const float* in, float* out, int count) noexcept
{
    // lmr::dsp::tanh with all three of its ranges worked out and the right one picked.
    for (int i = 0; i < count; ++i)
    {
        // one load, as bits: the vectoriser cannot read one place as two types
        const auto xBits = std::bit_cast<std::uint32_t> (in[i]);
        const auto x = std::bit_cast<float> (xBits);
        const double magnitude = std::fabs (static_cast<double> (x));
        const double small = magnitude * (1.0 - magnitude * magnitude * (1.0 / 3.0));

        // exp (2 |x|) as lmr::dsp::detail::exp, on a value kept in its range
        const bool inRange = magnitude < 10.0;
        const double y = 2.0 * pick (inRange, magnitude, 0.0);
        const auto k = static_cast<std::int32_t> (y * 0x1.71547652b82fep+5 + 0.5);
        const auto kd = static_cast<double> (k);
        const double r = (y - kd * 0x1.62e42fefa3800p-6) - kd * 0x1.ef35793c76730p-50;
        const double q = r + r * r * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0
                                    + r * (1.0 / 720.0 + r * (1.0 / 5040.0))))));
        const double high = expHigh[static_cast<std::size_t> (k & 31)];
        const double low = expLow[static_cast<std::size_t> (k & 31)];
        const auto scale = std::bit_cast<double> (static_cast<std::uint64_t> ((k >> 5) + 1023) << 52);
        const double e = (high + (high * q + low)) * scale;
        const double middle = 1.0 - 2.0 / (e + 1.0);

        const auto t = static_cast<float> (pick (magnitude < 1.0e-4, small, pick (inRange, middle, 1.0)));

        // the sign of x; 0 and NaN come back as they went in
        const auto signedBits = std::bit_cast<std::uint32_t> (t) | (xBits & 0x80000000u);
        const auto keep = static_cast<std::uint32_t> (0) - static_cast<std::uint32_t> (! (magnitude > 0.0));
        out[i] = std::bit_cast<float> ((signedBits & ~keep) | (xBits & keep));
    }
}

// One body, built twice: for baseline x86-64 and, in functions marked for it, for AVX2.
void baselineLagrangeReads (const float* data, std::int32_t mask, const std::int32_t* origins,
                            const double* positions, float* out, int count) noexcept
{
    lagrangeReadsLoop (data, mask, origins, positions, out, count);
}

void baselineTanh (const float* in, float* out, int count) noexcept { tanhLoop (in, out, count); }

#if TESSALINE_AVX2_KERNELS
TESSALINE_AVX2 void avx2LagrangeReads (const float* data, std::int32_t mask, const std::int32_t* origins,
                                       const double* positions, float* out, int count) noexcept
{
    lagrangeReadsLoop (data, mask, origins, positions, out, count);
}

TESSALINE_AVX2 void avx2Tanh (const float* in, float* out, int count) noexcept { tanhLoop (in, out, count); }
#endif

lmr::kernels::KernelSet chosenKernels = lmr::kernels::fastestKernels();
} // namespace

lmr::kernels::KernelSet lmr::kernels::baselineKernels() noexcept
{
    return { baselineLagrangeReads, baselineTanh, "baseline", false };
}

lmr::kernels::KernelSet lmr::kernels::fastestKernels() noexcept
{
#if TESSALINE_AVX2_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2"))
        return { avx2LagrangeReads, avx2Tanh, "avx2", true };
#endif
    return baselineKernels();
}

const lmr::kernels::KernelSet& lmr::kernels::active() noexcept { return chosenKernels; }

void lmr::kernels::use (const KernelSet& set) noexcept { chosenKernels = set; }
