// Loops over many samples at once: delay-line reads and tanh, each built for baseline x86-64 and
// for AVX2, the machine's own picked when the program loads. Every one gives the bits of its
// one-sample form.
#pragma once

#include <cstdint>

namespace lmr::kernels
{
struct KernelSet
{
    /** Four-point Lagrange reads of a power-of-two ring with its mirrored guard, as
        DelayLine::Reader::read: entry i reads `positions[i]` samples behind `origins[i]` (a
        write index plus the ring size). */
    void (*lagrangeReads) (const float* data, std::int32_t mask, const std::int32_t* origins,
                           const double* positions, float* out, int count) noexcept;

    /** lmr::dsp::tanh of each value; `in` and `out` may be the same. */
    void (*tanh) (const float* in, float* out, int count) noexcept;

    const char* name;

    /** Whether the engine's own per-run code may take its AVX2 build too. */
    bool avx2;
};

/** The set every engine uses: the fastest this machine runs, unless a test chose another. */
const KernelSet& active() noexcept;

KernelSet baselineKernels() noexcept;
KernelSet fastestKernels() noexcept;

/** Makes every engine use `set` from now on; for tests that hold both builds to the same bits.
    Not while audio runs. */
void use (const KernelSet& set) noexcept;
} // namespace lmr::kernels
