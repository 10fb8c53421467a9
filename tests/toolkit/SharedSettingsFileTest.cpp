// The shared preferences file: where it lives, one live object per process, reads and release.
#include "toolkit/ui/SharedSettingsFile.h"

#include "LockHeldByAnotherProcess.h"

#include "tests/support/MessagePump.h"
#include "tests/support/Patience.h"
#include "tests/support/SettingsSandbox.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using halvorn::ui::detail::SharedSettingsFile;
using tessaline::test::getSandboxHome;
using tessaline::test::getSandboxSettingsFile;
using tessaline::test::ScopedEnvironmentVariable;
using tessaline::test::dispatchPendingMessages;
using tessaline::test::Patience;

// Another process (or another plug-in's copy of the toolkit) writing the file.
void writeSettingsFileDirectly (const juce::File& file, const juce::String& key, bool value)
{
    juce::PropertiesFile properties (file, SharedSettingsFile::makeOptions());
    properties.setValue (key, value);
    ASSERT_TRUE (properties.save());
}

class SharedSettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (getSandboxHome().isDirectory());
        getSandboxSettingsFile().deleteFile();
    }

    void TearDown() override
    {
        dispatchPendingMessages();
        getSandboxSettingsFile().deleteFile();
    }
};

struct LocationCase
{
    const char* xdgConfigHome;    // null: unset
    const char* expectedUnderHome;   // null: expected under the absolute XDG folder itself
};

class SharedSettingsLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P (SharedSettingsLocation, FollowsXdgConfigHomeOnlyWhenAbsolute)
{
    const auto& c = GetParam();
    const auto absoluteXdg = getSandboxHome().getChildFile ("elsewhere").getFullPathName();
    const auto xdgValue = c.xdgConfigHome == nullptr ? juce::String() : (juce::String (c.xdgConfigHome) == "ABS" ? absoluteXdg : juce::String (c.xdgConfigHome));

    const ScopedEnvironmentVariable xdg ("XDG_CONFIG_HOME", c.xdgConfigHome == nullptr ? nullptr : xdgValue.toRawUTF8());
    const auto file = SharedSettingsFile::makeOptions().getDefaultFile();

    const auto expected = c.expectedUnderHome == nullptr ? juce::File (absoluteXdg).getChildFile ("Sarvel Audio/SarvelUI.settings")
                                                         : getSandboxHome().getChildFile (c.expectedUnderHome);
    EXPECT_EQ (file.getFullPathName(), expected.getFullPathName());
}

INSTANTIATE_TEST_SUITE_P (Environment, SharedSettingsLocation,
                          ::testing::Values (LocationCase { "ABS", nullptr },
                                             LocationCase { nullptr, ".config/Sarvel Audio/SarvelUI.settings" },
                                             LocationCase { "", ".config/Sarvel Audio/SarvelUI.settings" },
                                             LocationCase { "relative/config", ".config/Sarvel Audio/SarvelUI.settings" }));

TEST_F (SharedSettingsFileTest, StorageOptionsAreTheSharedOnes)
{
    const auto options = SharedSettingsFile::makeOptions();
    EXPECT_EQ (options.applicationName, "SarvelUI");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    // JUCE's own lock would be taken around every read, without a time limit: reads need none.
    EXPECT_EQ (options.processLock, nullptr);
}

TEST_F (SharedSettingsFileTest, HoldersShareOneObjectAndTheLastReleaseLetsANewOneReadTheFileAgain)
{
    std::weak_ptr<SharedSettingsFile> first;

    {
        auto a = SharedSettingsFile::getInstance();
        auto b = SharedSettingsFile::getInstance();
        EXPECT_EQ (a, b);
        first = a;

        EXPECT_TRUE (halvorn::ui::getSharedSetting (a, "checkForUpdates", true));
        EXPECT_TRUE (halvorn::ui::setSharedSettingAndSave (a, "checkForUpdates", false));
        EXPECT_FALSE (halvorn::ui::getSharedSetting (b, "checkForUpdates", true));
    }

    EXPECT_TRUE (first.expired());

    // Changed behind our back while nobody held the file: a fresh object must see it.
    writeSettingsFileDirectly (getSandboxSettingsFile(), "checkForUpdates", true);

    auto fresh = SharedSettingsFile::getInstance();
    EXPECT_TRUE (halvorn::ui::getSharedSetting (fresh, "checkForUpdates", false));
}

