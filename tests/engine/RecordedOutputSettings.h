// The settings whose output the engine is held to: defaults, each character, pitch, reverse,
// freeze, every routing and the benchmark's scenarios, with the input they are played.
#pragma once

#include "bench/Scenarios.h"
#include "engine/EngineParameters.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tessaline::test
{
/** The records of one block; `edit` may change them before any block (block index). */
struct RecordedSetting
{
    const char* label;
    void (*setUp) (EngineParameters& a, EngineParameters& b, GlobalParameters& g);
    void (*edit) (int block, EngineParameters& a, EngineParameters& b, GlobalParameters& g) = nullptr;
};

// Host block length for the recorded runs and the unit of the block index that `edit` receives;
// 96000 / 512 = 187.5, so the last host block is only 256 samples.
inline constexpr int recordedBlock = 512;
inline constexpr int recordedLength = 96000;   // 2 s at 48 kHz
// The output is cut into 12 stretches of 96000 / 12 = 8000 samples, one level per channel for
// each.
inline constexpr int recordedSummaryBlocks = 12;
// How many single samples per channel the recorded output test compares; where they sit is decided
// by recordedSamplePosition.
inline constexpr int recordedSampleCount = 12;

/** Stereo input: 200 ms of unequal noise bursts over a low sine, then the sine alone, quiet
    enough that the echoes and their colour carry the output. */
inline void recordedInput (std::vector<float>& left, std::vector<float>& right)
{
    // Filled with zeros first because the core processes these same buffers in place, so they come
    // back holding the output.
    left.assign (recordedLength, 0.0f);
    right.assign (recordedLength, 0.0f);
    // A fixed seed so every render draws the same noise; a xorshift state of zero would stay zero
    // forever.
    std::uint32_t state = 0x2545f491u;
    const auto white = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Read as a signed 32-bit integer and scaled by 2^-31, so the noise lies in [-1, 1).
        return static_cast<float> (static_cast<std::int32_t> (state)) * (1.0f / 2147483648.0f);
    };

    // Noise is drawn left first, then right, within each sample, so reordering these calls changes
    // every recording.
    for (int i = 0; i < recordedLength; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        // 0.0137 radians per sample at 48 kHz is about 0.0137 * 48000 / 2π ≈ 105 Hz, at a level of
        // 0.1.
        const float tone = 0.1f * static_cast<float> (std::sin (0.0137 * i));
        // 9600 samples are the 200 ms of bursts at 48 kHz.
        const bool burst = i < 9600;
        left[k] = tone + (burst ? 0.4f * white() : 0.0f);
        // Right carries the tone inverted at half level, and its noise starts only after sample
        // 2400 (50 ms in), so the two channels differ from the start.
        right[k] = -0.5f * tone + (burst && i > 2400 ? 0.3f * white() : 0.0f);
    }
}

