// The choices an engine and the core are set with: shared by the parameter layout, the snapshots
// and the engine, so that an index always means the same thing on both sides.
#pragma once

#include <cstdint>

/** The machine every repeat passes through. */
enum class Character : std::int32_t
{
    studio = 0,
    tape = 1,
    bucket = 2,
    ghost = 3
};

/** The loop filter's response. */
enum class FilterType : std::int32_t
{
    off = 0,
    lowPass = 1,
    highPass = 2,
    bandPass = 3
};

/** How a new delay time is reached: a glide that bends the pitch, or a crossfade. */
enum class TimeMode : std::int32_t
{
    repitch = 0,
    fade = 1
};

/** The pitch shifter's grains: jumping QUARTZ or gliding SLIDE. */
enum class PitchMode : std::int32_t
{
    quartz = 0,
    slide = 1
};

/** How the two engines are wired between input and output. */
enum class Routing : std::int32_t
{
    dual = 0,
    pingPong = 1,
    serial = 2,
    midSide = 3
};
