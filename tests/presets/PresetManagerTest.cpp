// Preset manager: capture and apply, save/replace/rename/delete with their dialogs, failures, teardown.
#include "tests/presets/PresetManagerTestSupport.h"

#include "presets/PosixFileLayer.h"
#include "presets/PresetFormat.h"
#include "presets/PresetStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>

using sarvel::presets::PresetListEntry;
using sarvel::presets::PresetManager;
using sarvel::presets::PresetRecord;
using Kind = presettest::DialogLog::Kind;

namespace
{
// These are the three switch ids left out of every preset, in the order the processor's options
// list them.
const std::vector<juce::String> excludedIds { "bypass", "mixLock", "killDry" };

class PresetManagerTest : public ::testing::Test
{
public:
    // These accessors are public because the failure cases' prepare and act functions receive the
    // fixture by reference and need them.
    std::shared_ptr<presettest::DialogLog> sharedLog() const { return sandbox.log; }
    std::string sandboxRoot() const { return sandbox.root.path().string(); }
    const std::string& presetFolder() const { return sandbox.presetFolder; }
    std::string leadPath() const { return sandbox.pathOf ("Lead.svpreset"); }

    /** A second manager of the same processor, on other folders. */
    std::unique_ptr<PresetManager> managerFor (std::vector<std::string> folders)
    {
        // A second manager built this way reports into the same dialog log, so its messages are
        // seen by expectOnlyMessage.
        return sandbox.makeManager (std::move (folders));
    }

protected:
    // sandbox must be declared before manager and log, since both are initialized from it and
    // members initialize in declaration order.
    presettest::ManagerSandbox sandbox;
    std::unique_ptr<PresetManager> manager = sandbox.makeManager();
    // This is a reference into the sandbox's shared log, which also stays reachable through
    // sharedLog().
    presettest::DialogLog& log = *sandbox.log;

    /** Sets every parameter to a random legal value. */
    void scramble (unsigned seed)
    {
        // A fixed seed makes scramble repeatable. It reaches every parameter, the switches
        // included, so callers reset mixLock afterwards.
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (auto* parameter : sandbox.processor.getParameters())
            parameter->setValueNotifyingHost (unit (random));
    }

    std::vector<PresetListEntry> listing() const
    {
        // This reads the store on disk with the manager's own config, so listings reflect files
        // written by any path.
        return sarvel::presets::listPresets (manager->getStoreConfig());
    }

    PresetListEntry entryNamed (const std::string& name) const
    {
        for (const auto& entry : listing())
            if (entry.name == name)
                return entry;

        // Throwing fails the current test when the expected preset is absent from the listing.
        throw std::runtime_error ("no preset called " + name);
    }

    /** Writes a preset file of the product directly, bypassing the manager. */
    PresetListEntry writePreset (const std::string& fileName, PresetRecord record)
    {
        std::string text;
        const auto result = sarvel::presets::writePresetText (record, text);
        EXPECT_TRUE (result.wasOk()) << result.message;
        presettest::writeBytes (sandbox.pathOf (fileName), text);
        // The entry pairs the stored name with the file path. The two need not match, which
        // RenameToTheCaseOfItsOwnStoredName relies on.
        return { record.name, sandbox.pathOf (fileName) };
    }

    PresetRecord readPreset (const std::string& fileName) const
    {
        PresetRecord record;
        const auto result = sarvel::presets::readPresetText (presettest::readBytes (sandbox.pathOf (fileName)), "Tsd1", record);
        EXPECT_TRUE (result.wasOk()) << result.message;
        return record;
    }

    float storedValue (const std::string& fileName, const std::string& id) const
    {
        for (const auto& parameter : readPreset (fileName).parameters)
            if (parameter.id == id)
                return parameter.value;

        // NaN for an absent id makes any EXPECT_EQ against it fail, since NaN compares equal to
        // nothing.
        return std::nanf ("");
    }

    void saveThroughDialog (const juce::String& name)
    {
        manager->showSaveDialog();
        // Button 1 with the typed text accepts the name dialog. Any replace question that follows
        // is left open for the caller to answer.
        log.answer (1, name);
    }

