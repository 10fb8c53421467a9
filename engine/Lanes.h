// Short vectors of lanes for the engine's loops: the two channels of an engine, or the four
// channels of both engines, go through the same instructions. GCC's vector types, so one source
// builds for baseline x86-64 and, in functions marked for it, for AVX2.
#pragma once

// The engine's loops test for NaN and infinity and round every step in a fixed order, which a
// fast-math build would drop and reorder: wherever its headers are compiled, none is allowed.
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
 #error "The delay engine must be built without fast-math: its loops rely on NaN, infinity and the order of rounding."
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Every function that takes or gives a lane vector is always inlined: a call between code built
// for AVX2 and code built without it would pass wide vectors differently on each side.
#if defined(__GNUC__)
 #define LMR_LANES_INLINE inline __attribute__ ((always_inline))
#else
 #define LMR_LANES_INLINE inline
#endif

// So GCC's note that wide vectors change the calling convention without AVX never applies to
// them. The engine's headers that work on lanes open and close with these, which silence the
// note for their own lines alone, wherever they are included.
#if defined(__GNUC__)
 #define LMR_LANES_BEGIN _Pragma ("GCC diagnostic push") _Pragma ("GCC diagnostic ignored \"-Wpsabi\"")
 #define LMR_LANES_END _Pragma ("GCC diagnostic pop")
#else
 #define LMR_LANES_BEGIN
 #define LMR_LANES_END
#endif

LMR_LANES_BEGIN

