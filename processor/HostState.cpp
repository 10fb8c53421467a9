// Host state and A/B compare slots of the processor: saving, loading, switching and copying.
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/StateBlob.h"
#include "processor/StateIDs.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
// The parameter tree's own names, fixed by juce::AudioProcessorValueTreeState and the constructor.
const juce::Identifier parametersType { "PARAMETERS" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

const juce::Identifier slotIsBProperty { "slotIsB" };
const juce::Identifier programProperty { "program" };

bool isFiniteAsFloat (double value) noexcept
{
    return std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max();
}

float plainDefaultOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue()));
}
} // namespace

//==============================================================================
juce::ValueTree LumarestDelayAudioProcessor::takeSlotChild (juce::ValueTree& tree, const juce::Identifier& key)
{
    const auto wrapper = tree.getChildWithName (key);

    if (! wrapper.isValid())
        return {};

    auto slot = wrapper.getChild (0).createCopy();

    // A second wrapper of the same key would otherwise stay in the live state and, being first,
    // shadow the freshly written slot when the state is saved and loaded again.
    for (auto i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (key))
            tree.removeChild (i, nullptr);

    return slot;
}

void LumarestDelayAudioProcessor::appendSlotChild (juce::ValueTree& tree, const juce::Identifier& key,
                                                   const juce::ValueTree& slotTree)
{
    if (! slotTree.isValid())
        return;

    juce::ValueTree wrapper (key);
    wrapper.appendChild (slotTree.createCopy(), nullptr);
    tree.appendChild (wrapper, nullptr);
}

void LumarestDelayAudioProcessor::repairNonFiniteValues (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (! child.hasType (paramType) || isFiniteAsFloat ((double) child.getProperty (valueProperty, 0.0)))
            continue;

        if (auto* parameter = valueTreeState.getParameter (child.getProperty (idProperty).toString()))
            child.setProperty (valueProperty, plainDefaultOf (*parameter), nullptr);
    }
}

std::vector<std::optional<float>> LumarestDelayAudioProcessor::valuesIn (const juce::ValueTree& tree) const
{
    // What JUCE's replaceState would set: every child that names a parameter gives its value,
    // whatever the child's type, the last one standing; a parameter that none names goes back to
    // its default. Each becomes a value its parameter can hold (a switch 0 or 1), one that is not
    // finite the default. Only what changes is listed.
    const auto& parameters = getParameters();
    std::vector<std::optional<double>> plain ((size_t) parameters.size());

    for (const auto& child : tree)
        if (auto* parameter = valueTreeState.getParameter (child.getProperty (idProperty).toString()))
            plain[(size_t) parameter->getParameterIndex()] = (double) child.getProperty (valueProperty, plainDefaultOf (*parameter));

    std::vector<std::optional<float>> values ((size_t) parameters.size());

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);

        if (ranged == nullptr)
            continue;

        const auto given = plain[(size_t) i].value_or (plainDefaultOf (*ranged));
        auto value = juce::jlimit (0.0f, 1.0f, ranged->convertTo0to1 (isFiniteAsFloat (given) ? (float) given : plainDefaultOf (*ranged)));

        if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
            value = value >= 0.5f ? 1.0f : 0.0f;

        if (value != ranged->getValue())
            values[(size_t) i] = value;
    }

    return values;
}

juce::ValueTree LumarestDelayAudioProcessor::extrasOf (const juce::ValueTree& tree) const
{
    juce::ValueTree extras (tree.getType());
    extras.copyPropertiesFrom (tree, nullptr);

    for (const auto& child : tree)
        if (valueTreeState.getParameter (child.getProperty (idProperty).toString()) == nullptr)
            extras.appendChild (child.createCopy(), nullptr);

    return extras;
}

juce::ValueTree LumarestDelayAudioProcessor::liveState()
{
    auto live = valueTreeState.copyState();

    for (int i = 0; i < liveExtras.getNumProperties(); ++i)
    {
        const auto name = liveExtras.getPropertyName (i);
        live.setProperty (name, liveExtras[name], nullptr);
    }

    for (const auto& child : liveExtras)
        live.appendChild (child.createCopy(), nullptr);

    return live;
}

