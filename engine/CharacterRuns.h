// The character models over a run of samples in lanes, one function per model: each run draws
// its noise first where it depends on no audio, then steps the filters sample by sample with the
// lanes side by side, and saturates a whole run at once where the model allows.
#pragma once

#include "engine/CharacterProcessor.h"
#include "engine/Lanes.h"

LMR_LANES_BEGIN

/** The vectors of a run of L lanes. Two lanes ride in vectors of four (the last two idle at
    zero): GCC keeps four-float vectors and their constants in vector registers, where pairs of
    floats go through general ones and the stack. */
template <int L>
struct CharacterProcessor::RunLanes
{
    static constexpr int P = L == 2 ? 4 : L;
    using V = lmr::lanes::Floats<P>;
    using D = lmr::lanes::Doubles<P>;
    using W = lmr::lanes::Words<P>;
    using I = lmr::lanes::Ints<P>;
    using Live = lmr::lanes::Floats<L>;

    /** The samples a run takes at a time, for the noise drawn ahead of them. */
    static constexpr int chunk = 32;

    /** The live lanes of a vector, read from and written to memory. */
    LMR_LANES_INLINE static V loadLive (const float* from) noexcept
    {
        if constexpr (P == L)
            return lmr::lanes::load<V> (from);
        else
            return __builtin_shufflevector (lmr::lanes::load<Live> (from), Live {}, 0, 1, 2, 3);
    }

    LMR_LANES_INLINE static void storeLive (float* to, V v) noexcept
    {
        if constexpr (P == L)
            lmr::lanes::store (to, v);
        else
            lmr::lanes::store (to, __builtin_shufflevector (v, v, 0, 1));
    }

    /** Sample j of a run's input: a NaN inside a filter state would never leave it, so it is
        stopped at the door. */
    LMR_LANES_INLINE static V sample (const float* from, int stride, int j) noexcept
    {
        const V x = loadLive (from + j * stride);
        return lmr::lanes::select (lmr::lanes::nonFinite (x), V {}, x);
    }

    LMR_LANES_INLINE static void put (float* to, int stride, int j, V y) noexcept { storeLive (to + j * stride, y); }
};

/** The hiss every model but STUDIO adds: white noise through a 6 kHz one-pole. Its generator is
    the lanes' one, which the models' other noises draw from too. */
template <int L>
struct CharacterProcessor::Hiss
{
    using V = typename RunLanes<L>::V;
    using W = typename RunLanes<L>::W;
    using CP = CharacterProcessor;

    explicit Hiss (CharacterProcessor* const* lanes) noexcept
        : rng (lmr::lanes::gather<W, &CP::rng, L> (lanes)),
          state (lmr::lanes::gather<V, &CP::noiseState, L> (lanes)),
          coefficient (static_cast<float> (lanes[0]->noiseCoefficient)),
          keep (1.0f - coefficient),
          level (lanes[0]->noiseLevel),
          boost (lanes[0]->noiseBoost)
    {
    }

    LMR_LANES_INLINE V next() noexcept
    {
        rng = lmr::lanes::nextXorshift (rng);
        state = state * keep + lmr::lanes::whiteFrom (rng) * coefficient;
        return state * level * boost;
    }

    /** Hands the generator and the filter back to the lanes. */
    void keepIn (CharacterProcessor* const* lanes) const noexcept
    {
        lmr::lanes::scatter<&CP::rng, L> (lanes, rng);
        lmr::lanes::scatter<&CP::noiseState, L> (lanes, state);
    }

    W rng;
    V state;
    const float coefficient, keep, level, boost;
};

/** The output low-pass of TAPE and GHOST: two one-poles in series whose coefficient glides to
    its corner in double, then holds. */
template <int L>
struct CharacterProcessor::OutputLowpass
{
    using V = typename RunLanes<L>::V;
    using D = typename RunLanes<L>::D;
    using CP = CharacterProcessor;

    explicit OutputLowpass (CharacterProcessor* const* lanes) noexcept
        : coefficient (lmr::lanes::gather<D, &CP::lowpassCoefficient, L> (lanes)),
          target (lanes[0]->lowpassTarget),
          smoothing (lanes[0]->coefficientSmoothing),
          settledCoefficient (lmr::lanes::convert<V> (coefficient))
    {
        for (int l = 0; l < L; ++l)
            settled = settled && lanes[l]->lowpassSettled;
    }