namespace lmr::lanes
{
template <typename T, int N>
struct VectorOf
{
    typedef T type __attribute__ ((vector_size (sizeof (T) * N)));
};

template <int N> using Floats = typename VectorOf<float, N>::type;
template <int N> using Doubles = typename VectorOf<double, N>::type;
template <int N> using Ints = typename VectorOf<std::int32_t, N>::type;
template <int N> using Words = typename VectorOf<std::uint32_t, N>::type;
template <int N> using Longs = typename VectorOf<std::int64_t, N>::type;

/** An array bound of n lanes or engines, which the templates count as int. */
template <int n> inline constexpr std::size_t bound = static_cast<std::size_t> (n);

template <typename V> using ElementOf = std::remove_cvref_t<decltype (std::declval<V>()[0])>;
template <typename V> inline constexpr int widthOf = static_cast<int> (sizeof (V) / sizeof (ElementOf<V>));

/** The unsigned integer vector with the bits of V. */
template <typename V> using BitsOf = std::conditional_t<sizeof (ElementOf<V>) == 4,
                                                       typename VectorOf<std::uint32_t, widthOf<V>>::type,
                                                       typename VectorOf<std::uint64_t, widthOf<V>>::type>;

/** x in every lane, bit for bit (an addition to zero would turn -0 into +0 and quiet a NaN). */
template <typename V>
LMR_LANES_INLINE V splat (ElementOf<V> x) noexcept
{
    V v;
    for (int i = 0; i < widthOf<V>; ++i)
        v[i] = x;
    return v;
}

template <typename V>
LMR_LANES_INLINE V load (const ElementOf<V>* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V>
LMR_LANES_INLINE void store (ElementOf<V>* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

template <typename To, typename From>
LMR_LANES_INLINE To convert (From v) noexcept
{
    return __builtin_convertvector (v, To);
}

template <typename M, typename V>
LMR_LANES_INLINE V select (M mask, V a, V b) noexcept
{
    return mask ? a : b;
}

template <typename V>
LMR_LANES_INLINE V min (V a, V b) noexcept
{
    return a < b ? a : b;
}

template <typename V>
LMR_LANES_INLINE V max (V a, V b) noexcept
{
    return a > b ? a : b;
}

template <typename V>
LMR_LANES_INLINE V clamp (V x, V lo, V hi) noexcept
{
    return min (max (x, lo), hi);
}

template <typename V>
LMR_LANES_INLINE V abs (V x) noexcept
{
    using B = BitsOf<V>;
    using E = ElementOf<B>;
    return (V) ((B) x & static_cast<E> (~(static_cast<E> (1) << (sizeof (E) * 8 - 1))));
}

/** x with the sign of s. */
template <typename V>
LMR_LANES_INLINE V copySign (V x, V s) noexcept
{
    using B = BitsOf<V>;
    using E = ElementOf<B>;
    constexpr E sign = static_cast<E> (1) << (sizeof (E) * 8 - 1);
    return (V) (((B) x & static_cast<E> (~sign)) | ((B) s & sign));
}

template <typename V>
LMR_LANES_INLINE V sqrt (V x) noexcept
{
    V r;
    for (int i = 0; i < widthOf<V>; ++i)
    {
        if constexpr (sizeof (ElementOf<V>) == 4)
            r[i] = __builtin_sqrtf (x[i]);
        else
            r[i] = __builtin_sqrt (x[i]);
    }
    return r;
}

/** Lanes whose value has every exponent bit set: NaN or infinity. */
template <typename V>
LMR_LANES_INLINE auto nonFinite (V x) noexcept
{
    using B = BitsOf<V>;
    using E = ElementOf<B>;
    constexpr E exponent = sizeof (E) == 4 ? static_cast<E> (0x7f800000u) : static_cast<E> (0x7ff0000000000000ull);
    return ((B) x & exponent) == exponent;
}

template <typename M>
LMR_LANES_INLINE bool any (M mask) noexcept
{
    if constexpr (sizeof (M) % 8 == 0)
    {
        // taken as 64-bit words: GCC turns a reduction over narrower lanes into a loop
        // through memory
        using Words64 = typename VectorOf<std::uint64_t, static_cast<int> (sizeof (M) / 8)>::type;
        const auto words = (Words64) mask;
        std::uint64_t r = words[0];
        for (int i = 1; i < widthOf<Words64>; ++i)
            r |= words[i];
        return r != 0;
    }
    else
    {
        auto r = mask[0];
        for (int i = 1; i < widthOf<M>; ++i)
            r |= mask[i];
        return r != 0;
    }
}

/** Two vectors of two lanes as one of four. */
LMR_LANES_INLINE Floats<4> join (Floats<2> low, Floats<2> high) noexcept
{
    return __builtin_shufflevector (low, high, 0, 1, 2, 3);
}

/** Rows of four samples turned into columns: out[k][i] = in[i][k]. */
LMR_LANES_INLINE void transpose (const Floats<4> (&in)[4], Floats<4> (&out)[4]) noexcept
{
    const auto t0 = __builtin_shufflevector (in[0], in[1], 0, 4, 1, 5);
    const auto t1 = __builtin_shufflevector (in[2], in[3], 0, 4, 1, 5);
    const auto t2 = __builtin_shufflevector (in[0], in[1], 2, 6, 3, 7);
    const auto t3 = __builtin_shufflevector (in[2], in[3], 2, 6, 3, 7);
    out[0] = __builtin_shufflevector (t0, t1, 0, 1, 4, 5);
    out[1] = __builtin_shufflevector (t0, t1, 2, 3, 6, 7);
    out[2] = __builtin_shufflevector (t2, t3, 0, 1, 4, 5);
    out[3] = __builtin_shufflevector (t2, t3, 2, 3, 6, 7);
}

/** N arrays of one lane each, [lane][sample], into one of N lanes per sample, [sample][lane]:
    four samples at a time (the arrays have room for count rounded up to four). */
template <int N>
LMR_LANES_INLINE void interleave (const float* const* lanes, float* out, int count) noexcept
{
    using V = Floats<4>;
    for (int j = 0; j < count; j += 4)
    {
        if constexpr (N == 4)
        {
            const V rows[4] { load<V> (lanes[0] + j), load<V> (lanes[1] + j), load<V> (lanes[2] + j), load<V> (lanes[3] + j) };
            V columns[4];
            transpose (rows, columns);
            for (int k = 0; k < 4; ++k)
                store (out + (j + k) * 4, columns[k]);
        }
        else
        {
            const V left = load<V> (lanes[0] + j), right = load<V> (lanes[1] + j);
            store (out + j * 2, __builtin_shufflevector (left, right, 0, 4, 1, 5));
            store (out + j * 2 + 4, __builtin_shufflevector (left, right, 2, 6, 3, 7));
        }
    }
}

/** The next state of each lane's 32-bit xorshift generator (13, 17, 5). */
template <typename W>
LMR_LANES_INLINE W nextXorshift (W x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

/** A generator state read as white noise in [-1, 1), as lmr::dsp::whiteFromXorshift32. */
template <typename W>
LMR_LANES_INLINE auto whiteFrom (W state) noexcept
{
    using I = typename VectorOf<std::int32_t, widthOf<W>>::type;
    using F = typename VectorOf<float, widthOf<W>>::type;
    return convert<F> ((I) state) * (1.0f / 2147483648.0f);
}

/** One member of each of `live` objects (every lane when 0) as a vector, any lanes past them
    zero, and back. */
template <typename Vec, auto member, int live = 0, typename T>
LMR_LANES_INLINE Vec gather (T* const* objects) noexcept
{
    Vec v {};
    for (int l = 0; l < (live == 0 ? widthOf<Vec> : live); ++l)
        v[l] = static_cast<ElementOf<Vec>> (objects[l]->*member);
    return v;
}

template <auto member, int live = 0, typename Vec, typename T>
LMR_LANES_INLINE void scatter (T* const* objects, Vec v) noexcept
{
    for (int l = 0; l < (live == 0 ? widthOf<Vec> : live); ++l)
        objects[l]->*member = static_cast<std::remove_cvref_t<decltype (objects[l]->*member)>> (v[l]);
}

/** Nearest whole number with halves away from zero, as std::round, for doubles of any size. */
template <typename D>
LMR_LANES_INLINE D roundHalfAway (D v) noexcept
{
    constexpr double shift = 6755399441055744.0;   // 1.5 x 2^52: adding it rounds to a whole number
    const D nearest = (v + shift) - shift;          // halves to even
    const D tie = v + copySign (splat<D> (0.5), v);
    D r = select (abs (v - nearest) == 0.5, tie, nearest);
    // from 2^51 on every double is whole already (and NaN and infinity stay as they are)
    return select (abs (v) < 2251799813685248.0, r, v);
}

/** sin (2 pi x) of float lanes, within about 1e-7: the phase is folded onto a quarter turn and
    a series takes it from there. */
template <typename V>
LMR_LANES_INLINE V sinTwoPi (V x) noexcept
{
    constexpr float shift = 12582912.0f;
    const V u = 2.0f * (x - ((x + shift) - shift));   // half turns, within [-1, 1]
    const V au = abs (u);
    const V folded = select (au > 0.5f, copySign (1.0f - au, u), u);
    const V z = folded * 3.14159265f;
    const V z2 = z * z;
    V p = 1.0f - z2 * (1.0f / 110.0f);
    p = 1.0f - z2 * (1.0f / 72.0f) * p;
    p = 1.0f - z2 * (1.0f / 42.0f) * p;
    p = 1.0f - z2 * (1.0f / 20.0f) * p;
    p = 1.0f - z2 * (1.0f / 6.0f) * p;
    return z * p;
}

/** sinTwoPi of two vectors at once: two of four lanes go through as one of eight. */
template <typename V>
LMR_LANES_INLINE void sinTwoPiBoth (V a, V b, V& sinA, V& sinB) noexcept
{
    if constexpr (std::is_same_v<V, Floats<4>>)
    {
        const Floats<8> both = sinTwoPi (__builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7));
        sinA = __builtin_shufflevector (both, both, 0, 1, 2, 3);
        sinB = __builtin_shufflevector (both, both, 4, 5, 6, 7);
    }
    else
    {
        sinA = sinTwoPi (a);
        sinB = sinTwoPi (b);
    }
}

/** tanh of `count` floats in place, eight at a time: the array must hold count rounded up to
    a multiple of eight. */
LMR_LANES_INLINE void tanhInPlace (float* x, int count) noexcept;

/** tanh of float lanes in float arithmetic, within about 1.2 ulp of the true value: an odd
    polynomial below 0.9 and 1 - 2 / (exp (2 |x|) + 1) above, both worked out and the right one
    picked, so the loop vectorises. NaN stays NaN. */
template <typename V>
LMR_LANES_INLINE V tanhNearZero (V ax) noexcept
{
    // x + x^3 P(x^2), fitted on [0, 0.9]
    const V z = ax * ax;
    V p = splat<V> (1.6109219452e-04f);
    p = p * z + -9.7381689641e-04f;
    p = p * z + 3.2585325622e-03f;
    p = p * z + -8.7215131647e-03f;
    p = p * z + 2.1833470479e-02f;
    p = p * z + -5.3963131766e-02f;
    p = p * z + 1.3333298060e-01f;
    p = p * z + -3.3333332512e-01f;
    return ax + ax * z * p;
}

template <typename V>
LMR_LANES_INLINE V tanh (V x) noexcept
{
    const V ax = abs (x);
    const V small = tanhNearZero (ax);

    // exp (y) as 2^n e^r with |r| <= ln 2 / 2; tanh rounds to 1 in float from about 9.01 on
    const V y = 2.0f * min (ax, splat<V> (9.5f));
    constexpr float roundingShift = 12582912.0f;   // 1.5 x 2^23: adding it rounds to a whole number
    const V n = (y * 1.44269504f + roundingShift) - roundingShift;
    const V r = (y - n * 0.693359375f) - n * -2.12194440e-4f;
    V e = splat<V> (1.0f / 5040.0f);
    e = e * r + 1.0f / 720.0f;
    e = e * r + 1.0f / 120.0f;
    e = e * r + 1.0f / 24.0f;
    e = e * r + 1.0f / 6.0f;
    e = e * r + 0.5f;
    e = e * r + 1.0f;
    e = e * r + 1.0f;
    using I = typename VectorOf<std::int32_t, widthOf<V>>::type;
    e = e * (V) ((convert<I> (n) + 127) << 23);
    const V large = 1.0f - 2.0f / (e + 1.0f);

    const V t = select (ax < 0.9f, small, large);
    // NaN fails both comparisons above and would come out as 1: keep it NaN
    return copySign (select (ax == ax, t, x), x);
}

LMR_LANES_INLINE void tanhInPlace (float* x, int count) noexcept
{
    using V = Floats<8>;
    for (int i = 0; i < count; i += 8)
    {
        // eight below 0.9 (NaN is not) take the polynomial alone, as tanh would pick it
        const V v = load<V> (x + i);
        const V ax = abs (v);
        if (any (~(ax < 0.9f)))
            store (x + i, tanh (v));
        else
            store (x + i, copySign (tanhNearZero (ax), v));
    }
}

/** The four weights of third-order Lagrange interpolation at fraction a, for the samples at
    delays D - 1, D, D + 1 and D + 2. */
template <typename V>
struct LagrangeWeights
{
    V w0, w1, w2, w3;

    LMR_LANES_INLINE explicit LagrangeWeights (V a) noexcept
    {
        const V am1 = a - 1.0f;
        const V am2 = a - 2.0f;
        const V ap1 = a + 1.0f;
        w0 = -a * am1 * am2 * (1.0f / 6.0f);
        w1 = ap1 * am1 * am2 * 0.5f;
        w2 = -ap1 * a * am2 * 0.5f;
        w3 = ap1 * a * am1 * (1.0f / 6.0f);
    }

    /** The interpolated value from the samples at delays D - 1, D, D + 1 and D + 2. */
    LMR_LANES_INLINE V apply (V nearer, V at, V further, V furthest) const noexcept
    {
        return w0 * nearer + w1 * at + w2 * further + w3 * furthest;
    }
};
} // namespace lmr::lanes

LMR_LANES_END
