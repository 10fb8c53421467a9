// Two-grain pitch shifter inside one channel loop, with QUARTZ and SLIDE modes.
#pragma once

#include "engine/DspHelpers.h"
#include "engine/EngineChoices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

/** A short buffer read by two overlapping grains whose read positions move at the pitch
    ratio. Its latency (getLatency) is the same in both modes; the loop compensates it. The
    engine runs processSample only while its pitch amount is up; otherwise the shifter waits. */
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

    float processSample (float x) noexcept
    {
        processRun (&x, 1, 1);
        return x;
    }

    /** A run of samples in place, the j-th at x[j x stride]. The run is written into the buffer
        first; each sample's grains then read it as it stood after that sample's write. */
    void processRun (float* x, int stride, int run) noexcept
    {
        if (buffer.empty())     // not prepared yet
            return;

        const auto start = static_cast<std::uint32_t> (writeIndex);
        for (int j = 0; j < run; ++j)
            buffer[(start + static_cast<std::uint32_t> (j)) & mask] = lmr::dsp::finiteOrZero (x[j * stride]);
        writeIndex = static_cast<std::int32_t> ((start + static_cast<std::uint32_t> (run)) & mask);

        for (int j = 0; j < run; ++j)
            x[j * stride] = static_cast<float> (shiftedAfter ((start + static_cast<std::uint32_t> (j) + 1u) & mask));
    }

    /** Centre of the grains' delay range in samples: 0.03 x sampleRate + 4 in both modes. */
    double getLatency() const noexcept { return grainLength * 0.5 + grainOffset; }

    /** Restarts a current grain that has left [0, 1) half a grain after the other one, with
        a random jitter in QUARTZ. */
    void wrapGrainPhase (double& phase, double otherPhase) noexcept
    {
        if (phase >= 0.0 && phase < 1.0)
            return;

        phase = restartPhase (otherPhase, quartz);
        recomputeCountdown = 0;
    }

    /** The same for the grains of the mode being faded out; their windows are not rotors. */
    void wrapOldGrainPhase (double& phase, double otherPhase) noexcept
    {
        if (phase >= 0.0 && phase < 1.0)
            return;

        phase = restartPhase (otherPhase, oldQuartz);
    }

    double sampleRate = 48000.0;
    std::vector<float> buffer;
    std::uint32_t mask = 0;
    std::int32_t writeIndex = 0;
    bool quartz = true;
    double grainLength = 0.06 * 48000.0;
    double grainOffset = 4.0;
    double modeFade = 1.0;
    double modeFadeRate = 1.0 / (0.03 * 48000.0);
    double oldGrainLength = 0.06 * 48000.0, oldGrainOffset = 4.0, oldPhaseA = 0.25, oldPhaseB = 0.75;
    bool oldQuartz = true;
    double phaseA = 0.25, phaseB = 0.75;
    double ratio = 1.0, ratioTarget = 1.0;
    double ratioSmoothing = 0.0;
    double windowSinA = 0.0, windowCosA = 1.0, windowSinB = 0.0, windowCosB = 1.0;
    double stepSin = 0.0, stepCos = 1.0;
    double lastIncrement = 1.0e9;
    std::int32_t recomputeCountdown = 0;
    std::uint32_t rng = 1;

