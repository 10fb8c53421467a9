// Character models: preparation, reset and the per-block settings of each character.
#include "engine/CharacterProcessor.h"

namespace
{
using lmr::dsp::clampOrLow;
using lmr::dsp::decibelsToGain;
using lmr::dsp::onePoleCoefficient;
using lmr::dsp::twoPi;
} // namespace

// Unsigned arithmetic wraps modulo 2^32, so any engineSeed, negative ones included, gives a
// defined seed; the previous processor's seed is derived from the engine seed plus 5.
std::uint32_t CharacterProcessor::seedFor (int engineSeed, int channel, bool previous) noexcept
{
    const auto s = (std::uint32_t) engineSeed + (previous ? 5u : 0u);
    // The final OR with 1 makes the seed odd, so it is never zero.
    return (0u - s * 1640531535u - (std::uint32_t) channel * 2119232319u) | 1u;
}

void CharacterProcessor::prepare (double newSampleRate, std::uint32_t seed) noexcept
{
    // As new, whatever it played before: STUDIO, which the engine fades from into its first
    // character, with nothing of the last rate's settings.
    *this = CharacterProcessor {};
    sampleRate = newSampleRate;
    // Kept odd even when a caller passes an even seed.
    rng = seed | 1u;

    emphasisCoefficient = onePoleCoefficient (3000.0, sampleRate);
    // A per-sample step of about 20 ms, capped at 1: at 48000 Hz it is 1 / 960.
    coefficientSmoothing = std::min (1.0 / (0.02 * sampleRate), 1.0);
    noiseCoefficient = onePoleCoefficient (6000.0, sampleRate);
    crackleCoefficient = onePoleCoefficient (2000.0, sampleRate);
    spliceCoefficient = onePoleCoefficient (800.0, sampleRate);
    // Like coefficientSmoothing, these are per-sample steps capped at 1: 5 ms gives 1 / 240 at
    // 48000 Hz, and 10 ms gives 1 / 480.
    bucketEnvelopeCoefficient = std::min (1.0 / (0.005 * sampleRate), 1.0);
    ghostEnvelopeCoefficient = std::min (1.0 / (0.01 * sampleRate), 1.0);

    reset();
}

void CharacterProcessor::reset() noexcept
{
    emphasisState = deEmphasisState = tapeLowpass1 = tapeLowpass2 = 0.0f;
    bumpB0 = 1.0;
    bumpB1 = bumpB2 = bumpA1 = bumpA2 = 0.0;
    bumpZ1 = bumpZ2 = 0.0;

    bucketG = 0.2;
    bucketBand1 = bucketLow1 = bucketBand2 = bucketLow2 = 0.0f;
    bucketK1 = 1.0 / 0.6;
    bucketK2 = 1.0 / 0.9;
    // The divisors depend on bucketG and both K values, so they are recomputed after any of these
    // changes.
    updateBucketDivisors();
    compressorEnvelope = expanderEnvelope = 0.001f;

    ghostEnvelope = 0.01f;
    ghostSmooth1 = ghostSmooth2 = ghostHeld = ghostLowpass1 = ghostLowpass2 = 0.0f;
    ghostPhase = 0.0;

    crackleState = 0.0f;
    spliceState = 0.0f;
    noiseState = 0.0f;
    splicePhase = 0.0;
    clockPhase = 0.0;
    lowpassCoefficient = 0.5;
    lowpassSettled = false;
}

