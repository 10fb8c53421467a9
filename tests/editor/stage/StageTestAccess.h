// The echo stage's test interface: its model, gestures and painting, which only tests and
// benchmarks look at.
#pragma once

#include "editor/stage/EchoStageDisplay.h"

/** The stage's friend in the tests and benchmarks: what it shows, where the pointer's
    interaction stands and what its painting has rendered. */
class StageTestAccess
{
public:
    using Stage = EchoStageDisplay;

    static const lmr::StageModel& model (const Stage& s) noexcept { return s.model; }
    static lmr::StageGestures& gestures (Stage& s) noexcept { return s.gestures; }
    static lmr::StageRenderer& renderer (Stage& s) noexcept { return s.renderer; }

    static const Stage::LaneView& getLane (const Stage& s, int lane) noexcept { return s.model.lane (lane); }
    static lmr::EchoStageGeometry getGeometry (const Stage& s) noexcept { return s.model.getGeometry(); }
    static float getReveal (const Stage& s) noexcept { return s.model.getReveal(); }
    static bool isReducedVisualEffects (const Stage& s) noexcept { return s.model.isReducedEffects(); }
    static juce::uint32 getAccentColour (const Stage& s) noexcept { return s.renderer.getAccentColour(); }
    static int getBottomInset (const Stage& s) noexcept { return s.bottomInset; }
};
