// Loops over many samples at once, in a baseline and an AVX2 build chosen when the program
// loads: delay-line reads and tanh, as the engine's runs make them. No fused multiply-adds:
// both builds round every step as the one-sample forms do.
#include "engine/RunKernels.h"

#include "engine/DelayLine.h"
#include "engine/Lanes.h"

#if defined(__GNUC__) && defined(__x86_64__)
 #define TESSALINE_AVX2_KERNELS 1
 #define TESSALINE_INLINE_KERNEL __attribute__ ((always_inline)) inline
 // flatten inlines the shared loop body into each AVX2 function, so that body is compiled for AVX2
 // there.
 #define TESSALINE_AVX2 __attribute__ ((target ("avx2"), flatten))
#else
 #define TESSALINE_AVX2_KERNELS 0
 #define TESSALINE_INLINE_KERNEL inline
#endif

namespace
{
// Reads four positions per pass; a short last group repeats the final entry to fill its lanes, but
// only entries below count are written to out.
TESSALINE_INLINE_KERNEL
void lagrangeReadsLoop (const float* data, std::int32_t mask, const std::int32_t* origins, const double* positions,
                        float* out, int count) noexcept
{
    const float* const lines[4] { data, data, data, data };
    for (int i = 0; i < count; i += 4)
    {
        double p[4];
        std::int32_t o[4], starts[4];
        for (int k = 0; k < 4; ++k)
        {
            const int entry = std::min (i + k, count - 1);
            p[k] = positions[entry];
            o[k] = origins[entry];
        }
        // Arguments are evaluated before readFour runs, so splitPositions has filled starts by
        // then.
        const auto values = DelayLine::readFour (lines, starts, DelayLine::splitPositions (p, o, mask, starts));
        for (int k = 0; k < 4 && i + k < count; ++k)
            out[i + k] = values[k];
    }
}

// The tail runs through the same lane tanh on one-lane vectors, so short runs and long runs both
// use that one tanh.
TESSALINE_INLINE_KERNEL
void tanhLoop (const float* in, float* out, int count) noexcept
{
    using namespace lmr::lanes;
    int i = 0;
    for (; i + 8 <= count; i += 8)
        store (out + i, tanh (load<Floats<8>> (in + i)));
    for (; i < count; ++i)
        out[i] = tanh (splat<Floats<1>> (in[i]))[0];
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

// Chosen during static initialization; use can replace it later.
lmr::kernels::KernelSet chosenKernels = lmr::kernels::fastestKernels();
} // namespace

lmr::kernels::KernelSet lmr::kernels::baselineKernels() noexcept
{
    return { baselineLagrangeReads, baselineTanh, "baseline", false };
}

lmr::kernels::KernelSet lmr::kernels::fastestKernels() noexcept
{
#if TESSALINE_AVX2_KERNELS
    // Initializes the CPU feature data, because this can run during static initialization before
    // anything else has done so.
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2"))
        return { avx2LagrangeReads, avx2Tanh, "avx2", true };
#endif
    return baselineKernels();
}

// The reference points at the single chosen set, so a later call to use changes what every holder
// of this reference sees.
const lmr::kernels::KernelSet& lmr::kernels::active() noexcept { return chosenKernels; }

void lmr::kernels::use (const KernelSet& set) noexcept { chosenKernels = set; }
