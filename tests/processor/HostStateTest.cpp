// Host state and A/B slots: the saved blob, loading it back, slot switching and copying, crafted
// and damaged blobs.
#include "processor/LumarestDelayAudioProcessor.h"
#include "processor/StateBlob.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/ChildProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using processortest::editInTheWindow;
using processortest::plainValue;
using processortest::setPlain;

using Processor = LumarestDelayAudioProcessor;

// Returns exactly what the host would store for the processor.
juce::MemoryBlock save (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Hands the block to the processor as a host would, with the size narrowed to int.
void load (Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Uses JUCE's reader for the header-plus-XML format, so a blob that the processor would reject
// usually comes back null here too.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Packs an edited XML tree back into the same binary format so altered states can be loaded.
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Searches only the direct PARAM children of the given tree. For a slot's values, pass the tree
// inside the slot's wrapper. Returns null if no child has the id.
juce::XmlElement* paramIn (juce::XmlElement& tree, const juce::String& id)
{
    for (auto* child : tree.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;

    return nullptr;
}

// Each slot wrapper holds the slot's parameter tree as its first child. This returns that tree, or
// null if the wrapper is missing or empty.
juce::XmlElement* slotIn (juce::XmlElement& root, const char* wrapper)
{
    auto* element = root.getChildByName (wrapper);
    return element != nullptr ? element->getFirstChildElement() : nullptr;
}

// A missing parameter yields NaN, so a comparison against an expected number fails instead of
// passing on a zero.
double storedValue (juce::XmlElement& tree, const juce::String& id)
{
    auto* param = paramIn (tree, id);
    return param != nullptr ? param->getDoubleAttribute ("value") : std::numeric_limits<double>::quiet_NaN();
}

// Every parameter finite and inside its range, both as the host sees it and as the audio thread reads it.
void expectAllParametersSound (Processor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto normalised = ranged->getValue();
        const auto raw = plainValue (p, ranged->paramID);
        const auto& range = ranged->getNormalisableRange();

        ASSERT_TRUE (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f)
            << ranged->paramID << " " << normalised;
        ASSERT_TRUE (std::isfinite (raw) && raw >= range.start && raw <= range.end) << ranged->paramID << " " << raw;
    }
}

// In a fresh save, the root holds 55 PARAM children followed by the lmrSlotA and lmrSlotB
// wrappers, in that order. Each wrapper holds a full 55-parameter tree at the defaults, for
// example a_time 500 and b_level -3.
TEST (HostState, FreshInstanceSavesBothSlotsAtRevisionOne)
{
    Processor p;
    const auto block = save (p);
    const auto* bytes = static_cast<const char*> (block.getData());

    // The blob must be larger than 9 bytes so the header reads and the last-byte read below stay
    // in bounds.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The header is the magic, then a little-endian length that excludes the 4 magic bytes, the 4
    // length bytes and the final zero byte. A 1009-byte blob stores 1000.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getStringAttribute ("slotIsB"), "0");
    EXPECT_EQ (xml->getStringAttribute ("program"), "0");
    EXPECT_EQ (xml->getStringAttribute ("lmrDspRev"), "1");

    ASSERT_EQ (xml->getNumChildElements(), 57);
    for (int i = 0; i < 55; ++i)
        EXPECT_TRUE (xml->getChildElement (i)->hasTagName ("PARAM"));

    EXPECT_TRUE (xml->getChildElement (55)->hasTagName ("lmrSlotA"));
    EXPECT_TRUE (xml->getChildElement (56)->hasTagName ("lmrSlotB"));

    for (auto* wrapper : { "lmrSlotA", "lmrSlotB" })
    {
        auto* slot = slotIn (*xml, wrapper);
        ASSERT_NE (slot, nullptr) << wrapper;
        EXPECT_EQ (slot->getTagName(), "PARAMETERS");
        EXPECT_EQ (slot->getNumChildElements(), 55);
        EXPECT_NEAR (storedValue (*slot, "a_time"), 500.0, 1.0e-3);
        EXPECT_NEAR (storedValue (*slot, "b_level"), -3.0, 1.0e-3);
    }
}

// Saving copies the live values into the active slot first. Slot A shows the edited 123 while
// waiting slot B keeps the default 500.
TEST (HostState, SavingWritesTheLiveStateIntoTheActiveSlot)
{
    Processor p;
    setPlain (p, "a_time", 123.0f);

    auto xml = xmlOf (save (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_NEAR (storedValue (*xml, "a_time"), 123.0, 1.0e-3);
    EXPECT_NEAR (storedValue (*slotIn (*xml, "lmrSlotA"), "a_time"), 123.0, 1.0e-3);
    EXPECT_NEAR (storedValue (*slotIn (*xml, "lmrSlotB"), "a_time"), 500.0, 1.0e-3);
}

// Each slot keeps its own programme index as well as its values. The edit made in B (b_feedback
// 77) never leaks into A, and A's edit (a_time 123) never leaks into B, where a_time stays at 500.
TEST (HostState, BothSlotsAndTheirProgrammesSurviveASaveAndLoad)
{
    Processor source;
    source.setCurrentProgram (5);
    setPlain (source, "a_time", 123.0f);
    source.switchToSlot (true);
    source.setCurrentProgram (7);
    setPlain (source, "b_feedback", 77.0f);

    Processor restored;
    load (restored, save (source));

    EXPECT_TRUE (restored.slotIsB.load());
    EXPECT_EQ (restored.getCurrentProgram(), 7);
    EXPECT_NEAR (plainValue (restored, "b_feedback"), 77.0f, 1.0e-3f);
    EXPECT_NEAR (plainValue (restored, "a_time"), 500.0f, 1.0e-3f);

    restored.switchToSlot (false);

    EXPECT_FALSE (restored.slotIsB.load());
    EXPECT_EQ (restored.getCurrentProgram(), 5);
    EXPECT_NEAR (plainValue (restored, "a_time"), 123.0f, 1.0e-3f);
    EXPECT_NEAR (plainValue (restored, "a_character"), 2.0f, 1.0e-3f); // from programme 5
    EXPECT_NEAR (plainValue (restored, "b_feedback"), 25.0f, 1.0e-3f);

    restored.switchToSlot (true);
    EXPECT_EQ (restored.getCurrentProgram(), 7);
    EXPECT_NEAR (plainValue (restored, "b_feedback"), 77.0f, 1.0e-3f);
}

// Switching to the slot that is already active is a no-op. The programme and values stay, and the
// undo step recorded by editInTheWindow survives.
TEST (HostState, SwitchingToTheActiveSlotChangesNothing)
{
    Processor p;
    p.setCurrentProgram (3);
    editInTheWindow (p, "a_time", 100.0f);

    p.switchToSlot (false);

    EXPECT_FALSE (p.slotIsB.load());
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_NEAR (plainValue (p, "a_time"), 100.0f, 1.0e-3f);
    EXPECT_TRUE (p.undoManager.canUndo()); // the live state was not replaced
}

// lockedLive is mixLock in the live state at the moment of the switch. lockedInTarget is mixLock
// as stored in slot B, the slot being switched to.
struct MixLockCase
{
    const char* label;
    bool lockedLive, lockedInTarget;
    float expectedMix;
};

void PrintTo (const MixLockCase& c, std::ostream* os) { *os << c.label; }

class MixLockAcrossSwitch : public ::testing::TestWithParam<MixLockCase> {};

// Slot B receives mix 10 with the target's lock, and then the live slot A moves to mix 40 with its
// own lock. The live lock alone decides the mix: when locked, 40 stays; otherwise B's 10 arrives.
// The lock itself always comes from B. For example, LockedTargetOnly ends at mix 10 with the lock
// on.
TEST_P (MixLockAcrossSwitch, KeepsTheMixOnlyWhileTheLockWasOn)
{
    const auto& c = GetParam();
    Processor p;
    setPlain (p, "mix", 10.0f);
    setPlain (p, "mixLock", c.lockedInTarget ? 1.0f : 0.0f);
    p.copyActiveSlotToOther();
    setPlain (p, "mix", 40.0f);
    setPlain (p, "mixLock", c.lockedLive ? 1.0f : 0.0f);

    p.switchToSlot (true);

    EXPECT_NEAR (plainValue (p, "mix"), c.expectedMix, 1.0e-4f);
    EXPECT_EQ (plainValue (p, "mixLock"), c.lockedInTarget ? 1.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Cases, MixLockAcrossSwitch,
                          ::testing::Values (MixLockCase { "LockedBoth", true, true, 40.0f },
                                             MixLockCase { "Unlocked", false, false, 10.0f },
                                             MixLockCase { "LockedLiveOnly", true, false, 40.0f },
                                             MixLockCase { "LockedTargetOnly", false, true, 10.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// The copy captures everything live, including programme 9 and the bypass switch. After every
// value is scrambled to 0.2, switching to B must give back each value exactly as copyState held
// it.
TEST (HostState, CopyThenSwitchShowsExactlyTheStateThatWasLive)
{
    Processor p;
    p.setCurrentProgram (9);
    setPlain (p, "a_time", 321.0f);
    setPlain (p, "bypass", 1.0f);
    const auto before = p.valueTreeState.copyState();

    p.copyActiveSlotToOther();
    // Copying leaves the active slot where it was. Only the waiting slot is overwritten.
    EXPECT_FALSE (p.slotIsB.load());

    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (0.2f);

    p.switchToSlot (true);

    EXPECT_EQ (p.getCurrentProgram(), 9);

    for (const auto& child : before)
    {
        const auto id = child.getProperty ("id").toString();
        EXPECT_FLOAT_EQ (plainValue (p, id), (float) child.getProperty ("value")) << id;
    }
}

// The test runs once with A active and once with B active. getWaitingSlot returns a copy, so
// writing into it never reaches the slot. setWaitingSlot restores a tree that COPY replaced, but
// ignores a tree of another type or an invalid one. Through all of this, the live state and the
// active-slot flag stay unchanged.
TEST (HostState, TheWaitingSlotCanBeReadAndPutBackWithoutTouchingTheLiveState)
{
    for (const auto inB : { false, true })
    {
        Processor p;
        p.switchToSlot (inB);
        setPlain (p, "a_time", 321.0f);
        const auto live = p.valueTreeState.copyState().toXmlString();

        // A copy: changing it leaves the slot alone.
        auto waiting = p.getWaitingSlot();
        ASSERT_TRUE (waiting.isValid());
        const auto waitingXml = waiting.toXmlString();
        waiting.setProperty ("scribble", 1, nullptr);
        EXPECT_EQ (p.getWaitingSlot().toXmlString(), waitingXml);

        p.copyActiveSlotToOther();
        EXPECT_NE (p.getWaitingSlot().toXmlString(), waitingXml);

        // What COPY overwrote comes back; a tree that is no parameter state is turned away.
        p.setWaitingSlot (juce::ValueTree::fromXml (waitingXml));
        EXPECT_EQ (p.getWaitingSlot().toXmlString(), waitingXml);
        p.setWaitingSlot (juce::ValueTree ("SOMETHING"));
        p.setWaitingSlot ({});
        EXPECT_EQ (p.getWaitingSlot().toXmlString(), waitingXml);

        EXPECT_EQ (p.slotIsB.load(), inB);
        EXPECT_EQ (p.valueTreeState.copyState().toXmlString(), live);
    }
}

// setCurrentProgramIndex only records the index, clamped to 0..44. It does not apply the
// programme's row, so the live values stay exactly as they were.
TEST (HostState, TheProgrammeIndexCanBeSetWithoutLoadingItAndStaysInRange)
{
    Processor p;
    setPlain (p, "a_time", 321.0f);
    const auto live = p.valueTreeState.copyState().toXmlString();

    for (const auto& [index, expected] : { std::pair { 7, 7 }, { -3, 0 }, { 45, 44 }, { 0, 0 } })
    {
        p.setCurrentProgramIndex (index);
        EXPECT_EQ (p.getCurrentProgram(), expected) << index;
    }

    EXPECT_EQ (p.valueTreeState.copyState().toXmlString(), live);
}

struct UndoCase
{
    const char* label;
    std::function<void (Processor&, const juce::MemoryBlock&)> action;
    bool clearsHistory;
};

void PrintTo (const UndoCase& c, std::ostream* os) { *os << c.label; }

class UndoHistory : public ::testing::TestWithParam<UndoCase> {};

// Loading and switching slots replace the live state and clear the undo history. Copying leaves
// the live state and its history as they are.
TEST_P (UndoHistory, IsClearedOnlyWhenTheLiveStateIsReplaced)
{
    Processor p;
    const auto saved = save (p);
    editInTheWindow (p, "a_time", 250.0f);
    ASSERT_TRUE (p.undoManager.canUndo());

    GetParam().action (p, saved);

    EXPECT_EQ (p.undoManager.canUndo(), ! GetParam().clearsHistory);
}

INSTANTIATE_TEST_SUITE_P (
    Actions, UndoHistory,
    ::testing::Values (UndoCase { "Load", [] (Processor& p, const juce::MemoryBlock& b) { load (p, b); }, true },
                       UndoCase { "Switch", [] (Processor& p, const juce::MemoryBlock&) { p.switchToSlot (true); }, true },
                       UndoCase { "Copy", [] (Processor& p, const juce::MemoryBlock&) { p.copyActiveSlotToOther(); }, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

struct ReplacementCase
{
    const char* label;
    std::function<void (Processor&, const juce::MemoryBlock&)> action;
    int replacements;
};

void PrintTo (const ReplacementCase& c, std::ostream* os) { *os << c.label; }

class StateReplacements : public ::testing::TestWithParam<ReplacementCase> {};

// A window lets go of the control the user holds when this count moves, so it must move for
// everything that rewrites the values as a whole and for nothing that leaves them alone.
TEST_P (StateReplacements, CountWhatRewroteTheValues)
{
    Processor p;
    const auto saved = save (p);
    const auto before = p.getStateReplacementCount();

    GetParam().action (p, saved);

    EXPECT_EQ (p.getStateReplacementCount() - before, GetParam().replacements);
}

INSTANTIATE_TEST_SUITE_P (
    Actions, StateReplacements,
    ::testing::Values (ReplacementCase { "Load", [] (Processor& p, const juce::MemoryBlock& b) { load (p, b); }, 1 },
                       ReplacementCase { "DamagedLoad", [] (Processor& p, const juce::MemoryBlock&)
                                         {
                                             // The text has no header, so the blob is rejected.
                                             // sizeof includes the string's terminating zero.
                                             const char junk[] = "not a state";
                                             p.setStateInformation (junk, (int) sizeof (junk));
                                         }, 0 },
                       ReplacementCase { "Switch", [] (Processor& p, const juce::MemoryBlock&) { p.switchToSlot (true); }, 1 },
                       ReplacementCase { "SwitchToTheActiveSlot", [] (Processor& p, const juce::MemoryBlock&) { p.switchToSlot (false); }, 0 },
                       ReplacementCase { "Copy", [] (Processor& p, const juce::MemoryBlock&) { p.copyActiveSlotToOther(); }, 0 },
                       ReplacementCase { "Programme", [] (Processor& p, const juce::MemoryBlock&) { p.setCurrentProgram (5); }, 1 },
                       ReplacementCase { "SameProgrammeAgain", [] (Processor& p, const juce::MemoryBlock&) { p.setCurrentProgram (0); }, 1 },
                       ReplacementCase { "OneParameter", [] (Processor& p, const juce::MemoryBlock&) { setPlain (p, "a_time", 250.0f); }, 0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

struct ProgrammeNoticeCase
{
    const char* label;
    std::function<void (Processor&)> action;
    int programmeAfter;
    bool announced;
};

void PrintTo (const ProgrammeNoticeCase& c, std::ostream* os) { *os << c.label; }

class ProgrammeNotices : public ::testing::TestWithParam<ProgrammeNoticeCase> {};

// The counter counts only processor-changed notices that carry programChanged and ignores every
// per-parameter notice.
struct ProgrammeNoticeCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++notices;
    }
    int notices = 0;
};

// A VST3 host shows the programme through a parameter of its own that it updates only when told,
// so a programme the window names (a load, an UNDO giving one back) or brings in with the other
// slot must be announced, or the host's programme list stays on the old one. A programme the
// host chose itself is not announced back to it.
TEST_P (ProgrammeNotices, TheHostHearsOfEveryProgrammeTheWindowNames)
{
    // After this setup, slot B waits holding programme 3 and A is live at programme 7. Each action
    // then either brings a different programme forward or does not.
    Processor p;
    p.setCurrentProgram (3);
    p.copyActiveSlotToOther();
    p.setCurrentProgram (7);

    ProgrammeNoticeCounter counter;
    p.addListener (&counter);
    GetParam().action (p);
    p.removeListener (&counter);

    EXPECT_EQ (p.getCurrentProgram(), GetParam().programmeAfter);
    EXPECT_EQ (counter.notices, GetParam().announced ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (
    Actions, ProgrammeNotices,
    ::testing::Values (ProgrammeNoticeCase { "IndexGivenBack", [] (Processor& p) { p.setCurrentProgramIndex (2); }, 2, true },
                       ProgrammeNoticeCase { "SameIndexAgain", [] (Processor& p) { p.setCurrentProgramIndex (7); }, 7, false },
                       ProgrammeNoticeCase { "SlotWithAnotherProgramme", [] (Processor& p) { p.switchToSlot (true); }, 3, true },
                       ProgrammeNoticeCase { "ActiveSlotAgain", [] (Processor& p) { p.switchToSlot (false); }, 7, false },
                       ProgrammeNoticeCase { "Copy", [] (Processor& p) { p.copyActiveSlotToOther(); }, 7, false },
                       ProgrammeNoticeCase { "ChosenByTheHost", [] (Processor& p) { p.setCurrentProgram (12); }, 12, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// A fresh instance runs with ping-pong collapse on. A blob without lmrDspRev loads as revision 0,
// turns the collapse off, and saves back as "0", so the older behaviour persists through later
// saves.
TEST (HostState, RevisionFromTheBlobReachesTheEngineAndIsSavedAgain)
{
    Processor p;
    EXPECT_TRUE (p.readGlobalParameters().pingPongCollapse);

    auto xml = xmlOf (save (p));
    xml->removeAttribute ("lmrDspRev");
    load (p, blobOf (*xml));

    EXPECT_FALSE (p.readGlobalParameters().pingPongCollapse);
    EXPECT_EQ (xmlOf (save (p))->getStringAttribute ("lmrDspRev"), "0");
}

// Hosts may save and load on their own thread while the editor switches and copies slots on the
// message thread; with the tree's lock only ever taken inside the slot lock this always finishes.
TEST (HostState, HostThreadStateCallsAndEditorSlotCallsRunSideBySide)
{
    Processor p;
    const auto blob = save (p);

    std::thread host ([&p, &blob]
    {
        for (int i = 0; i < 200; ++i)
        {
            load (p, i % 2 == 0 ? blob : save (p));
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        p.switchToSlot (i % 2 == 0);

        if (i % 3 == 0)
            p.copyActiveSlotToOther();
    }

    host.join();
    expectAllParametersSound (p);
}

/** A host saving on a thread of its own, over and over, while the message thread acts round
    after round (at least the given rounds, and until 200 saves are in). */
struct SaveRace
{
    // saves counts every save the host thread took during the race.
    int saves = 0, mixedUp = 0;   // mixedUp: saves that hold no whole state
};

// The host thread saves in a loop until told to stop, and each parsed save is judged by isWhole. A
// save that does not even parse counts as mixed up. The counters and the stop flag are atomic
// because both threads use them.
SaveRace raceSavesAgainst (Processor& p, int rounds, const std::function<bool (juce::XmlElement&)>& isWhole,
                           const std::function<void (int round)>& act)
{
    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 }, mixedUp { 0 };

    std::thread host ([&]
    {
        while (! done.load())
        {
            const auto xml = xmlOf (save (p));

            if (xml == nullptr || ! isWhole (*xml))
                ++mixedUp;

            ++saves;
        }
    });

    // The message thread runs at least the requested rounds and keeps going until 200 saves are
    // in. For example, with 2000 rounds but only 150 saves by then, it carries on until the host
    // thread catches up.
    for (int round = 0; round < rounds || saves.load() < 200; ++round)
        act (round);

    done = true;
    host.join();
    return { saves.load(), mixedUp.load() };
}

/** What the message thread does over and over while a host saves on its own thread. */
struct SaveRaceCase
{
    const char* label;
    int rounds;
    // act receives the round number and two prepared blobs to alternate between.
    std::function<void (Processor&, int round, const juce::MemoryBlock& withA, const juce::MemoryBlock& withB)> act;
};

void PrintTo (const SaveRaceCase& c, std::ostream* os) { *os << c.label; }

class SavesDuringSlotChanges : public ::testing::TestWithParam<SaveRaceCase> {};

// Slot A holds a_time 111 ms and slot B 999 ms, whichever is live. A save taken between the live
// values and the slots of two different moments puts one slot's values into both.
TEST_P (SavesDuringSlotChanges, EverySaveHoldsAsValuesInAAndBsInB)
{
    Processor p;
    setPlain (p, "a_time", 111.0f);
    p.switchToSlot (true);
    setPlain (p, "a_time", 999.0f);
    const auto withB = save (p);
    p.switchToSlot (false);
    const auto withA = save (p);

    const auto race = raceSavesAgainst (p, GetParam().rounds, [] (juce::XmlElement& xml)
    {
        auto* a = slotIn (xml, "lmrSlotA");
        auto* b = slotIn (xml, "lmrSlotB");
        return a != nullptr && b != nullptr && std::abs (storedValue (*a, "a_time") - 111.0) <= 1.0e-3
               && std::abs (storedValue (*b, "a_time") - 999.0) <= 1.0e-3;
    },
    [&] (int round) { GetParam().act (p, round, withA, withB); });

    EXPECT_GE (race.saves, 200);
    EXPECT_EQ (race.mixedUp, 0) << "of " << race.saves << " saves";
}

INSTANTIATE_TEST_SUITE_P (
    MessageThread, SavesDuringSlotChanges,
    ::testing::Values (SaveRaceCase { "Switches", 2000, [] (Processor& p, int round, const juce::MemoryBlock&, const juce::MemoryBlock&)
                                      {
                                          p.switchToSlot (round % 2 == 0);
                                      } },
                       SaveRaceCase { "Loads", 800, [] (Processor& p, int round, const juce::MemoryBlock& withA, const juce::MemoryBlock& withB)
                                      {
                                          load (p, round % 2 == 0 ? withB : withA);
                                      } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

/** What the window files beside a programme's values: the index, which lives outside them. */
class ProgrammeIndexAction final : public juce::UndoableAction
{
public:
    // This action moves only the stored index, with no values, so undo gives back the index before
    // and perform gives the index after. The size of one unit is what the undo manager weighs it
    // by.
    ProgrammeIndexAction (Processor& p, int indexBefore, int indexAfter) : processor (p), before (indexBefore), after (indexAfter) {}

    bool perform() override
    {
        processor.setCurrentProgramIndex (after);
        return true;
    }

    bool undo() override
    {
        processor.setCurrentProgramIndex (before);
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    Processor& processor;
    const int before, after;
};

/** What the message thread does over and over while a host saves on its own thread, between
    two states: programme 1 (A at 120 ms) saved before ping-pong's collapse came in, and
    programme 2 (A at 90 ms) saved since. */
struct StateWriteCase
{
    const char* label;
    int rounds;
    // When revisionChanges is false, p starts from the second state at revision 1 and every
    // programme step keeps revision 1. The check below then accepts programme 1 without demanding
    // revision 0.
    bool revisionChanges;   // the two states differ in the collapse flag too
    std::function<void (Processor&)> setUp;
    std::function<void (Processor&, int round, const juce::MemoryBlock& first, const juce::MemoryBlock& second)> act;
};

void PrintTo (const StateWriteCase& c, std::ostream* os) { *os << c.label; }

class SavesDuringStateWrites : public ::testing::TestWithParam<StateWriteCase> {};

// Every save holds one state: the programme index and the collapse flag with the values they
// belong to. Reloaded, a save with another state's flag crosses the ping-pong's echoes the other
// way; one with another programme's values names the wrong programme.
TEST_P (SavesDuringStateWrites, NeverPairTheProgrammeOrTheFlagWithAnotherStatesValues)
{
    // Builds a blob at the given programme. Removing lmrDspRev marks it as saved before the
    // collapse, so it reads back as revision 0.
    const auto stateOf = [] (int programme, bool beforeTheCollapse)
    {
        Processor source;
        source.setCurrentProgram (programme);
        auto xml = xmlOf (save (source));

        if (beforeTheCollapse)
            xml->removeAttribute ("lmrDspRev");

        return blobOf (*xml);
    };

    // first is programme 1 with a_time 120 at revision 0; second is programme 2 with a_time 90 at
    // revision 1.
    const auto first = stateOf (1, true), second = stateOf (2, false);
    Processor p;
    load (p, GetParam().revisionChanges ? first : second);
    GetParam().setUp (p);

    const auto race = raceSavesAgainst (p, GetParam().rounds, [revisionChanges = GetParam().revisionChanges] (juce::XmlElement& xml)
    {
        // Each check uses -1 as the fallback, so a missing attribute matches neither state.
        const auto programme = xml.getIntAttribute ("program", -1);
        const auto aTime = storedValue (xml, "a_time");
        const auto revision = xml.getIntAttribute ("lmrDspRev", -1);
        const auto firstOne = programme == 1 && std::abs (aTime - 120.0) < 1.0e-3 && (! revisionChanges || revision == 0);
        const auto secondOne = programme == 2 && std::abs (aTime - 90.0) < 1.0e-3 && revision == 1;
        return firstOne || secondOne;
    },
    [&] (int round) { GetParam().act (p, round, first, second); });

    EXPECT_GE (race.saves, 200);
    EXPECT_EQ (race.mixedUp, 0) << "of " << race.saves << " saves";
}

INSTANTIATE_TEST_SUITE_P (
    MessageThread, SavesDuringStateWrites,
    ::testing::Values (StateWriteCase { "Loads", 600, true, [] (Processor&) {},
                                        [] (Processor& p, int round, const juce::MemoryBlock& first, const juce::MemoryBlock& second)
                                        {
                                            load (p, round % 2 == 0 ? second : first);
                                        } },
                       StateWriteCase { "ProgrammeSteps", 600, false, [] (Processor& p) { p.setCurrentProgram (1); },
                                        [] (Processor& p, int round, const juce::MemoryBlock&, const juce::MemoryBlock&)
                                        {
                                            p.setCurrentProgram (round % 2 == 0 ? 2 : 1);
                                        } },
                       StateWriteCase { "UndoAndRedoOfAProgrammeStep", 600, false, [] (Processor& p)
                                        {
                                            p.setCurrentProgram (1);
                                            // The step is built as the window builds one: the
                                            // index action and the programme's values are both
                                            // recorded between beginLoad and handOver.
                                            p.editRecorder.beginLoad ("Next preset");
                                            p.editRecorder.perform (new ProgrammeIndexAction (p, 1, 2));
                                            p.setCurrentProgram (2);
                                            p.editRecorder.handOver();
                                        },
                                        [] (Processor& p, int round, const juce::MemoryBlock&, const juce::MemoryBlock&)
                                        {
                                            if (round % 2 == 0)
                                                p.editRecorder.undo();
                                            else
                                                p.editRecorder.redo();
                                        } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

/** A host that saves from inside a value's notice, on the thread that is writing the state. */
struct SavingListener final : juce::AudioProcessorListener
{
    explicit SavingListener (Processor& p) : processor (p) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (std::exchange (saving, true))
            return;

        saved.push_back (save (processor));
        saving = false;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Processor& processor;
    bool saving = false;
    std::vector<juce::MemoryBlock> saved;
};

// Such a save cannot wait for the write it is called from, and must not hold half of it: it
// holds the state the write began from.
TEST (HostState, ASaveFromInsideAWriteOnItsOwnThreadHoldsTheStateItBeganFrom)
{
    // Each write happens on the same thread that notices come from, so the save inside the notice
    // runs in the middle of the write.
    const std::pair<const char*, std::function<void (Processor&, const juce::MemoryBlock&)>> writes[] {
        { "programme", [] (Processor& p, const juce::MemoryBlock&) { p.setCurrentProgram (2); } },
        { "load", [] (Processor& p, const juce::MemoryBlock& b) { load (p, b); } },
        { "switch", [] (Processor& p, const juce::MemoryBlock&) { p.switchToSlot (true); } },
        { "undo", [] (Processor& p, const juce::MemoryBlock&) { ASSERT_TRUE (p.editRecorder.undo()); } },
    };

    for (const auto& [label, write] : writes)
    {
        Processor p;
        // After setup, slot A is live at programme 0 with an undoable a_time 700, slot B waits
        // holding programme 5, and blob is the programme 5 state. before is the state that every
        // save heard during the write must equal.
        p.setCurrentProgram (5);
        const auto blob = save (p);
        p.copyActiveSlotToOther();
        p.setCurrentProgram (0);
        editInTheWindow (p, "a_time", 700.0f);
        const auto before = save (p);

        SavingListener host (p);
        p.addListener (&host);
        write (p, blob);
        p.removeListener (&host);

        // At least one notice must have fired, or the comparison loop below would pass without
        // checking anything.
        ASSERT_FALSE (host.saved.empty()) << label;

        for (const auto& saved : host.saved)
            EXPECT_EQ (xmlOf (saved)->toString(), xmlOf (before)->toString()) << label;
    }
}

struct NoticeRaceCase
{
    const char* writer;
    const char* notifier;
};

void PrintTo (const NoticeRaceCase& c, std::ostream* os) { *os << c.writer << " against " << c.notifier; }

class SavesFromValueNotices : public ::testing::TestWithParam<NoticeRaceCase> {};

// A host saves as it hears a value, on the thread the value changed on, while another thread
// loads or switches. JUCE holds the parameter's listener lock while it tells of the value, so the
// save must not wait for a thread that tells of a value. The race runs in a process of its own:
// a deadlock fails this test alone (before, the C library found the cycle within a second and
// aborted, or it would have hung).
TEST_P (SavesFromValueNotices, NeverWaitForTheWriteOnAnotherThread)
{
    // The child program runs the race with the chosen writer and notifier, so a hang or abort can
    // be timed out and reported without taking the test runner down.
    tessaline::test::ChildProgram race ({ STATE_RACE_PATH, GetParam().writer, GetParam().notifier, "1500" });
    const auto ending = race.waitAtMost (std::chrono::seconds (60));
    const auto output = race.readAll();

    ASSERT_TRUE (ending.inTime) << "still running after a minute; " << output;
    EXPECT_EQ (ending.signal, 0) << output;
    EXPECT_EQ (ending.status, 0) << output;

    int writes = 0, changes = 0, saves = 0;
    // The child must report "rounds", two counts, "saves" and a count, and all three must be
    // positive. This shows that both threads really ran and the host really saved.
    EXPECT_EQ (std::sscanf (output.c_str(), "rounds %d %d saves %d", &writes, &changes, &saves), 3) << output;
    EXPECT_GT (writes, 0);
    EXPECT_GT (changes, 0);
    EXPECT_GT (saves, 0);
}

// Every writer is paired with every notifier: the host's own automation, programme selection and
// window edits.
INSTANTIATE_TEST_SUITE_P (
    TwoThreads, SavesFromValueNotices,
    ::testing::Values (NoticeRaceCase { "loads", "automation" }, NoticeRaceCase { "loads", "programmes" },
                       NoticeRaceCase { "loads", "window" }, NoticeRaceCase { "switches", "automation" },
                       NoticeRaceCase { "switches", "programmes" }, NoticeRaceCase { "switches", "window" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.writer) + "Against" + testInfo.param.notifier; });

/** A host that loads a state once, from inside the first value notice it hears. */
struct LoadingListener final : juce::AudioProcessorListener
{
    // The listener loads the stored state once, from the first parameter notice only. The flag is
    // set before loading, so notices raised by that inner load do not load again.
    LoadingListener (Processor& p, juce::MemoryBlock blob) : processor (p), state (std::move (blob)) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (! std::exchange (loaded, true))
            load (processor, state);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Processor& processor;
    const juce::MemoryBlock state;
    bool loaded = false;
};

/** A saved state with the programme index, the active slot and the values given. */
juce::MemoryBlock stateWith (int programme, bool slotB, std::initializer_list<std::pair<const char*, float>> values)
{
    Processor source;
    source.switchToSlot (slotB);
    source.setCurrentProgram (programme);

    for (const auto& [id, value] : values)
        setPlain (source, id, value);

    return save (source);
}

/** What a fresh instance saves once the state is loaded into it: the state whole. */
juce::String wholeStateOf (const juce::MemoryBlock& state)
{
    Processor fresh;
    load (fresh, state);
    return xmlOf (save (fresh))->toString();
}

// A state loaded from inside a value notice of another load replaces it whole, or not at all.
// Before, the outer load went on over the inner one: programme 3 and slot A stood with the inner
// state's a_time 777 and b_feedback 77.
TEST (HostState, ALoadFromInsideALoadsValueNoticeLeavesOneWholeState)
{
    const auto outer = stateWith (3, false, { { "a_time", 111.0f } });
    const auto inner = stateWith (7, true, { { "a_time", 777.0f }, { "b_feedback", 77.0f } });

    Processor p;
    LoadingListener host (p, inner);
    p.addListener (&host);
    load (p, outer);
    p.removeListener (&host);
    ASSERT_TRUE (host.loaded);

    const auto after = xmlOf (save (p));
    const auto wholeOuter = wholeStateOf (outer), wholeInner = wholeStateOf (inner);

    // Which values went with the other state, for the message.
    juce::String strays;
    const auto liveOuter = juce::parseXML (wholeOuter), liveInner = juce::parseXML (wholeInner);
    // The diagnostic compares against whichever state has the same programme and lists each value
    // whose text differs. The const_cast is needed only because paramIn takes a non-const tree; it
    // only reads.
    const auto& nearer = after->getIntAttribute ("program") == 7 ? *liveInner : *liveOuter;
    for (auto* param : after->getChildWithTagNameIterator ("PARAM"))
        if (auto* other = paramIn (const_cast<juce::XmlElement&> (nearer), param->getStringAttribute ("id")))
            if (other->getStringAttribute ("value") != param->getStringAttribute ("value"))
                strays << " " << param->getStringAttribute ("id") << " " << param->getStringAttribute ("value");

    EXPECT_TRUE (after->toString() == wholeOuter || after->toString() == wholeInner)
        << "programme " << after->getIntAttribute ("program") << ", slot " << (p.slotIsB.load() ? "B" : "A")
        << ", with the other state's" << strays;
    expectAllParametersSound (p);
}

/** Where a host's load lands in the window's programme step, which files the programme's values
    in a load step and then the index beside them. */
enum class LoadLands
{
    fromAValueNotice,              // of the step's, on the window's thread
    betweenTheValuesAndTheIndex,   // on the host's thread
    asTheIndexIsWritten            // on the host's thread
};

struct WindowStepCase
{
    const char* label;
    LoadLands when;
};

void PrintTo (const WindowStepCase& c, std::ostream* os) { *os << c.label; }

class LoadDuringTheWindowsProgrammeStep : public ::testing::TestWithParam<WindowStepCase> {};

/** The index action, with a host's load on another thread landing just before it writes. */
class IndexActionOvertaken final : public juce::UndoableAction
{
public:
    // perform runs the host's load on another thread and joins it before writing the index. The
    // load is therefore always complete exactly between the step's values and its index. undo does
    // nothing.
    IndexActionOvertaken (Processor& p, int indexAfter, const juce::MemoryBlock& hostState)
        : processor (p), after (indexAfter), state (hostState) {}

    bool perform() override
    {
        std::thread ([this] { load (processor, state); }).join();
        processor.setCurrentProgramIndex (after);
        return true;
    }

    bool undo() override { return true; }
    int getSizeInUnits() override { return 1; }

private:
    Processor& processor;
    const int after;
    // The action keeps a reference to the blob, so the blob must outlive the action for as long as
    // the recorder holds it. In the test it lives until the end.
    const juce::MemoryBlock& state;
};

// A state the host loads while the window steps to the next programme stands whole, and the
// window's step is no step to undo. Before, a load landing between the values and the index
// was saved as the window's programme 5 with programme 3's values, UNDO stayed possible and
// relabelled the state as programme 0.
TEST_P (LoadDuringTheWindowsProgrammeStep, LeavesTheLoadedStateWholeAndNothingToUndo)
{
    const auto hostState = stateWith (3, false, { { "a_time", 111.0f } });
    const auto when = GetParam().when;

    Processor p;
    LoadingListener host (p, hostState);

    // Only the first case listens, and only during changeProgramme. The listener is removed
    // straight after, so later notices cannot trigger a second load.
    if (when == LoadLands::fromAValueNotice)
        p.addListener (&host);

    p.editRecorder.beginLoad ("Next preset");
    p.changeProgramme (5);
    p.removeListener (&host);

    if (when == LoadLands::betweenTheValuesAndTheIndex)
        std::thread ([&] { load (p, hostState); }).join();

    if (when == LoadLands::asTheIndexIsWritten)
        p.editRecorder.perform (new IndexActionOvertaken (p, 5, hostState));
    else
        p.editRecorder.perform (new ProgrammeIndexAction (p, 0, 5));

    p.editRecorder.handOver();

    const auto saved = xmlOf (save (p));
    EXPECT_EQ (saved->getIntAttribute ("program"), 3);
    EXPECT_NEAR (storedValue (*saved, "a_time"), 111.0, 1.0e-3);
    EXPECT_FALSE (p.editRecorder.canUndo());

    p.editRecorder.undo();
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (xmlOf (save (p))->toString(), wholeStateOf (hostState));
}

INSTANTIATE_TEST_SUITE_P (
    Host, LoadDuringTheWindowsProgrammeStep,
    ::testing::Values (WindowStepCase { "FromAValueNoticeOnTheWindowsThread", LoadLands::fromAValueNotice },
                       WindowStepCase { "OnItsOwnThreadBetweenTheValuesAndTheIndex", LoadLands::betweenTheValuesAndTheIndex },
                       WindowStepCase { "OnItsOwnThreadAsTheIndexIsWritten", LoadLands::asTheIndexIsWritten }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==============================================================================
// Blobs built from a real save and then altered. The source has slot A active with a_time 222
// and programme 4; slot B waits with b_time 300 and programme 6.
struct CraftedCase
{
    const char* label;
    std::function<void (juce::XmlElement& root)> alter;
    std::function<void (Processor& loaded)> check;
};

void PrintTo (const CraftedCase& c, std::ostream* os) { *os << c.label; }

std::unique_ptr<juce::XmlElement> craftedSource()
{
    // Slot B is set up first (programme 6, b_time 300) and the switch back to A comes last, so the
    // save has A active at programme 4 with a_time 222.
    Processor source;
    source.switchToSlot (true);
    source.setCurrentProgram (6);
    setPlain (source, "b_time", 300.0f);
    source.switchToSlot (false);
    source.setCurrentProgram (4);
    setPlain (source, "a_time", 222.0f);
    return xmlOf (save (source));
}

// The parameter must exist in the tree, because a missing id dereferences null.
void setStored (juce::XmlElement& tree, const char* id, const juce::String& value)
{
    paramIn (tree, id)->setAttribute ("value", value);
}

class CraftedBlob : public ::testing::TestWithParam<CraftedCase> {};

// Each case alters the real save, loads it into a fresh instance, runs its own check, and then
// requires every value to be finite and in range.
TEST_P (CraftedBlob, LoadsAsRepairedOrNotAtAll)
{
    auto root = craftedSource();
    ASSERT_NE (root, nullptr);
    GetParam().alter (*root);

    Processor p;
    load (p, blobOf (*root));

    GetParam().check (p);
    expectAllParametersSound (p);
}

// These are the texts juce::String itself produces for NaN and infinity, so the cases cover the
// exact forms a JUCE-written save could contain.
const juce::String nanText = juce::String (std::numeric_limits<double>::quiet_NaN());
const juce::String infText = juce::String (std::numeric_limits<double>::infinity());

// Only the live a_feedback is spoiled. It must end at 38 rather than the bad value, while the rest
// of the blob, for example a_time 222, still loads.
CraftedCase nonFiniteLive (const char* label, const juce::String& text)
{
    return { label, [text] (juce::XmlElement& r) { setStored (r, "a_feedback", text); },
             [] (Processor& p) {
                 EXPECT_FLOAT_EQ (plainValue (p, "a_feedback"), 38.0f);
                 EXPECT_NEAR (plainValue (p, "a_time"), 222.0f, 1.0e-3f);
             } };
}

INSTANTIATE_TEST_SUITE_P (
    Blobs, CraftedBlob,
    ::testing::Values (
        nonFiniteLive ("NanAsJuceWritesIt", nanText),
        nonFiniteLive ("NanText", "nan"),
        nonFiniteLive ("Infinity", infText),
        nonFiniteLive ("MinusInfinity", "-" + infText),
        nonFiniteLive ("BeyondFloat", "1e40"),
        CraftedCase { "NanInTheWaitingSlot",
                      [] (juce::XmlElement& r) { setStored (*slotIn (r, "lmrSlotB"), "b_time", "nan"); },
                      [] (Processor& p) {
                          p.switchToSlot (true);
                          EXPECT_FLOAT_EQ (plainValue (p, "b_time"), 375.0f);
                      } },
        CraftedCase { "BeyondFloatInTheWaitingSlotA",
                      [] (juce::XmlElement& r) {
                          // Setting slotIsB makes A the waiting slot. Its out-of-float a_time
                          // comes back as 500, the default seen in a fresh save.
                          r.setAttribute ("slotIsB", 1);
                          setStored (*slotIn (r, "lmrSlotA"), "a_time", "-1e40");
                      },
                      [] (Processor& p) {
                          p.switchToSlot (false);
                          EXPECT_FLOAT_EQ (plainValue (p, "a_time"), 500.0f);
                      } },
        CraftedCase { "NanOnAChildThatIsNotAParam",
                      [] (juce::XmlElement& r) {
                          // The tag is not PARAM, but the child carries a parameter id and a NaN
                          // value. a_drive must still end finite.
                          auto* foreign = r.createNewChildElement ("FOO");
                          foreign->setAttribute ("id", "a_drive");
                          foreign->setAttribute ("value", "nan");
                      },
                      [] (Processor& p) { EXPECT_TRUE (std::isfinite (plainValue (p, "a_drive"))); } },
        CraftedCase { "SwitchesBetweenZeroAndOne",
                      [] (juce::XmlElement& r) {
                          // On/off parameters given in-between values snap to the nearer end: 0.7
                          // becomes 1 and 0.3 becomes 0.
                          setStored (r, "a_reverse", "0.7");
                          setStored (r, "b_noise", "0.3");
                      },
                      [] (Processor& p) {
                          EXPECT_EQ (plainValue (p, "a_reverse"), 1.0f);
                          EXPECT_EQ (plainValue (p, "b_noise"), 0.0f);
                      } },
        CraftedCase { "ProgrammeAboveTheList", [] (juce::XmlElement& r) { r.setAttribute ("program", 99); },
                      [] (Processor& p) { EXPECT_EQ (p.getCurrentProgram(), 44); } },
        CraftedCase { "ProgrammeBelowZero", [] (juce::XmlElement& r) { r.setAttribute ("program", -4); },
                      [] (Processor& p) { EXPECT_EQ (p.getCurrentProgram(), 0); } },
        CraftedCase { "RevisionSeven", [] (juce::XmlElement& r) { r.setAttribute ("lmrDspRev", 7); },
                      [] (Processor& p) { EXPECT_TRUE (p.readGlobalParameters().pingPongCollapse); } },
        CraftedCase { "RevisionMinusThree", [] (juce::XmlElement& r) { r.setAttribute ("lmrDspRev", -3); },
                      [] (Processor& p) { EXPECT_FALSE (p.readGlobalParameters().pingPongCollapse); } },
        CraftedCase { "NoSlotAttributes",
                      [] (juce::XmlElement& r) {
                          // With all three attributes gone, the load falls back to slot A,
                          // programme 0 and revision 0, so the collapse is off.
                          r.removeAttribute ("slotIsB");
                          r.removeAttribute ("program");
                          r.removeAttribute ("lmrDspRev");
                      },
                      [] (Processor& p) {
                          EXPECT_FALSE (p.slotIsB.load());
                          EXPECT_EQ (p.getCurrentProgram(), 0);
                          EXPECT_FALSE (p.readGlobalParameters().pingPongCollapse);
                      } },
        CraftedCase { "MissingWaitingSlot",
                      [] (juce::XmlElement& r) { r.removeChildElement (r.getChildByName ("lmrSlotB"), true); },
                      [] (Processor& p) {
                          p.switchToSlot (true);
                          EXPECT_NEAR (plainValue (p, "a_time"), 222.0f, 1.0e-3f);
                          EXPECT_EQ (p.getCurrentProgram(), 4);
                      } },
        CraftedCase { "EmptyWaitingSlot",
                      [] (juce::XmlElement& r) { r.getChildByName ("lmrSlotB")->deleteAllChildElements(); },
                      [] (Processor& p) {
                          p.switchToSlot (true);
                          EXPECT_NEAR (plainValue (p, "a_time"), 222.0f, 1.0e-3f);
                      } },
        CraftedCase { "SecondWrapperOfTheSameSlot",
                      [] (juce::XmlElement& r) {
                          // A second B wrapper, with b_time 400, is ignored. The first wrapper's
                          // 300 wins, and the next save is back to 57 children.
                          auto* copy = new juce::XmlElement (*r.getChildByName ("lmrSlotB"));
                          setStored (*copy->getFirstChildElement(), "b_time", "400");
                          r.addChildElement (copy);
                      },
                      [] (Processor& p) {
                          auto saved = xmlOf (save (p));
                          EXPECT_EQ (saved->getNumChildElements(), 57);
                          p.switchToSlot (true);
                          EXPECT_NEAR (plainValue (p, "b_time"), 300.0f, 1.0e-3f);
                      } },
        CraftedCase { "SlotThatIsNotAParameterTree",
                      [] (juce::XmlElement& r) { slotIn (r, "lmrSlotB")->setTagName ("FOO"); },
                      [] (Processor& p) {
                          // A slot whose tree has another tag is kept as it was in the save.
                          // Switching to B still takes B's flag and programme 6, but the values
                          // stay as they were live, with a_time 222.
                          EXPECT_EQ (slotIn (*xmlOf (save (p)), "lmrSlotB")->getTagName(), "FOO");
                          p.switchToSlot (true);
                          EXPECT_TRUE (p.slotIsB.load());
                          EXPECT_EQ (p.getCurrentProgram(), 6);
                          EXPECT_NEAR (plainValue (p, "a_time"), 222.0f, 1.0e-3f);
                      } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// Blobs that are not ours leave everything as it was: parameters, slots, programme and revision.
struct ForeignCase
{
    const char* label;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& real)> make;
};

void PrintTo (const ForeignCase& c, std::ostream* os) { *os << c.label; }

class ForeignBlob : public ::testing::TestWithParam<ForeignCase> {};

TEST_P (ForeignBlob, ChangesNothing)
{
    // The blob source has B active with b_time 300. p has programme 3 and a_time 321 copied into
    // B, with A live at 123. Any rejected blob must leave p's save identical byte for byte.
    Processor source;
    source.switchToSlot (true);
    setPlain (source, "b_time", 300.0f);
    const auto real = save (source);

    Processor p;
    p.setCurrentProgram (3);
    setPlain (p, "a_time", 321.0f);
    p.copyActiveSlotToOther();
    setPlain (p, "a_time", 123.0f);
    const auto before = save (p);

    const auto blob = GetParam().make (real);
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (save (p), before);
    EXPECT_FALSE (p.slotIsB.load());
    EXPECT_EQ (p.getCurrentProgram(), 3);
}

// jmin lets a requested size beyond the blob keep it whole.
juce::MemoryBlock truncated (const juce::MemoryBlock& real, size_t size)
{
    return juce::MemoryBlock (real.getData(), juce::jmin (size, real.getSize()));
}

INSTANTIATE_TEST_SUITE_P (
    Blobs, ForeignBlob,
    ::testing::Values (
        ForeignCase { "ForeignRootName",
                      [] (const juce::MemoryBlock& real) {
                          auto xml = xmlOf (real);
                          xml->setTagName ("SOMETHING_ELSE");
                          return blobOf (*xml);
                      } },
        ForeignCase { "Empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); } },
        ForeignCase { "HeaderOnly", [] (const juce::MemoryBlock& real) { return truncated (real, 8); } },
        ForeignCase { "CutInTheMiddle", [] (const juce::MemoryBlock& real) { return truncated (real, real.getSize() / 2); } },
        ForeignCase { "WithoutItsZeroByte", [] (const juce::MemoryBlock& real) { return truncated (real, real.getSize() - 1); } },
        ForeignCase { "LengthZero",
                      [] (const juce::MemoryBlock& real) {
                          auto copy = real;
                          // This zeroes bytes 4 to 7, the stored length.
                          std::memset (static_cast<char*> (copy.getData()) + 4, 0, 4);
                          return copy;
                      } },
        ForeignCase { "NotXml",
                      [] (const juce::MemoryBlock&) {
                          juce::MemoryBlock b;
                          b.append ("VC2!\x05\x00\x00\x00hello\x00", 14);
                          return b;
                      } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==============================================================================
// Thousands of blobs derived from real ones by truncation, byte flips, splices, value pokes
// and garbage, each loaded into one live processor that keeps processing audio.
class BlobMutator
{
public:
    explicit BlobMutator (std::vector<juce::MemoryBlock> realBlobs) : bases (std::move (realBlobs)) {}

    // Each call copies a random base, applies one of eight damage kinds, and then may rewrite the
    // length field. In one case out of four it writes a random length. Otherwise, half the time it
    // writes the length that matches the size, so the header check passes and the damage reaches
    // the XML reader.
    std::vector<char> next()
    {
        const auto& base = bases[(size_t) random.nextInt ((int) bases.size())];
        std::vector<char> blob (static_cast<const char*> (base.getData()),
                                static_cast<const char*> (base.getData()) + base.getSize());

        switch (random.nextInt (8))
        {
            // This truncates to a random length from 0 up to one byte short of the whole.
            case 0: blob.resize ((size_t) random.nextInt ((int) blob.size())); break;
            case 1: flipBytes (blob); break;
            case 2: splice (blob); break;
            // This replaces attribute values that follow value=, which are the parameter values,
            // with non-finite, huge, tiny, negative-zero, empty and non-numeric texts.
            case 3: pokeValues (blob, "value=\"", { "nan", "inf", "-inf", "1e40", "-1e40", "0.7", "abc", "", "1e-45", "-0" }); break;
            // The marker matches every attribute, so texts also land in program, slotIsB,
            // lmrDspRev and ids. "2147483648" is one past the largest int.
            case 4: pokeValues (blob, "=\"", { "99", "-3", "7", "x", "1e40", "nan", "2147483648" }); break;
            case 5: removeRange (blob); break;
            case 6: insertForeignChild (blob); break;
            default: garbage (blob); break;
        }

        if (random.nextInt (4) == 0 && blob.size() >= 8)
            writeStoredLength (blob, (juce::uint32) random.nextInt64());
        else if (random.nextBool() && blob.size() >= 9)
            writeStoredLength (blob, (juce::uint32) blob.size() - 9);

        return blob;
    }

private:
    std::vector<juce::MemoryBlock> bases;
    // A fixed seed makes every run draw the same sequence of blobs, so a failing round can be
    // reproduced.
    juce::Random random { 81167 };

    // The blob must not be empty, because nextInt needs a positive bound.
    size_t anyIndex (const std::vector<char>& blob) { return (size_t) random.nextInt ((int) blob.size()); }

    template <typename Items>
    auto pick (const Items& items) { return items.begin()[random.nextInt ((int) std::size (items))]; }

    // std::search resumes one past each hit, so overlapping occurrences are all found.
    static std::vector<size_t> findAll (const std::vector<char>& blob, const std::string& marker)
    {
        std::vector<size_t> starts;

        for (auto it = std::search (blob.begin(), blob.end(), marker.begin(), marker.end()); it != blob.end();
             it = std::search (it + 1, blob.end(), marker.begin(), marker.end()))
            starts.push_back ((size_t) (it - blob.begin()));

        return starts;
    }

    // The length is written little-endian into bytes 4 to 7, where the header keeps it. Callers
    // check that the blob has at least 8 bytes.
    static void writeStoredLength (std::vector<char>& blob, juce::uint32 length)
    {
        for (int i = 0; i < 4; ++i)
            blob[(size_t) (4 + i)] = (char) ((length >> (8 * i)) & 0xffu);
    }

    // Between 1 and 8 random positions are overwritten, and the same position may be hit twice.
    void flipBytes (std::vector<char>& blob)
    {
        for (auto n = 1 + random.nextInt (8); --n >= 0;)
            blob[anyIndex (blob)] = (char) random.nextInt (256);
    }

    // Inserts up to 399 bytes taken from a random base at a random position.
    void splice (std::vector<char>& blob)
    {
        const auto& other = bases[(size_t) random.nextInt ((int) bases.size())];
        const auto* source = static_cast<const char*> (other.getData());
        const auto from = (size_t) random.nextInt ((int) other.getSize());
        const auto length = juce::jmin ((size_t) random.nextInt (400), other.getSize() - from);
        blob.insert (blob.begin() + (std::ptrdiff_t) anyIndex (blob), source + from, source + from + length);
    }

    // Replaces the text after a few occurrences of the marker, up to the next quote.
    void pokeValues (std::vector<char>& blob, const std::string& marker, std::initializer_list<const char*> texts)
    {
        for (auto n = 1 + random.nextInt (4); --n >= 0;)
        {
            const auto starts = findAll (blob, marker);

            if (starts.empty())
                return;

            // The new text starts right after the marker.
            const auto start = blob.begin() + (std::ptrdiff_t) (pick (starts) + marker.size());
            const std::string text = pick (texts);
            // The old text is erased up to the next quote, or to the end if there is none, and the
            // new text is inserted in its place.
            const auto at = blob.erase (start, std::find (start, blob.end(), '"'));
            blob.insert (at, text.begin(), text.end());
        }
    }

    // JUCE applies any child of the state that names a parameter, whatever its tag.
    void insertForeignChild (std::vector<char>& blob)
    {
        const std::initializer_list<const char*> ids { "a_time", "b_feedback", "mix", "a_on", "routing", "b_pitch" };
        const std::initializer_list<const char*> values { "nan", "-inf", "1e40", "0.7" };
        const auto text = std::string ("<X id=\"") + pick (ids) + "\" value=\"" + pick (values) + "\"/>";
        const auto starts = findAll (blob, "<PARAM");

        // The foreign child goes in front of a PARAM element, so it sits among the parameter
        // children.
        if (! starts.empty())
            blob.insert (blob.begin() + (std::ptrdiff_t) pick (starts), text.begin(), text.end());
    }

    void removeRange (std::vector<char>& blob)
    {
        const auto from = anyIndex (blob);
        // Removes up to 199 bytes, fewer if the end of the blob comes first.
        const auto length = juce::jmin ((size_t) random.nextInt (200), blob.size() - from);
        blob.erase (blob.begin() + (std::ptrdiff_t) from, blob.begin() + (std::ptrdiff_t) (from + length));
    }

    void garbage (std::vector<char>& blob)
    {
        // Either the 8 header bytes are kept or nothing is, and then up to 999 random bytes are
        // appended.
        blob.resize (random.nextBool() ? 8 : 0);

        for (auto n = random.nextInt (1000); --n >= 0;)
            blob.push_back ((char) random.nextInt (256));
    }
};

// The three bases are a fresh default save; B active at programme 33 with A at programme 40 and
// bypass on; and that same save without lmrDspRev, so it reads as revision 0.
std::vector<juce::MemoryBlock> realBlobs()
{
    std::vector<juce::MemoryBlock> blobs;
    Processor p;
    blobs.push_back (save (p));

    p.setCurrentProgram (40);
    p.switchToSlot (true);
    p.setCurrentProgram (33);
    setPlain (p, "bypass", 1.0f);
    blobs.push_back (save (p));

    auto xml = xmlOf (blobs.back());
    xml->removeAttribute ("lmrDspRev");
    blobs.push_back (blobOf (*xml));
    return blobs;
}

// Over 8000 rounds, one prepared processor loads a damaged blob, sometimes switches slot, and must
// keep every value sound and the programme within 0..44. It then processes a 64-sample stereo
// block of noise in -1..1, and every output sample must stay finite.
TEST (HostStateMutation, DamagedBlobsNeverLeaveBadValuesOrStopTheAudio)
{
    BlobMutator mutator (realBlobs());
    Processor p;
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    juce::Random signal (167);
    int readable = 0;

    for (int round = 0; round < 8000; ++round)
    {
        const auto blob = mutator.next();
        // An empty blob is passed as null data with size 0.
        const auto* data = blob.empty() ? nullptr : blob.data();
        readable += StateBlob::readXml (data, (int) blob.size()) != nullptr ? 1 : 0;

        p.setStateInformation (data, (int) blob.size());

        // Every seventh round switches slot, alternating A and B by parity.
        if (round % 7 == 0)
            p.switchToSlot (round % 2 == 0);

        SCOPED_TRACE (round);
        expectAllParametersSound (p);
        ASSERT_GE (p.getCurrentProgram(), 0);
        ASSERT_LE (p.getCurrentProgram(), 44);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, signal.nextFloat() * 2.0f - 1.0f);

        p.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
    }

    // Enough of the damaged blobs must get through the reader for the test to mean something.
    EXPECT_GT (readable, 1500) << readable;
}
} // namespace
