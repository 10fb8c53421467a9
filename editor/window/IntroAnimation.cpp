// The window's opening animation: the header, then the footer, fade and rise into place while
// the stage lights up.
#include "editor/window/IntroAnimation.h"

#include "toolkit/ui/ColourTransition.h"

#include <algorithm>

float IntroAnimation::lengthMs() const noexcept
{
    // With the window's three groups, 2 × 40 + 280 = 360 ms, so the 520 ms floor sets the length.
    return std::max (520.0f, (float) (groupCount - 1) * staggerMs + durationMs);
}

void IntroAnimation::advance (float dtMs) noexcept
{
    if (mode == pending)
    {
        mode = running;
        return;
    }

    if (mode != running)
        return;

    // A negative frame time adds nothing, so the animation never runs backwards.
    elapsedMs += std::max (dtMs, 0.0f);

    if (elapsedMs >= lengthMs())
        mode = done;
}

IntroAnimation::Look IntroAnimation::evaluate() const noexcept
{
    Look look;

    if (mode == done)
        return look;

    if (mode == pending)
    {
        look.headerAlpha = look.footerAlpha = 0.0f;
        look.headerOffset = look.footerOffset = offsetPx;
        look.reveal = 0.0f;
        return look;
    }

    using halvorn::ui::easeTransition;
    const auto span = std::max (durationMs, 1.0f);
    look.headerAlpha = easeTransition ((elapsedMs - (float) std::min (groupCount - 1, 0) * staggerMs) / span);
    // The footer waits min (groupCount - 1, 2) staggers: with three groups it starts 80 ms after
    // the header.
    look.footerAlpha = easeTransition ((elapsedMs - (float) std::min (groupCount - 1, 2) * staggerMs) / span);
    look.headerOffset = (1.0f - look.headerAlpha) * offsetPx;
    look.footerOffset = (1.0f - look.footerAlpha) * offsetPx;

    const auto m = lengthMs();
    // The stage's reveal starts at 30% of the length and takes the remaining 70%: over 520 ms,
    // from 156 ms to the end.
    look.reveal = std::clamp (easeTransition ((elapsedMs - 0.3f * m) / std::max (0.7f * m, 1.0f)), 0.0f, 1.0f);
    return look;
}
