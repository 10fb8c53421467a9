// The inputs a per-block setting was last worked out from, so that it is worked out again only
// when one of them has changed.
#pragma once

#include <bit>
#include <cstdint>
#include <tuple>
#include <type_traits>

namespace lmr::dsp
{
/** For tests: while set, every block works everything out afresh, as if nothing were kept, so
    that a test can hold the kept results to what the full work gives. Not while audio runs. */
inline bool recomputeEveryBlock = false;

/** Most blocks bring the same parameters as the one before; what depends on nothing else need
    not be worked out again. Compared bit for bit, so a NaN that stays counts as unchanged (what
    it gave the last time it gives again). */
template <typename... Inputs>
class LastInputs
{
public:
    /** True when the inputs differ from the kept ones, or none are kept; keeps them. */
    bool changed (Inputs... inputs) noexcept
    {
        const std::tuple<Inputs...> now { inputs... };
        if (kept && ! recomputeEveryBlock && same (now, std::index_sequence_for<Inputs...> {}))
            return false;

        last = now;
        kept = true;
        return true;
    }

    /** The next changed() is true whatever it is given: what was worked out has been lost. */
    void forget() noexcept { kept = false; }

private:
    template <typename T>
    static bool sameValue (T a, T b) noexcept
    {
        if constexpr (std::is_same_v<T, float>)
            return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
        else if constexpr (std::is_same_v<T, double>)
            return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
        else
            return a == b;
    }

    template <std::size_t... i>
    bool same (const std::tuple<Inputs...>& now, std::index_sequence<i...>) const noexcept
    {
        return (sameValue (std::get<i> (now), std::get<i> (last)) && ...);
    }

    std::tuple<Inputs...> last {};
    bool kept = false;
};
} // namespace lmr::dsp
