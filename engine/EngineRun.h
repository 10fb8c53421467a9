// The runs of the delay engines: one engine's two channels, or both engines' four channels side
// by side, taken stage by stage over short runs of samples; and the choice of the instruction
// set they are built for.
#pragma once

#include "engine/EngineState.h"

#include <memory>

namespace lmr::engine
{
/** The builds of the runs: baseline x86-64, and AVX2 where the machine has it. Both round
    every step alike, so they give the same bits. */
enum class InstructionSet
{
    baseline,
    avx2
};

/** The environment variable that can force the baseline build, for field debugging: only its
    exact value "baseline" acts. Read once, when the program loads. */
inline constexpr const char* instructionSetVariable = "TESSALINE_ENGINE_BODY";

/** Chooses the build every engine runs from now on: AVX2 where the machine has it, unless
    `request` is exactly "baseline" (anything else, or null, asks for nothing). Made once when
    the program loads, with the variable's value; never while audio runs. */
InstructionSet chooseInstructionSet (const char* request) noexcept;

/** The build the runs take. */
InstructionSet currentInstructionSet() noexcept;

/** n samples of E engines side by side (1 or 2, all prepared at one rate): engine e reads
    inL[e] and inR[e] and writes outL[e] and outR[e]. Each run is no longer than the shortest
    recirculation of any channel, so every stage can take the whole run before the next one.
    Lanes hold the channels in the order left A, right A (then left B, right B). */
template <int E>
void process (EngineState* const (&engines)[lanes::bound<E>], const float* const (&inL)[lanes::bound<E>],
              const float* const (&inR)[lanes::bound<E>], float* const (&outL)[lanes::bound<E>],
              float* const (&outR)[lanes::bound<E>], int n) noexcept;

std::unique_ptr<RunScratch> makeScratch();
} // namespace lmr::engine

/** A run's working memory: per sample and lane ([sample][lane], four lanes at most), with room
    for a run rounded up to whole vectors of eight floats. */
struct RunScratch
{
    static constexpr int capacity = EngineState::maxRun + 1;
    static constexpr int lanes = 4;
    static constexpr int size = capacity * lanes;
    static_assert (capacity >= DelayLine::readWidth (EngineState::maxRun) && size >= (EngineState::maxRun * lanes + 7) / 8 * 8);

    LoopTimeState::RunTaps taps[lanes];

    alignas (32) float input[size];
    alignas (32) float x[size];
    alignas (32) float loopTap[size];
    alignas (32) float values[size];
    alignas (32) float more[size];
    alignas (32) float undiffused[size];
    alignas (32) float first[size];
    alignas (32) float second[size];
    alignas (32) float wet[size];
    alignas (32) float beforeSmear[size];

    // per lane ([lane][sample]): the reads of the delay lines and their sums
    alignas (32) float laneValues[lanes][capacity];
    alignas (32) float laneMore[lanes][capacity];
    alignas (32) float laneLoop[lanes][capacity];
    alignas (32) float laneFirst[lanes][capacity];
    alignas (32) float laneSecond[lanes][capacity];

    alignas (16) float pairs[2][capacity][PairBank::size];
    float blend[2][capacity];
    float collapse[2][capacity];
    float cross[2][capacity];
    float previousGain[2][capacity];   // the character crossfade's equal-power gains
    float currentGain[2][capacity];
    bool fadeActive[2][capacity];

    alignas (32) float coloured[capacity * 2];
    alignas (32) float previous[capacity * 2];
    alignas (32) float pitched[capacity];
};
