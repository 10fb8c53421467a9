// Where the shared preferences file lands inside the test program's sandboxed home.
#pragma once

#include "tests/support/Sandbox.h"

namespace tessaline::test
{
/** The shared preferences file as the product writes it inside the sandbox. */
juce::File getSandboxSettingsFile();
} // namespace tessaline::test