juce::int64 LumarestDelayAudioProcessor::beginOverwrite()
{
    const juce::ScopedLock lock (slotLock);
    return stateWrites.overtake();
}

bool LumarestDelayAudioProcessor::setValues (const std::vector<std::optional<float>>& values, juce::int64 write)
{
    const auto& parameters = getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        if (const auto& value = values[(size_t) i])
            if (! stateWrites.setValue (*parameters[i], *value, write))
                return false;

    return true;
}

bool LumarestDelayAudioProcessor::putInPlace (const juce::ValueTree& tree, juce::int64 write,
                                              const std::function<void (const juce::ValueTree& live)>& withTheSlots)
{
    {
        const juce::ScopedLock lock (slotLock);

        // A write begun meanwhile stands whole.
        if (stateWrites.latest() != write)
            return false;

        if (tree.isValid())
            liveExtras = extrasOf (tree);

        withTheSlots (liveState());
        stateWrites.noteReplaced();
        keepReplacedStateForSaves();
    }

    if (tree.isValid())
    {
        ++stateReplacements;

        // Older steps would undo into a state that no longer exists.
        editRecorder.forgetAll();
    }

    return true;
}

LumarestDelayAudioProcessor::SavedState LumarestDelayAudioProcessor::takeSavedState()
{
    const auto isB = slotIsB.load();
    return { liveState(), (isB ? slotA : slotB).createCopy(), isB, pingPongCollapse.load(), currentProgram.load() };
}

void LumarestDelayAudioProcessor::keepReplacedStateForSaves()
{
    // The writes still under way (the one that overtook them) stop at their next value; until
    // they end, a save holds the new state rather than the one they began from, which is gone.
    if (stateWrites.isUnderWay())
        stateBeforeWrites = takeSavedState();
}

bool LumarestDelayAudioProcessor::isMixLocked() const noexcept
{
    return valueTreeState.getRawParameterValue (ParamIDs::mixLock)->load() > 0.5f;
}

//==============================================================================
void LumarestDelayAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SavedState state;

    {
        // One snapshot: a load, a switch, a programme or an undo on another thread must not come
        // between the live values, the slots, the programme and the collapse flag. A programme
        // or an undo under way is saved as the state it began from.
        const juce::ScopedLock lock (slotLock);

        if (stateWrites.isUnderWay())
            state = { stateBeforeWrites.live.createCopy(), stateBeforeWrites.waiting.createCopy(),
                      stateBeforeWrites.isB, stateBeforeWrites.collapse, stateBeforeWrites.program };
        else
            state = takeSavedState();
    }

    auto& saveTree = state.live;
    repairNonFiniteValues (saveTree);
    const auto liveCopy = saveTree.createCopy();
    repairNonFiniteValues (state.waiting);

    saveTree.setProperty (slotIsBProperty, state.isB, nullptr);
    saveTree.setProperty (programProperty, state.program, nullptr);
    saveTree.setProperty (StateIDs::pingPongCollapse, state.collapse ? 1 : 0, nullptr);
    appendSlotChild (saveTree, StateIDs::slotA, state.isB ? state.waiting : liveCopy);
    appendSlotChild (saveTree, StateIDs::slotB, state.isB ? liveCopy : state.waiting);

    if (const auto xml = saveTree.createXml())
        copyXmlToBinary (*xml, destData);
}

void LumarestDelayAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StateBlob::readXml (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || ! tree.hasType (parametersType))
        return;

    auto loadedA = takeSlotChild (tree, StateIDs::slotA);
    auto loadedB = takeSlotChild (tree, StateIDs::slotB);

    repairNonFiniteValues (tree);

    if (loadedA.isValid())
        repairNonFiniteValues (loadedA);

    if (loadedB.isValid())
        repairNonFiniteValues (loadedB);

    const auto loadedIsB = (bool) tree.getProperty (slotIsBProperty, false);
    const auto loadedProgram = (int) tree.getProperty (programProperty, 0);
    const auto loadedCollapse = (int) tree.getProperty (StateIDs::pingPongCollapse, 0);
    tree.removeProperty (StateIDs::pingPongCollapse, nullptr);

    // The live values and the slots change together, as one state for a save on another thread;
    // a host that saves from inside the load, as it hears a value, saves the state before it. No
    // lock is held while the host hears a value: it may save or load then, on any thread.
    const lmr::StateWrites::Scope write (stateWrites);
    const auto number = beginOverwrite();

    // A load, a switch or a programme begun meanwhile (from inside a notice, or on another
    // thread) overtakes this one and stands whole.
    if (! setValues (valuesIn (tree), number))
        return;

    putInPlace (tree, number, [&] (const juce::ValueTree& live)
    {
        pingPongCollapse = loadedCollapse >= 1;
        slotIsB = loadedIsB;
        currentProgram = juce::jlimit (0, getNumPrograms() - 1, loadedProgram);
        slotA = loadedA.isValid() ? loadedA : live;
        slotB = loadedB.isValid() ? loadedB : live.createCopy();
    });
}

//==============================================================================
void LumarestDelayAudioProcessor::switchToSlot (bool toB)
{
    int programmeBefore = 0;

    {
        // The live values and the slots change together, as one state for a save on another
        // thread or from inside the switch; the host hears of the programme once both have.
        const lmr::StateWrites::Scope write (stateWrites);
        juce::int64 number = 0;
        juce::ValueTree left, target;

        {
            const juce::ScopedLock lock (slotLock);

            if (slotIsB.load() == toB)
                return;

            number = stateWrites.overtake();

            // The state the switch leaves is the one that stood before the writes under way.
            left = stateBeforeWrites.live.createCopy();
            left.setProperty (programProperty, stateBeforeWrites.program, nullptr);
            target = (toB ? slotB : slotA).createCopy();
        }

        // A target that is not a parameter tree changes the active slot and the programme only.
        const auto applies = target.isValid() && target.hasType (parametersType);

        if (applies)
        {
            auto values = valuesIn (target);

            // Under the Mix Lock the mix stays as it is.
            if (isMixLocked())
                values[(size_t) valueTreeState.getParameter (ParamIDs::mix)->getParameterIndex()].reset();

            if (! setValues (values, number))
                return;
        }

        const auto switched = putInPlace (applies ? target : juce::ValueTree(), number, [&] (const juce::ValueTree&)
        {
            (toB ? slotA : slotB) = left;
            slotIsB = toB;
            programmeBefore = currentProgram.exchange (juce::jlimit (0, getNumPrograms() - 1, (int) target.getProperty (programProperty, 0)));
        });

        if (! switched)
            return;
    }

    announceProgrammeChange (programmeBefore);
}

void LumarestDelayAudioProcessor::copyActiveSlotToOther()
{
    const juce::ScopedLock lock (slotLock);
    auto liveCopy = liveState();
    liveCopy.setProperty (programProperty, currentProgram.load(), nullptr);
    (slotIsB.load() ? slotA : slotB) = liveCopy;
}

juce::ValueTree LumarestDelayAudioProcessor::getWaitingSlot()
{
    const juce::ScopedLock lock (slotLock);
    return (slotIsB.load() ? slotA : slotB).createCopy();
}

void LumarestDelayAudioProcessor::setWaitingSlot (const juce::ValueTree& state)
{
    if (! state.isValid() || ! state.hasType (parametersType))
        return;

    auto copy = state.createCopy();
    const juce::ScopedLock lock (slotLock);
    (slotIsB.load() ? slotA : slotB) = copy;
}

void LumarestDelayAudioProcessor::setCurrentProgramIndex (int index)
{
    int before = 0;

    {
        const juce::ScopedLock lock (slotLock);

        // An index the window gives back (with an undone or redone programme) belongs to the
        // values it was filed with: a state loaded since stands with its own.
        if (editRecorder.isOvertaken())
            return;

        before = currentProgram.exchange (juce::jlimit (0, getNumPrograms() - 1, index));
    }

    announceProgrammeChange (before);
}

void LumarestDelayAudioProcessor::announceProgrammeChange (int programmeBefore)
{
    // A VST3 host follows the programme through a parameter of its own and hears of a change
    // made in the window only this way. Not called when the host chose the programme itself.
    if (currentProgram.load() != programmeBefore)
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}.withProgramChanged (true));
}
