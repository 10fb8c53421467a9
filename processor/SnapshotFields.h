// How each parameter's raw value becomes a field of the per-block records, keyed by its id.
#pragma once

#include "engine/EngineParameters.h"
#include "processor/ParamIDs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace snapshot
{
inline bool isOn (float raw) noexcept { return raw > 0.5f; }
inline float fraction (float raw) noexcept { return raw * 0.01f; }

/** std::lround of a finite float, without the call: a float plus or minus a half is exact in
    double, so cutting off its fraction rounds halves away from zero as lround does. Far past
    any parameter's range it is held at a billion instead of overflowing. */
inline long nearest (float raw) noexcept
{
    const double x = std::clamp (static_cast<double> (raw), -1.0e9, 1.0e9);
    return static_cast<long> (x < 0.0 ? x - 0.5 : x + 0.5);
}

/** The nearest choice, halves away from zero. */
template <typename Choice>
Choice choice (float raw) noexcept
{
    return static_cast<Choice> (nearest (raw));
}

template <typename Record>
struct Field
{
    std::string_view id;   // engine suffix or global id
    void (*fill) (Record&, float raw) noexcept;
};
} // namespace snapshot

/** One row per engine parameter. The processor caches the raw values in suffix order, so the
    table must follow it; the check below makes a reordering a compile error, not a wrong sound. */
inline constexpr std::array<snapshot::Field<EngineParameters>, numEngineParameters> engineSnapshotFields { {
    { "on", [] (EngineParameters& p, float v) noexcept { p.on = snapshot::isOn (v); } },
    { "sync", [] (EngineParameters& p, float v) noexcept { p.sync = snapshot::isOn (v); } },
    { "time", [] (EngineParameters& p, float v) noexcept { p.time = v; } },
    { "division", [] (EngineParameters& p, float v) noexcept { p.division = (int) snapshot::nearest (v); } },
    { "timeMode", [] (EngineParameters& p, float v) noexcept { p.timeMode = snapshot::choice<TimeMode> (v); } },
    { "feedback", [] (EngineParameters& p, float v) noexcept { p.feedback = snapshot::fraction (v); } },
    { "character", [] (EngineParameters& p, float v) noexcept { p.character = snapshot::choice<Character> (v); } },
    { "age", [] (EngineParameters& p, float v) noexcept { p.age = snapshot::fraction (v); } },
    { "noise", [] (EngineParameters& p, float v) noexcept { p.noise = snapshot::isOn (v); } },
    { "filterType", [] (EngineParameters& p, float v) noexcept { p.filterType = snapshot::choice<FilterType> (v); } },
    { "filterFreq", [] (EngineParameters& p, float v) noexcept { p.filterFreq = v; } },
    { "filterRes", [] (EngineParameters& p, float v) noexcept { p.filterRes = snapshot::fraction (v); } },
    { "drive", [] (EngineParameters& p, float v) noexcept { p.drive = snapshot::fraction (v); } },
    { "diffuse", [] (EngineParameters& p, float v) noexcept { p.diffuse = snapshot::fraction (v); } },
    { "pitch", [] (EngineParameters& p, float v) noexcept { p.pitch = v; } },
    { "pitchMode", [] (EngineParameters& p, float v) noexcept { p.pitchMode = snapshot::choice<PitchMode> (v); } },
    { "depth", [] (EngineParameters& p, float v) noexcept { p.depth = snapshot::fraction (v); } },
    { "pan", [] (EngineParameters& p, float v) noexcept { p.pan = snapshot::fraction (v); } },
    { "width", [] (EngineParameters& p, float v) noexcept { p.width = snapshot::fraction (v); } },
    { "level", [] (EngineParameters& p, float v) noexcept { p.level = v; } },
    { "reverse", [] (EngineParameters& p, float v) noexcept { p.reverse = snapshot::isOn (v); } },
} };

static_assert ([] {
    for (std::size_t i = 0; i < engineSnapshotFields.size(); ++i)
        if (engineSnapshotFields[i].id != std::string_view (engineParamSuffixes[i]))
            return false;
    return true;
}(), "the engine snapshot must follow the engine parameter order");

/** One row per global parameter the records carry (all but Mix Lock, which only the editor
    and the presets read). The processor finds each row's raw value by its id. */
inline constexpr std::array<snapshot::Field<GlobalParameters>, numGlobalParameters - 1> globalSnapshotFields { {
    { "routing", [] (GlobalParameters& g, float v) noexcept { g.routing = snapshot::choice<Routing> (v); } },
    { "swing", [] (GlobalParameters& g, float v) noexcept { g.swing = v; } },   // stays in percent
    { "nudge", [] (GlobalParameters& g, float v) noexcept { g.nudge = v; } },
    { "duckAmount", [] (GlobalParameters& g, float v) noexcept { g.duckAmount = snapshot::fraction (v); } },
    { "duckAttack", [] (GlobalParameters& g, float v) noexcept { g.duckAttack = v; } },
    { "duckRelease", [] (GlobalParameters& g, float v) noexcept { g.duckRelease = v; } },
    { "freeze", [] (GlobalParameters& g, float v) noexcept { g.freeze = snapshot::isOn (v); } },
    { "mix", [] (GlobalParameters& g, float v) noexcept { g.mix = snapshot::fraction (v); } },
    { "killDry", [] (GlobalParameters& g, float v) noexcept { g.killDry = snapshot::isOn (v); } },
    { "outTrim", [] (GlobalParameters& g, float v) noexcept { g.outTrim = v; } },
    { "globalWidth", [] (GlobalParameters& g, float v) noexcept { g.globalWidth = snapshot::fraction (v); } },
    { "bypass", [] (GlobalParameters& g, float v) noexcept { g.bypass = snapshot::isOn (v); } },
} };
