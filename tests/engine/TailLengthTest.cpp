// Tests of the reported tail: the latest first echo plus a 60 dB fall, within 10..60 s.
#include "engine/TailLength.h"

#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace tessaline::test;

namespace
{
struct TailCase
{
    const char* label;
    void (*setUp) (EngineParameters& a, EngineParameters& b, GlobalParameters& g);
    double seconds;
};

class TailLength : public ::testing::TestWithParam<TailCase> {};
} // namespace

TEST_P (TailLength, CoversTheLastAudibleRepeat)
{
    const auto& c = GetParam();
    auto a = neutralEngine (500.0f);
    auto b = neutralEngine (375.0f);
    auto g = neutralGlobals();
    c.setUp (a, b, g);
    EXPECT_NEAR (lmr::tailSeconds (a, b, g), c.seconds, 1.0e-6) << c.label;
}

INSTANTIATE_TEST_SUITE_P (
    Settings, TailLength,
    ::testing::Values (
        TailCase { "short echoes keep the 10 s floor", [] (EngineParameters& a, EngineParameters&, GlobalParameters&) { a.feedback = 0.38f; }, 10.0 },
        // 40 bpm, dotted whole note: 9 s held to 8 s; 75 % swing puts the first echo at 12 s
        TailCase { "slow swung echo", [] (EngineParameters& a, EngineParameters&, GlobalParameters& g) {
                       a.sync = true; a.division = 20; g.bpm = 40.0; g.swing = 75.0f; }, 12.0 },
        // 2 s echo at 50 %: 3 / log10 (2) periods of 2 s after the first echo
        TailCase { "long decay", [] (EngineParameters& a, EngineParameters&, GlobalParameters&) {
                       a.time = 2000.0f; a.feedback = 0.5f; }, 2.0 + 6.0 / std::log10 (2.0) },
        TailCase { "depth and nudge delay the first echo", [] (EngineParameters& a, EngineParameters&, GlobalParameters& g) {
                       a.time = 8000.0f; a.feedback = 0.1f; a.depth = 1.0f; g.nudge = 30.0f; }, 8.052 + 3.0 * 8.0 },
        TailCase { "an engine switched off is not heard", [] (EngineParameters& a, EngineParameters&, GlobalParameters&) {
                       a.time = 8000.0f; a.feedback = 0.9f; a.on = false; }, 10.0 },
        TailCase { "freeze never falls", [] (EngineParameters&, EngineParameters&, GlobalParameters& g) { g.freeze = true; }, 60.0 },
        TailCase { "feedback at 100 % never falls", [] (EngineParameters&, EngineParameters& b, GlobalParameters&) { b.feedback = 1.0f; }, 60.0 },
        TailCase { "very long decay is capped", [] (EngineParameters& a, EngineParameters&, GlobalParameters&) {
                       a.time = 4000.0f; a.feedback = 0.99f; }, 60.0 },
        TailCase { "serial rings on what the first engine leaves", [] (EngineParameters& a, EngineParameters& b, GlobalParameters& g) {
                       g.routing = Routing::serial; a.time = 3000.0f; a.feedback = 0.1f; b.time = 4000.0f; b.feedback = 0.1f; }, 3.0 + 3.0 * 3.0 + 4.0 + 3.0 * 4.0 },
        TailCase { "non-finite settings fall back", [] (EngineParameters& a, EngineParameters&, GlobalParameters& g) {
                       a.time = std::nanf (""); a.feedback = std::nanf (""); g.bpm = std::nan (""); }, 10.0 }),
    [] (const auto& testInfo) { return "case" + std::to_string (testInfo.index); });
