// The engine column's test interface: its page, its layout and its hint line, which only tests
// look at.
#pragma once

#include "editor/column/EngineColumn.h"

/** The column's friend in the tests. */
class ColumnTestAccess
{
public:
    static int getEngineIndex (const EngineColumn& c) noexcept { return c.engineIndex; }
    static int getCurrentPage (const EngineColumn& c) noexcept { return c.currentPage; }
    static int getKnobPage (const EngineColumn& c, int knob) noexcept
    {
        return c.knobPage[(size_t) juce::jlimit (0, EngineColumn::numPageKnobs - 1, knob)];
    }
    static int getKnobAreaY (const EngineColumn& c) noexcept { return c.knobAreaY; }
    static int getKnobAreaHeight (const EngineColumn& c) noexcept { return c.knobAreaHeight; }
    static int getSeparatorY (const EngineColumn& c) noexcept { return c.separatorY; }
    static juce::Label& getHintLabel (EngineColumn& c) noexcept { return c.hintLabel; }
};
