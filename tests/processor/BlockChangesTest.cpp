// A parameter change takes effect in the block it arrives in, exactly as when every block works
// everything out afresh: the processor and the engines keep what they worked out from the last
// block's values only while those values stay as they were.
#include "engine/LastInputs.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/StateIDs.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using processortest::setPlain;

/** A host's tempo that the test moves between blocks. */
struct MovingTempo final : juce::AudioPlayHead
{
    double bpm = 120.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setBpm (bpm);
        return position;
    }
};

/** What a change moves besides a parameter: the host's tempo, how ping-pong treats its input
    (as a loaded state sets it) or the input bus between stereo and mono (as a host that changes
    it without preparing again). */
enum class Moves
{
    parameter,
    hostTempo,
    pingPongCollapse,
    monoInput
};

/** One change of a kind: what it sets before and after, optionally with a second parameter
    set alongside (the same before and after to hold a setting the change needs), and a value
    the parameter moves on to in the block after the change. */
struct ChangeCase
{
    const char* kind;
    const char* id = "";   // the parameter, for Moves::parameter
    float before, after;
    Moves moves = Moves::parameter;
    const char* withId = nullptr;
    float withBefore = 0.0f, withAfter = 0.0f;
    float then = std::numeric_limits<float>::quiet_NaN();

    void set (LumarestDelayAudioProcessor& p, MovingTempo& tempo, bool changed) const
    {
        const float value = changed ? after : before;
        if (withId != nullptr)
            setPlain (p, withId, changed ? withAfter : withBefore);

        switch (moves)
        {
            case Moves::parameter: setPlain (p, id, value); break;
            case Moves::hostTempo: tempo.bpm = value; break;
            case Moves::pingPongCollapse: setCollapse (p, value >= 1.0f); break;
            case Moves::monoInput:
            {
                auto layout = p.getBusesLayout();
                layout.inputBuses.getReference (0) = value >= 1.0f ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
                ASSERT_TRUE (p.setBusesLayout (layout));
                break;
            }
        }
    }

    bool movesOn() const { return ! std::isnan (then); }

    static void setCollapse (LumarestDelayAudioProcessor& p, bool collapse)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
        ASSERT_NE (xml, nullptr);
        xml->setAttribute (StateIDs::pingPongCollapse, collapse ? 1 : 0);
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }
};

struct BlockChangeCase
{
    ChangeCase change;
    int blockSize;
};

/** What the change moves, for the tests' names. */
std::string movedBy (const ChangeCase& c)
{
    switch (c.moves)
    {
        case Moves::hostTempo: return "host";
        case Moves::pingPongCollapse: return "collapse";
        case Moves::monoInput: return "monoInput";
        case Moves::parameter:
        default: return c.id;
    }
}

void PrintTo (const BlockChangeCase& c, std::ostream* os)
{
    *os << c.change.kind << " (" << movedBy (c.change) << ") in blocks of " << c.blockSize;
}

/** Before which blocks the change is made and undone, and the host prepares again. */
struct Schedule
{
    std::vector<int> changedAt, backAt, preparedAt;
};

class BlockChanges : public ::testing::TestWithParam<BlockChangeCase>
{
protected:
    static constexpr int length = 24000;

    /** The processor's output, both sides one after the other, block by block as scheduled. */
    static std::vector<float> render (const BlockChangeCase& c, const Schedule& schedule, bool afresh)
    {
        lmr::dsp::recomputeEveryBlock = afresh;
        juce::ScopedNoDenormals noDenormals;
        auto p = std::make_unique<LumarestDelayAudioProcessor>();
        MovingTempo tempo;
        p->setPlayHead (&tempo);
        // A free, short and quick to glide, B synced (so the tempo and the swing move it), both
        // loops busy
        const std::pair<const char*, float> setting[] { { "mix", 60.0f }, { "a_sync", 0.0f }, { "a_time", 120.0f }, { "a_character", 0.0f },
                                                          { "a_feedback", 70.0f },
                                                          { "b_division", 7.0f }, { "b_filterType", 1.0f }, { "b_pitch", -5.0f },
                                                          { "duckAmount", 50.0f } };
        for (const auto& [id, value] : setting)
            setPlain (*p, id, value);
        c.change.set (*p, tempo, false);
        p->prepareToPlay (48000.0, c.blockSize);

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        juce::MidiBuffer midi;
        juce::Random random (77);
        std::vector<float> out;
        for (int block = 0, start = 0; start + c.blockSize <= length; ++block, start += c.blockSize)
        {
            for (int at : schedule.changedAt)
            {
                if (block == at)
                    c.change.set (*p, tempo, true);
                if (block == at + 1 && c.change.movesOn())
                    setPlain (*p, c.change.id, c.change.then);
            }
            for (int at : schedule.backAt)
                if (block == at)
                    c.change.set (*p, tempo, false);
            for (int at : schedule.preparedAt)
                if (block == at)
                    p->prepareToPlay (48000.0, c.blockSize);

            // a tone with bursts of noise on it, so the loops are full when the change comes
            for (int i = 0; i < c.blockSize; ++i)
            {
                const float tone = 0.2f * std::sin (0.031f * static_cast<float> (start + i));
                const float burst = (start + i) % 9600 < 2000 ? 0.3f * (random.nextFloat() - 0.5f) : 0.0f;
                buffer.setSample (0, i, tone + burst);
                buffer.setSample (1, i, 0.5f * tone - burst);
            }
            p->processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                out.insert (out.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + c.blockSize);
        }

        p->setPlayHead (nullptr);
        lmr::dsp::recomputeEveryBlock = false;
        return out;
    }
};
} // namespace

