// Parameter snapshots: engine units, defaults for non-finite values, tempo from the play head.
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/SnapshotFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
// Play head whose answers the test sets directly. With hasPosition false it returns an empty
// Optional, and with bpm unset it returns a position that carries no tempo, so the processor meets
// both ways a host can leave the tempo out.
class FixedPlayHead final : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

class SnapshotTest : public ::testing::Test
{
protected:
    LumarestDelayAudioProcessor processor;
    FixedPlayHead playHead;

    // Writes straight into the atomic behind the parameter, bypassing the parameter's range
    // conversion, so tests can place values such as NaN or 12.5 that no host edit would deliver;
    // id must name an existing parameter, since the pointer is used unchecked.
    void setRaw (const char* id, float value) { processor.valueTreeState.getRawParameterValue (id)->store (value); }
};

// Checks the defaults as the engine sees them: percent parameters arrive as fractions (feedback
// 0.38) while swing keeps its percent.
TEST_F (SnapshotTest, DefaultsInEngineUnits)
{
    // Index 0 reads the a_ parameters and index 1 the b_ ones, as the later tests rely on.
    const auto a = processor.readEngineParameters (0);
    EXPECT_TRUE (a.on && a.sync && a.noise && ! a.reverse);
    EXPECT_FLOAT_EQ (a.time, 500.0f);
    EXPECT_EQ (a.division, 13);
    EXPECT_FLOAT_EQ (a.feedback, 0.38f);
    EXPECT_EQ (a.character, Character::tape);
    EXPECT_FLOAT_EQ (a.age, 0.30f);
    EXPECT_EQ (a.filterType, FilterType::off);
    EXPECT_FLOAT_EQ (a.filterFreq, 2000.0f);
    EXPECT_FLOAT_EQ (a.filterRes, 0.15f);
    EXPECT_FLOAT_EQ (a.drive, 0.12f);
    EXPECT_FLOAT_EQ (a.diffuse, 0.08f);
    EXPECT_FLOAT_EQ (a.depth, 0.25f);
    EXPECT_FLOAT_EQ (a.width, 1.0f);
    EXPECT_FLOAT_EQ (a.level, 0.0f);

    const auto b = processor.readEngineParameters (1);
    EXPECT_FLOAT_EQ (b.time, 375.0f);
    EXPECT_EQ (b.division, 11);
    EXPECT_FLOAT_EQ (b.feedback, 0.25f);
    EXPECT_EQ (b.character, Character::bucket);
    EXPECT_FLOAT_EQ (b.age, 0.35f);
    EXPECT_FLOAT_EQ (b.drive, 0.08f);
    EXPECT_FLOAT_EQ (b.diffuse, 0.0f);
    EXPECT_FLOAT_EQ (b.depth, -0.15f);
    EXPECT_FLOAT_EQ (b.level, -3.0f);

    const auto g = processor.readGlobalParameters();
    EXPECT_FLOAT_EQ (g.swing, 50.0f); // swing stays in percent
    EXPECT_FLOAT_EQ (g.mix, 0.22f);
    EXPECT_FLOAT_EQ (g.globalWidth, 1.0f);
    // No play head is attached here, so this is the tempo used before any host has reported one.
    EXPECT_DOUBLE_EQ (g.bpm, 120.0);
    EXPECT_TRUE (g.pingPongCollapse);
    EXPECT_FALSE (g.monoInput);
}

TEST_F (SnapshotTest, NonFiniteRawValuesReadAsDefaults)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Each pass writes all five parameters again, so every pass checks one bad value on its own,
    // across continuous, choice, switch and global parameters.
    for (const auto bad : { nan, inf, -inf })
    {
        setRaw ("b_feedback", bad);
        setRaw ("a_division", bad);
        setRaw ("a_on", bad);
        setRaw ("mix", bad);
        setRaw ("swing", bad);

        EXPECT_FLOAT_EQ (processor.readEngineParameters (1).feedback, 0.25f);
        EXPECT_EQ (processor.readEngineParameters (0).division, 13);
        EXPECT_TRUE (processor.readEngineParameters (0).on);
        EXPECT_FLOAT_EQ (processor.readGlobalParameters().mix, 0.22f);
        EXPECT_FLOAT_EQ (processor.readGlobalParameters().swing, 50.0f);
    }

    // A null parameter pointer reads as 0 rather than being dereferenced.
    EXPECT_FLOAT_EQ (processor.readParameterValue (nullptr), 0.0f);
}

