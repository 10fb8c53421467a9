// Per-block parameter snapshots: raw host values turned into engine units on the audio thread.
#include "processor/LumarestDelayAudioProcessor.h"

#include <cmath>

namespace
{
bool isOn (float raw) noexcept { return raw > 0.5f; }
int choiceIndex (float raw) noexcept { return (int) std::lround (raw); }
float fraction (float raw) noexcept { return raw * 0.01f; }
} // namespace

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
    const auto value = [this, raw] (int index) { return readParameterValue (raw[index]); };

    EngineParameters p;
    p.on = isOn (value (0));
    p.sync = isOn (value (1));
    p.time = value (2);
    p.division = choiceIndex (value (3));
    p.timeMode = choiceIndex (value (4));
    p.feedback = fraction (value (5));
    p.character = choiceIndex (value (6));
    p.age = fraction (value (7));
    p.noise = isOn (value (8));
    p.filterType = choiceIndex (value (9));
    p.filterFreq = value (10);
    p.filterRes = fraction (value (11));
    p.drive = fraction (value (12));
    p.diffuse = fraction (value (13));
    p.pitch = value (14);
    p.pitchMode = choiceIndex (value (15));
    p.depth = fraction (value (16));
    p.pan = fraction (value (17));
    p.width = fraction (value (18));
    p.level = value (19);
    p.reverse = isOn (value (20));
    return p;
}

GlobalParameters LumarestDelayAudioProcessor::readGlobalValues() const noexcept
{
    const auto value = [this] (int index) { return readParameterValue (globalRawValues[index]); };

    // Indices follow the ParamIDs order; 8 is Mix Lock, which only the editor and presets use.
    GlobalParameters g;
    g.routing = choiceIndex (value (0));
    g.swing = value (1);
    g.nudge = value (2);
    g.duckAmount = fraction (value (3));
    g.duckAttack = value (4);
    g.duckRelease = value (5);
    g.freeze = isOn (value (6));
    g.mix = fraction (value (7));
    g.killDry = isOn (value (9));
    g.outTrim = value (10);
    g.globalWidth = fraction (value (11));
    g.bypass = isOn (value (12));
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
