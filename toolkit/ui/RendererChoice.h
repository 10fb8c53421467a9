// Picks the window's rendering engine once: software unless an environment switch asks for native.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvorn::ui
{
/** Made once per editor, from its visibility and hierarchy notifications, on the first call at
    which the window has a native peer. HALVORN_ENABLE_NATIVE_RENDERER asks for the platform's
    renderer, HALVORN_FORCE_SOFTWARE_RENDERER overrules it; a value counts when it is a
    non-zero integer. */
struct RendererChoice
{
    juce::String availableEngines;   // the peer's engine names joined with ", "
    juce::String activeEngine;
    int activeIndex = -1;
    bool nativeRequested = false;
    bool nativeApplied = false;
    bool applied = false;

    /** Returns true only on the call that made the choice. */
    bool apply (juce::Component& editor);

    /** What a choice does with a list of engine names and the two switches' texts. */
    struct Decision
    {
        bool nativeRequested = false;
        int engineToSelect = -1;   // -1: leave the peer's engine as it is
        bool nativeApplied = false;
    };

    static Decision decide (const juce::StringArray& engines,
                            const juce::String& enableNativeValue,
                            const juce::String& forceSoftwareValue);

    /** The integer value of a switch's text: leading blanks, an optional sign and digits; 0
        when unset, empty or not a number. */
    static bool isSwitchOn (const juce::String& value) noexcept;
};
} // namespace halvorn::ui
