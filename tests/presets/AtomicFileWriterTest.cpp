// Tests of the atomic file writer: every failing step keeps the old file, the backup route, sibling names.
#include "presets/AtomicFileWriter.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <set>
#include <utility>
#include <unistd.h>

using namespace sarvel::files;
using presettest::TemporaryFolder;

namespace
{
/** The real file calls, with chosen calls made to fail. Calls are counted from 1 per kind. */
struct FailingCalls
{
    // Each set holds the 1-based call numbers of its kind that fail. Numbers in interruptedWrites
    // return -EINTR instead, and the writer has to retry them, since the "interruptedWrite" case
    // still succeeds.
    std::set<int> failingCreates, failingWrites, failingSyncs, failingCloses, failingRenames, interruptedWrites;
    bool writeNothing = false;
    std::size_t bytesPerWrite = 0;  // 0: as many as asked
    int renameError = -EBUSY;       // what a failing rename reports
    int createError = -EACCES;      // what a failing creation reports
    int noReplaceError = 0;         // when set, what every rename that must not replace reports
    int linkError = 0;              // when set, what every link reports
    std::function<void()> duringWrite;  // another process's turn while the temporary file is written
    std::function<void()> afterRename;  // another process's turn after each successful rename
    std::chrono::hours clockAhead { 0 };  // how far the clock that ages leftovers runs ahead

    std::vector<std::string> created;
    std::vector<int> sleepsMs;
    // openHandles rises only when a real creation succeeds and falls at every close call. A final
    // value of 0 therefore means each descriptor the writer opened was closed exactly once, even
    // when a close was reported as failing.
    int creates = 0, writes = 0, syncs = 0, closes = 0, renames = 0, openHandles = 0;

    posix::FileCalls calls;

    FailingCalls()
    {
        const auto& real = posix::systemFileCalls();

        calls.createExclusive = [this, &real] (const std::string& path)
        {
            // The counter is bumped before the check, so a refused creation still uses up a
            // number. With failingCreates {2}, the first creation is real and the second returns
            // createError without touching the disk.
            if (failingCreates.count (++creates) != 0)
                return createError;

            const auto fd = real.createExclusive (path);

            if (fd >= 0)
            {
                created.push_back (path);
                ++openHandles;
            }

            return fd;
        };

        calls.write = [this, &real] (int fd, const char* data, std::size_t size) -> long
        {
            ++writes;

            // Every call is counted, retried ones included. With interruptedWrites {1, 3}, calls 1
            // and 3 return -EINTR and calls 2 and 4 do real writes.
            if (interruptedWrites.count (writes) != 0)
                return -EINTR;

            // writeNothing turns the failure into a zero-byte result instead of -EIO. The
            // "writeMakesNoProgress" case expects false, so the writer must treat such a result as
            // an error rather than loop on it.
            if (failingWrites.count (writes) != 0)
                return writeNothing ? 0 : -EIO;

            // With bytesPerWrite 777777, the 3000000 bytes of the step tests need four real
            // writes: three of 777777 bytes and one of 666669. The writer has to keep writing
            // after each short count.
            return real.write (fd, data, bytesPerWrite == 0 ? size : std::min (size, bytesPerWrite));
        };

        calls.sync = [this, &real] (int fd)
        {
            // duringWrite runs before every sync, not just once. This lets a test put a file under
            // the target name after the writer has written its data but before it moves that data
            // into place.
            if (duringWrite)
                duringWrite();

            return failingSyncs.count (++syncs) != 0 ? -EIO : real.sync (fd);
        };

        calls.close = [this, &real] (int fd)
        {
            // The real close runs before any failure is reported, so a close reported as failing
            // still releases the descriptor and keeps openHandles accurate.
            --openHandles;
            const auto result = real.close (fd);
            return failingCloses.count (++closes) != 0 ? -EIO : result;
        };

        calls.rename = [this, &real] (const std::string& from, const std::string& to)
        {
            if (failingRenames.count (++renames) != 0)
                return renameError;

            const auto result = real.rename (from, to);

            // This runs only after a rename that really succeeded, so a test can act in the gap
            // between two renames of the same operation.
            if (result == 0 && afterRename)
                afterRename();

            return result;
        };

        calls.renameNoReplace = [this, &real] (const std::string& from, const std::string& to)
        {
            // A nonzero noReplaceError replaces the real call completely. In the new-file cases,
            // -EINVAL here sends the writer on to link, while -EACCES makes it fail outright.
            return noReplaceError != 0 ? noReplaceError : real.renameNoReplace (from, to);
        };

        calls.link = [this, &real] (const std::string& from, const std::string& to)
        {
            return linkError != 0 ? linkError : real.link (from, to);
        };

        calls.remove = real.remove;
        calls.syncFolder = real.syncFolder;
        // Sleeps are only recorded, so the retry back-off costs no time and its exact delays can
        // be compared.
        calls.sleep = [this] (int ms) { sleepsMs.push_back (ms); };
        // Moving now ahead makes files look older to the writer without changing their real times
        // on disk.
        calls.now = [this] { return std::chrono::system_clock::now() + clockAhead; };
    }
};

std::set<int> upTo (int last)
{
    // Returns {1, ..., last}. For example, upTo (5) is {1, 2, 3, 4, 5}, and any last below 1 gives
    // an empty set.
    std::set<int> numbers;

    for (int i = 1; i <= last; ++i)
        numbers.insert (i);

    return numbers;
}
} // namespace

