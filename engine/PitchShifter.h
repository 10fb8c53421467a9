// Two-grain pitch shifter inside one channel loop, with QUARTZ and SLIDE modes.
#pragma once

#include "engine/DspHelpers.h"
#include "engine/EngineChoices.h"
#include "engine/LastInputs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

LMR_LANES_BEGIN

/** A short buffer read by two overlapping grains whose read positions move at the pitch
    ratio; in QUARTZ each grain reads from a randomly moved splice point. Its latency
    (getLatency) is the same in both modes; the loop compensates it. The engine runs
    processRun only while its pitch amount is up; otherwise the shifter waits. */
class PitchShifter
{
public:
    /** Seed of the QUARTZ jitter for channel `channel` of an engine seeded `engineSeed`. */
    static std::uint32_t seedFor (int engineSeed, int channel) noexcept;

    /** Allocates the grain buffer. */
    void prepare (double newSampleRate, std::uint32_t seed);
    void reset() noexcept;
    void updateGrainSize() noexcept;

    /** Once per block: anything but QUARTZ counts as SLIDE; pitch in semitones. */
    void setParameters (PitchMode pitchMode, float pitchSemitones) noexcept;

    /** A run of samples in place, the j-th at x[j x stride]. The run is written into the buffer
        first; each sample's grains then read it as it stood after that sample's write. The
        phases step sample by sample; the windows and reads then take four samples at a time. */
    void processRun (float* x, int stride, int run) noexcept
    {
        if (buffer.empty())     // not prepared yet
            return;

        const auto start = static_cast<std::uint32_t> (writeIndex);
        float* const ring = buffer.data() + 1;
        for (int j = 0; j < run;)
        {
            // in whole stretches up to the ring's end, so the copy goes through vectors
            const auto at = (start + static_cast<std::uint32_t> (j)) & mask;
            const int segment = static_cast<int> (std::min (static_cast<std::uint32_t> (run - j), mask + 1u - at));
            float* const to = ring + at;
            if (stride == 1)
            {
                using Bits = lmr::lanes::Words<8>;
                using Eight = lmr::lanes::Floats<8>;
                int k = 0;
                for (; k + 8 <= segment; k += 8)
                {
                    // finiteOrZero, eight at a time
                    const Eight v = lmr::lanes::load<Eight> (x + j + k);
                    lmr::lanes::store (to + k, (Eight) ((Bits) v & ~(Bits) lmr::lanes::nonFinite (v)));
                }
                for (; k < segment; ++k)
                    to[k] = lmr::dsp::finiteOrZero (x[j + k]);
            }
            else
            {
                for (int k = 0; k < segment; ++k)
                    to[k] = lmr::dsp::finiteOrZero (x[(j + k) * stride]);
            }
            j += segment;
        }
        buffer[0] = ring[mask];
        writeIndex = static_cast<std::int32_t> ((start + static_cast<std::uint32_t> (run)) & mask);

        for (int begin = 0; begin < run; begin += chunk)
            processChunk (x + begin * stride, stride, start + static_cast<std::uint32_t> (begin) + 1u, std::min (chunk, run - begin));
    }

    /** Centre of the grains' delay range in samples: 0.03 x sampleRate + 4 in both modes. */
    double getLatency() const noexcept { return grainLength * 0.5 + grainOffset; }

    /** Restarts a current grain that has left [0, 1) exactly half a grain after the other one,
        its window closed; in QUARTZ a random splice moves where in the buffer it reads. */
    void wrapGrainPhase (double& phase, double otherPhase, double& splice) noexcept
    {
        if (phase >= 0.0 && phase < 1.0)
            return;

        phase = restartPhase (otherPhase, quartz, splice);
    }

    /** The same for the grains of the mode being faded out; their windows are not rotors. */
    void wrapPreviousGrainPhase (double& phase, double otherPhase, double& splice) noexcept
    {
        if (phase >= 0.0 && phase < 1.0)
            return;

        phase = restartPhase (otherPhase, previousQuartz, splice);
    }

