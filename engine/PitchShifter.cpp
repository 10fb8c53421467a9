// Pitch shifter: buffer sizing, reset, grain sizes and the per-block mode and ratio.
#include "engine/PitchShifter.h"

#include <algorithm>
#include <cmath>

std::uint32_t PitchShifter::seedFor (int engineSeed, int channel) noexcept
{
    // The sum wraps modulo 2^32 and the final OR makes it odd, so the xorshift state is never
    // zero; channels of one engine differ by 43 before the OR, e.g. engineSeed 0 gives 11 | 1 = 11
    // for channel 0 and 54 | 1 = 55 for channel 1.
    return ((std::uint32_t) engineSeed + 11u + 43u * (std::uint32_t) channel) | 1u;
}

void PitchShifter::prepare (double newSampleRate, std::uint32_t seed)
{
    sampleRate = newSampleRate;
    std::uint32_t size = 1;
    // The ring is the smallest power of two holding 0.2 s, so a mask can wrap indices: at 48000
    // Hz, 9600 rounds up to 16384 and mask is 16383.
    while (size < (std::uint32_t) (0.2 * sampleRate))
        size <<= 1;
    // The one extra slot is index 0, which repeats the ring's last sample.
    buffer.assign (size + 1, 0.0f);
    mask = size - 1;
    writeIndex = 0;
    // QUARTZ must be set before updateGrainSize, which picks the grain length from it.
    quartz = true;
    updateGrainSize();
    // A mode change fades over 0.03 s, about 1440 samples at 48000 Hz.
    modeFadeRate = 1.0 / (0.03 * sampleRate);
    ratioSmoothing = lmr::dsp::glideCoefficient (0.08, sampleRate);
    rng = seed | 1u;
    reset();
}

void PitchShifter::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    ratioTarget = 1.0;
    ratio = 1.0;
    phaseA = 0.25;
    phaseB = 0.75;
    spliceA = spliceB = previousSpliceA = previousSpliceB = 0.0;
    modeFade = 1.0;
}

void PitchShifter::updateGrainSize() noexcept
{
    grainLength = sampleRate * (quartz ? 0.06 : 0.045);
    // The offset keeps the grains' centre delay at 0.03 x sampleRate + 4 in both modes: at 48000
    // Hz, QUARTZ gives 2880 / 2 + 4 = 1444 and SLIDE gives 2160 / 2 + 364 = 1444.
    grainOffset = 0.03 * sampleRate + 4.0 - grainLength * 0.5;
}

void PitchShifter::setParameters (PitchMode pitchMode, float pitchSemitones) noexcept
{
    const bool q = (pitchMode == PitchMode::quartz);

    if (q != quartz)
    {
        if (modeFade < 1.0 && q == previousQuartz)
        {
            // Going back midway: the fade runs backwards from where it is, so nothing jumps.
            std::swap (grainLength, previousGrainLength);
            std::swap (grainOffset, previousGrainOffset);
            std::swap (phaseA, previousPhaseA);
            std::swap (phaseB, previousPhaseB);
            std::swap (spliceA, previousSpliceA);
            std::swap (spliceB, previousSpliceB);
            std::swap (quartz, previousQuartz);
            // Example: a fade 0.3 of the way to the new mode becomes 0.7 of the way back to the
            // old one.
            modeFade = 1.0 - modeFade;
        }
        else
        {
            previousGrainLength = grainLength;
            previousGrainOffset = grainOffset;
            previousPhaseA = phaseA;
            previousPhaseB = phaseB;
            previousSpliceA = spliceA;
            previousSpliceB = spliceB;
            previousQuartz = quartz;
            // The old mode's grains keep their saved state and run alongside the new ones until
            // modeFade reaches 1.
            modeFade = 0.0;
            quartz = q;
            updateGrainSize();
        }
    }

    // The pow is recomputed only when the pitch value changes.
    if (ratioFrom.changed (pitchSemitones))
    {
        // The parameter never leaves +-24 semitones; anything else must not reach the phases.
        const double semitones = std::isfinite (pitchSemitones) ? std::clamp ((double) pitchSemitones, -24.0, 24.0) : 0.0;
        // For example, +12 semitones gives a ratio of 2, and a NaN gives a ratio of 1.
        ratioForPitch = std::pow (2.0, semitones / 12.0);
    }
    ratioTarget = ratioForPitch;

    // QUARTZ takes the new ratio at once; SLIDE glides towards it sample by sample in
    // processChunk.
    if (quartz)
        ratio = ratioTarget;
}
