// The plug-in processor: parameters, programmes, A/B slots and host state around the
// dual-engine core.
#pragma once

#include "engine/DualEngineCore.h"
#include "processor/EditRecorder.h"
#include "processor/ParamIDs.h"
#include "presets/PresetManagerOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class LumarestDelayAudioProcessor final : public juce::AudioProcessor
{
public:
    /** Makes the window for a processor. The processor sits below the editor in the build, so
        whoever builds both (the plug-in's entry point) hands the maker in. */
    using EditorFactory = std::function<juce::AudioProcessorEditor* (LumarestDelayAudioProcessor&)>;

    /** Without an editor factory the processor shows JUCE's generic parameter editor. */
    explicit LumarestDelayAudioProcessor (EditorFactory editorFactory = {});
    ~LumarestDelayAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Silences the delay lines and every tail, allocating nothing: a host resets when it stops,
        renders anew or moves (JUCE calls this for VST3's setProcessing (false)). Any thread. */
    void reset() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // A/B compare.
    void switchToSlot (bool toB);
    void copyActiveSlotToOther();

    /** A copy of the slot that is not active, and its replacement: what COPY overwrote, so that
        an undone COPY can give it back. A tree that is not a parameter state is ignored. */
    juce::ValueTree getWaitingSlot();
    void setWaitingSlot (const juce::ValueTree& state);

    /** Records which programme the live values belong to without loading it: an undone
        programme step leaves the values to the undo history and gives back only the index. */
    void setCurrentProgramIndex (int index);

    /** A programme the window loads: as setCurrentProgram, and then the host hears of it. */
    void changeProgramme (int index);

    /** Counts the times the values were replaced as a whole (a loaded state, a slot switch, a
        programme), so that a window can let go of a control the user holds: the value under it
        is no longer the one the drag started from. Any thread. */
    int getStateReplacementCount() const noexcept { return stateReplacements.load(); }

    // What the editor's preset manager needs to know about this product; message thread.
    sarvel::presets::PresetManagerOptions makePresetOptions();

    // Snapshots of the parameters. The first two only load atomics, so the tail's timer uses
    // them too; the globals also take the host's tempo, on the audio thread only.
    float readParameterValue (const std::atomic<float>* rawValue) const noexcept;
    EngineParameters readEngineParameters (int engine) const noexcept;
    GlobalParameters readGlobalParameters() noexcept;

    /** Works the tail out afresh from the parameters and the tempo of the last block, and tells
        the host when it has changed. Message thread; a timer calls it five times a second. */
    void updateTailLength();

    /** The highest sample rate prepareToPlay accepts. */
    static constexpr double maxSampleRate = 768000.0;

    /** The user's edits in the window, and nothing else: the tree records none (editRecorder). */
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState valueTreeState;

private:
    // Programmes, undo walks, loads and switches, which tell the host of each value as they go;
    // a save while one is under way holds the state from before it (stateBeforeWrites).
    lmr::StateWrites stateWrites;

public:
    /** Records into undoManager what the window changes; the editor's undo steps use it. */
    lmr::EditRecorder editRecorder { *this, undoManager, stateWrites };

    DualEngineCore core;

private:
    /** The raw values the records are made from, as they stand. */
    struct RawValues
    {
        float engines[2][numEngineParameters];
        float globals[numGlobalParameters - 1];   // by the snapshot's rows
    };

    EditorFactory editorFactory;
    juce::AudioProcessorParameter* bypassParameter = nullptr;   // found once: hosts ask for it every block
    std::vector<std::pair<std::atomic<float>*, float>> parameterDefaults;
    std::atomic<float>* engineRawValues[2][numEngineParameters] {};
    std::atomic<float>* globalRawValues[numGlobalParameters] {};
    std::atomic<float>* globalSnapshotValues[numGlobalParameters - 1] {};   // by the snapshot's rows
    juce::AudioBuffer<float> monoScratch;
    double lastBpm = 120.0;

    // The records of the last block and the raw values they were made from; audio thread only.
    RawValues blockRawValues {};
    EngineParameters blockEngines[2];
    GlobalParameters blockGlobals;
    bool blockRecordsKept = false;

    // Guards the slots, the active slot and the programme index, and keeps them one state with
    // the live values: held around every copy of the tree that goes with them. The tree's own
    // lock is taken inside it or alone, never the other way round. Nothing that tells a listener
    // or the host runs under it: loads, switches, programmes and undo walks set the values one by
    // one without it, the host hearing each, and a save meanwhile holds the state they began from
    // (stateWrites).
    juce::CriticalSection slotLock;
    juce::ValueTree slotA, slotB;

    // What the live state holds beside the parameters' values, as the last load or switch brought
    // it: the tree's own properties and the children that name no parameter; under slotLock.
    // The parameter tree keeps the values alone: JUCE's replaceState tells the host of each value
    // while it holds the tree's lock, which a save takes.
    juce::ValueTree liveExtras;

    /** What a save writes, each part a copy of its own. */
    struct SavedState
    {
        juce::ValueTree live, waiting;
        bool isB = false, collapse = true;
        int program = 0;
    };

    SavedState stateBeforeWrites;   // while stateWrites has one under way; under slotLock

public:
    std::atomic<bool> slotIsB { false };

private:
    std::atomic<int> currentProgram { 0 };
    std::atomic<int> stateReplacements { 0 };
    // Whether the input is mono, as the audio thread last saw the layout; the host changes the
    // buses on a thread of its own, but not while a block runs.
    std::atomic<bool> inputIsMono { false };
    // Whether ping-pong folds its input into one side: true since that came in, false for a state
    // saved before, which keeps its crossing of even echoes also when saved again.
    std::atomic<bool> pingPongCollapse { true };

    /** The snapshot of the globals without the host's tempo: safe on any thread. */
    GlobalParameters readGlobalValues() const noexcept;

    void loadRawValues (RawValues& values) const noexcept;
    float finiteOrDefault (const std::atomic<float>* rawValue, float value) const noexcept;
    EngineParameters engineRecord (int engine, const float* values) const noexcept;
    GlobalParameters globalRecord (const float* values) const noexcept;
    void addProcessorFlags (GlobalParameters& g) const noexcept;
    void readInputLayout() noexcept;
    void readHostTempo() noexcept;

    /** The block's records into blockEngines and blockGlobals, made again only when a raw value
        has changed since the last block; the tempo and the processor's flags are read every block. */
    void readBlockRecords() noexcept;

    // Out of line, so that a block that keeps its records does not pay for making them.
    [[gnu::noinline]] void makeBlockRecords (const RawValues& values) noexcept;

    void buildParameterDefaults();
    void processMonoInChunks (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Tree operations of the host state and the A/B slots; message thread or host thread.
    static juce::ValueTree takeSlotChild (juce::ValueTree& tree, const juce::Identifier& key);
    static void appendSlotChild (juce::ValueTree& tree, const juce::Identifier& key, const juce::ValueTree& slotTree);
    void repairNonFiniteValues (juce::ValueTree& tree);

    // Replacing the live state: the normalised values a tree gives each parameter (where they
    // change), set one by one by the write of that number until a later one overtakes it; then
    // the rest of the tree with the slots and the programme that go with it, unless overtaken.
    std::vector<std::optional<float>> valuesIn (const juce::ValueTree& tree) const;
    juce::int64 beginOverwrite();
    bool setValues (const std::vector<std::optional<float>>& values, juce::int64 write);
    juce::ValueTree extrasOf (const juce::ValueTree& tree) const;
    bool putInPlace (const juce::ValueTree& tree, juce::int64 write, const std::function<void (const juce::ValueTree& live)>& withTheSlots);

    /** A copy of the live state: the parameter tree with its values and the extras; under slotLock. */
    juce::ValueTree liveState();

    // Under slotLock: the state a save writes now, and the same kept for the saves during the
    // writes under way once a load or a switch has replaced it.
    SavedState takeSavedState();
    void keepReplacedStateForSaves();
    bool isMixLocked() const noexcept;
    void announceProgrammeChange (int programmeBefore);

    // The tail follows the settings (a slow swung echo rings for longer than a short one); the
    // host reads it from any thread, so it is worked out on the message thread and kept here.
    std::atomic<double> tailSeconds { 10.0 };

    struct TailTimer final : juce::Timer
    {
        explicit TailTimer (LumarestDelayAudioProcessor& p) : owner (p) {}
        void timerCallback() override { owner.updateTailLength(); }
        LumarestDelayAudioProcessor& owner;
    };

    // Last member: it stops before anything it reads goes away.
    TailTimer tailTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumarestDelayAudioProcessor)
};