    double sampleRate = 48000.0;
    // the ring from index 1 on; index 0 repeats its last sample, so that the two neighbours of
    // every read lie side by side
    std::vector<float> buffer;
    std::uint32_t mask = 0;
    std::int32_t writeIndex = 0;
    bool quartz = true;
    double grainLength = 0.06 * 48000.0;
    double grainOffset = 4.0;
    double modeFade = 1.0;
    double modeFadeRate = 1.0 / (0.03 * 48000.0);
    double previousGrainLength = 0.06 * 48000.0, previousGrainOffset = 4.0, previousPhaseA = 0.25, previousPhaseB = 0.75;
    double previousSpliceA = 0.0, previousSpliceB = 0.0;
    bool previousQuartz = true;
    double phaseA = 0.25, phaseB = 0.75;
    // each grain's splice: its read delay is moved by this many grains from its restart to its next
    double spliceA = 0.0, spliceB = 0.0;
    double ratio = 1.0, ratioTarget = 1.0;
    double ratioSmoothing = 0.0;
    float windowSinA = 0.0f, windowSinB = 0.0f;   // the windows of the last sample
    std::uint32_t rng = 1;

private:
    lmr::dsp::LastInputs<float> ratioFrom;   // the pitch in semitones that ratioForPitch is for
    double ratioForPitch = 1.0;

    static constexpr int chunk = 32;

