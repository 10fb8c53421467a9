// The runs of the delay engines and the one place that chooses their instruction set: the run
// body (RunStages.h) built for baseline x86-64 and for AVX2, and the AVX2 build taken where the
// machine has it. No fused multiply-adds: both builds round every step alike, so they give
// the same bits.
#include "engine/EngineRun.h"

#include "engine/RunStages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
 #define TESSALINE_ENGINE_AVX2 1
#else
 #define TESSALINE_ENGINE_AVX2 0
#endif

std::unique_ptr<RunScratch> lmr::engine::makeScratch()
{
    return std::make_unique<RunScratch>();
}

namespace
{
using lmr::engine::InstructionSet;
using lmr::engine::Run;
using lmr::engine::RunStart;

template <int E, bool Moving>
void baselineBody (const RunStart<E>& where) noexcept
{
    Run<E, Moving> run (where);
    lmr::engine::runBody (run);
}

#if TESSALINE_ENGINE_AVX2
// The same body in AVX2's three-operand and wider instructions, everything it calls inlined.
template <int E, bool Moving>
__attribute__ ((target ("avx2"), flatten)) void avx2Body (const RunStart<E>& where) noexcept
{
    Run<E, Moving> run (where);
    lmr::engine::runBody (run);
}
#endif

/** The bodies of one instruction set: for one engine or two, settled or moving. */
struct Bodies
{
    void (*oneSettled) (const RunStart<1>&) noexcept;
    void (*oneMoving) (const RunStart<1>&) noexcept;
    void (*twoSettled) (const RunStart<2>&) noexcept;
    void (*twoMoving) (const RunStart<2>&) noexcept;

    template <int E>
    void operator() (const RunStart<E>& where, bool moving) const noexcept
    {
        if constexpr (E == 1)
            (moving ? oneMoving : oneSettled) (where);
        else
            (moving ? twoMoving : twoSettled) (where);
    }
};

constexpr Bodies baselineBodies { baselineBody<1, false>, baselineBody<1, true>, baselineBody<2, false>, baselineBody<2, true> };

bool machineHasAvx2() noexcept
{
#if TESSALINE_ENGINE_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

struct Choice
{
    InstructionSet set;
    Bodies bodies;
};

Choice choiceFor (const char* request) noexcept
{
    const bool baselineAsked = request != nullptr && std::strcmp (request, "baseline") == 0;
#if TESSALINE_ENGINE_AVX2
    if (! baselineAsked && machineHasAvx2())
        return { InstructionSet::avx2, { avx2Body<1, false>, avx2Body<1, true>, avx2Body<2, false>, avx2Body<2, true> } };
#else
    (void) baselineAsked;
#endif
    return { InstructionSet::baseline, baselineBodies };
}

// made when the program loads, before any engine runs
Choice chosen = choiceFor (std::getenv (lmr::engine::instructionSetVariable));
} // namespace

InstructionSet lmr::engine::chooseInstructionSet (const char* request) noexcept
{
    chosen = choiceFor (request);
    return chosen.set;
}

InstructionSet lmr::engine::currentInstructionSet() noexcept
{
    return chosen.set;
}

template <int E>
void lmr::engine::process (EngineState* const (&engines)[lanes::bound<E>], const float* const (&inL)[lanes::bound<E>],
                           const float* const (&inR)[lanes::bound<E>], float* const (&outL)[lanes::bound<E>],
                           float* const (&outR)[lanes::bound<E>], int n) noexcept
{
    RunScratch& scratch = *engines[0]->scratch;
    const Bodies& bodies = chosen.bodies;

    for (int done = 0; done < n;)
    {
        const int ahead = std::min (EngineState::maxRun, n - done);
        int length = ahead;
        bool moving = false;
        for (int e = 0; e < E; ++e)
        {
            auto& engine = *engines[e];
            engine.topUpModulation (ahead);
            length = std::min (length, engine.runLength (ahead));
            moving = moving || engine.isMoving();
        }

        bodies (RunStart<E> { engines, inL, inR, outL, outR, done, &scratch, length }, moving);

        for (int e = 0; e < E; ++e)
            engines[e]->consumeModulation (length);
        done += length;
    }
}

template void lmr::engine::process<1> (EngineState* const (&)[1], const float* const (&)[1], const float* const (&)[1],
                                       float* const (&)[1], float* const (&)[1], int) noexcept;
template void lmr::engine::process<2> (EngineState* const (&)[2], const float* const (&)[2], const float* const (&)[2],
                                       float* const (&)[2], float* const (&)[2], int) noexcept;
