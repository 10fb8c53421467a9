// Grid stepping in normalised, absolute and ratio modes.
#include "toolkit/ui/StepGrid.h"

#include <algorithm>
#include <cmath>

namespace halvorn::ui
{
double StepGrid::nextIndex (double positionInSteps, int count) noexcept
{
    const auto rounded = std::round (positionInSteps);

    if (std::abs (positionInSteps - rounded) < 0.001)
        return rounded + count;

    return count > 0 ? std::ceil (positionInSteps) : std::floor (positionInSteps);
}

double StepGrid::stepValue (double value, int direction, const StepGrid& grid, bool fine,
                            double bound1, double bound2) noexcept
{
    const auto lo = std::min (bound1, bound2);
    const auto hi = std::max (bound1, bound2);
    const auto e = fine ? grid.fineStep : grid.step;
    auto v = value;

    switch (grid.mode)
    {
        case normalised:
            if (e > 0.0 && lo < hi)
            {
                // Example: bounds 0 and 10, value 4, step 0.05 give a position of 8 steps, next
                // index 9, fraction 0.45 and value 4.5.
                const auto f = std::clamp (nextIndex ((v - lo) / (hi - lo) / e, direction) * e, 0.0, 1.0);
                v = lo + f * (hi - lo);
            }
            break;

        case absolute:
            if (e > 0.0)
                v = grid.origin + e * nextIndex ((v - grid.origin) / e, direction);
            break;

        case ratio:
            if (e > 1.0)
            {
                const auto o = grid.origin > 0.0 ? grid.origin : 1.0;
                // The value is floored at 1e-6 so the logarithm stays finite; origin 1, factor 2
                // and value 3 give index about 1.585, stepped up to 2, value 4.
                const auto k = nextIndex (std::log (std::max (v, 1.0e-6) / o) / std::log (e), direction);
                v = o * std::pow (e, k);
            }
            break;

        default:
            break;
    }

    // This clamp runs in every mode, including an unknown mode or an unusable step.
    return std::clamp (v, lo, hi);
}
} // namespace halvorn::ui