// Built once on first call. The order of entries is the test parameter index in every suite that
// ranges over it, and labels must stay distinct because the output table is matched by label.
inline const std::vector<RecordedSetting>& recordedSettings()
{
    using E = EngineParameters;
    using G = GlobalParameters;

    // Each setUp starts from scenarios::defaults and overrides a few records. A third member adds
    // per-block edits; "freeze", for example, holds freeze for blocks 30 to 149, about 0.32 s to
    // 1.6 s.
    static const std::vector<RecordedSetting> settings {
        { "defaults", scenarios::defaults },
        { "studio", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.character = b.character = Character::studio; a.feedback = b.feedback = 0.6f; } },
        { "tape worn", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.character = b.character = Character::tape; a.age = b.age = 1.0f; a.feedback = 0.8f; } },
        { "bucket worn", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.character = Character::bucket; a.age = b.age = 1.0f; a.feedback = 0.8f; } },
        { "ghost worn", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.character = b.character = Character::ghost; a.age = b.age = 1.0f; a.feedback = 0.8f; } },
        { "pitch quartz +7", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.pitch = 7.0f; b.pitch = -5.0f; a.feedback = 0.7f; } },
        { "pitch slide -12", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.pitch = b.pitch = -12.0f; a.pitchMode = b.pitchMode = PitchMode::slide; } },
        { "reverse", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.reverse = b.reverse = true; a.feedback = 0.7f; } },
        { "freeze", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.feedback = 0.9f; },
          [] (int block, E&, E&, G& g) { g.freeze = block >= 30 && block < 150; } },
        { "ping-pong", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); g.routing = Routing::pingPong; a.feedback = 0.7f; } },
        { "ping-pong crossing", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); g.routing = Routing::pingPong; g.pingPongCollapse = false; } },
        { "serial", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); g.routing = Routing::serial; b.feedback = 0.6f; } },
        { "mid/side", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); g.routing = Routing::midSide; b.width = 1.5f; a.pan = -0.5f; } },
        { "filters and drive", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.filterType = FilterType::lowPass; b.filterType = FilterType::highPass; a.filterRes = 0.8f; a.drive = 0.9f; b.diffuse = 0.7f; },
          [] (int block, E& a, E&, G&) { a.filterType = static_cast<FilterType> (1 + (block / 40) % 3); a.filterFreq = 300.0f + 40.0f * static_cast<float> (block % 60); } },
        { "repitch glides", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.sync = b.sync = false; a.feedback = 0.7f; },
          [] (int block, E& a, E& b, G&) { a.time = (block / 20) % 2 == 0 ? 180.0f : 420.0f; b.time = (block / 30) % 2 == 0 ? 95.0f : 610.0f; } },
        { "fade taps", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.sync = b.sync = false; a.timeMode = b.timeMode = TimeMode::fade; a.feedback = 0.7f; },
          [] (int block, E& a, E& b, G&) { a.time = 150.0f + 60.0f * static_cast<float> ((block / 9) % 5); b.time = (block / 13) % 2 == 0 ? 260.0f : 75.0f; } },
        { "short echoes", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); a.sync = b.sync = false; a.time = 12.0f; b.time = 30.0f; a.feedback = 0.8f; a.character = Character::studio; } },
        { "swing nudge depth", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); g.swing = 68.0f; g.nudge = -12.0f; a.depth = 0.8f; b.depth = -1.0f; a.pan = 0.4f; } },
        { "mixer", [] (E& a, E& b, G& g) { scenarios::defaults (a, b, g); g.duckAmount = 0.7f; g.mix = 0.8f; g.outTrim = -3.0f; g.globalWidth = 1.6f; },
          [] (int block, E&, E&, G& g) { g.bypass = block >= 100 && block < 140; } },
        { "shortest echoes with wow", [] (E& a, E& b, G& g) {
              // Defaults first, so every record not set below keeps its default value.
              scenarios::defaults (a, b, g);
              a.sync = b.sync = false;
              // Echo times of 1 and 3 ms, the shortest in the table, with high feedback and full
              // age on both engines.
              a.time = 1.0f; a.character = Character::ghost; a.age = 1.0f; a.feedback = 0.9f; a.diffuse = 0.5f;
              b.time = 3.0f; b.character = Character::tape; b.age = 1.0f; b.feedback = 0.85f; b.timeMode = TimeMode::fade; } },
        { "short fades in and out of the zone", [] (E& a, E& b, G& g) {
              scenarios::defaults (a, b, g);
              // Engine a fades, reversed, with the global nudge at -30; engine b keeps its default
              // time until the edits below set it.
              a.sync = b.sync = false; a.timeMode = TimeMode::fade; a.reverse = true; a.feedback = 0.8f; g.nudge = -30.0f; b.feedback = 0.7f; },
          [] (int block, E& a, E& b, G&) {
              // Alternates every 7 blocks: blocks 0–6 give 2 ms, blocks 7–13 give 60 ms, and so
              // on.
              a.time = (block / 7) % 2 == 0 ? 2.0f : 60.0f;
              // 4 ms for one run of 11 blocks in three: blocks 0–10 give 4, blocks 11–32 give 47,
              // blocks 33–43 give 4 again.
              b.time = (block / 11) % 3 == 0 ? 4.0f : 47.0f;
              // The character switches every 13 blocks, so engine b changes colour mid-stream
              // while its time also moves.
              b.character = (block / 13) % 2 == 0 ? Character::ghost : Character::studio; } },
        { "static worst case", scenarios::staticWorstCase },
        { "dynamic", scenarios::staticWorstCase,
          [] (int block, E& a, E& b, G& g) { scenarios::dynamicStep (block * recordedBlock / scenarios::samplesPerStep, a, b, g); } },
        { "moving", scenarios::moving,
          [] (int block, E& a, E& b, G& g) { scenarios::movingStep (block * recordedBlock / scenarios::samplesPerStep, a, b, g); } },
    };
    // Returned by reference; callers keep references to entries, which stay valid because the
    // vector is static and never changed.
    return settings;
}
} // namespace tessaline::test