//==============================================================================
struct WriterCase
{
    const char* label;
    std::function<void (FailingCalls&)> setUp;
    bool succeeds;
    std::string folderAfter;  // file names left in the folder, sorted
    // These are the delays expected, in order, as recorded by the fake sleep.
    std::vector<int> sleepsMs;
    int renamesTried = 0;     // 0: not counted
};

// gtest uses this overload to show the case label in failure messages and parameter names.
void PrintTo (const WriterCase& c, std::ostream* os) { *os << c.label; }

class AtomicWriterStep : public ::testing::TestWithParam<WriterCase> {};

TEST_P (AtomicWriterStep, LeavesEitherTheOldOrTheNewFileAndNoStraySibling)
{
    TemporaryFolder folder;
    // The target starts with known old content so that every failing case can check it is still
    // there, unchanged.
    const auto target = folder / "Warm Tape.svpreset";
    presettest::writeBytes (target, "old content");

    FailingCalls failing;
    GetParam().setUp (failing);
    const std::string newContent (3000000, 'n');  // several write chunks

    EXPECT_EQ (writeFileAtomically (target, newContent, failing.calls), GetParam().succeeds);
    // Every case expects the folder to hold only the target afterwards. No temporary or backup
    // sibling may be left behind, whether the write succeeded or failed.
    EXPECT_EQ (presettest::listFolder (folder.path()), GetParam().folderAfter);
    EXPECT_EQ (failing.sleepsMs, GetParam().sleepsMs);
    EXPECT_EQ (failing.openHandles, 0);

    // The rename count is checked only for cases that give a nonzero expectation.
    if (GetParam().renamesTried != 0)
    {
        EXPECT_EQ (failing.renames, GetParam().renamesTried);
    }

    // When the target is there, it must hold either all of the new bytes on success or exactly the
    // old ones on failure, never a mix.
    if (std::filesystem::exists (target))
    {
        EXPECT_EQ (presettest::readBytes (target), GetParam().succeeds ? newContent : "old content");
    }
}

namespace
{
const std::string onlyTarget = "Warm Tape.svpreset";
// These are five back-off delays, each double the one before. Every case that reaches a sixth
// rename shows all five, so the writer sleeps between its first six renames but not after the
// sixth.
const std::vector<int> allSleeps { 15, 30, 60, 120, 240 };

/** Every rename refused with the error. On Linux a rename replaces in one step: of its refusals
    only "busy" (a share served by Windows, the target held open there) can clear up. */
std::function<void (FailingCalls&)> renamesRefusedWith (int error)
{
    return [error] (FailingCalls& f)
    {
        // Eight refusals cover every rename the writer makes in these cases. The busy case stops
        // after seven of them.
        f.failingRenames = upTo (8);
        // renameError holds a negated errno value, matching the form of the real calls' results.
        f.renameError = -error;
    };
}
} // namespace

