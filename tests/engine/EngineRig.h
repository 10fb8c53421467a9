// A DelayEngine fed block by block as the core feeds it, shared by the engine tests.
#pragma once

#include "engine/DelayEngine.h"

#include "tests/engine/EngineTestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace tessaline::test
{
/** One engine prepared at a rate (seed 81), fed block by block with setParameters before every
    block, as the core does. */
struct EngineRig
{
    explicit EngineRig (double rate) : sampleRate (rate) { engine->prepare (rate, 81); }

    /** Renders n samples; the parameters may change per block through `edit` (block index). */
    void render (int n, const std::vector<float>& inL, const std::vector<float>& inR,
                 const std::function<void (int, EngineParameters&, GlobalParameters&)>& edit = {}, int block = 512,
                 bool pingPong = false)
    {
        juce::ScopedNoDenormals noDenormals;
        outL.assign (static_cast<std::size_t> (n), 0.0f);
        outR.assign (static_cast<std::size_t> (n), 0.0f);

        for (int start = 0, index = 0; start < n; start += block, ++index)
        {
            if (edit)
                edit (index, params, globals);
            engine->setParameters (params, globals);
            const int len = std::min (block, n - start);
            engine->process (inL.data() + start, inR.data() + start, outL.data() + start, outR.data() + start, len, pingPong);
        }
    }

    int samples (double ms) const { return samplesAt (sampleRate, ms); }

    static int samplesAt (double rate, double ms) { return static_cast<int> (std::lround (ms * 0.001 * rate)); }

    double sampleRate;
    std::unique_ptr<DelayEngine> engine = std::make_unique<DelayEngine>();
    EngineParameters params = neutralEngine (250.0f);
    GlobalParameters globals = neutralGlobals();
    std::vector<float> outL, outR;
};
} // namespace tessaline::test
