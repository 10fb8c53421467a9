// The header's notice that a newer version of the product exists, and the version comparison.
#pragma once

#include "updates/PageOpener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lmr
{
/** True when candidate names a later version than current, comparing the dot-separated parts as
    numbers (1.1.9 is older than 1.1.12; a missing part counts as 0). Text that is not made of
    dot-separated numbers is never newer. */
bool isNewerVersion (const juce::String& candidate, const juce::String& current);
} // namespace lmr

/** Shows which newer version exists. A click opens the version's page in the browser, and only
    when its address is an https link of plain address characters; nothing is downloaded or run.
    Its accent follows the window's look. */
class UpdateNotice : public juce::Button
{
public:
    UpdateNotice();

    /** The newer version and its page; an address that is no acceptable link
        (sarvel::net::isAcceptableLinkAddress) leaves the notice without a click action. */
    void setVersion (const juce::String& version, const juce::String& pageUrl);

    bool opensPage() const noexcept { return page.isNotEmpty(); }

    /** Opens the page, given as the service wrote it; replaced by tests. */
    std::function<bool (const juce::String&)> openPage = sarvel::updates::openPageInBrowser;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    using juce::Button::clicked;
    void clicked() override;

private:
    // Tests look inside through it (tests/editor/window/WindowTestAccess.h).
    friend class WindowTestAccess;

    juce::String version, page;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotice)
};
