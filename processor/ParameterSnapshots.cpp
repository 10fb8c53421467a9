// Parameter snapshots: raw host values turned into engine units, per block on the audio thread
// and for the tail on the message thread.
#include "processor/LumarestDelayAudioProcessor.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "processor/SnapshotFields.h"

// Turns the host's raw parameter values into EngineParameters and GlobalParameters records through
// the field tables, replacing any non-finite reading with that parameter's plain default.
// buildParameterDefaults pairs each ranged parameter's raw-value pointer with its default, which
// finiteOrDefault searches; until it has run, a non-finite value reads as 0. readBlockRecords
// serves the audio thread, keeping the last block's records unless a raw value changed.
// readEngineParameters and readGlobalParameters build fresh records each call and leave the block
// state alone. Flags and tempo come from the processor rather than parameters, so they are added
// after the records are filled.
void LumarestDelayAudioProcessor::buildParameterDefaults()
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        const auto normalised = juce::jlimit (0.0f, 1.0f, ranged->getDefaultValue());
        // The normalised default goes back through the range and is snapped, so a stepped or
        // skewed parameter's fallback is a legal plain value in the units the tables convert.
        const auto plain = range.snapToLegalValue (range.convertFrom0to1 (normalised));
        parameterDefaults.emplace_back (valueTreeState.getRawParameterValue (ranged->getParameterID()), plain);
    }
}

float LumarestDelayAudioProcessor::readParameterValue (const std::atomic<float>* rawValue) const noexcept
{
    if (rawValue == nullptr)
        return 0.0f;

    // A null pointer reads as 0; a NaN or infinite reading falls back to the stored default.
    return finiteOrDefault (rawValue, rawValue->load (std::memory_order_relaxed));
}

float LumarestDelayAudioProcessor::finiteOrDefault (const std::atomic<float>* rawValue, float value) const noexcept
{
    if (std::isfinite (value))
        return value;

    // A linear search over every parameter, paid only when a value is not finite.
    for (const auto& [pointer, plainDefault] : parameterDefaults)
        if (pointer == rawValue)
            return plainDefault;

    return 0.0f;
}

namespace
{
/** Fills every field of a record from its row of the table, each row's conversion called
    directly (the table is known when compiling). A value that is not finite is replaced by
    `defaultOf` (the row). */
template <typename Record, std::size_t n, typename Default>
void fillRecord (Record& record, const std::array<snapshot::Field<Record>, n>& fields, const float* values, Default&& defaultOf) noexcept
{
    [&]<std::size_t... i> (std::index_sequence<i...>) {
        ((fields[i].fill (record, std::isfinite (values[i]) ? values[i] : defaultOf (i))), ...);
    }(std::make_index_sequence<n> {});
}
} // namespace

EngineParameters LumarestDelayAudioProcessor::engineRecord (int engine, const float* values) const noexcept
{
    // Any engine number other than 0 selects engine B's pointers.
    const auto* const* raw = engineRawValues[engine == 0 ? 0 : 1];

    EngineParameters p;
    // Index i of the raw values matches index i of the table and of raw, because the values were
    // loaded in suffix order, which SnapshotFields asserts.
    fillRecord (p, engineSnapshotFields, values, [&] (std::size_t i) { return finiteOrDefault (raw[i], values[i]); });
    return p;
}

GlobalParameters LumarestDelayAudioProcessor::globalRecord (const float* values) const noexcept
{
    GlobalParameters g;
    fillRecord (g, globalSnapshotFields, values, [&] (std::size_t i) { return finiteOrDefault (globalSnapshotValues[i], values[i]); });
    return g;
}

void LumarestDelayAudioProcessor::loadRawValues (RawValues& values) const noexcept
{
    for (int engine = 0; engine < 2; ++engine)
        for (int i = 0; i < numEngineParameters; ++i)
            values.engines[engine][i] = engineRawValues[engine][i]->load (std::memory_order_relaxed);
    // Globals load in the order of globalSnapshotFields, so each row's raw value sits at its own
    // index.
    for (std::size_t i = 0; i < globalSnapshotFields.size(); ++i)
        values.globals[i] = globalSnapshotValues[i]->load (std::memory_order_relaxed);
}

EngineParameters LumarestDelayAudioProcessor::readEngineParameters (int engine) const noexcept
{
    RawValues values;
    loadRawValues (values);
    return engineRecord (engine, values.engines[engine == 0 ? 0 : 1]);
}

GlobalParameters LumarestDelayAudioProcessor::readGlobalValues() const noexcept
{
    RawValues values;
    loadRawValues (values);
    auto g = globalRecord (values.globals);
    addProcessorFlags (g);
    return g;
}

void LumarestDelayAudioProcessor::addProcessorFlags (GlobalParameters& g) const noexcept
{
    g.pingPongCollapse = pingPongCollapse.load (std::memory_order_relaxed);
    g.monoInput = inputIsMono.load (std::memory_order_relaxed);
}

void LumarestDelayAudioProcessor::readInputLayout() noexcept
{
    inputIsMono.store (getTotalNumInputChannels() < 2, std::memory_order_relaxed);
}

void LumarestDelayAudioProcessor::readHostTempo() noexcept
{
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm)) // a host's NaN tempo counts as no tempo
                    lastBpm = juce::jlimit (20.0, 999.0, *bpm);
}

GlobalParameters LumarestDelayAudioProcessor::readGlobalParameters() noexcept
{
    readInputLayout();
    auto g = readGlobalValues();
    readHostTempo();
    g.bpm = lastBpm;
    return g;
}

void LumarestDelayAudioProcessor::makeBlockRecords (const RawValues& values) noexcept
{
    // The copy is what the next block compares against.
    blockRawValues = values;
    blockRecordsKept = true;
    blockGlobals = globalRecord (values.globals);
    blockEngines[1] = engineRecord (1, values.engines[1]);
    blockEngines[0] = engineRecord (0, values.engines[0]);
}

void LumarestDelayAudioProcessor::readBlockRecords() noexcept
{
    // Most blocks bring the values of the block before: the records made from them still hold.
    RawValues values;
    loadRawValues (values);
    // Comparing bytes rather than floats means an unchanged NaN still matches, where a float
    // comparison would rebuild every block.
    if (! blockRecordsKept || lmr::dsp::recomputeEveryBlock || std::memcmp (&values, &blockRawValues, sizeof (RawValues)) != 0)
        makeBlockRecords (values);

    readInputLayout();
    // Flags and tempo are refreshed every block, even when the records are kept, since the byte
    // comparison never sees them.
    addProcessorFlags (blockGlobals);
    readHostTempo();
    blockGlobals.bpm = lastBpm;
}
