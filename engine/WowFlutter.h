// Wow and flutter of one channel: the read-position modulation of its delay line.
#pragma once

#include "engine/CharacterProcessor.h"
#include "engine/DspHelpers.h"
#include "engine/Lanes.h"
#include "engine/LastInputs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

LMR_LANES_BEGIN

/** Produces per sample an offset in samples added to every read position of one channel
    (positive = longer delay). Smooth parts run at one update per 32 samples, interpolated
    linearly; the scrape noise is per sample. STUDIO gives exactly 0. */
class WowFlutter
{
public:
    static constexpr int controlInterval = 32;

    void prepare (double newSampleRate, int engineSeed, int channel) noexcept;

    /** Once per block from the channel's current character processor: its character, age
        and (clamped) period in seconds. */
    void setTargets (Character character, float age, double periodSeconds) noexcept;
    void setTargets (const CharacterProcessor& processor) noexcept
    {
        setTargets (processor.character, processor.age, processor.period);
    }

    /** The modulation m in samples for one sample. */
    double next() noexcept
    {
        if (countdown <= 0)
            controlUpdate();

        --countdown;
        value += increment;
        double m = value;

        if (scrapeDepth > 1.0e-8f)
        {
            // A 900 to 2200 Hz band of noise: the tape scraping past worn guides.
            const double w = lmr::dsp::whiteFromXorshift32 (rng);
            scrapeNoise1 += (w - scrapeNoise1) * scrapeCoefficient1;
            scrapeNoise2 += (scrapeNoise1 - scrapeNoise2) * scrapeCoefficient2;
            m += scrapeGain * (scrapeNoise1 - scrapeNoise2) * 3.0;
        }

        return m;
    }

    /** next() for n samples in a row. Between control updates the smooth part is a straight line,
        laid out in one go. */
    void fill (double* out, int n) noexcept
    {
        for (int i = 0; i < n;)
        {
            if (countdown <= 0)
                controlUpdate();

            const int count = std::min (countdown, n - i);
            if (scrapeDepth > 1.0e-8f)
            {
                for (int k = 0; k < count; ++k)
                    out[i + k] = next();
            }
            else
            {
                // counted from the period's start, so the values do not depend on how the
                // period was split between calls
                const int done = controlInterval - countdown;
                const double* const steps = stepCounts.data() + done + 1;
                for (int k = 0; k < count; ++k)
                    out[i + k] = previousValue + increment * steps[k];
                countdown -= count;
                value = previousValue + increment * static_cast<double> (controlInterval - countdown);
            }
            i += count;
        }
    }

    /** fill() for the two channels of an engine side by side, each lane as its channel alone
        would give. While both scrape and their control periods agree the per-sample steps go
        through one vector of two. */
    static void fillPair (WowFlutter& left, WowFlutter& right, double* outLeft, double* outRight, int n) noexcept
    {
        using namespace lmr::lanes;
        using D = Doubles<2>;

        for (int i = 0; i < n;)
        {
            if (left.countdown != right.countdown)
            {
                left.fill (outLeft + i, n - i);
                right.fill (outRight + i, n - i);
                return;
            }

            if (left.countdown <= 0)
            {
                left.controlUpdate();
                right.controlUpdate();
            }

            const int count = std::min (left.countdown, n - i);
            if (! (left.scrapeDepth > 1.0e-8f && right.scrapeDepth > 1.0e-8f))
            {
                left.fill (outLeft + i, count);
                right.fill (outRight + i, count);
                i += count;
                continue;
            }

            D value { left.value, right.value };
            const D increment { left.increment, right.increment };
            D noise1 { left.scrapeNoise1, right.scrapeNoise1 }, noise2 { left.scrapeNoise2, right.scrapeNoise2 };
            const D coefficient1 { left.scrapeCoefficient1, right.scrapeCoefficient1 };
            const D coefficient2 { left.scrapeCoefficient2, right.scrapeCoefficient2 };
            const D gain { left.scrapeGain, right.scrapeGain };
            Words<2> rngs { left.rng, right.rng };

            for (int k = 0; k < count; ++k)
            {
                value += increment;
                rngs = nextXorshift (rngs);
                const D w = convert<D> (whiteFrom (rngs));
                noise1 += (w - noise1) * coefficient1;
                noise2 += (noise1 - noise2) * coefficient2;
                const D m = value + gain * (noise1 - noise2) * 3.0;
                outLeft[i + k] = m[0];
                outRight[i + k] = m[1];
            }

            for (int c = 0; c < 2; ++c)
            {
                auto& w = c == 0 ? left : right;
                w.value = value[c];
                w.scrapeNoise1 = noise1[c];
                w.scrapeNoise2 = noise2[c];
                w.rng = rngs[c];
                w.countdown -= count;
            }
            i += count;
        }
    }