TEST_P (BlockChanges, TakeEffectAsWhenEveryBlockIsWorkedOutAfresh)
{
    // right after prepare, in a block of its own, back and forth in neighbouring blocks, and on
    // either side of a prepare that clears the engines
    const auto& c = GetParam();
    const int blocks = length / c.blockSize;
    const std::vector<Schedule> schedules {
        { { 0 }, {}, {} },
        { { 1 }, {}, {} },
        { { blocks / 3, blocks / 3 + 2 }, { blocks / 3 + 1, blocks / 2 }, {} },
        { { blocks / 4, blocks / 2 + 1 }, { blocks / 2 }, { blocks / 2, blocks / 2 + 2 } },
    };

    const auto unchanged = render (c, {}, false);
    for (const auto& schedule : schedules)
    {
        const auto kept = render (c, schedule, false);
        EXPECT_TRUE (kept == render (c, schedule, true)) << movedBy (c.change) << " changed at block " << schedule.changedAt[0];
        EXPECT_FALSE (kept == unchanged) << movedBy (c.change) << " changed at block " << schedule.changedAt[0] << " made no difference";
    }
}

namespace
{
std::vector<BlockChangeCase> everyKindInEveryBlockSize()
{
    const ChangeCase changes[] {
        { "gain", "outTrim", 0.0f, 6.0f },         { "gain", "a_level", 0.0f, -9.0f },
        { "gain", "mix", 60.0f, 20.0f },           { "gain", "killDry", 0.0f, 1.0f },
        { "gain", "a_on", 1.0f, 0.0f },            { "gain", "bypass", 0.0f, 1.0f },
        { "time", "a_time", 120.0f, 80.0f },       { "time", "a_time", 60.0f, 20.0f },   // a glide into the short-echo zone
        { "time", "b_division", 7.0f, 5.0f },
        { "time", "b_sync", 1.0f, 0.0f },
        { "time", "swing", 50.0f, 70.0f },         { "time", "nudge", 0.0f, 12.0f },
        { "character", "a_character", 0.0f, 2.0f }, { "character", "b_age", 35.0f, 80.0f },
        { "character", "b_noise", 1.0f, 0.0f },
        { "filter", "a_filterType", 0.0f, 1.0f },  { "filter", "b_filterFreq", 2000.0f, 900.0f },
        { "filter", "b_filterRes", 15.0f, 60.0f },
        { "pitch", "a_pitch", 0.0f, 7.0f },        { "pitch", "b_pitchMode", 0.0f, 1.0f },
        { "routing", "routing", 0.0f, 2.0f },      { "routing", "routing", 1.0f, 3.0f },
        { "stage", "a_depth", 25.0f, -60.0f },     { "stage", "b_pan", 0.0f, 40.0f },
        { "stage", "b_width", 100.0f, 170.0f },    { "stage", "globalWidth", 100.0f, 30.0f },
        { "loop", "a_feedback", 70.0f, 110.0f },   { "loop", "b_drive", 8.0f, 60.0f },
        { "loop", "a_diffuse", 8.0f, 70.0f },      { "loop", "a_reverse", 0.0f, 1.0f },
        { "loop", "freeze", 0.0f, 1.0f },
        { "ducking", "duckAmount", 50.0f, 90.0f }, { "ducking", "duckAttack", 5.0f, 40.0f },
        { "ducking", "duckRelease", 250.0f, 30.0f },
        { "tempo", "", 120.0f, 93.0f, Moves::hostTempo },
        // FADE, where a loop counts as steady while its taps still fade, and a change into it
        { .kind = "time", .id = "a_time", .before = 120.0f, .after = 80.0f, .withId = "a_timeMode", .withBefore = 1.0f, .withAfter = 1.0f },
        { .kind = "time", .id = "a_timeMode", .before = 0.0f, .after = 1.0f, .withId = "a_time", .withBefore = 120.0f, .withAfter = 80.0f },
        { .kind = "character", .id = "a_character", .before = 0.0f, .after = 2.0f, .then = 3.0f },   // a third during the fade
        { .kind = "routing", .before = 1.0f, .after = 0.0f, .moves = Moves::pingPongCollapse, .withId = "routing",
          .withBefore = 1.0f, .withAfter = 1.0f },
        // the processor copies a mono input to both sides, so only the copy is heard here; the
        // engine's own test holds its flag
        { .kind = "input", .before = 0.0f, .after = 1.0f, .moves = Moves::monoInput, .withId = "routing", .withBefore = 1.0f,
          .withAfter = 1.0f },
    };

    std::vector<BlockChangeCase> cases;
    for (const auto& change : changes)
        for (int blockSize : { 5, 48 })
            cases.push_back ({ change, blockSize });
    return cases;
}

std::string blockChangeName (const ::testing::TestParamInfo<BlockChangeCase>& info)
{
    const auto& change = info.param.change;
    std::string name = std::string (change.kind) + "_" + movedBy (change) + "_to_" + std::to_string (static_cast<int> (change.after));
    if (change.withId != nullptr)
        name += std::string ("_with_") + change.withId + "_" + std::to_string (static_cast<int> (change.withAfter));
    if (change.movesOn())
        name += "_then_" + std::to_string (static_cast<int> (change.then));
    name += "_inBlocksOf" + std::to_string (info.param.blockSize);
    std::replace (name.begin(), name.end(), '-', 'm');
    return name;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (EveryKind, BlockChanges, ::testing::ValuesIn (everyKindInEveryBlockSize()), blockChangeName);