// With the default EBUSY: if renames 1 to 5 fail, the sixth succeeds. If renames 1 to 6 fail, the
// save still succeeds, but it now needs a second creation and a second close, since failing either
// of those fails the save. If rename 7 fails too, the old file stays in place. If renames 7
// succeeds but 8 fails, the old file is back under its name afterwards.
INSTANTIATE_TEST_SUITE_P (
    Cases, AtomicWriterStep,
    ::testing::Values (
        WriterCase { "writes", [] (FailingCalls&) {}, true, onlyTarget, {} },
        WriterCase { "shortWrites", [] (FailingCalls& f) { f.bytesPerWrite = 777777; }, true, onlyTarget, {} },
        WriterCase { "interruptedWrite", [] (FailingCalls& f) { f.interruptedWrites = { 1, 3 }; }, true, onlyTarget, {} },
        WriterCase { "createFails", [] (FailingCalls& f) { f.failingCreates = { 1 }; }, false, onlyTarget, {} },
        WriterCase { "firstWriteFails", [] (FailingCalls& f) { f.failingWrites = { 1 }; }, false, onlyTarget, {} },
        WriterCase { "laterWriteFails", [] (FailingCalls& f) { f.failingWrites = { 3 }; }, false, onlyTarget, {} },
        WriterCase { "writeMakesNoProgress", [] (FailingCalls& f) { f.failingWrites = { 2 }; f.writeNothing = true; },
                     false, onlyTarget, {} },
        WriterCase { "syncFails", [] (FailingCalls& f) { f.failingSyncs = { 1 }; }, false, onlyTarget, {} },
        WriterCase { "closeFails", [] (FailingCalls& f) { f.failingCloses = { 1 }; }, false, onlyTarget, {} },
        WriterCase { "renameRetried", [] (FailingCalls& f) { f.failingRenames = upTo (5); }, true, onlyTarget, allSleeps },
        WriterCase { "backupRoute", [] (FailingCalls& f) { f.failingRenames = upTo (6); }, true, onlyTarget, allSleeps },
        WriterCase { "backupCreateFails", [] (FailingCalls& f) { f.failingRenames = upTo (6); f.failingCreates = { 2 }; },
                     false, onlyTarget, allSleeps },
        WriterCase { "backupCloseFails", [] (FailingCalls& f) { f.failingRenames = upTo (6); f.failingCloses = { 2 }; },
                     false, onlyTarget, allSleeps },
        WriterCase { "parkingOldFails", [] (FailingCalls& f) { f.failingRenames = upTo (7); }, false, onlyTarget, allSleeps },
        WriterCase { "finalMoveFailsAndOldIsRestored", [] (FailingCalls& f) { f.failingRenames = { 1, 2, 3, 4, 5, 6, 8 }; },
                     false, onlyTarget, allSleeps },
        // Refusals that no wait and no backup can mend fail at once.
        WriterCase { "immutableTarget", renamesRefusedWith (EPERM), false, onlyTarget, {}, 1 },
        WriterCase { "noPermission", renamesRefusedWith (EACCES), false, onlyTarget, {}, 1 },
        WriterCase { "readOnlyFileSystem", renamesRefusedWith (EROFS), false, onlyTarget, {}, 1 },
        WriterCase { "fullFileSystem", renamesRefusedWith (ENOSPC), false, onlyTarget, {}, 1 },
        WriterCase { "otherFileSystem", renamesRefusedWith (EXDEV), false, onlyTarget, {}, 1 },
        WriterCase { "busyUntilTheBackup", renamesRefusedWith (EBUSY), false, onlyTarget, allSleeps, 7 }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

TEST (AtomicFileWriter, WhenEvenTheRestoreFailsTheOldContentStaysInTheBackup)
{
    TemporaryFolder folder;
    const auto target = folder / "a.svpreset";
    presettest::writeBytes (target, "old content");

    FailingCalls failing;
    // Renames 1 to 6 and 8 fail as in the restore case, and rename 9 fails as well. The old
    // content must then survive in a hidden backup sibling.
    failing.failingRenames = { 1, 2, 3, 4, 5, 6, 8, 9 };

    EXPECT_FALSE (writeFileAtomically (target, "new", failing.calls));
    EXPECT_FALSE (std::filesystem::exists (target));

    const auto left = presettest::listFolder (folder.path());
    // rfind at position 0 tests that the name starts with the prefix. The readBytes call below
    // needs left to be exactly one name, because the target is gone.
    ASSERT_EQ (left.rfind (".a.svpreset.bak-", 0), 0u) << left;
    EXPECT_EQ (presettest::readBytes (folder / left), "old content");
}

TEST (AtomicFileWriter, SiblingNamesAreHiddenCarryProcessAndCounterAndSkipTakenNames)
{
    TemporaryFolder folder;
    const auto target = folder / "Warm Tape.svpreset";
    // Temporary names start with a dot, the target's name, ".tmp-", this process's id and a dash,
    // followed by a counter.
    const auto prefix = (folder / ".Warm Tape.svpreset.tmp-") + std::to_string (::getpid()) + "-";
    // stoull parses the digits right after the prefix and stops at the first non-digit, so
    // anything after the counter is ignored.
    const auto counterOf = [&prefix] (const std::string& path) { return std::stoull (path.substr (prefix.size())); };

    FailingCalls first, second;
    ASSERT_TRUE (writeFileAtomically (target, "1", first.calls));

    // A name taken by a file that is there already costs one more attempt.
    second.failingCreates = { 1 };
    // -EEXIST tells the writer that the name is already taken, so it must try another name rather
    // than give up.
    second.createError = -EEXIST;
    ASSERT_TRUE (writeFileAtomically (target, "2", second.calls));

    ASSERT_EQ (first.created.size(), 1u);
    ASSERT_EQ (second.created.size(), 1u);
    EXPECT_EQ (first.created[0].rfind (prefix, 0), 0u) << first.created[0];
    EXPECT_EQ (second.created[0].rfind (prefix, 0), 0u) << second.created[0];
    // The counter keeps rising across writes in the same process, and the refused name still used
    // up one value. If the first write took n, the refused attempt took n + 1 and the second file
    // n + 2.
    EXPECT_EQ (counterOf (second.created[0]), counterOf (first.created[0]) + 2);
    // creates is 2 while created holds only one path, because the refused creation never reached
    // the disk.
    EXPECT_EQ (second.creates, 2);
    EXPECT_EQ (presettest::readBytes (target), "2");

    SiblingName sibling;
    // parseSiblingName takes a bare file name, so the folder part is stripped first.
    ASSERT_TRUE (parseSiblingName (std::filesystem::path (first.created[0]).filename().string(), sibling));
    EXPECT_EQ (sibling.targetFileName, "Warm Tape.svpreset");
    EXPECT_EQ (sibling.suffix, ".tmp");
}

TEST (AtomicFileWriter, OnlyNamesItGaveAreTakenForItsSiblings)
{
    TemporaryFolder folder;
    const auto made = createUniqueSiblingFile (folder / "Lead.svpreset", ".bak");
    // The test treats a non-empty path as a successful creation.
    ASSERT_FALSE (made.getPath().empty());
    const auto name = std::filesystem::path (made.getPath()).filename().string();

    SiblingName sibling;
    ASSERT_TRUE (parseSiblingName (name, sibling));
    EXPECT_EQ (sibling.targetFileName, "Lead.svpreset");
    EXPECT_EQ (sibling.suffix, ".bak");

    // The same name with its mark, its counter or its process changed, and names that a user or
    // an older build may have given.
    auto otherMark = name;
    // Swaps the last character between '0' and '1'; any other last character becomes '0'.
    otherMark.back() = otherMark.back() == '0' ? '1' : '0';
    auto otherCounter = name;
    // Inserts a digit just before the last dash, which lengthens the number in front of it.
    otherCounter.insert (otherCounter.rfind ('-'), "0");
    auto otherProcess = name;
    // Inserts a digit right after ".bak-", changing the first number that follows.
    otherProcess.insert (otherProcess.find (".bak-") + 5, "1");

    // Alongside the three altered names, this list has the name without its leading dot, names in
    // other formats, a hidden temporary name not made in this run, and the edge cases "." and "".
    // Every one of them must be rejected.
    for (const auto& foreign : { otherMark, otherCounter, otherProcess, name.substr (1), std::string ("Lead.svpreset.bak-2023-12"),
                                 std::string ("Lead.svpreset.bak-20231224-1"), std::string ("Lead.svpreset.tmp-1-1"),
                                 std::string ("Lead.svpreset.tmp-4312-0"), std::string (".Lead.svpreset.tmp-4312-0"), std::string (".-1-2-00000000"),
                                 std::string ("."), std::string() })
    {
        EXPECT_FALSE (parseSiblingName (foreign, sibling)) << foreign;
    }
}

struct NewFileCase
{
    const char* label;
    std::function<void (FailingCalls&, const std::string& target)> setUp;
    NewFileResult result;
    std::string targetHolds;  // empty: no target
};

void PrintTo (const NewFileCase& c, std::ostream* os) { *os << c.label; }

class AtomicWriterNewFile : public ::testing::TestWithParam<NewFileCase> {};

TEST_P (AtomicWriterNewFile, NeverReplacesAFileThatIsThereOrAppearsMeanwhile)
{
    TemporaryFolder folder;
    const auto target = folder / "Pad.svpreset";

    FailingCalls failing;

    // setUp may be empty, and calling an empty std::function throws, so it is checked first.
    if (GetParam().setUp)
        GetParam().setUp (failing, target);

    posix::FileIdentity written;
    // written receives an identity that, on success, must equal the identity of the file now under
    // the target name.
    EXPECT_EQ (writeNewFileAtomically (target, "new", &written, failing.calls), GetParam().result);
    EXPECT_EQ (failing.openHandles, 0);
    // The folder holds either just the target or nothing at all, so no temporary sibling survives
    // any outcome.
    EXPECT_EQ (presettest::listFolder (folder.path()), GetParam().targetHolds.empty() ? "" : "Pad.svpreset");

    if (! GetParam().targetHolds.empty())
    {
        EXPECT_EQ (presettest::readBytes (target), GetParam().targetHolds);
    }

    if (GetParam().result == NewFileResult::written)
    {
        // The identity is taken without following links, which shows that the file under the name
        // is the one this call wrote.
        EXPECT_EQ (written, posix::statWithoutFollowing (target).identity);
    }
}

namespace
{
void theirsFirst (FailingCalls&, const std::string& target) { presettest::writeBytes (target, "theirs"); }

void theirsMeanwhile (FailingCalls& failing, const std::string& target)
{
    // target is copied into the lambda, because the lambda runs later, from inside sync.
    failing.duringWrite = [target] { presettest::writeBytes (target, "theirs"); };
}

/** A file system that cannot rename without replacing, and perhaps cannot link either. */
std::function<void (FailingCalls&, const std::string&)> without (int noReplaceError, int linkError,
                                                                   void (*then) (FailingCalls&, const std::string&) = nullptr)
{
    // Everything is captured by copy, so the returned function still holds both errors and then
    // after without has returned.
    return [=] (FailingCalls& failing, const std::string& target)
    {
        failing.noReplaceError = noReplaceError;
        failing.linkError = linkError;

        if (then != nullptr)
            then (failing, target);
    };
}
} // namespace

// -EINVAL from the no-replace rename makes the writer fall back to link. If link is then refused
// with -EPERM, a third route is used, which still reports a target that was already there. -EACCES
// from the no-replace rename fails without any fallback.
INSTANTIATE_TEST_SUITE_P (
    Cases, AtomicWriterNewFile,
    ::testing::Values (
        NewFileCase { "writes", {}, NewFileResult::written, "new" },
        NewFileCase { "existing", theirsFirst, NewFileResult::targetExists, "theirs" },
        NewFileCase { "appearsWhileWriting", theirsMeanwhile, NewFileResult::targetExists, "theirs" },
        NewFileCase { "linkWrites", without (-EINVAL, 0), NewFileResult::written, "new" },
        NewFileCase { "linkAppearsWhileWriting", without (-EINVAL, 0, theirsMeanwhile), NewFileResult::targetExists, "theirs" },
        NewFileCase { "lookFirstWrites", without (-EINVAL, -EPERM), NewFileResult::written, "new" },
        NewFileCase { "lookFirstExisting", without (-EINVAL, -EPERM, theirsFirst), NewFileResult::targetExists, "theirs" },
        NewFileCase { "refused", without (-EACCES, 0), NewFileResult::failed, "" },
        NewFileCase { "writeFails", [] (FailingCalls& f, const std::string&) { f.failingWrites = { 1 }; }, NewFileResult::failed, "" }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

struct RemoveCase
{
    const char* label;
    std::function<void (FailingCalls&, const std::string& file)> meanwhile;  // after the identity was taken
    bool removed;
    std::string left;  // what the file holds afterwards; empty: no file
};

void PrintTo (const RemoveCase& c, std::ostream* os) { *os << c.label; }

class AtomicWriterRemoveIfUnchanged : public ::testing::TestWithParam<RemoveCase> {};

TEST_P (AtomicWriterRemoveIfUnchanged, RemovesOnlyTheFileItKnew)
{
    TemporaryFolder folder;
    const auto file = folder / "Pad.svpreset";
    presettest::writeBytes (file, "mine");
    // The identity is taken before meanwhile runs, as a caller would have recorded it when it last
    // wrote the file.
    const auto identity = posix::statWithoutFollowing (file).identity;

    FailingCalls failing;

    if (GetParam().meanwhile)
        GetParam().meanwhile (failing, file);

    // The file may be removed only if the name still refers to a file with this identity.
    EXPECT_EQ (removeFileIfUnchanged (file, identity, failing.calls), GetParam().removed);
    EXPECT_EQ (presettest::listFolder (folder.path()), GetParam().left.empty() ? "" : "Pad.svpreset");
    EXPECT_EQ (failing.openHandles, 0);

    if (! GetParam().left.empty())
    {
        EXPECT_EQ (presettest::readBytes (file), GetParam().left);
    }
}

namespace
{
/** Another process saves the file anew, as an atomic writer does: a new file under the name. */
void saveAnew (const std::string& file, const std::string& content)
{
    // The content is written to a separate file and then renamed over the name, so the name gets a
    // file with a new identity.
    presettest::writeBytes (file + ".new", content);
    // std::filesystem::rename bypasses failing.calls, so this rename is not counted and does not
    // fire afterRename.
    std::filesystem::rename (file + ".new", file);
}
} // namespace

// In "putAsideFails", the removal's first rename through failing.calls is refused; the call then
// reports false and "mine" stays in place.
INSTANTIATE_TEST_SUITE_P (
    Cases, AtomicWriterRemoveIfUnchanged,
    ::testing::Values (
        RemoveCase { "unchanged", {}, true, "" },
        RemoveCase { "savedAnew", [] (FailingCalls&, const std::string& file) { saveAnew (file, "theirs"); }, false, "theirs" },
        RemoveCase { "gone", [] (FailingCalls&, const std::string& file) { std::filesystem::remove (file); }, false, "" },
        RemoveCase { "savedAnewPutBackByLink", [] (FailingCalls& failing, const std::string& file)
                     {
                         // With the no-replace rename refused, the file that was set aside has to
                         // go back under its name by another route.
                         failing.noReplaceError = -EINVAL;
                         saveAnew (file, "theirs");
                     }, false, "theirs" },
        RemoveCase { "savedAnewTwice", [] (FailingCalls& failing, const std::string& file)
                     {
                         // The second save takes the name while the first is put aside.
                         saveAnew (file, "theirs");
                         // The lambda is mutable so that done can change between calls.
                         failing.afterRename = [file, done = false]() mutable
                         {
                             // exchange returns the old value, so "newest" is saved only once,
                             // right after the first successful rename through failing.calls.
                             if (! std::exchange (done, true))
                                 saveAnew (file, "newest");
                         };
                     }, false, "newest" },
        RemoveCase { "putAsideFails", [] (FailingCalls& failing, const std::string&) { failing.failingRenames = { 1 }; },
                     false, "mine" }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

TEST (AtomicFileWriter, SavingLeavesEveryOtherFileAloneHoweverOldAndHoweverNamed)
{
    // Beside the preset: the user's own copies, and what older builds left when a save of theirs
    // was killed; nothing proves which is which, so neither goes.
    const std::vector<std::string> others {
        "Pad.svpreset.bak-2023-12", "Pad.svpreset.bak-20231224-1", "Pad.svpreset.tmp-1-1",
        "Pad.svpreset.tmp-4312-0", "Pad.svpreset.bak-4312-1", "Pad.svpreset.tmp-99-18446744073709551615",
        "Other.svpreset.tmp-4312-0", "Pad.svpreset.old-4312-0",
    };

    // A file's status changed when it was made, now; so the clock runs a day ahead, and each
    // file's last change lies an hour and a half before that.
    FailingCalls failing;
    // A file's status time is the moment it was made, which cannot be set. With the clock 25 hours
    // ahead, that time looks 25 hours old to the writer, while each last write, set below, looks
    // 90 minutes old.
    failing.clockAhead = std::chrono::hours (25);
    // The same shift is applied on the file clock, which is the clock last_write_time uses.
    const auto clockNow = std::filesystem::file_time_type::clock::now() + failing.clockAhead;

    TemporaryFolder folder;
    presettest::writeBytes (folder / "Pad.svpreset", "old");

    for (const auto& name : others)
    {
        // Every file gets the same bytes, so only its name and times set it apart.
        presettest::writeBytes (folder / name, "SARVEL-PRESET 1\nleftover or copy\n");
        std::filesystem::last_write_time (folder / name, clockNow - std::chrono::minutes (90));
    }

    ASSERT_TRUE (writeFileAtomically (folder / "Pad.svpreset", "new", failing.calls));
    EXPECT_EQ (presettest::readBytes (folder / "Pad.svpreset"), "new");

    // This count exists only for the printout; the checks below require that nothing was removed.
    int removed = 0;

    for (const auto& name : others)
    {
        removed += std::filesystem::exists (folder / name) ? 0 : 1;
        EXPECT_TRUE (std::filesystem::exists (folder / name)) << name << " was removed";
    }

    std::cout << "saving Pad removed " << removed << " of " << others.size() << " other files\n";
}

TEST (AtomicFileWriter, AnOldFileMovedAsideJustNowIsNoLeftover)
{
    // Another process has just moved a preset last written two days ago aside under a sibling
    // name, to check it before removing it or putting it back.
    TemporaryFolder folder;
    const auto aside = folder / "Pad.svpreset.bak-4312-0";
    presettest::writeBytes (folder / "Pad.svpreset", "old preset");
    // A rename leaves the last write time unchanged, so the set-aside file still shows a write two
    // days old even though it was moved just now.
    std::filesystem::last_write_time (folder / "Pad.svpreset", std::filesystem::file_time_type::clock::now() - std::chrono::hours (48));
    std::filesystem::rename (folder / "Pad.svpreset", aside);

    // No calls are passed here, so the writer's default calls are used.
    ASSERT_TRUE (writeFileAtomically (folder / "Pad.svpreset", "new"));
    EXPECT_EQ (presettest::readBytes (aside), "old preset");
}

TEST (AtomicFileWriter, CreatesMissingFoldersAndWritesEmptyFiles)
{
    TemporaryFolder folder;
    // None of the three folders exist yet.
    const auto target = folder / "a/b/c/empty.svpreset";

    ASSERT_TRUE (writeFileAtomically (target, ""));
    EXPECT_TRUE (std::filesystem::is_regular_file (target));
    EXPECT_EQ (std::filesystem::file_size (target), 0u);
}

TEST (AtomicFileWriter, RefusesADirectoryAndInvalidText)
{
    TemporaryFolder folder;
    std::filesystem::create_directories (folder / "dir.svpreset");

    FailingCalls failing;
    EXPECT_FALSE (writeFileAtomically (folder / "dir.svpreset", "x", failing.calls));
    // A directory at the target is refused before any temporary file is made.
    EXPECT_EQ (failing.creates, 0);
    // The byte 0xff makes the name invalid UTF-8.
    EXPECT_FALSE (writeFileAtomically (folder / "bad\xff.svpreset", "x", failing.calls));
    // + binds tighter than /, so the NUL byte ends up inside the file name itself.
    EXPECT_FALSE (writeFileAtomically (folder / "nul" + std::string (1, '\0') + "x", "x", failing.calls));
    // Only the directory remains, so none of the refused writes left a file behind.
    EXPECT_EQ (presettest::listFolder (folder.path()), "dir.svpreset");
}

TEST (AtomicFileWriter, ReplacesALinkRatherThanWritingThroughIt)
{
    TemporaryFolder folder;
    presettest::writeBytes (folder / "elsewhere", "keep");
    ASSERT_EQ (::symlink ((folder / "elsewhere").c_str(), (folder / "a.svpreset").c_str()), 0);

    ASSERT_TRUE (writeFileAtomically (folder / "a.svpreset", "new"));
    // The link itself is replaced by a regular file, and the file it pointed to keeps its bytes.
    EXPECT_FALSE (std::filesystem::is_symlink (folder / "a.svpreset"));
    EXPECT_EQ (presettest::readBytes (folder / "elsewhere"), "keep");
}

//==============================================================================
TEST (FileText, EnvironmentVariables)
{
    {
        presettest::ScopedEnvironment variable ("SVPRESET_TEST_VALUE", "caf\xc3\xa9");
        EXPECT_EQ (getEnvironmentVariableUtf8 ("SVPRESET_TEST_VALUE"), "caf\xc3\xa9");
        // A name containing '=' yields "", even though a variable with the shorter name is set.
        EXPECT_EQ (getEnvironmentVariableUtf8 ("SVPRESET_TEST_VALUE="), "");
    }
    {
        // An empty value, an invalid one and a null one all give "", so the result cannot tell
        // them apart.
        presettest::ScopedEnvironment variable ("SVPRESET_TEST_VALUE", "");
        EXPECT_EQ (getEnvironmentVariableUtf8 ("SVPRESET_TEST_VALUE"), "");
    }
    {
        presettest::ScopedEnvironment variable ("SVPRESET_TEST_VALUE", "bad\xff");
        EXPECT_EQ (getEnvironmentVariableUtf8 ("SVPRESET_TEST_VALUE"), "");
    }

    presettest::ScopedEnvironment variable ("SVPRESET_TEST_VALUE", nullptr);
    EXPECT_EQ (getEnvironmentVariableUtf8 ("SVPRESET_TEST_VALUE"), "");
}

TEST (FileText, PathConversions)
{
    std::filesystem::path path;

    EXPECT_TRUE (fromUtf8String ("/a/caf\xc3\xa9", path));
    EXPECT_EQ (toUtf8String (path), "/a/caf\xc3\xa9");
    // "\xc3" starts a two-byte sequence that never gets its second byte, so the conversion fails.
    EXPECT_FALSE (fromUtf8String ("/a/\xc3", path));
    // A path that is not valid UTF-8 converts to "".
    EXPECT_EQ (toUtf8String (std::filesystem::path ("/a/\xfe")), "");
}