// Choices round to nearest with a half going up (12.5 gives 13, 12.49 gives 12); a switch is on
// only above one half, so 0.5 reads off and 0.51 on.
TEST_F (SnapshotTest, ChoicesRoundHalvesAwayAndSwitchesNeedMoreThanHalf)
{
    struct Case { const char* id; float raw; int division; bool on; };
    const Case cases[] { { "a_division", 12.5f, 13, false }, { "a_division", 12.49f, 12, false } };

    for (const auto& c : cases)
    {
        setRaw (c.id, c.raw);
        EXPECT_EQ (processor.readEngineParameters (0).division, c.division) << c.raw;
    }

    setRaw ("a_reverse", 0.5f);
    EXPECT_FALSE (processor.readEngineParameters (0).reverse);
    setRaw ("a_reverse", 0.51f);
    EXPECT_TRUE (processor.readEngineParameters (0).reverse);
}

TEST (SnapshotChoices, RoundEveryFloatAsLroundDoes)
{
    // the halves either side of each whole, the floats next to them, and a sweep of the range
    std::vector<float> values { 0.0f, -0.0f, 0.49999997f, -0.49999997f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, 20.5f, 8388607.5f };
    // For each whole number from -30 to 30 it adds the two halves beside it and each half's float
    // neighbours on both sides.
    for (int whole = -30; whole <= 30; ++whole)
        for (float half : { -0.5f, 0.5f })
        {
            const float at = static_cast<float> (whole) + half;
            values.insert (values.end (), { at, std::nextafter (at, -100.0f), std::nextafter (at, 100.0f) });
        }
    // The step of 0.013 is not exact in float and errors build up, so the sweep of about 3,800
    // values lands on irregular fractions.
    for (float v = -25.0f; v <= 25.0f; v += 0.013f)
        values.push_back (v);

    // 0.49999997 is the largest float below 0.5; adding 0.5 to it in float rounds to 1.0, so
    // floor(v + 0.5) would give 1 where lround gives 0.
    for (float v : values)
        EXPECT_EQ (snapshot::nearest (v), std::lround (v)) << v;
}

// The tempo is clamped to 20..999 (10 gives 20, 1200 gives 999). Once a finite tempo has been
// seen, a missing position, a missing bpm or a non-finite one keeps the last value.
TEST_F (SnapshotTest, TempoIsClampedAndRemembered)
{
    processor.setPlayHead (&playHead);

    struct Step { std::optional<double> hostBpm; bool hasPosition; double expected; };
    const Step steps[] {
        { {}, true, 120.0 },           // never reported: 120
        { 10.0, true, 20.0 },
        { 1200.0, true, 999.0 },
        { 140.0, true, 140.0 },
        { {}, true, 140.0 },           // stops reporting: keeps the last
        { {}, false, 140.0 },          // no position at all
        { std::numeric_limits<double>::quiet_NaN(), true, 140.0 },
        { std::numeric_limits<double>::infinity(), true, 140.0 },
    };

    // The steps share one processor and run in order, so the 140 remembered in step four is what
    // the later steps expect; reordering them changes the answers.
    for (const auto& s : steps)
    {
        playHead.bpm = s.hostBpm;
        playHead.hasPosition = s.hasPosition;
        EXPECT_DOUBLE_EQ (processor.readGlobalParameters().bpm, s.expected);
    }

    // playHead is destroyed before processor, since members go in reverse order, so the pointer is
    // cleared first.
    processor.setPlayHead (nullptr);
}

TEST (SnapshotMonoInput, FollowsTheInputLayout)
{
    LumarestDelayAudioProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    // Asserted so the monoInput check below is only made once the mono layout is in place.
    ASSERT_TRUE (processor.setBusesLayout (layout));
    EXPECT_TRUE (processor.readGlobalParameters().monoInput);
}
} // namespace
