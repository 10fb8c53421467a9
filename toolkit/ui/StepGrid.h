// How one wheel or arrow step moves a value: a fraction of the range, a fixed amount or a ratio.
#pragma once

namespace halvorn::ui
{
/** A value grid, coarse and fine. Plain record, copied by value. */
struct StepGrid
{
    enum Mode : int
    {
        normalised = 0,   // a step is a fraction of the whole range
        absolute = 1,     // a step is a fixed amount counted from the origin
        ratio = 2         // a step multiplies the value by a fixed factor counted from the origin
    };

    int mode = normalised;
    double step = 0.05;
    double fineStep = 0.01;
    double origin = 0.0;   // in ratio mode a non-positive origin counts as 1

    /** The grid index one step from position (measured in steps) in the direction of count.
        A position within 0.001 of a grid point counts as on it; otherwise the neighbouring
        grid point in that direction is the target. */
    static double nextIndex (double positionInSteps, int count) noexcept;

    /** The value one step away in the given direction (+1 or -1), clamped to the bounds,
        which may come in either order. A step unusable for its mode leaves the value alone. */
    static double stepValue (double value, int direction, const StepGrid& grid, bool fine,
                             double bound1, double bound2) noexcept;
};
} // namespace halvorn::ui
