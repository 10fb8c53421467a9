// 5 Hz DC blocker before the loop write-back.
#pragma once

#include "engine/DspHelpers.h"
#include "engine/Lanes.h"

#include <algorithm>

LMR_LANES_BEGIN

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

        const D startState = gather<D, &DcBlocker::state> (blockers);
        const D startPrevious = gather<D, &DcBlocker::previousInput> (blockers);
        const D pole = gather<D, &DcBlocker::r> (blockers);
        const D g = gather<D, &DcBlocker::gain> (blockers);

        // The test for a result that is not finite stays off the recursion: the run goes
        // through once unchecked, keeping its input, and only a run that met one is taken
        // again sample by sample from where it began.
        constexpr int most = 32;
        D s = startState, previous = startPrevious;
        for (int start = 0; start < run; start += most)
        {
            const int n = std::min (most, run - start);
            float* const at = x + start * stride;
            const D chunkState = s, chunkPrevious = previous;

            V inputs[most];
            auto bad = nonFinite (V {});
            for (int j = 0; j < n; ++j)
            {
                const V v = load<V> (at + j * stride);
                inputs[j] = v;
                const D in = convert<D> (v);
                s = pole * s + (in - previous);
                previous = in;
                const V y = convert<V> (g * s);
                bad |= nonFinite (y);
                store (at + j * stride, y);
            }

            if (any (bad))
            {
                s = chunkState;
                previous = chunkPrevious;
                for (int j = 0; j < n; ++j)
                {
                    const D in = convert<D> (inputs[j]);
                    s = pole * s + (in - previous);
                    previous = in;
                    V y = convert<V> (g * s);

                    const auto badNow = nonFinite (y);
                    const auto badWide = convert<Longs<L>> (badNow);
                    y = select (badNow, V {}, y);
                    s = select (badWide, D {}, s);
                    previous = select (badWide, D {}, previous);
                    store (at + j * stride, y);
                }
            }
        }

        scatter<&DcBlocker::state> (blockers, s);
        scatter<&DcBlocker::previousInput> (blockers, previous);
    }

private:
    double r = 0.0;
    double gain = 1.0;
    double previousInput = 0.0;
    double state = 0.0;
};

LMR_LANES_END
