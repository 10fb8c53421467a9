// The 21 note values of tempo-synced delay times.
#pragma once

#include <juce_core/juce_core.h>

#include <array>

struct NoteDivision
{
    juce::String name;
    double wholeNotes = 0.25; // a quarter note is 0.25
};

constexpr int numNoteDivisions = 21;

/** Triplet, straight and dotted values of 1/64 up to 1/1, shortest first. The index is the
    value of a division parameter. Built once, shared by every instance. */
const std::array<NoteDivision, numNoteDivisions>& getNoteDivisions();
