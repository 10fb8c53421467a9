// The page opener inside a library of its own, which a test loads and unloads as a host does a plug-in.
#include "updates/PageOpener.h"

extern "C" __attribute__ ((visibility ("default"))) bool tessalineOpenPage (const char* address)
{
    return sarvel::updates::openPageInBrowser (juce::String::fromUTF8 (address));
}
