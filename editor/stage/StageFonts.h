// The echo stage's fonts, made once per stage: its labels, badges and the readout's.
#pragma once

#include "toolkit/glass/Palette.h"

namespace lmr
{
/** What the stage writes in; the readout is measured in the fonts it is painted in. */
struct StageFonts
{
    juce::Font grid { halvorn::glass::makeFont (10.0f, false) };
    juce::Font laneLabel { halvorn::glass::makeFont (9.5f, true).withExtraKerningFactor (0.14f) };
    juce::Font selfOsc { halvorn::glass::makeFont (8.5f, true).withExtraKerningFactor (0.2f) };
    juce::Font badge { halvorn::glass::makeFont (11.0f, true).withExtraKerningFactor (0.3f) };
    juce::Font meterLabel { halvorn::glass::makeFont (9.5f, true).withExtraKerningFactor (0.12f) };
    juce::Font readoutLabel { halvorn::glass::makeFont (8.5f, true).withExtraKerningFactor (0.18f) };
    juce::Font readoutValue { halvorn::glass::makeFont (13.0f, true) };
};
} // namespace lmr
