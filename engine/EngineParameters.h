// Per-block parameter records handed from the processor to the delay engines.
#pragma once

#include "engine/EngineChoices.h"

/** One engine's 21 parameters in engine units: percentages as fractions, choices by name.
    Filled once per block on the audio thread; numbers only. */
struct EngineParameters
{
    bool on = true;
    bool sync = true;
    float time = 500.0f;        // ms
    int division = 13;          // note-division index
    TimeMode timeMode = TimeMode::repitch;
    float feedback = 0.38f;     // 0 .. 1.2
    Character character = Character::tape;
    float age = 0.30f;
    bool noise = true;
    FilterType filterType = FilterType::off;
    float filterFreq = 2000.0f; // Hz
    float filterRes = 0.15f;
    float drive = 0.12f;
    float diffuse = 0.08f;
    float pitch = 0.0f;         // semitones
    PitchMode pitchMode = PitchMode::quartz;
    float depth = 0.0f;         // -1 .. 1
    float pan = 0.0f;           // -1 left .. 1 right
    float width = 1.0f;         // 0 .. 2
    float level = 0.0f;         // dB
    bool reverse = false;

    // Field by field: the padding between the fields holds whatever the copy left there.
    bool operator== (const EngineParameters&) const = default;
};

/** The global parameters (all but Mix Lock) with the tempo, how ping-pong treats its input and
    the mono-input flag. */
struct GlobalParameters
{
    Routing routing = Routing::dual;
    float swing = 50.0f;        // percent, 50 .. 75
    float nudge = 0.0f;         // ms
    float duckAmount = 0.0f;
    float duckAttack = 5.0f;    // ms
    float duckRelease = 250.0f; // ms
    bool freeze = false;
    float mix = 0.22f;
    bool killDry = false;
    float outTrim = 0.0f;       // dB
    float globalWidth = 1.0f;   // 0 .. 2
    bool bypass = false;
    double bpm = 120.0;
    bool pingPongCollapse = false;   // ping-pong folds the input into one side, odd echoes left and even right;
                                     // off, as sessions saved before kept it, each side's even echoes cross
    bool monoInput = false;
};
