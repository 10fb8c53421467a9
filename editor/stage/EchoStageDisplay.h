// The echo stage: both engines as lanes of repeats on a perspective stage, edited by hand.
#pragma once

#include "editor/stage/EchoStageGeometry.h"
#include "editor/stage/EchoStageSpriteBlitter.h"
#include "editor/stage/EchoStageSprites.h"
#include "editor/controls/UndoSteps.h"
#include "toolkit/ui/GestureCoalescer.h"
#include "toolkit/ui/WheelAccumulator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <optional>

class LumarestDelayAudioProcessor;

/** The window's large middle view. Time runs to the right, depth runs from the front (bottom)
    to the back (top); each lane is its engine's train of repeats, moved by the engine's real
    echo time and level. Head nodes, rails and last repeats are dragged, wheeled, double-clicked
    and right-clicked to edit time, depth and feedback; every such action is one host gesture
    per parameter and one named undo step.

    The window drives it: advanceAnimation once per frame, and the setters below. It reads the
    audio thread's meters and the parameters' raw values without a lock, for display only.
    Message thread only. */
class EchoStageDisplay : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    enum class Part
    {
        none = 0,
        node = 1,        // the head node
        rail = 2,        // the lane's horizontal rail
        lastRepeat = 3   // the last drawn repeat
    };

    struct Hit
    {
        int lane = -1;   // -1 none, 0 engine A, 1 engine B
        Part part = Part::none;

        bool operator== (const Hit& other) const noexcept { return lane == other.lane && part == other.part; }
        bool operator!= (const Hit& other) const noexcept { return ! operator== (other); }
    };

    enum class WheelKind
    {
        none = 0,
        depth = 1,
        time = 2,
        feedback = 3
    };

    /** A raw parameter value with the value it reads as when it is not a finite number. */
    struct RawValue
    {
        std::atomic<float>* value = nullptr;
        float fallback = 0.0f;

        float read() const noexcept;
    };

    /** One engine's lane: what it shows, how it is emphasised and where it lies. */
    struct LaneView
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
        lmr::LaneSprites sprites;
        lmr::SpriteBlitter blitter;   // the sprites at the sizes they are drawn at
        int spriteCharacter = 0;
        juce::uint32 colour = 0xffffa94d;
        float hoverGlow = 0.0f, dragGlow = 0.0f;
        float nodeX = 0.0f, nodeY = 0.0f, lastX = 0.0f, lastY = 0.0f, nodeRadius = 0.0f, lastRadius = 0.0f;
        bool laidOut = false;

        RawValue rawCharacter, rawFeedback, rawDepth, rawOn, rawReverse, rawSync, rawTime, rawDivision;
        juce::RangedAudioParameter* timeParameter = nullptr;
        juce::RangedAudioParameter* divisionParameter = nullptr;
        juce::RangedAudioParameter* depthParameter = nullptr;
        juce::RangedAudioParameter* feedbackParameter = nullptr;
    };

    /** What the value readout shows after an edit. */
    struct Readout
    {
        juce::String labels[3], values[3];
        int rowCount = 0;
        float alpha = 0.0f, holdMs = 0.0f, labelWidth = 0.0f, valueWidth = 0.0f, anchorX = 0.0f, anchorY = 0.0f;
    };

    explicit EchoStageDisplay (LumarestDelayAudioProcessor& processor);
    ~EchoStageDisplay() override;

    //==============================================================================
    /** After a press focused a lane. */
    std::function<void (int lane)> onLaneFocused;

    /** Before any interaction on a lane (press, menu, wheel, double-click), so the window can
        end what that engine's column has open. */
    std::function<void (int lane)> onBeforeLaneInteraction;

    void setFocusedLane (int lane);
    int getFocusedLane() const noexcept { return focusedLane; }
    void setReducedVisualEffects (bool shouldBeReduced);
    bool isReducedVisualEffects() const noexcept { return reducedEffects; }
    /** Overall strength of the lit layers, 0..1, for the window's intro. */
    void setReveal (float amount);
    float getReveal() const noexcept { return reveal; }
    void setAccentColour (juce::uint32 colour, bool animate);
    juce::uint32 getAccentColour() const noexcept { return accent; }
    /** Pixels at the bottom kept for the window's floating bar. */
    void setBottomInset (int pixels);
    int getBottomInset() const noexcept { return bottomInset; }

    /** One frame: glides towards the engines' state, lays out the trains, and repaints while
        anything moves (then once every 120 frames). Returns whether it asked for a repaint. */
    bool advanceAnimation (float elapsedMs);

    /** Ends every open drag gesture and the wheel gesture. */
    void cancelInteraction();

    //==============================================================================
    lmr::EchoStageGeometry getGeometry() const noexcept;
    float depthToRailY (float depth) const noexcept { return getGeometry().depthToRailY (depth); }
    float railYToDepth (float y) const noexcept { return getGeometry().railYToDepth (y); }
    float nodeRadiusForDepth (float depth) const noexcept { return getGeometry().nodeRadiusForDepth (depth); }
    juce::Rectangle<float> getStageArea() const noexcept { return stageArea; }
    float getTimeSpanMs() const noexcept { return timeSpanMs; }

    const LaneView& getLane (int lane) const noexcept { return lanes[juce::jlimit (0, 1, lane)]; }
    const Readout& getReadout() const noexcept { return readout; }
    Hit getHover() const noexcept { return hover; }
    int getStillFrames() const noexcept { return stillFrames; }

    Hit findPartAt (juce::Point<float> position) const noexcept;

    /** The lane menu, built without showing it, and what choosing an item does. */
    juce::PopupMenu createLaneMenu (int lane) const;
    void showLaneMenu (int lane);
    void handleLaneMenuResult (int lane, int itemId);

    /** The names of the undo steps of the stage's actions. */
    struct StepNames
    {
        static constexpr const char* nodeDrag = "Delay time and depth";
        static constexpr const char* railDrag = "Delay time";
        static constexpr const char* feedbackDrag = "Feedback";
        static constexpr const char* wheel = "Stage wheel";
        static constexpr const char* resetDepth = "Reset depth";
        static constexpr const char* resetFeedback = "Reset feedback";
        static constexpr const char* resetTime = "Reset time";
        static constexpr const char* engineOn = "Engine on";
        static constexpr const char* syncToHost = "Sync to host";
        static constexpr const char* reverseRepeats = "Reverse repeats";
    };
    static juce::String resetEngineStepName (int lane);
    static juce::String copyStepName (int fromLane);

    /** The wheel gesture's idle timer, for tests on a manual clock. */
    juce::Timer& getWheelIdleTimer() noexcept { return wheelCoalescer.getIdleTimer(); }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Whether painting reuses the composed background and accent haze; benchmarks compare. */
    void setCompositeCacheEnabled (bool shouldUseCache) noexcept { compositeCacheEnabled = shouldUseCache; }

    /** How often each cache has been rendered, to show that frames reuse them. */
    struct CacheRenders
    {
        int background = 0, accentLayer = 0, accentSprites = 0, laneSprites = 0, composite = 0;
    };
    const CacheRenders& getCacheRenders() const noexcept { return cacheRenders; }