    double sampleRate = 48000.0;
    std::uint32_t rng = 1;
    float wowDepth = 0.0f, wowRate = 1.0f, drift = 0.0f, flutterDepth = 0.0f, scrapeDepth = 0.0f, slowDrift = 0.0f;
    float targetWowDepth = 0.0f, targetWowRate = 1.0f, targetDrift = 0.0f, targetFlutterDepth = 0.0f,
          targetScrapeDepth = 0.0f, targetSlowDrift = 0.0f;
    float targetSmoothing = 0.0f;
    std::int32_t countdown = 0;
    double previousValue = 0.0, nextValue = 0.0, value = 0.0, increment = 0.0;
    double wowPhase = 0.0, flutterPhase1 = 0.0, flutterPhase2 = 0.0;
    double driftCoefficient = 0.0, slowDriftCoefficient = 0.0, scrapeCoefficient1 = 0.0, scrapeCoefficient2 = 0.0;
    double driftNoise = 0.0, slowDriftNoise = 0.0, scrapeNoise1 = 0.0, scrapeNoise2 = 0.0;

private:
    lmr::dsp::LastInputs<Character, float, double> targetsFrom;

    // 0 to controlInterval as doubles, read instead of converting a count per sample
    static constexpr std::array<double, controlInterval + 1> stepCounts = [] {
        std::array<double, controlInterval + 1> counts {};
        for (int k = 0; k <= controlInterval; ++k)
            counts[static_cast<std::size_t> (k)] = k;
        return counts;
    }();

    static constexpr double pi = lmr::dsp::pi;
    static constexpr double twoPi = lmr::dsp::twoPi;

    double scrapeGain = 0.0;   // sampleRate / (2 pi 1500) x scrapeDepth, which only moves per update

    /** Computes the next value of the smooth modulation; the samples up to it interpolate. */
    void controlUpdate() noexcept
    {
        wowDepth += (targetWowDepth - wowDepth) * targetSmoothing;
        wowRate += (targetWowRate - wowRate) * targetSmoothing;
        drift += (targetDrift - drift) * targetSmoothing;
        flutterDepth += (targetFlutterDepth - flutterDepth) * targetSmoothing;
        scrapeDepth += (targetScrapeDepth - scrapeDepth) * targetSmoothing;
        slowDrift += (targetSlowDrift - slowDrift) * targetSmoothing;
        scrapeGain = sampleRate / (twoPi * 1500.0) * scrapeDepth;

        previousValue = nextValue;
        double newValue = 0.0;

        // Below this the machine stands still, and STUDIO must come out exactly 0.
        if (wowDepth + drift + flutterDepth + slowDrift >= 1.0e-7f)
        {
            const double dt = controlInterval / sampleRate;
            const double rate = std::clamp ((double) wowRate, 0.2, 4.0);

            wowPhase += dt * rate;
            flutterPhase1 += dt * 6.3;
            flutterPhase2 += dt * 9.7;
            if (wowPhase >= 1.0)
                wowPhase -= 1.0;
            if (flutterPhase1 >= 1.0)
                flutterPhase1 -= 1.0;
            if (flutterPhase2 >= 1.0)
                flutterPhase2 -= 1.0;

            // Both draws in full double precision: rounding them to float first, as the per-sample
            // scrape does, is a step GCC 12's vectoriser drops here anyway, so the rounded form
            // would depend on the optimiser.
            const double w1 = lmr::dsp::whiteFromXorshift32Double (rng);
            const double w2 = lmr::dsp::whiteFromXorshift32Double (rng);
            driftNoise += (w1 - driftNoise) * driftCoefficient;
            slowDriftNoise += (w2 - slowDriftNoise) * slowDriftCoefficient;

            // Noise drawn once per control period is 1/sqrt(32) as dense as per-sample noise.
            const double k = 3.0 / std::sqrt (32.0);

            // Depths are speed deviations; sampleRate / (2 pi f) turns them into offsets.
            newValue = flutterDepth * (0.6 * sampleRate / (twoPi * 6.3) * lmr::dsp::sinPi (2.0 * flutterPhase1)
                                       + 0.4 * sampleRate / (twoPi * 9.7) * lmr::dsp::sinPi (2.0 * flutterPhase2))
                     + wowDepth * sampleRate / (twoPi * rate) * lmr::dsp::sinPi (2.0 * wowPhase)
                     + drift * sampleRate / pi * driftNoise * k
                     + slowDrift * sampleRate / (twoPi * 0.15) * slowDriftNoise * k;
        }

        nextValue = newValue;
        value = previousValue;
        increment = (nextValue - previousValue) / controlInterval;
        countdown = controlInterval;
    }
};

LMR_LANES_END