    /** x through the two one-poles on (lp1, lp2). */
    LMR_LANES_INLINE V apply (V x, V& lp1, V& lp2) noexcept
    {
        V c = settledCoefficient;
        if (! settled)
        {
            coefficient = coefficient + (target - coefficient) * smoothing;
            c = lmr::lanes::convert<V> (coefficient);
        }
        lp1 = lp1 * (1.0f - c) + x * c;
        lp2 = lp2 * (1.0f - c) + lp1 * c;
        return lp2;
    }

    /** Hands the coefficient back; a glide that has stalled stays where it is until the target
        changes. */
    void keepIn (CharacterProcessor* const* lanes) const noexcept
    {
        lmr::lanes::scatter<&CP::lowpassCoefficient, L> (lanes, coefficient);
        const D next = coefficient + (target - coefficient) * smoothing;
        for (int l = 0; l < L; ++l)
            lanes[l]->lowpassSettled = next[l] == coefficient[l];
    }

    D coefficient;
    const double target, smoothing;
    const V settledCoefficient;
    bool settled = true;
};

template <int L>
inline void CharacterProcessor::processStudio (CharacterProcessor* const*, const float* in, int inStride, float* out, int outStride,
                                               int run) noexcept
{
    using R = RunLanes<L>;
    for (int j = 0; j < run; ++j)
        R::put (out, outStride, j, R::sample (in, inStride, j));
}

/** Tape: pre-emphasis, tanh saturation and de-emphasis, the head bump, the losses, and the hiss
    with once per pass of the loop a burst that marks the splice. */
