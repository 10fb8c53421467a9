// Factory programmes: the table's contents and what selecting a programme does to the parameters.
#include "processor/FactoryPresets.h"
#include "processor/LumarestDelayAudioProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using processortest::plainValue;
using processortest::setPlain;

// Turns the parameter's normalised default back into a plain value with the parameter's own range.
// The result can then be compared directly with plainValue readings, which are in plain units such
// as milliseconds or percent.
float plainDefault (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

// Moves every parameter away from its default, with bypass and Kill Dry on and Mix Lock off.
void makeDirty (LumarestDelayAudioProcessor& p)
{
    // The value is normalised, so each parameter lands at the point 37% along its own range, not
    // at a plain 0.37. A stepped parameter ends on whichever step its range maps that point to.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (0.37f);

    // The three session switches are set after the loop, so they end in known states. The
    // programme test below expects these exact states to survive a programme change.
    setPlain (p, "bypass", 1.0f);
    setPlain (p, "killDry", 1.0f);
    setPlain (p, "mixLock", 0.0f);
}

// The category counts add up to 7+6+6+6+8+11 = 44. The nested loop therefore walks every table
// entry exactly once and checks that each category is one contiguous block in this order.
TEST (FactoryPresets, CategoriesComeInBlocksOfTheirSizes)
{
    const std::pair<std::string, int> blocks[] { { "Vocals", 7 }, { "Drums", 6 }, { "Guitars", 6 },
                                                 { "Keys & Synths", 6 }, { "Mix FX", 8 },
                                                 { "Ambient & Sound Design", 11 } };
    const auto& presets = getFactoryPresets();
    // This is an ASSERT rather than an EXPECT so that a shorter table ends the test before the
    // loop indexes past its end.
    ASSERT_EQ (presets.size(), 44u);

    size_t index = 0;

    for (const auto& [category, count] : blocks)
        for (int i = 0; i < count; ++i, ++index)
            EXPECT_EQ (presets[index].category, category) << presets[index].name;
}

// For every row of every preset, the value must name an existing parameter that is not a session
// switch. It must lie inside the range and be a value the range would not move when snapping. A
// value between two steps of an interval range would move and fail the 1e-4 check.
TEST (FactoryPresets, EveryValueNamesAParameterAndIsALegalValueOfIt)
{
    LumarestDelayAudioProcessor p;

    for (const auto& preset : getFactoryPresets())
    {
        for (const auto& [id, value] : preset.values)
        {
            SCOPED_TRACE (std::string (preset.name) + " " + id);
            const juce::String parameterId (id);
            // Rows must never carry the session switches, because selecting a programme leaves
            // bypass, mixLock and killDry as the session has them.
            EXPECT_TRUE (parameterId != "bypass" && parameterId != "mixLock" && parameterId != "killDry");

            auto* parameter = p.valueTreeState.getParameter (parameterId);
            // An ASSERT inside a TEST returns from the whole test function. The first unknown id
            // therefore ends the check for every remaining preset, not only for this one.
            ASSERT_NE (parameter, nullptr);

            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (value, range.start);
            EXPECT_LE (value, range.end);
            EXPECT_NEAR (range.snapToLegalValue (value), value, 1.0e-4f);
        }
    }
}

// One expected programme: its index in the processor's list, the name getProgramName must give,
// and the plain values its row sets.
struct ProgrammeCase
{
    int index;
    const char* name;
    std::map<std::string, float> values; // the programme's row; everything else is at its default
};

// gtest calls this to print a case in failure messages and test listings, so a case shows by its
// programme name instead of as raw bytes.
void PrintTo (const ProgrammeCase& c, std::ostream* os) { *os << c.name; }

class ProgrammeSelection : public ::testing::TestWithParam<ProgrammeCase> {};

// The test starts from a dirty state. A parameter that selection forgot to reset would then still
// show its 37% value instead of the default or the row's value.
TEST_P (ProgrammeSelection, SetsDefaultsThenTheRowAndLeavesTheSwitchesOfTheSessionAlone)
{
    const auto& c = GetParam();
    LumarestDelayAudioProcessor p;
    makeDirty (p);

    p.setCurrentProgram (c.index);

    EXPECT_EQ (p.getCurrentProgram(), c.index);
    EXPECT_EQ (p.getProgramName (c.index), c.name);

    for (auto* parameter : p.getParameters())
    {
        // Every parameter must be a ranged parameter so its paramID and default can be read. The
        // ASSERT ends the test at the first one that is not.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->paramID;

        if (id == "bypass" || id == "killDry")
        {
            EXPECT_EQ (plainValue (p, id), 1.0f) << id;
            continue;
        }

        if (id == "mixLock")
        {
            EXPECT_EQ (plainValue (p, id), 0.0f);
            continue;
        }

        // The lookup uses the std::string form of the id because the case's map is keyed by
        // std::string. For example, with Tape Slap 120, a_time expects 120 from the row, while
        // a_pitch is absent from that row and expects its default.
        const auto listed = c.values.find (id.toStdString());
        const auto expected = listed != c.values.end() ? listed->second : plainDefault (*ranged);
        // The 1e-3 tolerance absorbs the float error of converting between normalised and plain
        // values.
        EXPECT_NEAR (plainValue (p, id), expected, 1.0e-3f) << id;
    }
}

// The cases sample programmes across the categories, from 0 (an empty row, so every parameter at
// its default) to 44, the last one. Each test is named from its index, for example "Programme13".
INSTANTIATE_TEST_SUITE_P (
    Programmes, ProgrammeSelection,
    ::testing::Values (
        ProgrammeCase { 0, "Default", {} },
        ProgrammeCase { 1, "Tape Slap 120",
                        { { "a_sync", 0 }, { "a_time", 120 }, { "a_feedback", 8 }, { "a_age", 35 }, { "a_depth", -10 },
                          { "a_diffuse", 0 }, { "b_on", 0 }, { "mix", 18 } } },
        ProgrammeCase { 13, "Swung Eighths 66",
                        { { "a_character", 0 }, { "a_division", 10 }, { "a_feedback", 30 }, { "swing", 66.7f },
                          { "a_depth", 5 }, { "b_on", 0 }, { "mix", 20 } } },
        ProgrammeCase { 18, "Solo Widener",
                        { { "a_sync", 0 }, { "a_time", 210 }, { "a_feedback", 30 }, { "a_pan", -60 }, { "a_depth", 10 },
                          { "b_character", 1 }, { "b_sync", 0 }, { "b_time", 290 }, { "b_feedback", 30 }, { "b_pan", 60 },
                          { "b_depth", 25 }, { "b_level", -2 }, { "mix", 24 } } },
        ProgrammeCase { 31, "Duck Everything",
                        { { "a_character", 2 }, { "a_feedback", 55 }, { "duckAmount", 85 }, { "duckAttack", 2 },
                          { "duckRelease", 400 }, { "a_depth", 25 }, { "b_on", 0 }, { "mix", 28 } } },
        ProgrammeCase { 37, "Sub Octave Drag",
                        { { "a_character", 2 }, { "a_division", 16 }, { "a_feedback", 50 }, { "a_pitch", -12 },
                          { "a_pitchMode", 1 }, { "a_depth", 40 }, { "b_on", 0 }, { "mix", 28 } } },
        ProgrammeCase { 40, "Self-Osc Playground",
                        { { "a_sync", 0 }, { "a_time", 420 }, { "a_feedback", 104 }, { "a_age", 50 }, { "b_on", 0 },
                          { "mix", 30 } } },
        ProgrammeCase { 43, "Granular Drift",
                        { { "a_character", 3 }, { "a_division", 9 }, { "a_feedback", 65 }, { "a_pitch", 0.25f },
                          { "a_diffuse", 55 }, { "a_depth", 35 }, { "b_on", 0 }, { "mix", 30 } } },
        ProgrammeCase { 44, "Static Between Stations",
                        { { "a_character", 3 }, { "a_sync", 0 }, { "a_time", 500 }, { "a_age", 100 }, { "a_feedback", 70 },
                          { "a_filterType", 3 }, { "a_filterFreq", 900 }, { "a_filterRes", 25 }, { "a_depth", 60 },
                          { "b_on", 0 }, { "mix", 35 } } }),
    [] (const auto& testInfo) { return "Programme" + std::to_string (testInfo.param.index); });

// Programme 1's row sets mix to 18. With the lock on, mix stays at the 50 set beforehand, while
// the rest of the row still applies (a_time becomes 120). The lock itself is never changed by
// selection.
TEST (ProgrammeSelection, MixLockHoldsTheMix)
{
    for (const auto locked : { false, true })
    {
        LumarestDelayAudioProcessor p;
        setPlain (p, "mix", 50.0f);
        setPlain (p, "mixLock", locked ? 1.0f : 0.0f);

        p.setCurrentProgram (1);

        EXPECT_NEAR (plainValue (p, "mix"), locked ? 50.0f : 18.0f, 1.0e-4f) << locked;
        EXPECT_NEAR (plainValue (p, "a_time"), 120.0f, 1.0e-3f);
        EXPECT_EQ (plainValue (p, "mixLock"), locked ? 1.0f : 0.0f);
    }
}

// What a block rendered at any moment of a programme change would read: every parameter still at
// its old value or already at its final one, never at a default on the way.
class MidChangeSnapshots : private juce::AudioProcessorParameter::Listener
{
public:
    // The watcher registers on every parameter at construction and unregisters in the destructor.
    // The processor must therefore outlive the watcher, which the test guarantees by declaring the
    // watcher after the processor.
    explicit MidChangeSnapshots (LumarestDelayAudioProcessor& processor) : p (processor)
    {
        for (auto* parameter : p.getParameters())
            parameter->addListener (this);
    }

    ~MidChangeSnapshots() override
    {
        for (auto* parameter : p.getParameters())
            parameter->removeListener (this);
    }

    // snapshots holds one full copy of all normalised values per value-change notice, in the order
    // the notices came. setsPerParameter counts notices per parameter index, so a parameter that
    // never changed has no entry at all.
    std::vector<std::vector<float>> snapshots;
    std::map<int, int> setsPerParameter;

    // The values are read in getParameters order, so position i lines up across readAll, every
    // snapshot and the before and after vectors.
    std::vector<float> readAll() const
    {
        std::vector<float> values;

        for (auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

private:
    LumarestDelayAudioProcessor& p;

    // The listener runs synchronously on the thread that set the value. Each snapshot is therefore
    // exactly what a reader would see at that point in the middle of the change.
    void parameterValueChanged (int index, float) override
    {
        ++setsPerParameter[index];
        snapshots.push_back (readAll());
    }

    void parameterGestureChanged (int, bool) override {}
};

// Starting each time from programme 21, any parameter that changes must be notified exactly once.
// Every snapshot must hold, for every parameter, exactly the old or the final value. Exact float
// equality is intended here: a value written once is either not yet written or final. The locked
// pass covers mix being held.
TEST (ProgrammeSelection, SetsEachParameterOnceSoNoBlockSeesADefaultOnTheWay)
{
    for (const auto locked : { false, true })
    {
        for (const auto programme : { 0, 1, 13, 21, 40, 44 })
        {
            LumarestDelayAudioProcessor p;
            makeDirty (p);
            setPlain (p, "mixLock", locked ? 1.0f : 0.0f);
            p.setCurrentProgram (21);   // a full programme to leave, for the rows that go to 0

            MidChangeSnapshots watch (p);
            const auto before = watch.readAll();
            p.setCurrentProgram (programme);
            const auto after = watch.readAll();

            for (const auto& [index, sets] : watch.setsPerParameter)
                EXPECT_EQ (sets, 1) << "programme " << programme << ", parameter " << index;

            for (const auto& snapshot : watch.snapshots)
                for (size_t i = 0; i < snapshot.size(); ++i)
                    EXPECT_TRUE (snapshot[i] == before[i] || snapshot[i] == after[i])
                        << "programme " << programme << ", parameter " << i << " passed through " << snapshot[i];
        }
    }
}

TEST (ProgrammeSelection, IndicesOutsideTheListAreClamped)
{
    // Indices above the list clamp to 44 and those below clamp to 0, including the int extremes.
    const std::pair<int, int> cases[] { { 99, 44 }, { 45, 44 }, { INT_MAX, 44 }, { -1, 0 }, { INT_MIN, 0 } };

    for (const auto& [index, selected] : cases)
    {
        LumarestDelayAudioProcessor p;
        // a_filterFreq is moved to 5000 first so the check can show that the clamped programme was
        // really applied. 900 comes from programme 44's row, and 2000 is the default that
        // programme 0 restores.
        setPlain (p, "a_filterFreq", 5000.0f);

        p.setCurrentProgram (index);

        EXPECT_EQ (p.getCurrentProgram(), selected) << index;
        EXPECT_NEAR (plainValue (p, "a_filterFreq"), selected == 44 ? 900.0f : 2000.0f, 0.01f) << index;
    }
}

TEST (ProgrammeSelection, NamesAndCount)
{
    LumarestDelayAudioProcessor p;
    // The processor reports 45 programmes: Default at 0 plus the 44 table entries.
    EXPECT_EQ (p.getNumPrograms(), 45);

    // getProgramName is not symmetric with setCurrentProgram. Negative indices give "Default", but
    // indices past 44 give an empty name rather than clamping to the last programme.
    const std::pair<int, const char*> names[] { { 0, "Default" }, { -5, "Default" }, { INT_MIN, "Default" },
                                                { 1, "Tape Slap 120" }, { 44, "Static Between Stations" },
                                                { 45, "" }, { INT_MAX, "" } };

    for (const auto& [index, name] : names)
        EXPECT_EQ (p.getProgramName (index), name) << index;

    // Renaming is ignored, so factory names stay fixed.
    p.changeProgramName (1, "Renamed");
    EXPECT_EQ (p.getProgramName (1), "Tape Slap 120");
}
} // namespace
