// Opening a web page that the update service named, in the user's browser.
#pragma once

#include <juce_core/juce_core.h>

namespace sarvel::updates
{
/** Hands the address to the desktop's opener ("xdg-open" on Linux) as its one argument, with no
    shell in between, and returns without waiting for the browser. Only a link that
    sarvel::net::isAcceptableLinkAddress accepts is opened; false when it is not, or when no
    opener could be started. While an opener started less than a second ago still runs, a call
    starts no other (a double click opens one page) and returns true. */
bool openPageInBrowser (const juce::String& address);
} // namespace sarvel::updates