template <int L>
inline void CharacterProcessor::processTape (CharacterProcessor* const* lanes, const float* in, int inStride, float* out, int outStride,
                                             int run) noexcept
{
    using namespace lmr::lanes;
    using R = RunLanes<L>;
    using V = typename R::V;
    using D = typename R::D;
    using I = typename R::I;
    using CP = CharacterProcessor;
    constexpr int chunk = R::chunk;
    const CP& settings = *lanes[0];

    Hiss<L> hiss (lanes);
    OutputLowpass<L> lowpass (lanes);

    for (int start = 0; start < run; start += chunk)
    {
        const int n = std::min (chunk, run - start);
        const float* const chunkIn = in + start * inStride;
        float* const chunkOut = out + start * outStride;

        // the hiss, and the splice bursts where they fall (`extra` is written whole when used)
        V noise[bound<chunk>], extra[bound<chunk>];
        bool withExtra = false;
        if (! settings.hissOn)
            for (int j = 0; j < n; ++j)
                noise[j] = V {};

        V spliceState = gather<V, &CP::spliceState, L> (lanes);
        D splicePhase = gather<D, &CP::splicePhase, L> (lanes);
        const auto spliceCoefficient = static_cast<float> (settings.spliceCoefficient);
        const float spliceLevel = settings.spliceLevel;

        I liveLanes {};
        for (int l = 0; l < L; ++l)
            liveLanes[l] = -1;

        // where the loop's pass stands at each sample, and whether any falls in a burst
        I bursts[bound<chunk>];
        bool anyBurst = false;
        // Past the burst and short of the wrap for the whole chunk, the pass only steps on.
        bool quiet = settings.spliceIncrement >= 0.0;
        for (int l = 0; l < L; ++l)
            quiet = quiet && splicePhase[l] >= settings.spliceBurstEnd && splicePhase[l] + (n + 1) * settings.spliceIncrement < 1.0 - 1.0e-9;

        if (settings.spliceOn && quiet)
        {
            for (int j = 0; j < n; ++j)
                splicePhase += settings.spliceIncrement;
        }
        else if (settings.spliceOn)
        {
            for (int j = 0; j < n; ++j)
            {
                splicePhase += settings.spliceIncrement;
                splicePhase = select (splicePhase >= 1.0, splicePhase - 1.0, splicePhase);
                bursts[j] = convert<I> (splicePhase < settings.spliceBurstEnd) & liveLanes;
                anyBurst = anyBurst || any (bursts[j]);
            }
        }

        // Without bursts the hiss is drawn in the filter loop below, where its chain of steps
        // runs beside the filters' instead of before them.
        const bool hissInLoop = ! anyBurst && settings.hissOn;
        if (anyBurst)
        {
            // the burst draws after the hiss of its sample, from the same generator
            for (int j = 0; j < n; ++j)
            {
                if (settings.hissOn)
                    noise[j] = hiss.next();

                const auto burst = bursts[j];
                hiss.rng = select (burst, nextXorshift (hiss.rng), hiss.rng);
                const V next = spliceState + (whiteFrom (hiss.rng) - spliceState) * spliceCoefficient;
                spliceState = select (burst, next, spliceState);
                extra[j] = select (burst, spliceState * spliceLevel * hiss.boost, V {});
                withExtra = true;
            }
        }
        scatter<&CP::spliceState, L> (lanes, spliceState);
        scatter<&CP::splicePhase, L> (lanes, splicePhase);

        // High frequencies are boosted into the saturator and cut again after it, so the
        // treble saturates first, as on tape.
        V emphasis = gather<V, &CP::emphasisState, L> (lanes);
        V deEmphasis = gather<V, &CP::deEmphasisState, L> (lanes);
        const auto emphasisCoefficient = static_cast<float> (settings.emphasisCoefficient);
        const float emphasisKeep = 1.0f - emphasisCoefficient;
        const float drive = settings.tapeDrive;

        // the live lanes only, side by side, through tanh
        alignas (32) float driven[bound<chunk * L + 8>];
        const int padded = ((n * L + 7) / 8) * 8;
        std::fill (driven + n * L, driven + padded, 0.0f);
        for (int j = 0; j < n; ++j)
        {
            const V x = R::sample (chunkIn, inStride, j);
            emphasis = emphasis * emphasisKeep + x * emphasisCoefficient;
            R::storeLive (driven + j * L, (x + 0.9f * (x - emphasis)) * drive);
        }
        tanhInPlace (driven, padded);

        D z1 = gather<D, &CP::bumpZ1, L> (lanes), z2 = gather<D, &CP::bumpZ2, L> (lanes);
        V lp1 = gather<V, &CP::tapeLowpass1, L> (lanes), lp2 = gather<V, &CP::tapeLowpass2, L> (lanes);
        const double b0 = settings.bumpB0, b1 = settings.bumpB1, b2 = settings.bumpB2;
        const double a1 = settings.bumpA1, a2 = settings.bumpA2;

        const float undrive = 1.0f / drive;
        for (int j = 0; j < n; ++j)
        {
            V s = R::loadLive (driven + j * L) * undrive;
            deEmphasis = deEmphasis * emphasisKeep + s * emphasisCoefficient;
            s = s - 0.47368419f * (s - deEmphasis);

            // the head bump sits at 40 to 95 Hz, low enough to need double precision
            const D sd = convert<D> (s);
            const D y = b0 * sd + z1;
            z1 = b1 * sd - a1 * y + z2;
            z2 = b2 * sd - a2 * y;

            const V noiseNow = hissInLoop ? hiss.next() : noise[j];
            V o = lowpass.apply (convert<V> (y), lp1, lp2) + noiseNow;
            if (withExtra)
                o += extra[j];
            R::put (chunkOut, outStride, j, o);
        }

        scatter<&CP::emphasisState, L> (lanes, emphasis);
        scatter<&CP::deEmphasisState, L> (lanes, deEmphasis);
        scatter<&CP::bumpZ1, L> (lanes, z1);
        scatter<&CP::bumpZ2, L> (lanes, z2);
        scatter<&CP::tapeLowpass1, L> (lanes, lp1);
        scatter<&CP::tapeLowpass2, L> (lanes, lp2);
    }

    hiss.keepIn (lanes);
    lowpass.keepIn (lanes);
}

/** Bucket brigade: compander, two anti-alias low-passes, a soft asymmetric curve, and the hiss
    with the clock whine while the clock is audible. */
