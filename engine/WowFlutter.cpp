// Wow and flutter: preparation and the per-character modulation targets.
#include "engine/WowFlutter.h"

using lmr::dsp::onePoleCoefficient;

// Resets every glide, phase and noise state and forgets the last targets, so the following
// setTargets always recomputes them.
void WowFlutter::prepare (double newSampleRate, int engineSeed, int channel) noexcept
{
    sampleRate = newSampleRate;

    const auto s = (std::uint32_t) engineSeed * 31u + 7u + (std::uint32_t) channel * 101u;
    // Engine seed 0 on channel 1 gives s = 7 + 101 = 108 and rng 109; setting the low bit keeps
    // the xorshift state nonzero, where it would stay zero forever.
    rng = s | 1u;

    driftCoefficient = onePoleCoefficient (32.0, sampleRate);
    slowDriftCoefficient = onePoleCoefficient (4.8, sampleRate);
    scrapeCoefficient1 = onePoleCoefficient (2200.0, sampleRate);
    scrapeCoefficient2 = onePoleCoefficient (900.0, sampleRate);
    targetSmoothing = (float) onePoleCoefficient (256.0, sampleRate);

    countdown = 0;
    previousValue = nextValue = value = increment = 0.0;

    // Channels and engines start at different points of their cycles, so they never move in step.
    wowPhase = (double) (s & 7u) * 0.13;
    flutterPhase1 = (double) (s & 3u) * 0.41;
    flutterPhase2 = (double) (s & 5u) * 0.71;

    driftNoise = slowDriftNoise = scrapeNoise1 = scrapeNoise2 = 0.0;
    wowDepth = drift = flutterDepth = scrapeDepth = slowDrift = 0.0f;
    wowRate = 1.0f;
    scrapeGain = 0.0;
    targetsFrom.forget();
}

void WowFlutter::setTargets (Character character, float age, double periodSeconds) noexcept
{
    // Unchanged inputs leave the targets as they are.
    if (! targetsFrom.changed (character, age, periodSeconds))
        return;

    // Written as a negated test so that NaN age, like zero or negative age, gives 0.
    const double a = ! (age > 0.0f) ? 0.0 : std::min ((double) age, 1.0);
    // Keeps the period within 0.02 to 10 s; NaN gives 0.02.
    const double p = ! (periodSeconds > 0.02) ? 0.02 : std::min (periodSeconds, 10.0);

    double newWowDepth = 0.0, newWowRate = 1.0, newDrift = 0.0, newFlutter = 0.0, newScrape = 0.0, newSlowDrift = 0.0;

    switch (character)
    {
        case Character::tape:
        {
            // A longer tape loop wanders further and more slowly.
            const double depth = 0.0006 + 0.0034 * a;
            // A 0.35 s loop gives k = 1 and a 1.4 s loop gives k = 2, the cap.
            const double k = std::clamp (std::sqrt (p / 0.35), 0.6, 2.0);
            newWowDepth = 0.8 * depth * k;
            // A 0.25 s loop wows at 1.4 Hz, and longer loops wow more slowly, down to 0.5 Hz.
            newWowRate = std::clamp (1.4 * std::pow (0.25 / p, 0.4), 0.5, 2.0);
            newDrift = 0.35 * depth * k;
            newFlutter = (0.0004 + 0.0011 * a) * k;
            // Scrape starts above age 0.4; at age 1 it is 0.00036.
            newScrape = a > 0.4 ? 0.0006 * (a - 0.4) : 0.0;
            break;
        }

        case Character::bucket:
            newSlowDrift = 0.00012 * a;
            break;

        case Character::ghost:
            newWowDepth = 0.004 + 0.01 * a;
            newWowRate = 0.45;
            newDrift = 0.002 + 0.006 * a;
            break;

        case Character::studio:
        default:
            break;
    }

    // Only the targets move here; controlUpdate glides the live depths toward them once every 32
    // samples.
    targetWowDepth = (float) newWowDepth;
    targetWowRate = (float) newWowRate;
    targetDrift = (float) newDrift;
    targetFlutterDepth = (float) newFlutter;
    targetScrapeDepth = (float) newScrape;
    targetSlowDrift = (float) newSlowDrift;
}
