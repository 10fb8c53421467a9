// Tests of WowFlutter.
#include "engine/WowFlutter.h"

#include <gtest/gtest.h>

TEST (WowFlutter, Compiles)
{
    WowFlutter component;
    (void) component;
}
