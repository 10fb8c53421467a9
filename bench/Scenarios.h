// The settings the engine is measured in and held to: its defaults, a static worst case with every
// stage of both engines busy, and two cases whose times, pitch and characters keep changing.
// The benchmarks and the recorded-output tests play them from here alike.
#pragma once

#include "engine/EngineParameters.h"

namespace tessaline::scenarios
{
/** The moving cases change every 50 ms at 48 kHz. */
inline constexpr int samplesPerStep = 2400;

/** What a fresh processor hands to the core with every parameter at its default. */
inline void defaults (EngineParameters& a, EngineParameters& b, GlobalParameters& g)
{
    a = EngineParameters {};
    a.depth = 0.25f;
    b = EngineParameters {};
    b.time = 375.0f;
    b.division = 11;
    b.feedback = 0.25f;
    b.character = Character::bucket;
    b.age = 0.35f;
    b.drive = 0.08f;
    b.diffuse = 0.0f;
    b.depth = -0.15f;
    b.level = -3.0f;
    g = GlobalParameters {};
    g.pingPongCollapse = true;
}

/** Every stage of both engines busy: worn tape on A with a sliding pitch shift, a whining
    bucket brigade on B, FADE taps, reverse, full drive, diffusion, resonance and depth,
    ping-pong, ducking and the widest image. */
inline void staticWorstCase (EngineParameters& a, EngineParameters& b, GlobalParameters& g)
{
    defaults (a, b, g);
    g.routing = Routing::pingPong;
    g.duckAmount = 1.0f;
    g.globalWidth = 2.0f;
    for (auto* e : { &a, &b })
    {
        e->feedback = 1.2f;
        e->drive = 1.0f;
        e->diffuse = 1.0f;
        e->filterType = FilterType::bandPass;
        e->filterRes = 1.0f;
        e->timeMode = TimeMode::fade;
        e->reverse = true;
        e->depth = 1.0f;
        e->width = 2.0f;
        e->age = 1.0f;
        e->noise = true;
    }
    a.character = Character::tape;
    b.character = Character::bucket;
    a.pitch = 7.0f;
    a.pitchMode = PitchMode::slide;
}

/** The static worst case as an automating host moves it: at step `step` (of 50 ms) both
    times, A's pitch and B's character. */
inline void dynamicStep (int step, EngineParameters& a, EngineParameters& b, GlobalParameters&)
{
    a.time = step % 2 == 0 ? 180.0f : 420.0f;
    b.time = step % 3 == 0 ? 90.0f : 640.0f;
    a.pitch = static_cast<float> (step % 5) * 3.0f - 6.0f;
    b.character = static_cast<Character> (step % 4);
}

/** dynamicStep gives the same records again after this many steps. */
inline constexpr int dynamicPeriod = 60;

/** The defaults with free times, B on FADE, some diffusion and depth, before any step. */
inline void moving (EngineParameters& a, EngineParameters& b, GlobalParameters& g)
{
    defaults (a, b, g);
    a.sync = b.sync = false;
    b.timeMode = TimeMode::fade;
    a.diffuse = 0.5f;
    b.depth = 0.5f;
}

/** The moving case at step `step` (of 50 ms): both times, both pitches, A's pitch mode and both
    characters, each on a cycle of its own. */
inline void movingStep (int step, EngineParameters& a, EngineParameters& b, GlobalParameters&)
{
    const float times[] { 180.0f, 420.0f, 95.0f, 610.0f, 260.0f };
    a.time = times[step % 5];
    b.time = times[(step + 2) % 5] * 0.75f;
    a.pitch = (step / 4) % 2 == 0 ? 0.0f : 7.0f;
    b.pitch = (step / 6) % 2 == 0 ? -12.0f : 0.0f;
    a.pitchMode = static_cast<PitchMode> ((step / 8) % 2);
    a.character = static_cast<Character> ((step / 5) % 4);
    b.character = static_cast<Character> ((step / 7 + 1) % 4);
}
} // namespace tessaline::scenarios
