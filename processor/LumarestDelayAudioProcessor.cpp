// The plug-in processor: buses, prepare, block processing, programmes and the host's questions.
#include "processor/LumarestDelayAudioProcessor.h"

#include "processor/FactoryPresets.h"
#include "processor/ParameterLayout.h"
#include "processor/SnapshotFields.h"

#include "engine/TailLength.h"

#include <cmath>
#include <optional>
#include <vector>

LumarestDelayAudioProcessor::LumarestDelayAudioProcessor (EditorFactory factory)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "PARAMETERS", createParameterLayout()),
      stateWrites (slotLock, [this] { stateBeforeWrites = takeSavedState(); }, [this] { stateBeforeWrites = {}; }),
      editorFactory (std::move (factory)),
      bypassParameter (valueTreeState.getParameter (ParamIDs::bypass))
{
    for (int engine = 0; engine < 2; ++engine)
        for (int i = 0; i < numEngineParameters; ++i)
            engineRawValues[engine][i] = valueTreeState.getRawParameterValue (
                engineParamId (engine, engineParamSuffixes[(size_t) i]));

    const auto& globalIds = getGlobalParamIds();
    for (int i = 0; i < numGlobalParameters; ++i)
        globalRawValues[i] = valueTreeState.getRawParameterValue (globalIds[(size_t) i]);

    for (size_t i = 0; i < globalSnapshotFields.size(); ++i)
        globalSnapshotValues[i] = valueTreeState.getRawParameterValue (
            juce::String (std::string (globalSnapshotFields[i].id)));

    buildParameterDefaults();

    slotA = valueTreeState.copyState();
    slotB = slotA.createCopy();

    updateTailLength();
    tailTimer.startTimer (200);

    // The delay lines (16 MiB at 44.1 and 48 kHz) are made and touched here, so that prepare
    // finds them ready: a standalone program prepares while its device already runs, and the
    // device's first blocks wait for that prepare.
    core.reserve (48000.0);
}

LumarestDelayAudioProcessor::~LumarestDelayAudioProcessor() = default;

const juce::String LumarestDelayAudioProcessor::getName() const { return "Tessaline Delay"; }

void LumarestDelayAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate no audio device has would size the delay lines from nonsense; such a prepare is
    // ignored and the previous one (or the unprepared pass-through) stays in force.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0 && sampleRate <= maxSampleRate))
        return;

    const auto preparedBlockSize = juce::jmax (maximumExpectedSamplesPerBlock, 16);

    // A device that stops and starts again as it was (JACK does whenever a port is connected or
    // let go) must not cut the echoes short: only a new rate or block size starts afresh.
    if (core.isPrepared() && core.getSampleRate() == sampleRate && core.getBlockSize() == preparedBlockSize)
        return;

    core.prepare (sampleRate, preparedBlockSize);

    if (monoScratch.getNumSamples() != preparedBlockSize || monoScratch.getNumChannels() != 1)
        monoScratch.setSize (1, preparedBlockSize);
}

void LumarestDelayAudioProcessor::releaseResources() {}

void LumarestDelayAudioProcessor::reset()
{
    // The host may reset on its own thread; the wrappers process under this lock.
    const juce::ScopedLock lock (getCallbackLock());
    core.reset();
}

void LumarestDelayAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    if (n <= 0)
        return;

    // A host that processes before preparing gets its audio back untouched.
    if (! core.isPrepared())
        return;

    const auto numChannels = buffer.getNumChannels();

    if (getTotalNumInputChannels() == 1 && numChannels >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    for (int channel = 2; channel < numChannels; ++channel)
        buffer.clear (channel, 0, n);

    readBlockRecords();
    core.setParameters (blockEngines[0], blockEngines[1], blockGlobals);

    if (numChannels >= 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        core.process (left, right, n);

        // A stereo input folded onto a mono output: the one channel the host keeps carries
        // both sides, as in the one-channel path.
        if (getTotalNumOutputChannels() == 1)
            for (int i = 0; i < n; ++i)
                left[i] = (left[i] + right[i]) * 0.5f;
    }
    else if (numChannels == 1)
    {
        processMonoInChunks (buffer, n);
    }
}

void LumarestDelayAudioProcessor::processMonoInChunks (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    auto* channel = buffer.getWritePointer (0);
    auto* scratch = monoScratch.getWritePointer (0);
    const auto chunkSize = monoScratch.getNumSamples();

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto count = juce::jmin (chunkSize, numSamples - start);
        auto* left = channel + start;
        std::copy (left, left + count, scratch);
        core.process (left, scratch, count);

        for (int i = 0; i < count; ++i)
            left[i] = (left[i] + scratch[i]) * 0.5f;
    }
}

