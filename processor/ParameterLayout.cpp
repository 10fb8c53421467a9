// The 55 automatable parameters: engine A's 21, engine B's 21, then the 13 globals.
#include "processor/ParameterLayout.h"

#include "engine/EngineChoices.h"
#include "processor/NoteDivisions.h"
#include "processor/ParamIDs.h"

#include <utility>

namespace
{
// Picks which JUCE parameter class addParameter builds for a row.
enum class Kind { toggle, number, choice };

// Only a number row reads start, end, interval and skew, and only a choice row reads choices. The
// choice rows spell out 0, 0, 0, 1 just to reach the choices pointer.
struct ParameterSpec
{
    Kind kind;
    const char* name;
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
    const juce::StringArray* choices = nullptr;
};

/** A choice parameter's item names, each beside the engine's name for it. The host stores the
    index, so an item listed out of the engine's order is a compile error. */
template <typename Choice, std::size_t n>
struct ChoiceNames
{
    std::pair<Choice, const char*> items[n];

    // It is evaluated at compile time by the static_assert below. If an item's enum value differs
    // from its position, for example two items swapped, this returns false and the build stops.
    constexpr bool followsTheEngine() const
    {
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<std::size_t> (items[i].first) != i)
                return false;
        return true;
    }

    // Keeps the items' order, so the host's index i names the engine's value i.
    juce::StringArray toStringArray() const
    {
        juce::StringArray names;
        for (const auto& item : items)
            names.add (item.second);
        return names;
    }
};

constexpr ChoiceNames<Character, 4> characterNames { { { Character::studio, "Studio" }, { Character::tape, "Tape" },
                                                       { Character::bucket, "Bucket" }, { Character::ghost, "Ghost" } } };
constexpr ChoiceNames<FilterType, 4> filterTypeNames { { { FilterType::off, "Off" }, { FilterType::lowPass, "LP" },
                                                         { FilterType::highPass, "HP" }, { FilterType::bandPass, "BP" } } };
constexpr ChoiceNames<TimeMode, 2> timeModeNames { { { TimeMode::repitch, "Repitch" }, { TimeMode::fade, "Fade" } } };
constexpr ChoiceNames<PitchMode, 2> pitchModeNames { { { PitchMode::quartz, "Quartz" }, { PitchMode::slide, "Slide" } } };
constexpr ChoiceNames<Routing, 4> routingNames { { { Routing::dual, "Dual" }, { Routing::pingPong, "Ping-Pong" },
                                                   { Routing::serial, "Serial" }, { Routing::midSide, "Mid/Side" } } };

static_assert (characterNames.followsTheEngine() && filterTypeNames.followsTheEngine() && timeModeNames.followsTheEngine()
               && pitchModeNames.followsTheEngine() && routingNames.followsTheEngine());

// The names follow getNoteDivisions' order, so a division parameter's index is the index of its
// row in that table.
juce::StringArray noteDivisionNames()
{
    juce::StringArray names;
    for (const auto& d : getNoteDivisions())
        names.add (d.name);
    return names;
}

void addParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                   const juce::String& id, const juce::String& name,
                   const ParameterSpec& spec, float defaultValue)
{
    // Every parameter is made with version hint 1.
    const juce::ParameterID parameterId { id, 1 };

    switch (spec.kind)
    {
        case Kind::toggle:
            // A toggle is on when its default is above 0.5, so the rows' 1.0 means on and 0.0
            // means off.
            layout.add (std::make_unique<juce::AudioParameterBool> (parameterId, name, defaultValue > 0.5f));
            break;

        case Kind::choice:
            // The default is rounded to an item index. Engine A's Division default 13 selects
            // "1/4", and engine B's 11 selects "1/8D".
            layout.add (std::make_unique<juce::AudioParameterChoice> (parameterId, name, *spec.choices,
                                                                      juce::roundToInt (defaultValue)));
            break;

        case Kind::number:
            // An interval of 0 leaves the value continuous, and Pitch's 0.01 steps it. A skew
            // below 1, as Time's 0.32, gives more of the normalised range to the low end.
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                parameterId, name,
                juce::NormalisableRange<float> (spec.start, spec.end, spec.interval, spec.skew),
                defaultValue));
            break;
    }
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    const auto characters = characterNames.toStringArray();
    const auto filterTypes = filterTypeNames.toStringArray();
    const auto timeModes = timeModeNames.toStringArray();
    const auto pitchModes = pitchModeNames.toStringArray();
    const auto routings = routingNames.toStringArray();
    const auto divisions = noteDivisionNames();

    // Each engine row carries one default for engine A and one for engine B, so the two engines
    // start apart. For example, Feedback starts at 38 on A and 25 on B.
    struct EngineRow { ParameterSpec spec; float defaultA, defaultB; };

    // In engine parameter order (engineParamSuffixes).
    const EngineRow engineRows[numEngineParameters] {
        { { Kind::toggle, "Engine" }, 1.0f, 1.0f },
        { { Kind::toggle, "Sync" }, 1.0f, 1.0f },
        { { Kind::number, "Time", 1.0f, 4000.0f, 0.0f, 0.32f }, 500.0f, 375.0f },
        { { Kind::choice, "Division", 0, 0, 0, 1, &divisions }, 13.0f, 11.0f },
        { { Kind::choice, "Time Change", 0, 0, 0, 1, &timeModes }, 0.0f, 0.0f },
        { { Kind::number, "Feedback", 0.0f, 120.0f }, 38.0f, 25.0f },
        { { Kind::choice, "Character", 0, 0, 0, 1, &characters }, 1.0f, 2.0f },
        { { Kind::number, "Age", 0.0f, 100.0f }, 30.0f, 35.0f },
        { { Kind::toggle, "Noise" }, 1.0f, 1.0f },
        { { Kind::choice, "Filter", 0, 0, 0, 1, &filterTypes }, 0.0f, 0.0f },
        { { Kind::number, "Filter Freq", 20.0f, 20000.0f, 0.0f, 0.25f }, 2000.0f, 2000.0f },
        { { Kind::number, "Resonance", 0.0f, 100.0f }, 15.0f, 15.0f },
        { { Kind::number, "Drive", 0.0f, 100.0f }, 12.0f, 8.0f },
        { { Kind::number, "Diffuse", 0.0f, 100.0f }, 8.0f, 0.0f },
        { { Kind::number, "Pitch", -24.0f, 24.0f, 0.01f, 1.0f }, 0.0f, 0.0f },
        { { Kind::choice, "Pitch Mode", 0, 0, 0, 1, &pitchModes }, 0.0f, 0.0f },
        { { Kind::number, "Depth", -100.0f, 100.0f }, 25.0f, -15.0f },
        { { Kind::number, "Pan", -100.0f, 100.0f }, 0.0f, 0.0f },
        { { Kind::number, "Width", 0.0f, 200.0f }, 100.0f, 100.0f },
        { { Kind::number, "Level", -60.0f, 6.0f, 0.0f, 2.2f }, 0.0f, -3.0f },
        { { Kind::toggle, "Reverse" }, 0.0f, 0.0f },
    };

    // globalRows[i] is paired with getGlobalParamIds()[i], so these rows must follow ParamIDs
    // order.
    struct GlobalRow { ParameterSpec spec; float defaultValue; };

    // In ParamIDs order.
    const GlobalRow globalRows[numGlobalParameters] {
        { { Kind::choice, "Routing", 0, 0, 0, 1, &routings }, 0.0f },
        { { Kind::number, "Swing", 50.0f, 75.0f }, 50.0f },
        { { Kind::number, "Nudge", -30.0f, 30.0f }, 0.0f },
        { { Kind::number, "Duck", 0.0f, 100.0f }, 0.0f },
        { { Kind::number, "Duck Attack", 0.1f, 100.0f, 0.0f, 0.4f }, 5.0f },
        { { Kind::number, "Duck Release", 20.0f, 2000.0f, 0.0f, 0.4f }, 250.0f },
        { { Kind::toggle, "Freeze" }, 0.0f },
        { { Kind::number, "Mix", 0.0f, 100.0f }, 22.0f },
        { { Kind::toggle, "Mix Lock" }, 0.0f },
        { { Kind::toggle, "Kill Dry" }, 0.0f },
        { { Kind::number, "Output", -24.0f, 24.0f }, 0.0f },
        { { Kind::number, "Stereo Width", 0.0f, 200.0f }, 100.0f },
        { { Kind::toggle, "Bypass" }, 0.0f },
    };

    // Parameters are added in this order: engine A's 21, then engine B's 21, then the 13 globals.
    // Those 55 parameters take their indices in the same order.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int engine = 0; engine < 2; ++engine)
    {
        // The prefix goes only on the display name, for example "B Feedback". The id carries its
        // own "b_" from engineParamId.
        const juce::String namePrefix = engine == 0 ? "A " : "B ";

        for (int i = 0; i < numEngineParameters; ++i)
        {
            const auto& row = engineRows[i];
            // The same spec serves both engines, and only the default differs. The row for "time"
            // on engine 1 becomes id "b_time" with default 375.
            addParameter (layout, engineParamId (engine, engineParamSuffixes[(size_t) i]),
                          namePrefix + row.spec.name, row.spec, engine == 0 ? row.defaultA : row.defaultB);
        }
    }

    const auto& globalIds = getGlobalParamIds();
    // The globals come after the 42 engine parameters, so they take indices 42 to 54, with Bypass
    // last.
    for (int i = 0; i < numGlobalParameters; ++i)
        addParameter (layout, globalIds[(size_t) i], globalRows[i].spec.name, globalRows[i].spec,
                      globalRows[i].defaultValue);

    return layout;
}