void CharacterProcessor::setParameters (Character newCharacter, float newAge, double periodSeconds,
                                        double loopTargetSamples, bool newNoiseOn, float feedback) noexcept
{
    character = newCharacter;
    age = (float) clampOrLow (static_cast<double> (newAge), 0.0, 1.0);
    period = clampOrLow (periodSeconds, 0.02, 10.0);
    // The floor of 64 samples bounds spliceIncrement at 1 / 64; at 48000 Hz with a 96000-sample
    // loop, the 4 ms burst is 192 / 96000 = 0.002 of the loop.
    loopLength = std::max (loopTargetSamples, 64.0);
    spliceIncrement = 1.0 / loopLength;
    spliceBurstEnd = std::min (0.004 * sampleRate / loopLength, 0.5);
    noiseOn = newNoiseOn;

    // Pushed past 95 % the loop is close to running away, and the machine's noise with it.
    const auto h = clampOrLow ((feedback - 0.95) * 4.0, 0.0, 1.0);
    // Below 0.95 feedback the boost stays 1; at 1.0, h = 0.2 gives 1.24; at 1.2, h = 1 gives 7.
    noiseBoost = (float) (1.0 + 6.0 * h * h);

    const double a = age;
    const double nyquistLimit = 0.45 * sampleRate;

    switch (character)
    {
        case tape:
        {
            tapeDrive = (float) (1.15 + 0.5 * a);

            // 0 at a 60 ms echo, 1 at 4 s: a longer loop means more worn, duller tape.
            const double p = clampOrLow (period, 0.06, 4.0);
            // A log scale: p = 0.06 gives t = 0, p = 4 gives 1, and p of about 0.49 gives 0.5.
            const double t = std::log (p / 0.06) / std::log (4.0 / 0.06);

            // At age 0 the loss falls from 12000 Hz (t = 0) to 5000 Hz (t = 1); age 1 scales this
            // by 0.7.
            const double lossHz = clampOrLow (12000.0 * std::pow (5.0 / 12.0, t) * (1.0 - 0.3 * a), 200.0, nyquistLimit);
            lowpassTarget = onePoleCoefficient (lossHz, sampleRate);

            const double bumpHz = 95.0 * std::pow (8.0 / 19.0, t);
            const double gainA = std::pow (10.0, (1.5 + a) / 40.0);
            const double w0 = twoPi * bumpHz / sampleRate;
            // A peaking biquad with Q 0.8 and a boost of 1.5 + a dB around 95 Hz (t = 0) down to
            // 40 Hz (t = 1), normalised by its a0, n.
            const double alpha = std::sin (w0) / 1.6;
            const double n = 1.0 + alpha / gainA;
            bumpB0 = (1.0 + alpha * gainA) / n;
            bumpB1 = -2.0 * std::cos (w0) / n;
            bumpA1 = bumpB1;
            bumpB2 = (1.0 - alpha * gainA) / n;
            bumpA2 = (1.0 - alpha / gainA) / n;

            noiseLevel = (float) decibelsToGain (18.0 * a - 72.0);
            spliceLevel = (float) (6.0 * a * a) * noiseLevel;
            break;
        }

        case bucket:
        {
            // The clock of a 4096-stage line (two samples per cycle) follows the delay time.
            const double clockHz = 8192.0 / (2.0 * period);
            const double cutoffHz = clampOrLow (clampOrLow (0.4 * clockHz, 1500.0, 16000.0), 200.0, nyquistLimit);
            bucketG = std::tan (lmr::dsp::pi * cutoffHz / sampleRate);
            updateBucketDivisors();

            clockLevel = (clockHz < 15000.0 && age > 0.05f) ? (float) decibelsToGain (16.0 * a - 78.0) : 0.0f;
            clockIncrement = clockHz / sampleRate;
            noiseLevel = (float) decibelsToGain (14.0 * a - 66.0);
            break;
        }

        case ghost:
        {
            // 16384 levels at age 0, 128 at age 1.
            ghostLevels = std::pow (2.0, 14.0 - 7.0 * a);

            const double holdHz = 24000.0 - 16000.0 * a;
            ghostIncrement = holdHz / sampleRate;
            ghostSmoothing = onePoleCoefficient (0.4 * holdHz, sampleRate);

            const double cutoffHz = clampOrLow (6000.0 - 3500.0 * a, 200.0, nyquistLimit);
            lowpassTarget = onePoleCoefficient (cutoffHz, sampleRate);

            noiseLevel = (float) decibelsToGain (10.0 * a - 66.0);
            // Cubic in age: 0.5 gives 0.0001.
            crackleProbability = 0.0008 * a * a * a;
            break;
        }

        case studio:
        default:
            break;
    }

    lowpassSettled = false;
    // The switches read the levels set above, so they are derived after the switch statement.
    updateNoiseSwitches();
}
