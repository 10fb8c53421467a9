// The wheel and arrow-key bursts whose host gesture is open, listed by the undo history they feed.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace halvorn::ui
{
/** A burst of wheel notches or arrow presses keeps its host gesture, and the undo step its
    changes go to, open until it has been idle for a while. A change that begins a step of its
    own meanwhile would take the burst's later notches into that step. So each burst source owns
    one OpenBurst and marks it opened and closed with its gesture; while open it is listed under
    the undo history its changes go to, and whatever begins a step of its own in that history
    ends the listed bursts first (endAll). Message thread only. */
class OpenBurst
{
public:
    OpenBurst() = default;
    ~OpenBurst();

    /** Lists the burst under that history (nothing is listed without one) with what ends it:
        a call that ends the source's gesture, safe to make after the source is gone. */
    void opened (const juce::UndoManager* history, std::function<void()> endBurst);

    /** Takes it off the list, as its gesture ends. */
    void closed() noexcept;

    bool isListed() const noexcept;

    /** Ends every listed burst of that history, each as its own source ends it: the host hears
        the gesture end and the source hands its changes to the burst's own step. Any of them may
        delete anything on the way, this list's other sources included. */
    static void endAll (const juce::UndoManager* history);

private:
    const juce::UndoManager* history = nullptr;
    std::function<void()> endBurst;

    JUCE_DECLARE_NON_COPYABLE (OpenBurst)
};
} // namespace halvorn::ui
