// The recorded input through a fresh dual-engine core, in host blocks of any lengths, for the
// tests that hold the engine to what it gave before.
#pragma once

#include "engine/DualEngineCore.h"

#include "tests/engine/RecordedOutputSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace tessaline::test
{
/** Left and right of the core's output for the recorded input: the core prepared for
    `preparedBlock` samples and its records set up by `setUp`; before each host block (the
    index-th, from `start`, of blockAt (start, index) samples) `edit` (start, a, b, g) changes
    the records and `beforeBlock` (core) sees the core. */
template <typename Edit, typename BlockAt, typename BeforeBlock>
std::pair<std::vector<float>, std::vector<float>> renderRecordedInput (int preparedBlock, void (*setUp) (EngineParameters&, EngineParameters&, GlobalParameters&),
                                                                       Edit&& edit, BlockAt&& blockAt, BeforeBlock&& beforeBlock)
{
    juce::ScopedNoDenormals noDenormals;
    auto core = std::make_unique<DualEngineCore>();
    core->prepare (48000.0, preparedBlock);

    EngineParameters a, b;
    GlobalParameters g;
    setUp (a, b, g);
    std::vector<float> left, right;
    recordedInput (left, right);

    for (int start = 0, index = 0; start < recordedLength; ++index)
    {
        edit (start, a, b, g);
        const int n = std::min (blockAt (start, index), recordedLength - start);
        beforeBlock (*core);
        core->setParameters (a, b, g);
        core->process (left.data() + start, right.data() + start, n);
        start += n;
    }
    return { std::move (left), std::move (right) };
}

/** A recorded setting's own edits, made by the recorded block each host block starts in. */
inline auto editsOf (const RecordedSetting& setting)
{
    return [&setting] (int start, EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
        if (setting.edit != nullptr)
            setting.edit (start / recordedBlock, a, b, g);
    };
}
} // namespace tessaline::test