    void expectOnlyMessage (const juce::String& title, const juce::String& message)
    {
        const auto messages = log.messages();
        // Only message dialogs count here, and exactly one must have been shown.
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (messages[0].title, title);
        EXPECT_EQ (messages[0].message, message);
    }
};

//==============================================================================
TEST_F (PresetManagerTest, ProcessorOptionsExcludeTheSwitchesAndHoldMixOnlyWhileLocked)
{
    auto options = sandbox.processor.makePresetOptions();

    EXPECT_EQ (options.processor, &sandbox.processor);
    EXPECT_EQ (options.productCode, "Tsd1");
    EXPECT_EQ (options.productName, "Tessaline Delay");
    EXPECT_EQ (options.excludedParameterIds, (std::vector<std::string> { "bypass", "mixLock", "killDry" }));
    // The processor sets no hooks and no folders; tests add these to a copy before building a
    // manager.
    EXPECT_FALSE (options.beforeApply || options.afterApply || options.captureExtras || options.applyExtras);
    EXPECT_TRUE (options.folders.empty());
    ASSERT_TRUE (options.isParameterHeld);

    // Made once, read on every call: the switch counts as it stands when asked.
    sandbox.setValue ("mixLock", 0.0f);
    EXPECT_FALSE (options.isParameterHeld ("mix"));
    sandbox.setValue ("mixLock", 1.0f);
    EXPECT_TRUE (options.isParameterHeld ("mix"));
    EXPECT_FALSE (options.isParameterHeld ("a_feedback"));
    EXPECT_FALSE (options.isParameterHeld ("mixLock"));

    // Storing NaN into the raw value skips the parameter object. A NaN switch counts as off, so
    // mix is not held.
    sandbox.processor.valueTreeState.getRawParameterValue ("mixLock")->store (std::nanf (""));
    EXPECT_FALSE (options.isParameterHeld ("mix"));
}

TEST_F (PresetManagerTest, CoversEveryParameterButTheSwitchesInProcessorOrder)
{
    std::vector<juce::String> expected;

    // The expected list is the processor's own parameter order minus the three switches, and the
    // count check pins it at 52.
    for (auto* parameter : sandbox.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (std::find (excludedIds.begin(), excludedIds.end(), withId->paramID) == excludedIds.end())
                expected.push_back (withId->paramID);

    std::vector<juce::String> selected;

    for (auto* parameter : manager->selectPresetParameters())
        selected.push_back (parameter->paramID);

    EXPECT_EQ (selected, expected);
    EXPECT_EQ (selected.size(), 52u);
}

TEST_F (PresetManagerTest, DefaultFolderIsTheProductFolderInTheUsersConfiguration)
{
    // With no folders given, the config falls back to a single folder under the sandbox's config
    // directory, ending in the product name.
    auto defaultManager = sandbox.makeManager ({});
    const auto config = defaultManager->getStoreConfig();

    EXPECT_EQ (config.productCode, "Tsd1");
    EXPECT_EQ (config.folders, (std::vector<std::string> { (sandbox.root / "config") + "/Sarvel Audio/Presets/Tessaline Delay" }));
}

//==============================================================================
TEST_F (PresetManagerTest, SaveThenLoadRestoresEveryStoredParameterAndNoSwitch)
{
    sandbox.setValue ("mixLock", 0.0f);
    scramble (1);
    // scramble also randomizes mixLock, so it is cleared again here. With the lock on, the load
    // would keep mix and the comparison below would fail.
    sandbox.setValue ("mixLock", 0.0f);

    std::map<juce::String, float> saved;

    for (auto* parameter : manager->selectPresetParameters())
        saved[parameter->paramID] = parameter->getValue();

    ASSERT_TRUE (manager->save ("Round Trip", false).wasOk());

    const auto record = readPreset ("Round Trip.svpreset");
    // There are 52 stored parameters and no extras, since this manager has no capture hook.
    EXPECT_EQ (record.parameters.size(), 52u);
    EXPECT_TRUE (record.extras.empty());

    for (const auto& parameter : record.parameters)
        EXPECT_TRUE (std::find (excludedIds.begin(), excludedIds.end(), juce::String (parameter.id)) == excludedIds.end())
            << parameter.id;

    scramble (2);
    sandbox.setValue ("mixLock", 0.0f);
    std::map<juce::String, float> switches;

    // The second scramble moved the switches too; their values are recorded so the load can be
    // shown to leave them as they are.
    for (const auto& id : excludedIds)
        switches[id] = sandbox.value (id);

    manager->loadPreset (entryNamed ("Round Trip"));

    // A successful load shows no dialog at all.
    EXPECT_TRUE (log.dialogs.empty());
    EXPECT_EQ (manager->currentPresetName, "Round Trip");

    for (const auto& [id, value] : saved)
        EXPECT_EQ (sandbox.value (id), value) << id;

    for (const auto& [id, value] : switches)
        EXPECT_EQ (sandbox.value (id), value) << id;
}

TEST_F (PresetManagerTest, MixKeepsItsValueWhileMixLockIsOn)
{
    sandbox.setValue ("mixLock", 0.0f);
    sandbox.setValue ("mix", 0.25f);
    sandbox.setValue ("a_feedback", 0.25f);
    ASSERT_TRUE (manager->save ("Quarter", false).wasOk());

    sandbox.setValue ("mix", 0.75f);
    sandbox.setValue ("a_feedback", 0.75f);
    // The lock is switched on only after the edits, so the load restores a_feedback but keeps mix
    // at 0.75 and leaves mixLock itself on.
    sandbox.setValue ("mixLock", 1.0f);
    manager->loadPreset (entryNamed ("Quarter"));

    EXPECT_EQ (sandbox.value ("mix"), 0.75f);
    EXPECT_EQ (sandbox.value ("a_feedback"), 0.25f);
    EXPECT_EQ (sandbox.value ("mixLock"), 1.0f);

    sandbox.setValue ("mixLock", 0.0f);
    // With the lock off again, the same preset restores mix as well, so the hold is read at each
    // load.
    manager->loadPreset (entryNamed ("Quarter"));
    EXPECT_EQ (sandbox.value ("mix"), 0.25f);
}

TEST_F (PresetManagerTest, LoadClampsStoredValuesAndResetsMissingOnesToDefaults)
{
    sandbox.setValue ("a_time", 0.9f);
    sandbox.setValue ("a_feedback", 0.5f);
    sandbox.setValue ("a_pan", 0.5f);
    const auto timeDefault = sandbox.parameter ("a_time").getDefaultValue();
    // a_time starts away from its default, so the reset of a missing value to its default becomes
    // visible.
    ASSERT_NE (sandbox.value ("a_time"), timeDefault);

    // Ids that name no parameter, and the excluded switches, are ignored.
    const auto entry = writePreset ("Edges.svpreset", { "Tsd1", "Edges",
                                                        { { "a_feedback", 2.0f }, { "a_pan", -1.0f },
                                                          { "notAParameter", 0.5f }, { "bypass", 1.0f } }, {} });
    // bypass starts at 0, so the stored 1.0 would show if the excluded id were applied.
    sandbox.setValue ("bypass", 0.0f);
    manager->loadPreset (entry);

    EXPECT_TRUE (log.dialogs.empty());
    // Stored 2.0 and -1.0 are clamped into the normalized range 0 to 1, and a_time, absent from
    // the file, returns to its default.
    EXPECT_EQ (sandbox.value ("a_feedback"), 1.0f);
    EXPECT_EQ (sandbox.value ("a_pan"), 0.0f);
    EXPECT_EQ (sandbox.value ("a_time"), timeDefault);
    EXPECT_EQ (sandbox.value ("bypass"), 0.0f);
    EXPECT_EQ (manager->currentPresetName, "Edges");
}

/** Values that a parameter's own conversion there and back moves by a float step or more, but
    that a value up to four steps away reaches exactly. */
std::vector<std::pair<juce::String, float>> valuesNeedingANearbyFloat (PresetManager& manager)
{
    std::vector<std::pair<juce::String, float>> found;

    for (auto* parameter : manager.selectPresetParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        // snap passes a normalized value through the parameter's range and back, giving the value
        // the parameter actually takes.
        const auto snap = [ranged] (float x) { return ranged->convertTo0to1 (ranged->convertFrom0to1 (x)); };

        // This samples up to 3999 points per parameter at steps of 1/4000. The cap of 64 applies
        // to all parameters together.
        for (int i = 1; i < 4000 && found.size() < 64; ++i)
        {
            const auto target = snap (static_cast<float> (i) / 4000.0f);

            // Targets that a second snap leaves unchanged are skipped; only values that the
            // conversion moves again are of interest.
            if (snap (target) == target)
                continue;

            auto up = target, down = target;

            for (int step = 0; step < 4; ++step)
            {
                // nexttoward moves one float step toward 1 or toward 0. A target is kept once some
                // value up to four steps away snaps exactly onto it.
                up = std::nexttoward (up, 1.0L);
                down = std::nexttoward (down, 0.0L);

                if (snap (up) == target || snap (down) == target)
                {
                    found.emplace_back (parameter->paramID, target);
                    break;
                }
            }
        }
    }

    return found;
}

TEST_F (PresetManagerTest, StoredValueThatTheParameterCannotTakeDirectlyIsReachedThroughANearbyFloat)
{
    const auto cases = valuesNeedingANearbyFloat (*manager);
    // With no such parameter the test fails outright rather than passing with nothing checked.
    ASSERT_FALSE (cases.empty()) << "no parameter of the product loses a stored value to its own conversion";

    for (const auto& [id, target] : cases)
    {
        // Starting at the opposite end of the range keeps a load that set nothing from passing.
        sandbox.setValue (id, target < 0.5f ? 1.0f : 0.0f);
        // Each case rewrites the same file, so the store holds one preset at a time.
        const auto entry = writePreset ("Nearby.svpreset", { "Tsd1", "Nearby", { { id.toStdString(), target } }, {} });
        manager->loadPreset (entry);
        EXPECT_EQ (sandbox.value (id), target) << id << " " << target;
    }
}

TEST_F (PresetManagerTest, HooksRunAroundTheApplyAndExtrasTravelWithThePreset)
{
    std::vector<std::string> calls;
    auto options = sandbox.processor.makePresetOptions();
    options.folders = { presetFolder() };
    // The extra value contains a line feed, so it must come back through escaping to match in
    // applyExtras.
    options.captureExtras = [] (PresetRecord& record) { record.extras.push_back ({ "look", "dark\nglass" }); };
    options.beforeApply = [&] { calls.push_back ("before " + std::to_string (sandbox.value ("a_feedback"))); };
    options.applyExtras = [&] (const PresetRecord& record)
    {
        calls.push_back ("extras " + std::to_string (sandbox.value ("a_feedback")) + " " + record.extras.at (0).value);
    };
    options.afterApply = [&] { calls.push_back ("after"); };
    PresetManager hooked (std::move (options), std::make_unique<presettest::ScriptedDialogs> (sandbox.log));

    sandbox.setValue ("a_feedback", 0.25f);
    ASSERT_TRUE (hooked.save ("Hooked", false).wasOk());
    sandbox.setValue ("a_feedback", 0.75f);
    hooked.loadPreset (entryNamed ("Hooked"));

    // beforeApply still sees 0.75, applyExtras already sees the loaded 0.25, so parameters are set
    // before extras, and afterApply runs last. std::to_string prints six decimals.
    EXPECT_EQ (calls, (std::vector<std::string> { "before 0.750000", "extras 0.250000 dark\nglass", "after" }));
}

TEST_F (PresetManagerTest, CaptureHookThatChangesTheProductCannotSave)
{
    auto options = sandbox.processor.makePresetOptions();
    options.folders = { presetFolder() };
    // The hook's product change survives up to the save, which refuses it with the other-plugin
    // message and writes no file.
    options.captureExtras = [] (PresetRecord& record) { record.product = "Zzz9"; };
    PresetManager foreign (std::move (options), std::make_unique<presettest::ScriptedDialogs> (sandbox.log));

    foreign.saveFromDialog ("Lead");

    expectOnlyMessage ("Could not save preset", "This preset belongs to a different plugin.");
    EXPECT_EQ (sandbox.files(), "");
}

//==============================================================================
TEST_F (PresetManagerTest, SaveDialogStoresTheTrimmedNameAndMakesItCurrent)
{
    int presetsChanged = 0, currentChanged = 0;
    manager->onPresetsChanged = [&] { ++presetsChanged; };
    // The counters show that a save fires onPresetsChanged once and onCurrentPresetChanged never,
    // even though the current name changes.
    manager->onCurrentPresetChanged = [&] (const juce::String&) { ++currentChanged; };
    manager->currentPresetName = "Earlier";

    manager->showSaveDialog();
    ASSERT_EQ (log.dialogs.size(), 1u);
    EXPECT_EQ (log.last().kind, Kind::name);
    EXPECT_EQ (log.last().title, "Save preset");
    EXPECT_EQ (log.last().message, "Name this preset:");
    // The current preset name is offered as the starting text of the save dialog.
    EXPECT_EQ (log.last().initialText, "Earlier");
    EXPECT_EQ (log.last().actionText, "Save");

    // The typed name is trimmed before use, so both the file name and the stored name are "Lead".
    log.answer (1, "  Lead  ");

    EXPECT_EQ (sandbox.files(), "Lead.svpreset");
    EXPECT_EQ (readPreset ("Lead.svpreset").name, "Lead");
    EXPECT_EQ (manager->currentPresetName, "Lead");
    EXPECT_EQ (presetsChanged, 1);
    EXPECT_EQ (currentChanged, 0);
    // No dialog follows the save, so success is not reported with a message.
    EXPECT_EQ (log.dialogs.size(), 1u);
}

TEST_F (PresetManagerTest, CancelledSaveDialogDoesNothing)
{
    manager->showSaveDialog();
    // Button 0 cancels, and nothing is written or made current.
    log.answer (0, "Lead");

    EXPECT_EQ (sandbox.files(), "");
    EXPECT_TRUE (manager->currentPresetName.isEmpty());
}

TEST_F (PresetManagerTest, SavingAnExistingNameAsksBeforeReplacing)
{
    sandbox.setValue ("a_feedback", 0.25f);
    saveThroughDialog ("Lead");
    sandbox.setValue ("a_feedback", 0.75f);
    saveThroughDialog ("Lead");

    ASSERT_EQ (log.last().kind, Kind::confirm);
    EXPECT_EQ (log.last().title, "Replace preset?");
    EXPECT_EQ (log.last().message, "A preset called \"Lead\" already exists. Replace it with the current settings?");
    EXPECT_EQ (log.last().actionText, "Replace");
    // The replace question is open and nothing has been written yet, so the file still holds 0.25.
    EXPECT_EQ (storedValue ("Lead.svpreset", "a_feedback"), 0.25f);

    log.answer (0);
    EXPECT_EQ (storedValue ("Lead.svpreset", "a_feedback"), 0.25f);

    saveThroughDialog ("Lead");
    log.answer (1);
    // Accepting the question overwrites the same file; no second file appears.
    EXPECT_EQ (storedValue ("Lead.svpreset", "a_feedback"), 0.75f);
    EXPECT_EQ (sandbox.files(), "Lead.svpreset");
}

TEST_F (PresetManagerTest, AWindowThatKeepsTheStoreTooLongMakesASaveFailAndChangeNothing)
{
    writePreset ("Lead.svpreset", { "Tsd1", "Lead", {}, {} });

    // Another window that began an operation on the store and hangs in it.
    const sarvel::files::posix::FolderLock hung (presetFolder(), 0);
    // The held lock stands in for another window busy in the store. The save fails with the write
    // message, leaves the existing file alone and sets no current name.
    ASSERT_EQ (hung.getOutcome(), sarvel::files::posix::FolderLock::Outcome::held);

    saveThroughDialog ("Pad");
    expectOnlyMessage ("Could not save preset", "Could not write the preset. Check the presets folder and free space.");
    EXPECT_EQ (sandbox.files(), "Lead.svpreset");
    EXPECT_TRUE (manager->currentPresetName.isEmpty());
}

TEST_F (PresetManagerTest, NameThatDiffersOnlyInLetterCaseIsTheSamePreset)
{
    // The folder may be configured with a closing separator; it is the same folder.
    for (const auto& folderSpelling : { presetFolder(), presetFolder() + "/" })
    {
        // This labels any failure with the folder spelling of the current pass.
        SCOPED_TRACE (folderSpelling);
        // Both spellings are removed, so each pass starts with neither file present.
        for (const auto* fileName : { "Lead.svpreset", "LEAD.svpreset" })
            std::filesystem::remove (sandbox.pathOf (fileName));
        manager = managerFor ({ folderSpelling });

        sandbox.setValue ("a_feedback", 0.25f);
        saveThroughDialog ("Lead");
        sandbox.setValue ("a_feedback", 0.75f);
        saveThroughDialog ("LEAD");

        ASSERT_EQ (log.last().kind, Kind::confirm);
        // The question quotes the stored name "Lead", not the typed "LEAD".
        EXPECT_EQ (log.last().message, "A preset called \"Lead\" already exists. Replace it with the current settings?");

        log.answer (1);

        // One preset, under the new spelling, with the new values.
        EXPECT_EQ (sandbox.files(), "LEAD.svpreset");
        EXPECT_EQ (readPreset ("LEAD.svpreset").name, "LEAD");
        EXPECT_EQ (storedValue ("LEAD.svpreset", "a_feedback"), 0.75f);
        // The listing has one entry, so the old spelling was not left beside the new one.
        ASSERT_EQ (listing().size(), 1u);
        EXPECT_EQ (manager->currentPresetName, "LEAD");
    }
}

//==============================================================================
TEST_F (PresetManagerTest, RenameDialogRenamesTheFileAndTheCurrentPreset)
{
    sandbox.setValue ("a_feedback", 0.25f);
    saveThroughDialog ("Lead");
    saveThroughDialog ("Other");
    manager->loadPreset (entryNamed ("Lead"));
    int presetsChanged = 0;
    manager->onPresetsChanged = [&] { ++presetsChanged; };
    // The file's parameters are kept so the renamed file can be compared with them value by value.
    const auto before = readPreset ("Lead.svpreset");

    manager->showRenameDialog (entryNamed ("Lead"));
    EXPECT_EQ (log.last().kind, Kind::name);
    EXPECT_EQ (log.last().title, "Rename preset");
    EXPECT_EQ (log.last().message, "New name:");
    EXPECT_EQ (log.last().initialText, "Lead");
    EXPECT_EQ (log.last().actionText, "Rename");
    // The new name is trimmed, as in the save dialog.
    log.answer (1, " Solo ");

    EXPECT_EQ (sandbox.files(), "Other.svpreset|Solo.svpreset");
    const auto after = readPreset ("Solo.svpreset");
    EXPECT_EQ (after.name, "Solo");
    ASSERT_EQ (after.parameters.size(), before.parameters.size());

    for (size_t i = 0; i < before.parameters.size(); ++i)
        EXPECT_TRUE (after.parameters[i].id == before.parameters[i].id && after.parameters[i].value == before.parameters[i].value);

    EXPECT_EQ (manager->currentPresetName, "Solo");
    // The rename fires onPresetsChanged once and carries the current name over to the new name.
    EXPECT_EQ (presetsChanged, 1);

    // Another preset's rename leaves the current name alone.
    manager->renamePreset (entryNamed ("Other"), "Second");
    EXPECT_EQ (sandbox.files(), "Second.svpreset|Solo.svpreset");
    EXPECT_EQ (manager->currentPresetName, "Solo");
}

TEST_F (PresetManagerTest, RenameThatOnlyChangesLetterCaseLeavesOneFile)
{
    saveThroughDialog ("Lead");
    // A rename that only changes letter case gives no message and leaves one file under the new
    // spelling.
    manager->renamePreset (entryNamed ("Lead"), "LEAD");

    EXPECT_TRUE (log.messages().empty());
    EXPECT_EQ (sandbox.files(), "LEAD.svpreset");
    EXPECT_EQ (readPreset ("LEAD.svpreset").name, "LEAD");
    EXPECT_EQ (manager->currentPresetName, "LEAD");
}

TEST_F (PresetManagerTest, CaseOnlyRenameKeepsAnotherFileThatHasTheNewSpelling)
{
    saveThroughDialog ("Lead");
    std::string text;
    ASSERT_TRUE (sarvel::presets::writePresetText ({ "Zzz9", "Theirs", {}, {} }, text).wasOk());
    // A file of another product already sits at the new spelling, and both files exist side by
    // side. The rename is refused with that file's stored name, and its bytes stay as written.
    presettest::writeBytes (sandbox.pathOf ("LEAD.svpreset"), text);

    manager->renamePreset (entryNamed ("Lead"), "LEAD");

    expectOnlyMessage ("Could not rename preset", "A preset called \"Theirs\" already exists.");
    EXPECT_EQ (sandbox.files(), "LEAD.svpreset|Lead.svpreset");
    EXPECT_EQ (presettest::readBytes (sandbox.pathOf ("LEAD.svpreset")), text);
}

TEST_F (PresetManagerTest, RenameToTheCaseOfItsOwnStoredNameIsNoClash)
{
    // A file whose name no longer matches its preset, as after a rename by hand.
    const auto entry = writePreset ("old file.svpreset", { "Tsd1", "Bass", { { "a_feedback", 0.5f } }, {} });
    // "BASS" matches the entry's own stored name apart from case, so there is no clash. The file
    // moves to BASS.svpreset and the old file name goes.
    manager->renamePreset (entry, "BASS");

    EXPECT_TRUE (log.messages().empty());
    EXPECT_EQ (sandbox.files(), "BASS.svpreset");
}

TEST_F (PresetManagerTest, RenameToAnotherPresetsNameChangesNothing)
{
    saveThroughDialog ("Lead");
    saveThroughDialog ("Pad");
    const auto leadBytes = presettest::readBytes (sandbox.pathOf ("Lead.svpreset"));

    // "pad" clashes with "Pad" regardless of case, and the message quotes the stored spelling.
    manager->renamePreset (entryNamed ("Lead"), "pad");

    expectOnlyMessage ("Could not rename preset", "A preset called \"Pad\" already exists.");
    EXPECT_EQ (sandbox.files(), "Lead.svpreset|Pad.svpreset");
    EXPECT_EQ (presettest::readBytes (sandbox.pathOf ("Lead.svpreset")), leadBytes);
    // The current name is still "Pad" from the last save.
    EXPECT_EQ (manager->currentPresetName, "Pad");
}

TEST_F (PresetManagerTest, DeleteDialogRemovesTheFileAndForgetsTheCurrentPreset)
{
    saveThroughDialog ("Lead");
    saveThroughDialog ("Pad");
    int presetsChanged = 0;
    manager->onPresetsChanged = [&] { ++presetsChanged; };

    manager->showDeleteDialog (entryNamed ("Lead"));
    EXPECT_EQ (log.last().kind, Kind::confirm);
    EXPECT_EQ (log.last().title, "Delete preset?");
    EXPECT_EQ (log.last().message, "Delete \"Lead\"? This cannot be undone.");
    EXPECT_EQ (log.last().actionText, "Delete");

    log.answer (0);
    EXPECT_EQ (sandbox.files(), "Lead.svpreset|Pad.svpreset");

    manager->showDeleteDialog (entryNamed ("Lead"));
    log.answer (1);
    EXPECT_EQ (sandbox.files(), "Pad.svpreset");
    // Deleting a preset that is not current leaves the current name alone.
    EXPECT_EQ (manager->currentPresetName, "Pad");
    EXPECT_EQ (presetsChanged, 1);

    // deletePreset removes the file at once, with no question. Because Pad was current, the
    // current name is cleared.
    manager->deletePreset (entryNamed ("Pad"));
    EXPECT_EQ (sandbox.files(), "");
    EXPECT_TRUE (manager->currentPresetName.isEmpty());
}

//==============================================================================
/** A failure: what prepares it, what triggers it, and the dialog that must report it. */
struct FailureCase
{
    const char* label;
    // prepare may be empty and is called only when set.
    std::function<void (PresetManagerTest&)> prepare;
    std::function<void (PresetManagerTest&, PresetManager&)> act;
    const char* title;
    const char* message;
};

void PrintTo (const FailureCase& failure, std::ostream* stream) { *stream << failure.label; }

// The fixture helpers are inherited, so each case's functions can reach the sandbox through it.
class PresetFailures : public PresetManagerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P (PresetFailures, ShowTheirTitleAndMessageAndChangeNothing)
{
    sandbox.setValue ("a_feedback", 0.25f);
    saveThroughDialog ("Lead");
    // Lead holds 0.25 while the live value is 0.75, so a failed load that still applied values
    // would show 0.25.
    sandbox.setValue ("a_feedback", 0.75f);

    if (GetParam().prepare)
        GetParam().prepare (*this);

    // Dialogs from setup are cleared so only those caused by act are counted.
    log.dialogs.clear();
    const auto filesBefore = sandbox.files();
    const auto bytesBefore = presettest::readBytes (leadPath());

    GetParam().act (*this, *manager);

    expectOnlyMessage (GetParam().title, GetParam().message);
    EXPECT_EQ (sandbox.value ("a_feedback"), 0.75f);
    // The current name stays "Lead" from the setup save.
    EXPECT_EQ (manager->currentPresetName, "Lead");
    EXPECT_EQ (sandbox.files(), filesBefore);
    EXPECT_EQ (presettest::readBytes (leadPath()), bytesBefore);
}

void damageLead (PresetManagerTest& test)
{
    auto bytes = presettest::readBytes (test.leadPath());
    // The byte five past "name Lead" is the L of Lead. Lowering it without resealing leaves a
    // checksum that no longer matches.
    bytes[bytes.find ("name Lead") + 5] = 'l';
    presettest::writeBytes (test.leadPath(), bytes);
}

void writeForeignPreset (PresetManagerTest& test)
{
    std::string text;
    // This is a valid preset of product Zzz9, readable in format but refused by this product.
    ASSERT_TRUE (sarvel::presets::writePresetText ({ "Zzz9", "Foreign", { { "a_feedback", 0.0f } }, {} }, text).wasOk());
    presettest::writeBytes (test.presetFolder() + "/Foreign.svpreset", text);
}

INSTANTIATE_TEST_SUITE_P (
    PresetManager, PresetFailures,
    ::testing::Values (
        FailureCase { "NoFolder", {}, [] (PresetManagerTest& test, PresetManager&)
                      {
                          // Unsetting both variables leaves a manager with no default folder,
                          // which the assert confirms before the save.
                          presettest::ScopedEnvironment config ("XDG_CONFIG_HOME", nullptr), home ("HOME", nullptr);
                          auto homeless = test.managerFor ({});
                          ASSERT_TRUE (homeless->getStoreConfig().folders.empty());
                          homeless->saveFromDialog ("Lead 2");
                      },
                      "Could not save preset", "Could not find a place to keep presets." },
        FailureCase { "FolderIsAFile",
                      [] (PresetManagerTest& test) { presettest::writeBytes (test.sandboxRoot() + "/blocked", "not a folder"); },
                      [] (PresetManagerTest& test, PresetManager&) { test.managerFor ({ test.sandboxRoot() + "/blocked" })->saveFromDialog ("Lead 2"); },
                      "Could not save preset", "Could not write the preset. Check the presets folder and free space." },
        FailureCase { "EmptyName", {}, [] (PresetManagerTest&, PresetManager& manager) { manager.saveFromDialog ("   "); },
                      "Could not save preset", "A preset needs a name." },
        FailureCase { "DamagedFile", damageLead,
                      [] (PresetManagerTest& test, PresetManager& manager) { manager.loadPreset ({ "Lead", test.leadPath() }); },
                      "Could not load preset", "The preset file is damaged." },
        FailureCase { "OtherProduct", writeForeignPreset,
                      [] (PresetManagerTest& test, PresetManager& manager) { manager.loadPreset ({ "Foreign", test.presetFolder() + "/Foreign.svpreset" }); },
                      "Could not load preset", "This preset belongs to a different plugin." },
        FailureCase { "MissingFile", {},
                      [] (PresetManagerTest& test, PresetManager& manager) { manager.loadPreset ({ "Gone", test.presetFolder() + "/Gone.svpreset" }); },
                      "Could not load preset", "The preset file is missing." },
        FailureCase { "OutsideTheStore", {},
                      [] (PresetManagerTest& test, PresetManager& manager) { manager.loadPreset ({ "Lead", test.presetFolder() + "/../presets/Lead.svpreset" }); },
                      "Could not load preset", "That is not one of this plugin's presets." },
        FailureCase { "RenameToInvalidName", {},
                      [] (PresetManagerTest& test, PresetManager& manager) { manager.renamePreset ({ "Lead", test.leadPath() }, "bad\tname"); },
                      "Could not rename preset", "Preset names cannot contain control characters." },
        FailureCase { "RenameDamaged", damageLead,
                      [] (PresetManagerTest& test, PresetManager& manager) { manager.renamePreset ({ "Lead", test.leadPath() }, "Other"); },
                      "Could not rename preset", "The preset file is damaged." },
        FailureCase { "RenameOtherProduct", writeForeignPreset,
                      [] (PresetManagerTest& test, PresetManager& manager) { manager.renamePreset ({ "Foreign", test.presetFolder() + "/Foreign.svpreset" }, "Mine"); },
                      "Could not rename preset", "This preset belongs to a different plugin." },
        FailureCase { "DeleteOutsideTheStore", {},
                      [] (PresetManagerTest& test, PresetManager& manager) { manager.deletePreset ({ "Lead", test.sandboxRoot() + "/Lead.svpreset" }); },
                      "Could not delete preset", "That is not one of this plugin's presets." },
        FailureCase { "DeleteMissingFile", {},
                      [] (PresetManagerTest& test, PresetManager& manager) { manager.deletePreset ({ "Gone", test.presetFolder() + "/Gone.svpreset" }); },
                      "Could not delete preset", "That is not one of this plugin's presets." }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

//==============================================================================
TEST_F (PresetManagerTest, LoadOffTheMessageThreadIsRefusedAndReportedOnIt)
{
    sandbox.setValue ("a_feedback", 0.25f);
    saveThroughDialog ("Lead");
    sandbox.setValue ("a_feedback", 0.75f);
    manager->currentPresetName.clear();

    // The load runs on a separate thread that is joined before the checks.
    std::thread loader ([this] { manager->loadPreset (entryNamed ("Lead")); });
    loader.join();

    EXPECT_EQ (sandbox.value ("a_feedback"), 0.75f);
    EXPECT_TRUE (manager->currentPresetName.isEmpty());
    // Nothing was applied and no message is shown yet while the thread has run.
    EXPECT_TRUE (log.messages().empty());

    // The refusal appears only once pending messages are dispatched, so it is reported from the
    // message thread.
    presettest::dispatchPendingMessages();
    expectOnlyMessage ("Could not load preset", "Presets must be loaded from the plugin window.");
}

TEST_F (PresetManagerTest, DialogAnsweredAfterTheManagerIsGoneDoesNothing)
{
    saveThroughDialog ("Lead");
    manager->showSaveDialog();
    // Two dialogs are now open: the save name question and the delete confirmation.
    manager->showDeleteDialog (entryNamed ("Lead"));

    manager.reset();
    // Destroying the manager dismisses its open dialogs in a single call.
    EXPECT_EQ (log.dismissCalls, 1);

    log.answer (1);
    // Answering goes to the last dialog. Removing the answered delete confirmation makes the save
    // dialog last, so the next answer reaches it.
    log.dialogs.pop_back();
    log.answer (1, "After");

    // Neither late answer deletes Lead or saves "After".
    EXPECT_EQ (sandbox.files(), "Lead.svpreset");
}

TEST_F (PresetManagerTest, ShowPresetFolderCreatesTheDefaultFolderAndOpensIt)
{
    auto defaultManager = sandbox.makeManager ({});
    const auto folder = sandbox.root / "config/Sarvel Audio/Presets/Tessaline Delay";
    ASSERT_FALSE (std::filesystem::exists (folder));

    // The default folder does not exist beforehand, and showPresetFolder creates it before
    // revealing it.
    defaultManager->showPresetFolder();

    EXPECT_TRUE (std::filesystem::is_directory (folder));
    ASSERT_EQ (log.revealedFolders.size(), 1u);
    EXPECT_EQ (log.revealedFolders[0].getFullPathName(), juce::String (folder));
}

TEST_F (PresetManagerTest, ShowPresetFolderPrefersAnExistingFolder)
{
    const auto missing = sandboxRoot() + "/missing";
    // The first configured folder is missing and the second exists. The existing one is revealed,
    // and the missing one is not created.
    managerFor ({ missing, presetFolder() })->showPresetFolder();

    ASSERT_EQ (log.revealedFolders.size(), 1u);
    EXPECT_EQ (log.revealedFolders[0].getFullPathName(), juce::String (presetFolder()));
    EXPECT_FALSE (std::filesystem::exists (missing));
}

TEST_F (PresetManagerTest, ShowPresetFolderWithoutAFolderDoesNothing)
{
    presettest::ScopedEnvironment config ("XDG_CONFIG_HOME", nullptr), home ("HOME", nullptr);
    // Without HOME and XDG_CONFIG_HOME there is no folder to show, and nothing is revealed.
    managerFor ({})->showPresetFolder();

    EXPECT_TRUE (log.revealedFolders.empty());
}
} // namespace