double LumarestDelayAudioProcessor::getTailLengthSeconds() const { return tailSeconds.load (std::memory_order_relaxed); }

void LumarestDelayAudioProcessor::updateTailLength()
{
    auto globals = readGlobalValues();
    globals.bpm = core.meters.bpm.load (std::memory_order_relaxed);
    const auto seconds = lmr::tailSeconds (readEngineParameters (0), readEngineParameters (1), globals);
    const auto told = tailSeconds.load (std::memory_order_relaxed);

    // Tempo automation moves the tail a little all the time; listeners hear of real changes.
    // A VST3 host is not told at all: VST3 has no notice of a changed tail (JUCE's wrapper turns
    // these empty details into none), so it reads the tail when it asks for it.
    if (seconds == told || std::abs (seconds - told) < 0.01)
        return;

    tailSeconds.store (seconds, std::memory_order_relaxed);
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {});
}
bool LumarestDelayAudioProcessor::acceptsMidi() const { return false; }
bool LumarestDelayAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* LumarestDelayAudioProcessor::getBypassParameter() const
{
    return bypassParameter;
}

juce::AudioProcessorEditor* LumarestDelayAudioProcessor::createEditor()
{
    if (editorFactory != nullptr)
        return editorFactory (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}

bool LumarestDelayAudioProcessor::hasEditor() const { return true; }

bool LumarestDelayAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    return monoOrStereo (layouts.getMainInputChannelSet()) && monoOrStereo (layouts.getMainOutputChannelSet());
}

//==============================================================================
int LumarestDelayAudioProcessor::getNumPrograms()
{
    return 1 + (int) getFactoryPresets().size();
}

int LumarestDelayAudioProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void LumarestDelayAudioProcessor::setCurrentProgram (int index)
{
    // The host hears every value, so no lock is held; a save meanwhile holds the state from
    // before, so that the index never goes with another programme's values.
    const lmr::StateWrites::Scope write (stateWrites);
    const auto program = juce::jlimit (0, getNumPrograms() - 1, index);
    juce::int64 number = 0;

    {
        // With its index the programme overtakes the writes under way: a load begun before it
        // puts in no programme of its own.
        const juce::ScopedLock lock (slotLock);
        number = stateWrites.overtake();
        currentProgram = program;
    }

    const auto keepMix = isMixLocked();
    const auto& parameters = getParameters();

    // Each parameter's final value is worked out first and set once: setting the defaults and
    // then the programme's values would let the audio thread render a block on the defaults in
    // between (times gliding away and back, characters switching twice) and show the host two
    // automation events per parameter.
    std::vector<std::optional<float>> finalValues ((size_t) parameters.size());

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);

        if (ranged == nullptr)
            continue;

        const auto& id = ranged->paramID;

        if (id == ParamIDs::bypass || id == ParamIDs::mixLock || id == ParamIDs::killDry
            || (keepMix && id == ParamIDs::mix))
            continue;

        finalValues[(size_t) i] = ranged->getDefaultValue();
    }

    if (program > 0)
    {
        for (const auto& [id, value] : getFactoryPresets()[(size_t) program - 1].values)
        {
            const juce::String parameterId (id);

            if (parameterId == ParamIDs::killDry || (keepMix && parameterId == ParamIDs::mix))
                continue;

            // convertTo0to1 snaps to a legal value first.
            if (auto* parameter = valueTreeState.getParameter (parameterId))
                finalValues[(size_t) parameter->getParameterIndex()] = parameter->convertTo0to1 (value);
        }
    }

    // A load or a switch begun meanwhile stands whole.
    if (setValues (finalValues, number))
        ++stateReplacements;
}

void LumarestDelayAudioProcessor::changeProgramme (int index)
{
    const auto before = currentProgram.load();
    setCurrentProgram (index);
    announceProgrammeChange (before);
}

const juce::String LumarestDelayAudioProcessor::getProgramName (int index)
{
    if (index <= 0)
        return "Default";

    const auto& presets = getFactoryPresets();
    return index <= (int) presets.size() ? juce::String (presets[(size_t) index - 1].name) : juce::String();
}

void LumarestDelayAudioProcessor::changeProgramName (int, const juce::String&) {}
