// Tests of the depth mapping: level, air, presence, width, smear and pre-delay per depth.
#include "engine/DepthStaging.h"

#include <gtest/gtest.h>

namespace
{
// One row of the targets mapDepth should give at 48 kHz; air is given as a cutoff in hertz and
// level in decibels, so rows read as the stage settings they stand for.
struct DepthCase
{
    float depth;
    float levelDb;
    float airHz;
    float airAmount;
    float presence;
    float width;
    float smear;
    double predelayMs;
};

// Turns a cutoff into the one-pole coefficient 1 - exp(-2π·hz/48000); for 16000 Hz that is 1 -
// exp(-2.094) ≈ 0.877.
float coefficientFor (double hz) { return static_cast<float> (1.0 - std::exp (-2.0 * lmr::dsp::pi * hz / 48000.0)); }
} // namespace

class DepthMapping : public ::testing::TestWithParam<DepthCase> {};

TEST_P (DepthMapping, GivesTheStageTargets)
{
    const auto& c = GetParam();
    const auto t = mapDepth (c.depth, 48000.0);
    EXPECT_NEAR (20.0f * std::log10 (t.level), c.levelDb, 0.01f);
    EXPECT_NEAR (t.airCoefficient, coefficientFor (c.airHz), 1.0e-3f);
    EXPECT_NEAR (t.airAmount, c.airAmount, 1.0e-6f);
    EXPECT_NEAR (t.presenceAmount, c.presence, 1.0e-6f);
    EXPECT_NEAR (t.width, c.width, 1.0e-6f);
    EXPECT_NEAR (t.smear, c.smear, 1.0e-6f);
    EXPECT_NEAR (t.extraPredelayMs, c.predelayMs, 1.0e-6);
}

// Depth 4 expects the same targets as depth 1, and NaN the same as 0, so out-of-range and NaN
// depths must not reach the stages unclamped.
INSTANTIATE_TEST_SUITE_P (
    Table, DepthMapping,
    ::testing::Values (DepthCase { 0.0f, 0.0f, 16000.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0 },
                       DepthCase { 1.0f, -9.0f, 3800.0f, 1.0f, 0.0f, 0.55f, 0.55f, 22.0 },
                       DepthCase { -1.0f, 2.5f, 16000.0f, 0.0f, 0.35f, 1.15f, 0.0f, 0.0 },
                       DepthCase { 0.1f, -0.9f, 13849.0f, 0.6f, 0.0f, 0.955f, 0.055f, 2.2 },
                       DepthCase { 4.0f, -9.0f, 3800.0f, 1.0f, 0.0f, 0.55f, 0.55f, 22.0 },
                       DepthCase { std::nanf (""), 0.0f, 16000.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0 }));

TEST (DepthMapping, AirCutoffStaysBelowNyquistAtLowRates)
{
    // At 22050 Hz the 16000 Hz air cutoff of depth 0 would lie above Nyquist, so the expected
    // cutoff is held at 0.45 of the rate, 9922.5 Hz.
    const auto t = mapDepth (0.0f, 22050.0);
    const double limitHz = 0.45 * 22050.0;
    EXPECT_NEAR (t.airCoefficient, 1.0 - std::exp (-2.0 * lmr::dsp::pi * limitHz / 22050.0), 1.0e-6);
}
