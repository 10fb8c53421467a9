// What the echo stage shows: both lanes, the meters' smoothed levels, the time span and the
// readout, moved towards the engines' state once per frame.
#pragma once

#include "editor/stage/EchoStageGeometry.h"
#include "editor/stage/StageFonts.h"
#include "engine/DualEngineCore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

namespace lmr
{
enum class StagePart
{
    none = 0,
    node = 1,        // the head node
    rail = 2,        // the lane's horizontal rail
    lastRepeat = 3   // the last drawn repeat
};

struct StageHit
{
    int lane = -1;   // -1 none, 0 engine A, 1 engine B
    StagePart part = StagePart::none;

    bool operator== (const StageHit& other) const noexcept { return lane == other.lane && part == other.part; }
    bool operator!= (const StageHit& other) const noexcept { return ! operator== (other); }
};

enum class StageWheelKind
{
    none = 0,
    depth = 1,
    time = 2,
    feedback = 3
};

/** A raw parameter value with the value it reads as when it is not a finite number. */
struct StageRawValue
{
    std::atomic<float>* value = nullptr;
    float fallback = 0.0f;

    float read() const noexcept;
};

/** One engine's lane: what it shows, how it is emphasised and where it lies. */
struct StageLane
{
    float displayTimeMs = 500.0f;
    float displayFeedback = 0.4f;   // fraction, 0..1.2
    float displayDepth = 0.0f;      // -1 front .. +1 back
    float displayLevel = 0.0f;
    float onLevel = 1.0f;
    float pulse = 0.0f;
    float lastLevel = 0.0f;
    bool reverse = false;
    bool sync = true;
    int character = 1;
    juce::uint32 colour = 0xffffa94d;
    float hoverGlow = 0.0f, dragGlow = 0.0f;
    float nodeX = 0.0f, nodeY = 0.0f, lastX = 0.0f, lastY = 0.0f, nodeRadius = 0.0f, lastRadius = 0.0f;
    bool laidOut = false;

    StageRawValue rawCharacter, rawFeedback, rawDepth, rawOn, rawReverse, rawSync, rawTime, rawDivision;
    juce::RangedAudioParameter* timeParameter = nullptr;
    juce::RangedAudioParameter* divisionParameter = nullptr;
    juce::RangedAudioParameter* depthParameter = nullptr;
    juce::RangedAudioParameter* feedbackParameter = nullptr;
};

/** What the value readout shows after an edit. */
struct StageReadout
{
    juce::String labels[3], values[3];
    int rowCount = 0;
    float alpha = 0.0f, holdMs = 0.0f, labelWidth = 0.0f, valueWidth = 0.0f, anchorX = 0.0f, anchorY = 0.0f;
};

/** The stage's model. Each frame it glides the lanes towards the engines' actual echo times and
    levels and the parameters' raw values, lays out the trains, fills the readout after an edit
    and says whether the picture changed; after six still frames it asks for a picture only
    every 120 frames. It reads the audio thread's meters and the raw values without a lock.
    Message thread only. */
class StageModel
{
public:
    /** Where the pointer's interaction stands, as the gestures tell it each frame. */
    struct Pointer
    {
        StageHit hover;
        int dragLane = -1;
        StagePart dragPart = StagePart::none;
        bool dragStarted = false;

        bool isDragging (int lane, StagePart part) const noexcept { return dragStarted && dragLane == lane && dragPart == part; }
    };

    StageModel (juce::AudioProcessorValueTreeState& state, const DualEngineCore::Meters& meters);

    StageLane& lane (int index) noexcept { return lanes[juce::jlimit (0, 1, index)]; }
    const StageLane& lane (int index) const noexcept { return lanes[juce::jlimit (0, 1, index)]; }

    //==============================================================================
    /** The stage area of a component of that size, with its bottom kept for the floating bar;
        the lanes are laid out again on the next frame or paint. */
    void setArea (int width, int height, int bottomInset) noexcept;
    EchoStageGeometry getGeometry() const noexcept;
    juce::Rectangle<float> getStageArea() const noexcept { return stageArea; }
    float getTimeSpanMs() const noexcept { return timeSpanMs; }
    double getBpm() const noexcept { return bpm; }

    /** Lays the lane's repeats out and keeps where its node and last repeat are, for hits and
        painting; nothing for a lane that is off or a stage without room. */
    std::optional<RepeatTrain> layOutLane (int index) noexcept;

    /** The lane part at a point: the nearest node, last repeat or rail of a lane that is on. */
    StageHit findPartAt (juce::Point<float> position) const noexcept;

    //==============================================================================
    void setFocusedLane (int lane) noexcept;
    int getFocusedLane() const noexcept { return focusedLane; }

    /** False when nothing changed. */
    bool setReducedEffects (bool shouldBeReduced) noexcept;
    bool isReducedEffects() const noexcept { return reducedEffects; }

    /** Overall strength of the lit layers, 0..1. */
    void setReveal (float amount) noexcept;
    float getReveal() const noexcept { return reveal; }

    /** The lane shows another character, in its colour. */
    void setCharacter (int lane, int character) noexcept;

    //==============================================================================
    /** One frame: glides towards the engines' state and fills the readout when an edit touched
        it. True when anything still moves. */
    bool glide (float elapsedMs, const Pointer& pointer, const StageFonts& fonts);

    /** Whether this frame is painted: every frame while anything moves and for six frames after,
        then one in 120. */
    bool shouldRepaint (bool moving) noexcept;

    int getStillFrames() const noexcept { return stillFrames; }

    //==============================================================================
    /** A drag changed a value: the readout is filled again on the next frame. */
    void noteDragEdit() noexcept { touched = true; }

    /** A wheel step changed a value of the lane: the readout shows it and holds a while. */
    void noteWheelEdit (int lane, StageWheelKind kind) noexcept;

    const StageReadout& getReadout() const noexcept { return readout; }
    /** The lane the readout was last filled for, whose colour it keeps. */
    int getReadoutLane() const noexcept { return readoutLane; }

    float getInputLevel() const noexcept { return inputLevel; }
    float getDuckLevel() const noexcept { return duckLevel; }
    float getFreezeLevel() const noexcept { return freezeLevel; }

    static constexpr float readoutHoldMs = 850.0f;

private:
    void rebuildReadout (const Pointer& pointer, const StageFonts& fonts);
    void addReadoutRow (const juce::String& label, const juce::String& value, const StageFonts& fonts);

    const DualEngineCore::Meters& meters;
    StageLane lanes[2];
    float inputLevel = 0.0f, duckLevel = 1.0f, freezeLevel = 0.0f;
    float timeSpanMs = 2000.0f;
    double bpm = 120.0, previousBpm = 120.0;
    int focusedLane = 0;
    int stillFrames = 0, skippedFrames = 0;
    static constexpr int maxStillFrames = 6, slowRepaintInterval = 120;
    bool reducedEffects = false;
    float reveal = 1.0f;
    juce::Rectangle<float> stageArea;
    float componentHeight = 0.0f;

    bool touched = false;   // an edit happened; the readout is filled on the next frame
    int wheelLane = -1;
    StageWheelKind wheelKind = StageWheelKind::none;
    StageReadout readout;
    int readoutLane = 0;

    JUCE_DECLARE_NON_COPYABLE (StageModel)
};
} // namespace lmr
