// The engines' runs read only what they have written for that run: with the memory the runs
// work in filled with NaN before every block, every output comes out to the same bits. Built
// a second time with the engine under UndefinedBehaviorSanitizer, where a read position a run
// did not write (NaN, turned into an integer) stops the program.
#include "engine/DualEngineCore.h"

#include "tests/engine/EngineRig.h"
#include "tests/engine/RecordedInputRender.h"
#include "tests/engine/RecordedOutputSettings.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

using namespace tessaline::test;

namespace
{
using Output = std::vector<float>;

/** The host block that starts at `start`, the index-th: 1, 3, 5 and 7 samples in turn for
    50 ms after prepare and after the time change at one second, 512 otherwise. */
int oddBlockAt (int start, int index)
{
    constexpr int odd[] { 1, 3, 5, 7 };
    const bool settling = start < 2400 || (start >= recordedLength / 2 && start < recordedLength / 2 + 2400);
    return settling ? odd[index % 4] : 512;
}

/** Both sides of the core's output, one after the other, with the runs' memory poisoned before
    every block or not. */
template <typename Edit, typename BlockAt>
Output renderThroughTheCore (bool poisoned, int preparedBlock, void (*setUp) (EngineParameters&, EngineParameters&, GlobalParameters&),
                             Edit&& edit, BlockAt&& blockAt)
{
    auto [left, right] = renderRecordedInput (preparedBlock, setUp, edit, blockAt, [poisoned] (DualEngineCore& core) {
        if (poisoned)
            core.poisonRunMemory();
    });
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

/** A recorded setting through the core, in the recorded blocks or in odd ones around a change of
    both engines' times to free ones (one short enough for the short-echo zone). */
Output renderSetting (const RecordedSetting& setting, bool oddBlocks, bool poisoned)
{
    const auto edits = editsOf (setting);
    return renderThroughTheCore (
        poisoned, recordedBlock, setting.setUp,
        [&] (int start, EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
            edits (start, a, b, g);
            if (oddBlocks && start >= recordedLength / 2)
            {
                a.sync = b.sync = false;
                a.time = 70.0f;
                b.time = 20.0f;
            }
        },
        [oddBlocks] (int start, int index) { return oddBlocks ? oddBlockAt (start, index) : recordedBlock; });
}

struct SettingCase
{
    int setting;
    bool oddBlocks;
};

class RunMemory : public ::testing::TestWithParam<SettingCase> {};

std::vector<SettingCase> everySetting()
{
    std::vector<SettingCase> cases;
    for (int i = 0; i < static_cast<int> (recordedSettings().size()); ++i)
        for (bool odd : { false, true })
            cases.push_back ({ i, odd });
    return cases;
}

std::string settingName (const ::testing::TestParamInfo<SettingCase>& info)
{
    std::string name;
    for (const char* c = recordedSettings()[static_cast<std::size_t> (info.param.setting)].label; *c != 0; ++c)
        name += std::isalnum (static_cast<unsigned char> (*c)) ? *c : '_';
    return name + (info.param.oddBlocks ? "_inOddBlocks" : "");
}
} // namespace

TEST_P (RunMemory, HoldsNothingARunReads)
{
    const auto& setting = recordedSettings()[static_cast<std::size_t> (GetParam().setting)];
    const auto clean = renderSetting (setting, GetParam().oddBlocks, false);
    EXPECT_TRUE (renderSetting (setting, GetParam().oddBlocks, true) == clean) << setting.label;
}

INSTANTIATE_TEST_SUITE_P (RecordedSettings, RunMemory, ::testing::ValuesIn (everySetting()), settingName);

//==============================================================================
// The engine states in which runs come out shorter than a group of reads, each as an engine
// test plays it.
namespace
{
Output shortEchoWithPitch (bool poisoned)
{
    // a 20 ms echo held at 70 ms by the pitch shifter, then let into the short-echo zone
    EngineRig rig (48000.0);
    rig.params.time = 20.0f;
    rig.params.pitch = 7.0f;
    std::vector<float> left, right;
    recordedInput (left, right);
    Output out;
    for (int start = 0; start < recordedLength; start += 512)
    {
        if (start == 4096)
            rig.params.pitch = 0.005f;
        if (poisoned)
            rig.engine->poisonRunMemory();
        const int n = std::min (512, recordedLength - start);   // the input ends inside the last block
        rig.render (n, { left.begin() + start, left.begin() + start + n }, { right.begin() + start, right.begin() + start + n });
        out.insert (out.end(), rig.outL.begin(), rig.outL.end());
        out.insert (out.end(), rig.outR.begin(), rig.outR.end());
    }
    return out;
}

/** Two neutral engines (100 and 150 ms) set as `edit` says, through the core. */
template <typename Edit, typename BlockAt>
Output neutralCore (bool poisoned, int preparedBlock, Edit&& edit, BlockAt&& blockAt)
{
    return renderThroughTheCore (
        poisoned, preparedBlock,
        [] (EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
            a = neutralEngine (100.0f);
            b = neutralEngine (150.0f);
            g = neutralGlobals();
        },
        edit, blockAt);
}

Output blocksCutEveryWay (bool poisoned)
{
    // both engines busy, ping-pong, one reversed and fading at a 43 ms echo, in blocks of 1, 100,
    // 333 and 1024 through a core prepared for 16
    constexpr int cuts[] { 1, 100, 333, 1024 };
    return neutralCore (
        poisoned, 16,
        [] (int, EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
            a.feedback = 0.9f;
            a.diffuse = 0.6f;
            a.depth = 0.4f;
            a.filterType = FilterType::lowPass;
            a.drive = 0.5f;
            b.time = 43.0f;
            b.feedback = 0.7f;
            b.reverse = true;
            b.timeMode = TimeMode::fade;
            g.routing = Routing::pingPong;
            g.duckAmount = 0.6f;
            g.mix = 0.6f;
        },
        [&cuts] (int, int index) { return cuts[index % 4]; });
}

Output settledGlides (bool poisoned)
{
    // 500 ms gliding to 250 and then to 10, frozen
    return neutralCore (
        poisoned, recordedBlock,
        [] (int start, EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
            const int block = start / recordedBlock;
            a.time = block < 40 ? 500.0f : block < 120 ? 250.0f : 10.0f;
            b.time = 375.0f;
            g.freeze = block >= 120;
        },
        [] (int, int) { return recordedBlock; });
}

Output enginesSideBySide (bool poisoned)
{
    // a pitched fade beside a coloured glide, in host blocks of 512, 333, 64 and 1
    std::unique_ptr<DelayEngine> engines[2] { std::make_unique<DelayEngine>(), std::make_unique<DelayEngine>() };
    engines[0]->prepare (48000.0, 81);
    engines[1]->prepare (48000.0, 167);
    std::vector<float> left, right;
    recordedInput (left, right);
    const int n = 48000;
    Output out[4];
    for (auto& o : out)
        o.assign (static_cast<std::size_t> (n), 0.0f);

    EngineParameters a = neutralEngine (130.0f), b = neutralEngine (240.0f);
    const GlobalParameters g = neutralGlobals();
    const int blocks[] { 512, 333, 64, 1 };
    for (int start = 0, index = 0; start < n; ++index)
    {
        a.character = Character::tape;
        a.feedback = 0.7f;
        a.time = index < 40 ? 130.0f : 90.0f;
        b.timeMode = TimeMode::fade;
        b.time = (index / 17) % 2 == 0 ? 240.0f : 160.0f;
        b.feedback = 0.6f;
        b.pitch = index < 60 ? 5.0f : 0.0f;
        b.pitchMode = PitchMode::slide;
        b.reverse = index >= 30;

        const int len = std::min (blocks[index % 4], n - start);
        for (int e = 0; e < 2; ++e)
        {
            if (poisoned)
                engines[e]->poisonRunMemory();
            engines[e]->setParameters (e == 0 ? a : b, g);
        }
        const auto at = static_cast<std::size_t> (start);
        DelayEngine::processPair (*engines[0], *engines[1], { left.data() + at, right.data() + at }, { right.data() + at, left.data() + at },
                                  { out[0].data() + at, out[2].data() + at }, { out[1].data() + at, out[3].data() + at }, len, false);
        start += len;
    }

    for (int k = 1; k < 4; ++k)
        out[0].insert (out[0].end(), out[k].begin(), out[k].end());
    return out[0];
}

struct EngineCase
{
    const char* label;
    Output (*render) (bool poisoned);
};

class RunMemoryOfEngines : public ::testing::TestWithParam<EngineCase> {};

std::string engineCaseName (const ::testing::TestParamInfo<EngineCase>& engineCase)
{
    return "case" + std::to_string (engineCase.index);
}
} // namespace

TEST_P (RunMemoryOfEngines, HoldsNothingARunReads)
{
    const auto& c = GetParam();
    const auto clean = c.render (false);
    EXPECT_GT (*std::max_element (clean.begin(), clean.end()), 0.01f) << c.label;
    EXPECT_TRUE (c.render (true) == clean) << c.label;
}

INSTANTIATE_TEST_SUITE_P (ShortRuns, RunMemoryOfEngines,
                          ::testing::Values (EngineCase { "short echo with pitch", shortEchoWithPitch },
                                             EngineCase { "blocks cut every way", blocksCutEveryWay },
                                             EngineCase { "settled glides", settledGlides },
                                             EngineCase { "engines side by side", enginesSideBySide }),
                          engineCaseName);
