// Per-block parameter snapshots: raw host values turned into engine units on the audio thread.
#include "processor/LumarestDelayAudioProcessor.h"

#include <cmath>

#include "processor/SnapshotFields.h"

void LumarestDelayAudioProcessor::buildParameterDefaults()
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        const auto normalised = juce::jlimit (0.0f, 1.0f, ranged->getDefaultValue());
        const auto plain = range.snapToLegalValue (range.convertFrom0to1 (normalised));
        parameterDefaults.emplace_back (valueTreeState.getRawParameterValue (ranged->getParameterID()), plain);
    }
}

float LumarestDelayAudioProcessor::readParameterValue (const std::atomic<float>* rawValue) const noexcept
{
    if (rawValue == nullptr)
        return 0.0f;

    const auto value = rawValue->load (std::memory_order_relaxed);
    if (std::isfinite (value))
        return value;

    for (const auto& [pointer, plainDefault] : parameterDefaults)
        if (pointer == rawValue)
            return plainDefault;

    return 0.0f;
}

EngineParameters LumarestDelayAudioProcessor::readEngineParameters (int engine) const noexcept
{
    const auto* const* raw = engineRawValues[engine == 0 ? 0 : 1];

    EngineParameters p;
    for (std::size_t i = 0; i < engineSnapshotFields.size(); ++i)
        engineSnapshotFields[i].fill (p, readParameterValue (raw[i]));
    return p;
}

GlobalParameters LumarestDelayAudioProcessor::readGlobalValues() const noexcept
{
    GlobalParameters g;
    for (std::size_t i = 0; i < globalSnapshotFields.size(); ++i)
        globalSnapshotFields[i].fill (g, readParameterValue (globalSnapshotValues[i]));

    g.revisedDsp = dspRevision.load (std::memory_order_relaxed) >= 1;
    g.monoInput = getTotalNumInputChannels() < 2;
    return g;
}

GlobalParameters LumarestDelayAudioProcessor::readGlobalParameters() noexcept
{
    auto g = readGlobalValues();

    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm)) // a host's NaN tempo counts as no tempo
                    lastBpm = juce::jlimit (20.0, 999.0, *bpm);

    g.bpm = lastBpm;
    return g;
}