TEST_F (SharedSettingsFileTest, AWriteIsOnDiskAtOnceNotAfterTheSaveDelay)
{
    auto settings = SharedSettingsFile::getInstance();
    ASSERT_TRUE (halvorn::ui::setSharedSettingAndSave (settings, "reduceVisualEffects", true));

    juce::PropertiesFile onDisk (getSandboxSettingsFile(), SharedSettingsFile::makeOptions());
    EXPECT_TRUE (onDisk.getBoolValue ("reduceVisualEffects", false));
    EXPECT_EQ (onDisk.getValue ("reduceVisualEffects"), "1");
}

struct ReadCase
{
    const char* storedText;   // null: key absent
    bool defaultValue;
    bool expected;
};

class SharedSettingRead : public SharedSettingsFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P (SharedSettingRead, ReadsBooleansAsNonZeroIntegers)
{
    const auto& c = GetParam();

    if (c.storedText != nullptr)
    {
        juce::PropertiesFile properties (getSandboxSettingsFile(), SharedSettingsFile::makeOptions());
        properties.setValue ("showTooltips", c.storedText);
        ASSERT_TRUE (properties.save());
    }

    EXPECT_EQ (halvorn::ui::getSharedSetting (SharedSettingsFile::getInstance(), "showTooltips", c.defaultValue), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Values, SharedSettingRead,
                          ::testing::Values (ReadCase { nullptr, true, true },
                                             ReadCase { nullptr, false, false },
                                             ReadCase { "1", false, true },
                                             ReadCase { "0", true, false },
                                             ReadCase { "7", false, true },
                                             ReadCase { "yes", true, false }));

TEST_F (SharedSettingsFileTest, ReduceVisualEffectsDefaultsToOff)
{
    EXPECT_FALSE (halvorn::ui::getReduceVisualEffects (SharedSettingsFile::getInstance()));
    EXPECT_FALSE (halvorn::ui::getReduceVisualEffects (nullptr));
}

TEST_F (SharedSettingsFileTest, LastReleaseOnAWorkerThreadSavesThereAndDestroysOnTheMessageThread)
{
    std::weak_ptr<SharedSettingsFile> watched;

    std::thread worker ([&watched]
    {
        auto settings = SharedSettingsFile::getInstance();
        watched = settings;

        // A choice that another process's save kept from being saved when it was made.
        juce::StringPairArray choice;
        choice.set ("checkForUpdates", "0");
        settings->keepForLaterSave (*settings->getUserSettings(), choice);
    });
    worker.join();

    EXPECT_TRUE (watched.expired());

    // Saved before the worker let go, so a fresh object reading now sees it.
    juce::PropertiesFile onDisk (getSandboxSettingsFile(), SharedSettingsFile::makeOptions());
    EXPECT_EQ (onDisk.getValue ("checkForUpdates"), "0");

    auto fresh = SharedSettingsFile::getInstance();
    EXPECT_FALSE (halvorn::ui::getSharedSetting (fresh, "checkForUpdates", true));

    dispatchPendingMessages();   // runs the handed-over destruction
}

TEST_F (SharedSettingsFileTest, SeveralValuesAreSavedOnTopOfWhatAnotherProcessSavedMeanwhile)
{
    auto settings = SharedSettingsFile::getInstance();   // reads the file now, while it is empty

    writeSettingsFileDirectly (getSandboxSettingsFile(), "showTooltips", false);

    juce::StringPairArray values;
    values.set ("first", "one");
    values.set ("second", "2");
    ASSERT_TRUE (halvorn::ui::setSharedValuesAndSave (settings, values, 1000));

    juce::PropertiesFile onDisk (getSandboxSettingsFile(), SharedSettingsFile::makeOptions());
    EXPECT_EQ (onDisk.getValue ("first"), "one");
    EXPECT_EQ (onDisk.getValue ("second"), "2");
    EXPECT_EQ (onDisk.getValue ("showTooltips"), "0");
    EXPECT_FALSE (halvorn::ui::getSharedSetting (settings, "showTooltips", true));
    EXPECT_FALSE (halvorn::ui::setSharedValuesAndSave (nullptr, values, 1000));
}

TEST_F (SharedSettingsFileTest, AToggleIsSavedOnTopOfWhatAnotherProcessSavedMeanwhile)
{
    auto settings = SharedSettingsFile::getInstance();   // reads the file now, while it is empty

    writeSettingsFileDirectly (getSandboxSettingsFile(), "showTooltips", false);
    ASSERT_TRUE (halvorn::ui::setSharedSettingAndSave (settings, "reduceVisualEffects", true));

    juce::PropertiesFile onDisk (getSandboxSettingsFile(), SharedSettingsFile::makeOptions());
    EXPECT_EQ (onDisk.getValue ("reduceVisualEffects"), "1");
    EXPECT_EQ (onDisk.getValue ("showTooltips"), "0");
}

TEST_F (SharedSettingsFileTest, GetInstanceFromManyThreadsYieldsOneObject)
{
    auto held = SharedSettingsFile::getInstance();
    std::vector<std::shared_ptr<SharedSettingsFile>> seen (8);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = SharedSettingsFile::getInstance(); });

    for (auto& t : threads)
        t.join();

    for (const auto& s : seen)
        EXPECT_EQ (s, held);

    seen.clear();
}

