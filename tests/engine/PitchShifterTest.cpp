// Tests of PitchShifter.
#include "engine/PitchShifter.h"

#include <gtest/gtest.h>

TEST (PitchShifter, Compiles)
{
    PitchShifter component;
    (void) component;
}
