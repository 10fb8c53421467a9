// 5 Hz DC blocker before the loop write-back.
#pragma once

#include "engine/DspHelpers.h"
#include "engine/Lanes.h"

/** Removes the offsets the asymmetric characters leave in the loop. Its pole sits so close to 1
    that it runs in double precision. A result that is not finite becomes 0 and the blocker
    starts afresh, since a NaN in its state would never leave it. */
class DcBlocker
{
public:
    DcBlocker() noexcept { prepare (48000.0); }

    void prepare (double sampleRate) noexcept
    {
        r = 1.0 - 2.0 * lmr::dsp::pi * 5.0 / sampleRate;
        gain = (1.0 + r) * 0.5;
        reset();
    }

    void reset() noexcept { previousInput = state = 0.0; }

    /** A run of samples of L blockers side by side, in place: sample j of blocker l is
        x[j x stride + l]. */
    template <int L>
    static void processLanes (DcBlocker* const* blockers, float* x, int stride, int run) noexcept
    {
        using namespace lmr::lanes;
        using V = Floats<L>;
        using D = Doubles<L>;

        D s = gather<D, &DcBlocker::state> (blockers);
        D previous = gather<D, &DcBlocker::previousInput> (blockers);
        const D pole = gather<D, &DcBlocker::r> (blockers);
        const D g = gather<D, &DcBlocker::gain> (blockers);

        for (int j = 0; j < run; ++j)
        {
            const D in = convert<D> (load<V> (x + j * stride));
            s = pole * s + (in - previous);
            previous = in;
            V y = convert<V> (g * s);

            const auto bad = nonFinite (y);
            const auto badWide = convert<Longs<L>> (bad);
            y = select (bad, V {}, y);
            s = select (badWide, D {}, s);
            previous = select (badWide, D {}, previous);
            store (x + j * stride, y);
        }

        scatter<&DcBlocker::state> (blockers, s);
        scatter<&DcBlocker::previousInput> (blockers, previous);
    }

    float processSample (float x) noexcept
    {
        DcBlocker* const self = this;
        processLanes<1> (&self, &x, 1, 1);
        return x;
    }

private:
    double r = 0.0;
    double gain = 1.0;
    double previousInput = 0.0;
    double state = 0.0;
};
