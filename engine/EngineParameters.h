// Per-block parameter records handed from the processor to the delay engines.
#pragma once

/** One engine's 21 parameters in engine units: percentages as fractions, choices as
    integers. Filled once per block on the audio thread; numbers only. */
struct EngineParameters
{
    bool on = true;
    bool sync = true;
    float time = 500.0f;        // ms
    int division = 13;          // note-division index
    int timeMode = 0;           // 0 Repitch, 1 Fade
    float feedback = 0.38f;     // 0 .. 1.2
    int character = 1;          // 0 Studio, 1 Tape, 2 Bucket, 3 Ghost
    float age = 0.30f;
    bool noise = true;
    int filterType = 0;         // 0 Off, 1 LP, 2 HP, 3 BP
    float filterFreq = 2000.0f; // Hz
    float filterRes = 0.15f;
    float drive = 0.12f;
    float diffuse = 0.08f;
    float pitch = 0.0f;         // semitones
    int pitchMode = 0;          // 0 Quartz, 1 Slide
    float depth = 0.0f;         // -1 .. 1
    float pan = 0.0f;           // -1 left .. 1 right
    float width = 1.0f;         // 0 .. 2
    float level = 0.0f;         // dB
    bool reverse = false;
};

/** The global parameters (all but Mix Lock) with the tempo, the engine revision flag and
    the mono-input flag. */
struct GlobalParameters
{
    int routing = 0;            // 0 Dual, 1 Ping-Pong, 2 Serial, 3 Mid/Side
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
    bool revisedDsp = false;
    bool monoInput = false;
};
