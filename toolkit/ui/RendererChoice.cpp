// Renderer choice: the decision over engine names, and applying it to the editor's peer.
#include "toolkit/ui/RendererChoice.h"

namespace halvorn::ui
{
namespace
{
constexpr const char* enableNativeVariable = "HALVORN_ENABLE_NATIVE_RENDERER";
constexpr const char* forceSoftwareVariable = "HALVORN_FORCE_SOFTWARE_RENDERER";
} // namespace

// Blanks, then one sign, then digits: the result is true at the first non-zero digit, so "  -007"
// and "12abc" are on, while "0", "-0", "abc" and an empty text are off.
bool RendererChoice::isSwitchOn (const juce::String& value) noexcept
{
    auto p = value.getCharPointer();

    while (p.isWhitespace())
        ++p;

    if (*p == '+' || *p == '-')
        ++p;

    // only whether the number is zero matters, so digits are inspected rather than summed,
    // which no length of input can overflow
    for (; p.isDigit(); ++p)
        if (*p != '0')
            return true;

    return false;
}

RendererChoice::Decision RendererChoice::decide (const juce::StringArray& engines,
                                                 const juce::String& enableNativeValue,
                                                 const juce::String& forceSoftwareValue)
{
    Decision d;
    // The force switch wins: with both switches set to 1, native is not requested and the software
    // engine is picked.
    d.nativeRequested = ! isSwitchOn (forceSoftwareValue) && isSwitchOn (enableNativeValue);

    if (d.nativeRequested)
    {
        // Direct2D is tried before the CoreGraphics name; when neither is listed, engineToSelect
        // stays -1, so the peer keeps its engine and nativeApplied stays false.
        auto index = engines.indexOf ("Direct2D");

        if (index < 0)
            index = engines.indexOf ("CoreGraphics Renderer");

        if (index >= 0)
        {
            d.engineToSelect = index;
            d.nativeApplied = true;
        }
    }
    else
    {
        // indexOf gives -1 when no engine has this name, which leaves the peer's engine unchanged.
        d.engineToSelect = engines.indexOf ("Software Renderer");
    }

    return d;
}

bool RendererChoice::apply (juce::Component& editor)
{
    if (applied)
        return false;

    auto* peer = editor.getPeer();

    // Without a peer the choice is not marked as made, so a later notification can try again.
    if (peer == nullptr)
        return false;

    const auto engines = peer->getAvailableRenderingEngines();
    availableEngines = engines.joinIntoString (", ");

    const auto decision = decide (engines,
                                  juce::SystemStats::getEnvironmentVariable (enableNativeVariable, {}),
                                  juce::SystemStats::getEnvironmentVariable (forceSoftwareVariable, {}));
    nativeRequested = decision.nativeRequested;

    if (decision.engineToSelect >= 0)
        peer->setCurrentRenderingEngine (decision.engineToSelect);

    nativeApplied = decision.nativeApplied;
    // The index is read back from the peer rather than taken from the decision, so it reflects the
    // engine in use even when nothing was selected.
    activeIndex = peer->getCurrentRenderingEngine();
    activeEngine = juce::isPositiveAndBelow (activeIndex, engines.size()) ? engines[activeIndex]
                                                                           : juce::String ("unknown");
    applied = true;
    return true;
}
} // namespace halvorn::ui
