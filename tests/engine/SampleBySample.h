// The engine's components driven a sample (or a run of one component) at a time, through the
// run code the engine itself runs: the forms the component tests use.
#pragma once

#include "engine/AllpassChain.h"

#include <algorithm>

namespace tessaline::test
{
/** n samples of both lanes of a diffuser in place, from separate left and right arrays. */
template <std::size_t stages, std::size_t fixed>
void processRun (AllpassChain<stages, fixed>& chain, float* left, float* right, int n)
{
    constexpr int chunk = 32;
    AllpassChain<stages, fixed>* const self = &chain;
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        float lanes[2 * chunk];
        for (int j = 0; j < count; ++j)
        {
            lanes[2 * j] = left[start + j];
            lanes[2 * j + 1] = right[start + j];
        }
        AllpassChain<stages, fixed>::template processLanes<1> (&self, lanes, count);
        for (int j = 0; j < count; ++j)
        {
            left[start + j] = lanes[2 * j];
            right[start + j] = lanes[2 * j + 1];
        }
    }
}

/** One sample of both lanes of a diffuser. */
template <std::size_t stages, std::size_t fixed>
void processSample (AllpassChain<stages, fixed>& chain, float& left, float& right)
{
    processRun (chain, &left, &right, 1);
}

/** One sample of the same value in both lanes of a diffuser: the left lane's output. */
template <std::size_t stages, std::size_t fixed>
float processSample (AllpassChain<stages, fixed>& chain, float input)
{
    float left = input, right = input;
    processSample (chain, left, right);
    return left;
}
} // namespace tessaline::test