    /** n samples' grains; `written` is the buffer's write position after the first one's write. */
    void processChunk (float* x, int stride, std::uint32_t written, int n) noexcept
    {
        using namespace lmr::lanes;
        using D = Doubles<4>;
        using F = Floats<4>;
        using I = Ints<4>;

        alignas (32) double phases[2][chunk + 3], splices[2][chunk + 3], steps[chunk + 3];
        alignas (32) float previous[chunk + 3], previousGain[chunk + 3], currentGain[chunk + 3];
        bool fading = false;

        // Both current grains on by one sample's step, their phases in one vector; a grain
        // that leaves [0, 1) restarts (A first, then B against A's new phase), which is rare.
        Doubles<2> both { phaseA, phaseB };
        const auto step = [&] (double inc, int j) {
            both += inc;
            if (any (~((both >= 0.0) & (both < 1.0))))
            {
                phaseA = both[0];
                phaseB = both[1];
                wrapGrainPhase (phaseA, phaseB, spliceA);
                wrapGrainPhase (phaseB, phaseA, spliceB);
                both = Doubles<2> { phaseA, phaseB };
            }
            phases[0][j] = both[0];
            phases[1][j] = both[1];
            splices[0][j] = spliceA;
            splices[1][j] = spliceB;
            steps[j] = inc;
        };

        // SLIDE's glide holds once a step no longer moves the ratio (often a little short of the
        // target); then, as in QUARTZ, the chunk has one step
        const bool steadyRatio = quartz || ratio + (ratioTarget - ratio) * ratioSmoothing == ratio;
        if (steadyRatio && modeFade >= 1.0)
        {
            // a steady ratio and no mode fade: nothing to step per sample but the phases
            const double inc = (1.0 - ratio) / grainLength;
            for (int j = 0; j < n; ++j)
                step (inc, j);
        }
        else
        {
            for (int j = 0; j < n; ++j)
            {
                if (! quartz)
                    ratio += (ratioTarget - ratio) * ratioSmoothing;

                // The read delay changes by 1 - ratio samples per sample, so the grains play at `ratio`.
                step ((1.0 - ratio) / grainLength, j);

                previousGain[j] = 0.0f;
                currentGain[j] = 1.0f;
                previous[j] = 0.0f;
                if (modeFade < 1.0)
                {
                    // the grains of the mode being left run on alongside until the fade ends
                    const std::uint32_t at = written + static_cast<std::uint32_t> (j);
                    const double previousInc = (1.0 - ratio) / previousGrainLength;
                    previousPhaseA += previousInc;
                    previousPhaseB += previousInc;
                    wrapPreviousGrainPhase (previousPhaseA, previousPhaseB, previousSpliceA);
                    wrapPreviousGrainPhase (previousPhaseB, previousPhaseA, previousSpliceB);

                    previous[j] = static_cast<float> (readGrain (at, previousPhaseB * previousGrainLength + previousGrainOffset + previousSpliceB * previousGrainLength) * lmr::dsp::sinPi (previousPhaseB)
                                                      + readGrain (at, previousPhaseA * previousGrainLength + previousGrainOffset + previousSpliceA * previousGrainLength) * lmr::dsp::sinPi (previousPhaseA));

                    modeFade = std::min (modeFade + modeFadeRate, 1.0);
                    const double halfTurns = modeFade * 0.5;
                    previousGain[j] = static_cast<float> (lmr::dsp::cosPi (halfTurns));
                    currentGain[j] = static_cast<float> (lmr::dsp::sinPi (halfTurns));
                    fading = true;
                }
            }
        }

        phaseA = both[0];
        phaseB = both[1];

        const int padded = (n + 3) & ~3;
        for (int j = n; j < padded; ++j)
        {
            phases[0][j] = phases[0][n - 1];
            phases[1][j] = phases[1][n - 1];
            splices[0][j] = splices[0][n - 1];
            splices[1][j] = splices[1][n - 1];
            steps[j] = steps[n - 1];
            previous[j] = previousGain[j] = 0.0f;
            currentGain[j] = 1.0f;
        }

        // the ring with its repeated last sample before it: index i - 1 of this is ring index i - 1
        const float* const data = buffer.data();
        const auto ringMask = static_cast<std::int32_t> (mask);
        // grain g of four samples: its read, each sample's two neighbours in one load. A splice
        // moves a read by at most 0.08 of a grain, so the longest delay, 1.08 x 0.06 x sampleRate
        // + 4, stays far inside the 0.2 s ring.
        const auto grain = [&] (int g, int j, const I at) {
            const D phase = load<D> (phases[g] + j);
            const D delay = max (phase * grainLength + grainOffset + load<D> (splices[g] + j) * grainLength, splat<D> (1.0));
            const I whole = convert<I> (delay);
            const F f = convert<F> (delay - convert<D> (whole));
            const I i = (at - whole) & ringMask;
            using Two = Floats<2>;
            const F low = join (load<Two> (data + i[0]), load<Two> (data + i[1]));
            const F high = join (load<Two> (data + i[2]), load<Two> (data + i[3]));
            const F earlier = __builtin_shufflevector (low, high, 0, 2, 4, 6);
            const F later = __builtin_shufflevector (low, high, 1, 3, 5, 7);
            return later * (1.0f - f) + earlier * f;
        };

        for (int j = 0; j < padded; j += 4)
        {
            const D inc = load<D> (steps + j);
            const I at = static_cast<std::int32_t> (written) + j + I { 0, 1, 2, 3 };
            // both grains' windows, sin (pi x phase) one step ahead
            F windowA, windowB;
            sinTwoPiBoth (convert<F> ((load<D> (phases[0] + j) + inc) * 0.5), convert<F> ((load<D> (phases[1] + j) + inc) * 0.5),
                          windowA, windowB);
            const F a = grain (0, j, at);
            const F b = grain (1, j, at);
            F shifted = b * windowB + a * windowA;
            if (fading)
                shifted = load<F> (previousGain + j) * load<F> (previous + j) + load<F> (currentGain + j) * shifted;

            if (stride == 1 && j + 4 <= n)
                store (x + j, shifted);
            else
                for (int t = 0; t < 4 && j + t < n; ++t)
                    x[(j + t) * stride] = shifted[t];

            const int last = std::min (3, n - 1 - j);
            if (j + last == n - 1)
            {
                windowSinA = windowA[last];
                windowSinB = windowB[last];
            }
        }
    }

    double restartPhase (double otherPhase, bool jittered, double& splice) noexcept
    {
        double jitter = 0.0;

        // QUARTZ splices wander by up to 0.08 of a grain so the grains do not buzz at one rate.
        // The jitter moves where the grain reads, never its phase: a restart always opens from
        // the window's closed edge, or it would step.
        if (jittered)
        {
            const auto x = lmr::dsp::nextXorshift32 (rng);
            jitter = ((double) (x & 0xffffffu) / 16777216.0 - 0.5) * 0.16;
        }

        splice = jitter;
        const double p = otherPhase + 0.5;
        return p - std::floor (p);
    }

    /** A grain's read `delay` samples behind the write position `written`, interpolated. */
    double readGrain (std::uint32_t written, double delay) const noexcept
    {
        const double d = std::max (1.0, delay);
        const auto whole = (std::uint32_t) d;
        const double f = d - (double) whole;
        const auto i = (written - whole + (mask + 1u)) & mask;
        const float* const ring = buffer.data() + 1;
        return ring[i] * (1.0 - f) + ring[(i - 1u) & mask] * f;
    }
};

LMR_LANES_END