template <int L>
inline void CharacterProcessor::processBucket (CharacterProcessor* const* lanes, const float* in, int inStride, float* out, int outStride,
                                               int run) noexcept
{
    using namespace lmr::lanes;
    using R = RunLanes<L>;
    using V = typename R::V;
    using D = typename R::D;
    using CP = CharacterProcessor;
    constexpr int chunk = R::chunk;
    const CP& settings = *lanes[0];

    Hiss<L> hiss (lanes);

    for (int start = 0; start < run; start += chunk)
    {
        const int n = std::min (chunk, run - start);
        const float* const chunkIn = in + start * inStride;
        float* const chunkOut = out + start * outStride;

        D clockPhase = gather<D, &CP::clockPhase, L> (lanes);
        const float whineLevel = settings.clockLevel;

        // the hiss is drawn in the filter loop below, its chain of steps beside theirs
        alignas (32) float whine[bound<chunk * L + 8>];
        if (settings.clockOn)
        {
            // the phases one by one, then their sines eight at a time; a wrap is a branch, so
            // a step waits only on the addition before it
            std::fill (whine + n * L, whine + n * L + 8, 0.0f);
            for (int j = 0; j < n; ++j)
            {
                clockPhase += settings.clockIncrement;
                if (any (clockPhase >= 1.0))
                    clockPhase = select (clockPhase >= 1.0, clockPhase - 1.0, clockPhase);
                R::storeLive (whine + j * L, convert<V> (clockPhase));
            }
            using Eight = Floats<8>;
            for (int i = 0; i < n * L; i += 8)
                store (whine + i, sinTwoPi (load<Eight> (whine + i)) * whineLevel * hiss.boost);
        }
        scatter<&CP::clockPhase, L> (lanes, clockPhase);

        V compressor = gather<V, &CP::compressorEnvelope, L> (lanes);
        V expander = gather<V, &CP::expanderEnvelope, L> (lanes);
        V band1 = gather<V, &CP::bucketBand1, L> (lanes), low1 = gather<V, &CP::bucketLow1, L> (lanes);
        V band2 = gather<V, &CP::bucketBand2, L> (lanes), low2 = gather<V, &CP::bucketLow2, L> (lanes);
        const auto envelope = static_cast<float> (settings.bucketEnvelopeCoefficient);
        const float envelopeKeep = 1.0f - envelope;
        const auto g = static_cast<float> (settings.bucketG);
        const auto d1 = static_cast<float> (settings.bucketD1);
        const auto d2 = static_cast<float> (settings.bucketD2);

        // a trapezoidal state-variable low-pass step on (band, low)
        const auto lowpassStep = [g] (V v, float d, V& band, V& low) {
            const V bandOut = d * (band + g * (v - low));
            const V lowOut = low + g * bandOut;
            band = 2.0f * bandOut - band;
            low = 2.0f * lowOut - low;
            return lowOut;
        };

        // The compressor follows the input alone, so its gains are worked out first, the
        // square roots and divisions eight at a time.
        alignas (32) float gains[bound<chunk * L + 8>];
        {
            using Eight = Floats<8>;
            const int padded = ((n * L + 7) / 8) * 8;
            std::fill (gains + n * L, gains + padded, 1.0f);
            for (int j = 0; j < n; ++j)
            {
                compressor = compressor * envelopeKeep + abs (R::sample (chunkIn, inStride, j)) * envelope;
                R::storeLive (gains + j * L, compressor);
            }
            for (int i = 0; i < padded; i += 8)
            {
                const Eight level = load<Eight> (gains + i);
                store (gains + i, clamp (0.5f / sqrt (max (level, splat<Eight> (0.0001f))), splat<Eight> (0.25f), splat<Eight> (8.0f)));
            }
        }

        for (int j = 0; j < n; ++j)
        {
            const V x = R::sample (chunkIn, inStride, j);
            const V u = x * R::loadLive (gains + j * L);

            V v = lowpassStep (u, d1, band1, low1);
            v = lowpassStep (v, d2, band2, low2);

            const V t = clamp (v, splat<V> (-1.0f), splat<V> (1.0f));
            V y = t - t * t * 0.125f - t * t * t * 0.055555556f;
            V noiseNow = settings.hissOn ? hiss.next() : V {};
            if (settings.clockOn)
                noiseNow += R::loadLive (whine + j * L);
            y += noiseNow;

            expander = expander * envelopeKeep + abs (y) * envelope;
            R::put (chunkOut, outStride, j, y * clamp (4.0f * expander, splat<V> (0.03125f), splat<V> (4.0f)));
        }

        scatter<&CP::compressorEnvelope, L> (lanes, compressor);
        scatter<&CP::expanderEnvelope, L> (lanes, expander);
        scatter<&CP::bucketBand1, L> (lanes, band1);
        scatter<&CP::bucketLow1, L> (lanes, low1);
        scatter<&CP::bucketBand2, L> (lanes, band2);
        scatter<&CP::bucketLow2, L> (lanes, low2);
    }

    hiss.keepIn (lanes);
}

/** Ghost: quantisation relative to the signal's own level, sample and hold, the output
    low-pass, and the hiss with now and then a crackle. */
