// Which modifier keys mean fine drag and click-to-reset, chosen by host.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvorn::ui
{
/** Pro Tools reserves command/ctrl for fine adjustment and alt for reset; everywhere else
    shift drags fine and command/ctrl resets. Wheel and arrow fine steps use shift in every
    host. The masks are juce::ModifierKeys flags. */
struct ModifierConvention
{
    int fineModifiers = juce::ModifierKeys::shiftModifier;
    int resetModifiers = juce::ModifierKeys::commandModifier;

    static ModifierConvention forHost (bool isProTools) noexcept;
};

/** While alive, getModifierConvention() returns the given convention instead of the host's,
    so that a test can play a host. Message thread only. */
class ScopedModifierConvention
{
public:
    explicit ScopedModifierConvention (ModifierConvention convention) noexcept;
    ~ScopedModifierConvention();

    ScopedModifierConvention (const ScopedModifierConvention&) = delete;
    ScopedModifierConvention& operator= (const ScopedModifierConvention&) = delete;

private:
    ModifierConvention convention;
    const ModifierConvention* previous;
};

/** The process-wide convention, worked out from the host once. */
const ModifierConvention& getModifierConvention();

/** A press that drags, steps or resets a control: the left button without the right, which
    would open a menu instead. */
inline bool isLeftPressOnly (const juce::ModifierKeys& mods) noexcept
{
    return mods.isLeftButtonDown() && ! mods.isRightButtonDown();
}
} // namespace halvorn::ui