private:
    static constexpr juce::uint32 gestureTime = 1u << 0;
    static constexpr juce::uint32 gestureDivision = 1u << 1;
    static constexpr juce::uint32 gestureDepth = 1u << 2;
    static constexpr juce::uint32 gestureFeedback = 1u << 3;
    static constexpr float readoutHoldMs = 850.0f;

    int bottomInset = 0;
    LumarestDelayAudioProcessor& processor;
    lmr::UndoSteps steps;
    LaneView lanes[2];
    float inputLevel = 0.0f, duckLevel = 1.0f, freezeLevel = 0.0f;
    float timeSpanMs = 2000.0f;
    double bpm = 120.0, previousBpm = 120.0;
    int focusedLane = 0;
    int stillFrames = 0, skippedFrames = 0;
    static constexpr int maxStillFrames = 6, slowRepaintInterval = 120;
    bool reducedEffects = false;
    float renderScale = 1.0f;
    juce::uint32 previousAccent = 0xff6fd8ff;
    juce::Image background, meterGlow, focusBand;
    lmr::SpriteBlitter stageBlitter;   // the focus band and meter glow at their drawn sizes
    juce::Rectangle<float> stageArea;
    juce::Image previousAccentLayer, accentLayer;
    juce::uint32 accent = 0xff6fd8ff;
    float accentMix = 1.0f;
    float reveal = 1.0f;
    Hit hover;

    int dragLane = -1;
    Part dragPart = Part::none;
    juce::uint32 gestureFlags = 0;
    float accumulatedX = 0.0f, accumulatedY = 0.0f, lastDx = 0.0f, lastDy = 0.0f;
    halvorn::ui::WheelAccumulator wheel;
    halvorn::ui::GestureCoalescer wheelCoalescer;
    int wheelLane = -1;
    WheelKind wheelKind = WheelKind::none;
    bool wheelAlt = false;
    bool dragStarted = false;
    float startTimeMs = 0.0f, startFeedback = 0.0f, startDepth = 0.0f;
    int startDivision = 0;
    float dragStartX = 0.0f, dragStartY = 0.0f;
    bool dragsTime = false, dragsFeedback = false, dragsDepth = false;
    bool touched = false;
    Readout readout;
    int readoutLane = 0;   // the lane the readout was last filled for, whose colour it keeps

    struct StageFonts
    {
        StageFonts();
        juce::Font grid, laneLabel, selfOsc, badge, meterLabel, readoutLabel, readoutValue;
    };
    StageFonts fonts;

    // The background with the accent haze already on it, for frames where neither moves.
    juce::Image composite;
    float compositeReveal = -1.0f;
    bool compositeValid = false;
    bool compositeCacheEnabled = true;
    float lastPaintedReveal = -1.0f;
    CacheRenders cacheRenders;

    /** Lays the lane's repeats out and keeps where its node and last repeat are, for hits and
        painting; nothing for a lane that is off or a stage without room. */
    std::optional<lmr::RepeatTrain> layOutLane (LaneView& lane, const lmr::EchoStageGeometry& geometry) noexcept;
    bool isDraggingLanePart (int lane, Part part) const noexcept;

    void setHover (Hit hit);

    /** Ends everything open, then tells the owner which lane the action is on. False when the
        stage was deleted on the way. */
    bool startLaneAction (int lane);
    void beginDrag (const juce::MouseEvent&);
    void applyDrag (const juce::MouseEvent&);
    juce::RangedAudioParameter* engineParameter (int lane, const char* suffix) const;

    void rebuildBackground();
    void rebuildAccentLayer (juce::Image& image, juce::uint32 colour);
    void rebuildAccentSprites();
    void rebuildLaneSprites (int lane, int character);
    void rebuildReadout();
    void addReadoutRow (const juce::String& label, const juce::String& value);
    void invalidateComposite() noexcept { compositeValid = false; }

    void paintStageLayers (juce::Graphics&);
    void paintLane (juce::Graphics&, int laneIndex, const lmr::EchoStageGeometry&, bool secondDrawn, float otherRailY);
    void paintReadout (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoStageDisplay)
};