template <int L>
inline void CharacterProcessor::processGhost (CharacterProcessor* const* lanes, const float* in, int inStride, float* out, int outStride,
                                              int run) noexcept
{
    using namespace lmr::lanes;
    using R = RunLanes<L>;
    using V = typename R::V;
    using D = typename R::D;
    using I = typename R::I;
    using CP = CharacterProcessor;
    constexpr int chunk = R::chunk;
    const CP& settings = *lanes[0];

    Hiss<L> hiss (lanes);
    OutputLowpass<L> lowpass (lanes);

    for (int start = 0; start < run; start += chunk)
    {
        const int n = std::min (chunk, run - start);
        const float* const chunkIn = in + start * inStride;
        float* const chunkOut = out + start * outStride;

        // the hiss, and the crackle where it is drawn (`extra` is written whole when used)
        V noise[bound<chunk>], extra[bound<chunk>];
        bool withExtra = false;
        if (! settings.hissOn)
            for (int j = 0; j < n; ++j)
                noise[j] = V {};

        V crackle = gather<V, &CP::crackleState, L> (lanes);
        const auto crackleCoefficient = static_cast<float> (settings.crackleCoefficient);
        const float crackleKeep = 1.0f - crackleCoefficient;
        const auto threshold = static_cast<float> (settings.crackleThreshold);

        for (int j = 0; j < n; ++j)
        {
            if (settings.hissOn)
                noise[j] = hiss.next();

            if (settings.crackleOn)
            {
                hiss.rng = nextXorshift (hiss.rng);
                const V w1 = whiteFrom (hiss.rng);
                const auto strike = (w1 > 0.0f) & (w1 < threshold);
                hiss.rng = select (strike, nextXorshift (hiss.rng), hiss.rng);
                const V v = select (strike, 0.15f * whiteFrom (hiss.rng), V {});
                crackle = crackle * crackleKeep + v * crackleCoefficient;
                extra[j] = crackle;
                withExtra = true;
            }
        }
        scatter<&CP::crackleState, L> (lanes, crackle);

        V envelope = gather<V, &CP::ghostEnvelope, L> (lanes);
        V smooth1 = gather<V, &CP::ghostSmooth1, L> (lanes), smooth2 = gather<V, &CP::ghostSmooth2, L> (lanes);
        V held = gather<V, &CP::ghostHeld, L> (lanes);
        V lp1 = gather<V, &CP::ghostLowpass1, L> (lanes), lp2 = gather<V, &CP::ghostLowpass2, L> (lanes);
        D phase = gather<D, &CP::ghostPhase, L> (lanes);
        const auto envelopeCoefficient = static_cast<float> (settings.ghostEnvelopeCoefficient);
        const float envelopeKeep = 1.0f - envelopeCoefficient;
        const auto smoothing = static_cast<float> (settings.ghostSmoothing);
        const float smoothingKeep = 1.0f - smoothing;
        const double levels = settings.ghostLevels;

        for (int j = 0; j < n; ++j)
        {
            const V x = R::sample (chunkIn, inStride, j);
            envelope = envelope * envelopeKeep + abs (x) * envelopeCoefficient;
            const V a = max (2.5f * envelope, splat<V> (0.001f));

            // steps relative to the signal's own level: quiet passages crumble as much as loud ones
            const D ad = convert<D> (a);
            const D q = roundHalfAway (convert<D> (x) / ad * levels) / levels * ad;
            smooth1 = smooth1 * smoothingKeep + convert<V> (q) * smoothing;
            smooth2 = smooth2 * smoothingKeep + smooth1 * smoothing;

            phase += settings.ghostIncrement;
            const auto hold = phase >= 1.0;
            held = select (convert<I> (hold), smooth2, held);
            phase = select (hold, phase - convert<D> (convert<I> (phase)), phase);

            V o = lowpass.apply (held, lp1, lp2) + noise[j];
            if (withExtra)
                o += extra[j];
            R::put (chunkOut, outStride, j, o);
        }

        scatter<&CP::ghostEnvelope, L> (lanes, envelope);
        scatter<&CP::ghostSmooth1, L> (lanes, smooth1);
        scatter<&CP::ghostSmooth2, L> (lanes, smooth2);
        scatter<&CP::ghostHeld, L> (lanes, held);
        scatter<&CP::ghostLowpass1, L> (lanes, lp1);
        scatter<&CP::ghostLowpass2, L> (lanes, lp2);
        scatter<&CP::ghostPhase, L> (lanes, phase);
    }

    hiss.keepIn (lanes);
    lowpass.keepIn (lanes);
}

LMR_LANES_END
