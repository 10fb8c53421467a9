// Host state and A/B compare slots of the processor: saving, loading, switching and copying.
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/StateBlob.h"
#include "processor/StateIDs.h"

#include <cmath>
#include <limits>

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

void LumarestDelayAudioProcessor::snapBooleanParameters()
{
    for (auto* parameter : getParameters())
    {
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) == nullptr)
            continue;

        const auto value = parameter->getValue();
        const auto target = value >= 0.5f ? 1.0f : 0.0f; // NaN compares false and becomes off

        if (value != target)
            parameter->setValue (target);
    }
}

void LumarestDelayAudioProcessor::resetNonFiniteParameters()
{
    // JUCE applies every child of the state that names a parameter, whatever its type, so a
    // foreign child can still carry a NaN past repairNonFiniteValues; and a switch snapped with
    // setValue leaves the tree's raw value behind. Both are put right here, with the host told.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        const auto* raw = valueTreeState.getRawParameterValue (ranged->paramID);
        const auto value = ranged->getValue();

        if (! std::isfinite (value))
            ranged->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, ranged->getDefaultValue()));
        else if (raw != nullptr && ! std::isfinite (raw->load()))
            ranged->setValueNotifyingHost (value);
    }
}

void LumarestDelayAudioProcessor::replaceLiveState (const juce::ValueTree& newState)
{
    valueTreeState.replaceState (newState);
    snapBooleanParameters();
    resetNonFiniteParameters();
    ++stateReplacements;

    // Older steps would undo into a state that no longer exists.
    editRecorder.forgetAll();
}

LumarestDelayAudioProcessor::SavedState LumarestDelayAudioProcessor::takeSavedState()
{
    const auto isB = slotIsB.load();
    return { valueTreeState.copyState(), (isB ? slotA : slotB).createCopy(), isB, pingPongCollapse.load(), currentProgram.load() };
}

void LumarestDelayAudioProcessor::keepReplacedStateForSaves()
{
    // A programme or an undo under way on another thread goes on over the new state; until it
    // ends, a save holds the new state rather than the one it began from, which is gone.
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
    // a host that saves from inside the load, as it hears a value, saves the state before it.
    const lmr::StateWrites::Scope write (stateWrites);
    const juce::ScopedLock lock (slotLock);
    pingPongCollapse = loadedCollapse >= 1;
    replaceLiveState (tree);
    const auto liveCopy = valueTreeState.copyState();

    slotIsB = loadedIsB;
    currentProgram = juce::jlimit (0, getNumPrograms() - 1, loadedProgram);
    slotA = loadedA.isValid() ? loadedA : liveCopy.createCopy();
    slotB = loadedB.isValid() ? loadedB : liveCopy.createCopy();
    keepReplacedStateForSaves();
}

//==============================================================================
void LumarestDelayAudioProcessor::switchToSlot (bool toB)
{
    int programmeBefore = 0;

    {
        // The live values and the slots change together, as one state for a save on another
        // thread or from inside the switch; the host hears of the programme once both have.
        const lmr::StateWrites::Scope write (stateWrites);
        const juce::ScopedLock lock (slotLock);

        if (slotIsB.load() == toB)
            return;

        auto liveCopy = valueTreeState.copyState();
        liveCopy.setProperty (programProperty, currentProgram.load(), nullptr);
        (toB ? slotA : slotB) = liveCopy;
        slotIsB = toB;
        const auto target = (toB ? slotB : slotA).createCopy();
        programmeBefore = currentProgram.exchange (juce::jlimit (0, getNumPrograms() - 1, (int) target.getProperty (programProperty, 0)));

        if (target.isValid() && target.hasType (parametersType))
        {
            auto* mix = valueTreeState.getParameter (ParamIDs::mix);
            const auto keepMix = isMixLocked();
            const auto heldMix = valueTreeState.getRawParameterValue (ParamIDs::mix)->load();

            replaceLiveState (target);

            if (keepMix && std::isfinite (heldMix))
                mix->setValueNotifyingHost (mix->convertTo0to1 (heldMix));
        }

        keepReplacedStateForSaves();
    }

    announceProgrammeChange (programmeBefore);
}

void LumarestDelayAudioProcessor::copyActiveSlotToOther()
{
    const juce::ScopedLock lock (slotLock);
    auto liveCopy = valueTreeState.copyState();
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