// A read lock that someone else holds on a file, as another user of the machine could: the lock of
// an open file description conflicts with this process's own record locks (JUCE's) exactly as the
// lock of another process does. A file it had to create is removed again.
class LockHeldElsewhere
{
public:
    explicit LockHeldElsewhere (const juce::File& file)
        : path (file.getFullPathName().toStdString())
    {
        descriptor = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        created = descriptor >= 0;

        if (! created)
            descriptor = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        held = descriptor >= 0 && ::fcntl (descriptor, F_OFD_SETLK, &lock) == 0;
    }

    ~LockHeldElsewhere()
    {
        release();

        if (created)
            ::unlink (path.c_str());
    }

    bool isHeld() const noexcept { return held; }

    void release()
    {
        if (descriptor >= 0)
            ::close (descriptor);

        descriptor = -1;
        held = false;
    }

private:
    std::string path;
    int descriptor = -1;
    bool created = false, held = false;
};

// Where JUCE put a lock of a relative name: a folder every local user may write.
juce::File getSharedTemporaryFolder()
{
    return juce::File ("/var/tmp").isDirectory() ? juce::File ("/var/tmp") : juce::File ("/tmp");
}

TEST_F (SharedSettingsFileTest, ALockHeldOnTheOldSharedPathStopsNeitherOpeningNorSavingNorClosing)
{
    LockHeldElsewhere other (getSharedTemporaryFolder().getChildFile ("SarvelUI.settings." + juce::String ((juce::int64) ::getuid())));
    ASSERT_TRUE (other.isHeld());

    // The other holder lets go only when the window is done, or when the test's patience runs out
    // (a window that waited for it gets on then, so that the test can end).
    Patience patience (std::chrono::seconds (5), [&other] { other.release(); });

    // What a window does with the file: opens it, reads a preference, saves a choice, stores the
    // update check's answer, and lets go.
    const auto start = std::chrono::steady_clock::now();
    bool tooltips = false, savedChoice = false, savedAnswer = false;

    {
        auto settings = SharedSettingsFile::getInstance();
        tooltips = halvorn::ui::getSharedSetting (settings, "showTooltips", true);
        savedChoice = halvorn::ui::setSharedSettingAndSave (settings, "reduceVisualEffects", true);

        juce::StringPairArray answer;
        answer.set ("updates.Tsd1.latest", "1.2.0");
        savedAnswer = halvorn::ui::setSharedValuesAndSave (settings, answer, 1000);
    }

    const auto tookMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    const auto doneWhileHeld = patience.end();

    EXPECT_TRUE (doneWhileHeld) << "the window waited " << tookMs << " ms, until the other holder let go";
    RecordProperty ("tookMs", std::to_string (tookMs));
    EXPECT_TRUE (tooltips);
    EXPECT_TRUE (savedChoice);
    EXPECT_TRUE (savedAnswer);

    juce::PropertiesFile onDisk (getSandboxSettingsFile(), SharedSettingsFile::makeOptions());
    EXPECT_EQ (onDisk.getValue ("reduceVisualEffects"), "1");
    EXPECT_EQ (onDisk.getValue ("updates.Tsd1.latest"), "1.2.0");
}