private:

    /** One sample's grains, with the buffer's next write position `written` after its write. */
    double shiftedAfter (std::uint32_t written) noexcept
    {
        if (! quartz)
            ratio += (ratioTarget - ratio) * ratioSmoothing;

        // The read delay changes by 1 - ratio samples per sample, so the grains play at `ratio`.
        const double inc = (1.0 - ratio) / grainLength;
        phaseA += inc;
        phaseB += inc;
        wrapGrainPhase (phaseA, phaseB);
        wrapGrainPhase (phaseB, phaseA);

        // Both grains' window oscillators side by side, [A, B]: the same steps on two lanes.
        double sines[2], cosines[2];

        if (--recomputeCountdown <= 0)
        {
            sines[0] = lmr::dsp::sinPi (phaseA);
            cosines[0] = lmr::dsp::cosPi (phaseA);
            sines[1] = lmr::dsp::sinPi (phaseB);
            cosines[1] = lmr::dsp::cosPi (phaseB);
            stepSin = lmr::dsp::sinPi (inc);
            stepCos = lmr::dsp::cosPi (inc);
            lastIncrement = inc;
            recomputeCountdown = 4096;
        }
        else
        {
            sines[0] = windowSinA;
            sines[1] = windowSinB;
            cosines[0] = windowCosA;
            cosines[1] = windowCosB;

            if (inc != lastIncrement)
            {
                // While the ratio glides only the step is new: the windows, one old step ahead
                // of the previous phase, go back by that step and then forward by the new one
                // to the new phase, which the rotation below takes one step ahead again.
                unrotate (sines, cosines);
                setStep (inc);
                lastIncrement = inc;
                rotate (sines, cosines);
            }
        }

        rotate (sines, cosines);
        windowSinA = sines[0];
        windowSinB = sines[1];
        windowCosA = cosines[0];
        windowCosB = cosines[1];

        const double vA = readGrain (written, phaseA * grainLength + grainOffset);
        const double vB = readGrain (written, phaseB * grainLength + grainOffset);
        double shifted = vB * windowSinB + vA * windowSinA;

        if (modeFade < 1.0)
        {
            const double oldInc = (1.0 - ratio) / oldGrainLength;
            oldPhaseA += oldInc;
            oldPhaseB += oldInc;
            wrapOldGrainPhase (oldPhaseA, oldPhaseB);
            wrapOldGrainPhase (oldPhaseB, oldPhaseA);

            const double oldShifted = readGrain (written, oldPhaseB * oldGrainLength + oldGrainOffset) * lmr::dsp::sinPi (oldPhaseB)
                                    + readGrain (written, oldPhaseA * oldGrainLength + oldGrainOffset) * lmr::dsp::sinPi (oldPhaseA);

            modeFade = std::min (modeFade + modeFadeRate, 1.0);
            const double halfTurns = modeFade * 0.5;
            shifted = lmr::dsp::cosPi (halfTurns) * oldShifted + lmr::dsp::sinPi (halfTurns) * shifted;
        }

        return shifted;
    }

    double restartPhase (double otherPhase, bool jittered) noexcept
    {
        double jitter = 0.0;

        // QUARTZ restarts wander by up to 0.08 of a grain so the grain rate does not buzz.
        if (jittered)
        {
            const auto x = lmr::dsp::nextXorshift32 (rng);
            jitter = ((double) (x & 0xffffffu) / 16777216.0 - 0.5) * 0.16;
        }

        const double p = otherPhase + 0.5 + jitter;
        return p - std::floor (p);
    }

    void rotate (double (&s)[2], double (&c)[2]) const noexcept
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            const double newSin = stepSin * c[lane] + stepCos * s[lane];
            const double newCos = c[lane] * stepCos - stepSin * s[lane];
            s[lane] = newSin;
            c[lane] = newCos;
        }
    }

    /** The rotation by inc half-turns. A glide's step is a tiny angle, where the series is
        as exact as the library and far cheaper. */
    void setStep (double inc) noexcept
    {
        if (! (std::abs (inc) < 1.0 / 64.0))
        {
            stepSin = lmr::dsp::sinPi (inc);
            stepCos = lmr::dsp::cosPi (inc);
            return;
        }

        const auto step = lmr::dsp::sinCosPiSmall (inc);
        stepSin = step.sin;
        stepCos = step.cos;
    }

    void unrotate (double (&s)[2], double (&c)[2]) const noexcept
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            const double newSin = s[lane] * stepCos - stepSin * c[lane];
            const double newCos = c[lane] * stepCos + stepSin * s[lane];
            s[lane] = newSin;
            c[lane] = newCos;
        }
    }

    double readGrain (std::uint32_t written, double delay) const noexcept
    {
        const double d = std::max (1.0, delay);
        const auto whole = (std::uint32_t) d;
        const double f = d - (double) whole;
        const auto i = (written - whole + (mask + 1u)) & mask;
        return buffer[i] * (1.0 - f) + buffer[(i - 1u) & mask] * f;
    }
};
