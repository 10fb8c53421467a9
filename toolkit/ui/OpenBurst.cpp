// The list of open bursts, and ending those of one undo history.
#include "toolkit/ui/OpenBurst.h"

#include <algorithm>
#include <vector>

namespace halvorn::ui
{
namespace
{
/** Every listed burst of the process: the windows of several plug-in instances share it, each
    reaching only its own history's. */
std::vector<OpenBurst*>& listed()
{
    static std::vector<OpenBurst*> bursts;
    return bursts;
}
} // namespace

OpenBurst::~OpenBurst()
{
    closed();
}

void OpenBurst::opened (const juce::UndoManager* historyToUse, std::function<void()> endIt)
{
    closed();

    if (historyToUse == nullptr)
        return;

    history = historyToUse;
    endBurst = std::move (endIt);
    listed().push_back (this);
}

void OpenBurst::closed() noexcept
{
    auto& bursts = listed();
    bursts.erase (std::remove (bursts.begin(), bursts.end(), this), bursts.end());
    history = nullptr;
}

bool OpenBurst::isListed() const noexcept
{
    const auto& bursts = listed();
    return std::find (bursts.begin(), bursts.end(), this) != bursts.end();
}

void OpenBurst::endAll (const juce::UndoManager* historyToEnd)
{
    if (historyToEnd == nullptr)
        return;

    std::vector<OpenBurst*> toEnd;

    for (auto* burst : listed())
        if (burst->history == historyToEnd)
            toEnd.push_back (burst);

    for (auto* burst : toEnd)
    {
        // Ending one may have closed or deleted another; a listed one is alive.
        if (! burst->isListed() || burst->history != historyToEnd)
            continue;

        const auto end = std::move (burst->endBurst);
        burst->closed();

        if (end != nullptr)
            end();
    }
}
} // namespace halvorn::ui