TEST_F (SharedSettingsFileTest, TheLockLiesBesideTheFileInAFolderOnlyItsUserMayEnterAndHoldsOffOtherWriters)
{
    // Neither the configuration folder nor the maker's folder in it exists yet.
    const auto configuration = getSandboxHome().getChildFile ("fresh").getChildFile ("configuration");
    const ScopedEnvironmentVariable xdg ("XDG_CONFIG_HOME", configuration.getFullPathName().toRawUTF8());
    const auto folder = configuration.getChildFile ("Sarvel Audio");

    auto settings = SharedSettingsFile::getInstance();
    ASSERT_TRUE (halvorn::ui::setSharedSettingAndSave (settings, "showTooltips", false));
    ASSERT_TRUE (folder.getChildFile ("SarvelUI.settings").existsAsFile());

    for (const auto& created : { configuration, folder })
    {
        struct stat info {};
        ASSERT_EQ (::stat (created.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << created.getFullPathName();
    }

    // Another of the user's processes in the middle of its own change: a save waits for it, and
    // gives up after its time limit without writing.
    const auto lockFile = folder.getChildFile ("SarvelUI.settings.lock");
    ASSERT_TRUE (lockFile.existsAsFile());
    LockHeldElsewhere other (lockFile);
    ASSERT_TRUE (other.isHeld());

    juce::StringPairArray answer;
    answer.set ("updates.Tsd1.latest", "1.2.0");
    EXPECT_FALSE (halvorn::ui::setSharedValuesAndSave (settings, answer, 200));

    other.release();
    EXPECT_TRUE (halvorn::ui::setSharedValuesAndSave (settings, answer, 200));
}

struct LockPathCase
{
    const char* label;
    std::function<void (const juce::File& lockPath)> make;   // what stands at the lock's path
    bool lockable;   // whether any process can lock what stands there
};

void PrintTo (const LockPathCase& c, std::ostream* os) { *os << c.label; }

class SharedSettingsLockPath : public SharedSettingsFileTest, public ::testing::WithParamInterface<LockPathCase> {};

TEST_P (SharedSettingsLockPath, ASaveSaysItSavedOnlyWhenItReallyHeldTheLock)
{
    const auto& c = GetParam();
    const auto lockPath = getSandboxSettingsFile().getSiblingFile ("SarvelUI.settings.lock");
    ASSERT_TRUE (lockPath.getParentDirectory().createDirectory());
    c.make (lockPath);

    auto settings = SharedSettingsFile::getInstance();
    juce::StringPairArray answer;
    answer.set ("updates.Tsd1.latest", "1.2.0");

    const auto saved = halvorn::ui::setSharedValuesAndSave (settings, answer, 300);
    EXPECT_EQ (saved, c.lockable);

    juce::PropertiesFile onDisk (getSandboxSettingsFile(), SharedSettingsFile::makeOptions());
    EXPECT_EQ (onDisk.getValue ("updates.Tsd1.latest"), saved ? "1.2.0" : "") << "what it said differs from what it did";

    // Where a lock can be had, another holder of it keeps the save out, whatever stands there.
    if (c.lockable)
    {
        toolkittest::LockHeldByAnotherProcess other (lockPath);
        ASSERT_TRUE (other.isHeld());
        answer.set ("updates.Tsd1.latest", "1.3.0");
        EXPECT_FALSE (halvorn::ui::setSharedValuesAndSave (settings, answer, 300));
    }

    lockPath.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (
    Kinds, SharedSettingsLockPath,
    ::testing::Values (
        LockPathCase { "File", [] (const juce::File& path) { path.create(); }, true },
        LockPathCase { "Fifo", [] (const juce::File& path) { ::mkfifo (path.getFullPathName().toRawUTF8(), 0600); }, true },
        LockPathCase { "DanglingLink", [] (const juce::File& path)
                       {
                           path.getSiblingFile ("elsewhere.lock").deleteFile();
                           ::symlink ("elsewhere.lock", path.getFullPathName().toRawUTF8());
                       }, true },
        LockPathCase { "Directory", [] (const juce::File& path) { path.createDirectory(); }, false }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });
} // namespace
