// Parameter layout: host order, ids, names, defaults, skews and the note-division table.
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/NoteDivisions.h"

#include <gtest/gtest.h>

namespace
{
// Each TEST_F gets a newly built fixture, so every test reads the parameters of a processor that
// nothing has touched yet.
class ParameterLayoutTest : public ::testing::Test
{
protected:
    LumarestDelayAudioProcessor processor;

    // Looks the id up in the processor's value tree state; the failure message names the id that
    // was not found.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};

// Engine index 0 takes the "a_" prefix, and both 1 and 2 take "b_".
TEST (EngineParamId, PrefixesByEngine)
{
    EXPECT_EQ (engineParamId (0, "on"), "a_on");
    EXPECT_EQ (engineParamId (1, "time"), "b_time");
    EXPECT_EQ (engineParamId (2, "time"), "b_time");
}

TEST_F (ParameterLayoutTest, HostSeesFiftyFiveParametersInBlockOrder)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 55);

    struct Slot { int index; const char* id; const char* name; };
    // Host positions: engine A holds 0 to 20 and engine B 21 to 41 (21 each), and the shared
    // controls hold 42 to 54, with bypass last, which makes 55.
    const Slot slots[] {
        { 0, "a_on", "A Engine" },   { 20, "a_reverse", "A Reverse" },
        { 21, "b_on", "B Engine" },  { 41, "b_reverse", "B Reverse" },
        { 42, "routing", "Routing" }, { 54, "bypass", "Bypass" },
        { 25, "b_timeMode", "B Time Change" }, { 52, "outTrim", "Output" },
    };

    for (const auto& s : slots)
    {
        // The cast gives null for a parameter that is not ranged, and the assert then ends this
        // test.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[s.index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), s.id) << s.index;
        // Asking for up to 100 characters keeps the host from getting a shortened name.
        EXPECT_EQ (p->getName (100), s.name) << s.index;
    }
}

TEST_F (ParameterLayoutTest, FreshInstanceDefaults)
{
    struct Default { const char* id; float plain; };
    const Default defaults[] {
        { "a_time", 500.0f }, { "a_division", 13.0f }, { "b_time", 375.0f }, { "b_division", 11.0f },
        { "a_character", 1.0f }, { "b_character", 2.0f }, { "b_level", -3.0f }, { "a_depth", 25.0f },
        { "b_depth", -15.0f }, { "a_on", 1.0f }, { "a_reverse", 0.0f }, { "mix", 22.0f },
        { "swing", 50.0f }, { "duckRelease", 250.0f }, { "bypass", 0.0f },
    };

    // Raw values are plain units, not the host's 0 to 1, so 500 means 500 itself.
    for (const auto& d : defaults)
        EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue (d.id)->load(), d.plain) << d.id;

    // A default division of 13 shows as "1/4", the entry at index 13 of the note-division table;
    // 11 shows as "1/8D".
    EXPECT_EQ (parameter ("a_division").getCurrentValueAsText(), "1/4");
    EXPECT_EQ (parameter ("b_division").getCurrentValueAsText(), "1/8D");
    EXPECT_EQ (parameter ("a_character").getCurrentValueAsText(), "Tape");
    EXPECT_EQ (parameter ("routing").getCurrentValueAsText(), "Dual");
}

TEST_F (ParameterLayoutTest, SkewsAtNormalisedHalf)
{
    struct Half { const char* id; float plain; float tolerance; };
    const Half halves[] {
        { "a_time", 459.4f, 0.1f },        { "a_filterFreq", 1268.75f, 0.01f },
        { "a_level", -11.84f, 0.01f },     { "duckAttack", 17.76f, 0.01f },
        { "duckRelease", 370.0f, 0.1f },   { "a_feedback", 60.0f, 1.0e-4f },
    };

    // A linear range would give its midpoint at 0.5; the plain values here show how each range is
    // skewed.
    for (const auto& h : halves)
        EXPECT_NEAR (parameter (h.id).convertFrom0to1 (0.5f), h.plain, h.tolerance) << h.id;
}

TEST_F (ParameterLayoutTest, OnlyPitchIsStepped)
{
    auto& pitch = parameter ("a_pitch");
    EXPECT_FLOAT_EQ (pitch.getNormalisableRange().interval, 0.01f);
    // With a step of 0.01, the round trip of 3.14159 snaps to 3.14.
    EXPECT_NEAR (pitch.convertFrom0to1 (pitch.convertTo0to1 (3.14159f)), 3.14f, 1.0e-4f);

    EXPECT_FLOAT_EQ (parameter ("a_time").getNormalisableRange().interval, 0.0f);
    EXPECT_FLOAT_EQ (parameter ("a_feedback").getNormalisableRange().end, 120.0f);
}

TEST (NoteDivisions, TableEntries)
{
    const auto& table = getNoteDivisions();
    ASSERT_EQ (table.size(), 21u);

    struct Entry { size_t index; const char* name; double wholeNotes; };
    // A triplet is two thirds of its straight note and a dotted note one and a half: 1/64T is 2/3
    // × 1/64 = 1/96, and 1/16D is 1.5 × 1/16 = 3/32.
    const Entry entries[] {
        { 0, "1/64T", 1.0 / 96.0 }, { 1, "1/64", 1.0 / 64.0 }, { 8, "1/16D", 3.0 / 32.0 },
        { 13, "1/4", 0.25 },        { 18, "1/1T", 2.0 / 3.0 }, { 20, "1/1D", 1.5 },
    };

    for (const auto& e : entries)
    {
        EXPECT_EQ (table[e.index].name, e.name);
        EXPECT_DOUBLE_EQ (table[e.index].wholeNotes, e.wholeNotes);
    }

    // A default NoteDivision has an empty name but still the length of a quarter note.
    EXPECT_EQ (NoteDivision {}.name, "");
    EXPECT_DOUBLE_EQ (NoteDivision {}.wholeNotes, 0.25);
}
} // namespace
