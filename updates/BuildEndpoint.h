// The update service's address as this build was configured with it.
#pragma once

#include <juce_core/juce_core.h>

namespace sarvel::updates
{
/** The address given to the build (CMake's TESSALINE_UPDATE_ENDPOINT), for the window to pass to
    Checker::configure. Empty unless the maker set one; a checker given an empty address never
    asks anyone. */
juce::String getBuildEndpoint();
} // namespace sarvel::updates
