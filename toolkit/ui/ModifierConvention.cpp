// The host-dependent modifier convention, computed once per process.
#include "toolkit/ui/ModifierConvention.h"

#include "toolkit/ui/Juce7Compat.h"

namespace halvorn::ui
{
namespace
{
// Points at the innermost live scope's copy; null means the host's convention is used.
const ModifierConvention* overridden = nullptr;
}

ModifierConvention ModifierConvention::forHost (bool isProTools) noexcept
{
    if (isProTools)
        return { juce::ModifierKeys::commandModifier, juce::ModifierKeys::altModifier };

    return { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::commandModifier };
}

ScopedModifierConvention::ScopedModifierConvention (ModifierConvention c) noexcept
    : convention (c), previous (overridden)
{
    overridden = &convention;
}

ScopedModifierConvention::~ScopedModifierConvention()
{
    // Restores the outer scope, so scopes must end in reverse order of creation.
    overridden = previous;
}

const ModifierConvention& getModifierConvention()
{
    if (overridden != nullptr)
        return *overridden;

    // Computed on the first call made without an override and never again; later overrides only
    // shadow it.
    static const ModifierConvention hostConvention = ModifierConvention::forHost (compat::isHostProTools());
    return hostConvention;
}
} // namespace halvorn::ui
