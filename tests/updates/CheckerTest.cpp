// The update checker against a loopback server: answers, failures, what is cached and saved, when checks start, the back-off.
#include "CheckerFixture.h"

#include "updates/BuildEndpoint.h"

#include <string>
#include <vector>

namespace
{
using sarvel::updates::Checker;
using tessaline::test::ChangeCounter;
using tessaline::test::CheckerFixture;
using tessaline::test::LoopbackHttpServer;
using tessaline::test::readSettingOnDisk;
using tessaline::test::validAnswer;
using tessaline::test::ScopedEnvironmentVariable;
using tessaline::test::waitUntilIdle;
using tessaline::test::writeSettingsOnDisk;
using Behaviour = LoopbackHttpServer::Behaviour;
using Reply = LoopbackHttpServer::Reply;

// Builds a reply the server sends whole, with this body and status and no extra headers.
Reply answer (std::string body, int status = 200)
{
    return Reply { Behaviour::answer, status, std::move (body), {} };
}

Reply redirectTo (std::string location, int status = 302)
{
    // Has an empty body and only a Location header. The status can be 302 or, as the relative hop
    // passes, 307.
    return Reply { Behaviour::answer, status, {}, { { "Location", std::move (location) } } };
}

// Puts the redirect's Location after the 37,666 flood lines, so the checker must read a head of
// about 294 KiB before it learns where to go.
Reply redirectAfterAFloodOfHeaderLines (std::string location)
{
    auto reply = redirectTo (std::move (location));
    auto lines = tessaline::test::floodOfHeaderLines();
    // front() is the Location header that redirectTo added. It is appended after the flood so it
    // comes last.
    lines.push_back (reply.headers.front());
    reply.headers = std::move (lines);
    return reply;
}

// A valid answer of exactly the given size, padded with white space after the object.
std::string paddedAnswer (size_t size)
{
    // The object is 18 characters and resize pads it with spaces. A size under 18 would cut the
    // object instead and leave invalid JSON.
    std::string body = R"({"latest":"1.2.0"})";
    body.resize (size, ' ');
    return body;
}

std::string nestedArrays (int depth)
{
    // nestedArrays (3) is "[[[]]]": depth openers, then as many closers, so the text is always
    // balanced.
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}

struct Route
{
    std::string path;
    Reply reply;
};

struct ServerCase
{
    const char* label;
    std::vector<Route> routes;
    const char* latest = nullptr;   // null: the check fails
    const char* page = "";
    const char* download = "";
    // Connections the server must have accepted, one per hop: two redirects make 3.
    int connections = 1;
    int watchdogMs = 60000;   // the whole check's limit; only the silent server is meant to meet it
};

void PrintTo (const ServerCase& c, std::ostream* os) { *os << c.label; }

class CheckAgainstServer : public CheckerFixture, public ::testing::WithParamInterface<ServerCase> {};

// The file already holds an older answer. A usable answer must replace all four keys and announce
// once. Any failure must leave the file, the cached result and the listener untouched.
TEST_P (CheckAgainstServer, CachesSavesAndAnnouncesOnlyAUsableAnswer)
{
    const auto& c = GetParam();

    // A checkedAt of 1 is far more than a day before the wall clock, so the check is due.
    writeSettingsOnDisk ({ { "updates.Tsd1.latest", "1.0.0" },
                           { "updates.Tsd1.page", "https://example.com/old" },
                           { "updates.Tsd1.download", "https://example.com/old.tar.gz" },
                           { "updates.Tsd1.checkedAt", "1" } });

    for (const auto& route : c.routes)
        server.serve (route.path, route.reply);

    auto checker = makeChecker();
    auto timing = makeTiming();
    timing.watchdogTimeoutMs = c.watchdogMs;
    // Only the watchdog limit varies per case. The other timings stay the fixture's frozen clocks.
    checker->setTiming (timing);

    ChangeCounter changes;
    checker->addChangeListener (&changes);
    ASSERT_TRUE (runOneCheck (*checker));
    // Removed before the checks below, so no later message dispatch can change the count.
    checker->removeChangeListener (&changes);

    const auto result = checker->getResult();
    EXPECT_EQ (result.productId, "Tsd1");
    EXPECT_EQ (result.currentVersion, "1.1.12");

    if (c.latest != nullptr)
    {
        EXPECT_EQ (result.latestVersion, juce::String (c.latest));
        EXPECT_EQ (result.pageUrl, juce::String (c.page));
        EXPECT_EQ (result.downloadUrl, juce::String (c.download));
        EXPECT_EQ (result.checkedAtMs, wallNowMs.load());
        EXPECT_EQ (changes.count, 1);

        EXPECT_EQ (readSettingOnDisk ("updates.Tsd1.latest"), c.latest);
        EXPECT_EQ (readSettingOnDisk ("updates.Tsd1.page"), c.page);
        EXPECT_EQ (readSettingOnDisk ("updates.Tsd1.download"), c.download);
        EXPECT_EQ (readSettingOnDisk ("updates.Tsd1.checkedAt"), std::to_string (wallNowMs.load()));
    }
    else
    {
        // On failure the result is what loadCachedResult read from the seeded file, not empty
        // values.
        EXPECT_EQ (result.latestVersion, "1.0.0");
        EXPECT_EQ (result.pageUrl, "https://example.com/old");
        EXPECT_EQ (result.checkedAtMs, 1);
        EXPECT_EQ (changes.count, 0);

        EXPECT_EQ (readSettingOnDisk ("updates.Tsd1.latest"), "1.0.0");
        EXPECT_EQ (readSettingOnDisk ("updates.Tsd1.page"), "https://example.com/old");
        EXPECT_EQ (readSettingOnDisk ("updates.Tsd1.download"), "https://example.com/old.tar.gz");
        EXPECT_EQ (readSettingOnDisk ("updates.Tsd1.checkedAt"), "1");

        // A failure holds the next attempt back.
        EXPECT_FALSE (checker->startIfDue());
    }

    // Counts every connection, so a retry or an extra redirect hop fails the case as surely as a
    // missing one.
    EXPECT_EQ (server.getConnectionCount(), c.connections);

    if (c.routes.front().reply.behaviour == Behaviour::neverAnswer)
    {
        // The silent server never ends the exchange itself. Seeing a hang-up proves the watchdog
        // closed the connection rather than abandoning it open.
        EXPECT_TRUE (server.waitForHangUp());
    }
}

// Cases with latest left null expect failure. Worked edges: a 16384-byte body passes and 16385
// fails. An object holding 31 nested arrays passes and 32 fails. Two redirects are followed and
// three are not. With platform=linux sent, AllMembers takes the linux download.
INSTANTIATE_TEST_SUITE_P (Modes, CheckAgainstServer, ::testing::Values (
    ServerCase { .label = "AllMembers",
                 .routes = { { "/api/updates", answer (R"({"latest":"1.2.0","page":"https://example.com/tessaline",)"
                                                       R"("download":{"win":"https://example.com/t.exe","linux":"https://example.com/t.tar.gz"},"extra":[1,2]})") } },
                 .latest = "1.2.0", .page = "https://example.com/tessaline", .download = "https://example.com/t.tar.gz" },
    ServerCase { .label = "EmptyLatestFallsBackToThePlatformVersionAndThePageIsTrimmed",
                 .routes = { { "/api/updates", answer (R"({"latest":"","linuxVersion":"1.2.0","page":"  https://example.com/p  "})") } },
                 .latest = "1.2.0", .page = "https://example.com/p" },
    ServerCase { .label = "OnlyVersion",
                 .routes = { { "/api/updates", answer (R"({"version":"2.0"})") } },
                 .latest = "2.0" },
    ServerCase { .label = "LinksAShellWouldRunAreDroppedAndTheVersionKept",
                 .routes = { { "/api/updates", answer (R"json({"latest":"1.2.0","page":"https://example.invalid/a$(touch${IFS}FILE)b",)json"
                                                       R"json("download":{"linux":"https://example.invalid/\";touch${IFS}FILE;\""}})json") } },
                 .latest = "1.2.0" },
    ServerCase { .label = "LatestAsANumber",
                 .routes = { { "/api/updates", answer (R"({"latest":3})") } },
                 .latest = "3" },
    ServerCase { .label = "DownloadAsAStringIsIgnored",
                 .routes = { { "/api/updates", answer (R"({"latest":"1.3","download":"https://example.com/t.tar.gz"})") } },
                 .latest = "1.3" },
    ServerCase { .label = "AnotherPlatformsVersionIsNotThisOnes",
                 .routes = { { "/api/updates", answer (R"({"winVersion":"1.2.0"})") } } },
    ServerCase { .label = "LatestAsAnObjectIsAbsent",
                 .routes = { { "/api/updates", answer (R"({"latest":{"major":1}})") } } },
    ServerCase { .label = "LatestAsAnObjectFallsBackToVersion",
                 .routes = { { "/api/updates", answer (R"({"latest":{"major":1},"version":"2.1"})") } },
                 .latest = "2.1" },
    ServerCase { .label = "NotFound",
                 .routes = { { "/api/updates", answer (validAnswer(), 404) } } },
    ServerCase { .label = "EmptyBody",
                 .routes = { { "/api/updates", answer ("") } } },
    ServerCase { .label = "EmptyObject",
                 .routes = { { "/api/updates", answer ("{}") } } },
    ServerCase { .label = "JsonArray",
                 .routes = { { "/api/updates", answer (R"([{"latest":"1.2.0"}])") } } },
    ServerCase { .label = "PlainText",
                 .routes = { { "/api/updates", answer ("1.2.0") } } },
    ServerCase { .label = "BodyOfExactlyTheLimit",
                 .routes = { { "/api/updates", answer (paddedAnswer (16384)) } },
                 .latest = "1.2.0" },
    ServerCase { .label = "BodyOneByteOverTheLimit",
                 .routes = { { "/api/updates", answer (paddedAnswer (16385)) } } },
    ServerCase { .label = "FortyThousandNestedArrays",
                 .routes = { { "/api/updates", answer (std::string (40000, '[')) } } },
    ServerCase { .label = "NestedDeeperThanAllowedBesideAGoodVersion",
                 .routes = { { "/api/updates", answer (R"({"latest":"1.2.0","x":)" + nestedArrays (32) + "}") } } },
    ServerCase { .label = "NestedAsDeepAsAllowed",
                 .routes = { { "/api/updates", answer (R"({"latest":"1.2.0","x":)" + nestedArrays (31) + "}") } },
                 .latest = "1.2.0" },
    ServerCase { .label = "TwoRedirectsAbsoluteThenRelative",
                 .routes = { { "/api/updates", redirectTo ("{origin}/hop1") },
                             { "/hop1", redirectTo ("/hop2", 307) },
                             { "/hop2", answer (validAnswer ("1.4.0")) } },
                 .latest = "1.4.0", .page = "https://example.com/tessaline", .connections = 3 },
    ServerCase { .label = "ARedirectWhoseLocationFollowsAFloodOfHeaderLines",
                 .routes = { { "/api/updates", redirectAfterAFloodOfHeaderLines ("/hop1") },
                             { "/hop1", answer (validAnswer ("1.4.0")) } },
                 .latest = "1.4.0", .page = "https://example.com/tessaline", .connections = 2 },
    ServerCase { .label = "ThreeRedirectsAreOneTooMany",
                 .routes = { { "/api/updates", redirectTo ("/hop1") },
                             { "/hop1", redirectTo ("/hop2") },
                             { "/hop2", redirectTo ("/hop3") },
                             { "/hop3", answer (validAnswer()) } },
                 .connections = 3 },
    ServerCase { .label = "RedirectToAnotherScheme",
                 .routes = { { "/api/updates", redirectTo ("ftp://127.0.0.1:{port}/hop1") },
                             { "/hop1", answer (validAnswer()) } } },
    ServerCase { .label = "NeverAnswersUntilTheWatchdogEndsIt",
                 .routes = { { "/api/updates", Reply { Behaviour::neverAnswer, 200, {}, {} } } },
                 .watchdogMs = 2000 },   // long enough for the request to arrive first
    ServerCase { .label = "ClosesInMidBodyAfterACompleteObject",
                 .routes = { { "/api/updates", Reply { Behaviour::closeMidBody, 200, validAnswer(), {} } } } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (CheckerFixture, TheServerSeesOneGetWithTheQueryInOrderAndAsksForJson)
{
    server.serve (updatePath, answer (validAnswer()));
    auto checker = makeChecker();
    ASSERT_TRUE (runOneCheck (*checker));

    // Comparing the whole header vector means a duplicated or missing Accept header fails as well.
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path(), "/api/updates");
    // Order is part of the contract: product, platform, version.
    EXPECT_EQ (requests[0].query(), "product=Tsd1&platform=linux&version=1.1.12");
    EXPECT_EQ (requests[0].headerValues ("accept"), std::vector<std::string> { "application/json" });
}

//==============================================================================
struct StartCase
{
    const char* label;
    bool starts;
    const char* noCheckSwitch = nullptr;     // SARVEL_NO_UPDATE_CHECK; null: unset
    const char* checkForUpdates = nullptr;   // stored text; null: absent
    const char* productId = "Tsd1";
    const char* version = "1.1.12";
    const char* endpoint = nullptr;          // null: the test server
};

void PrintTo (const StartCase& c, std::ostream* os) { *os << c.label; }

class StartConditions : public CheckerFixture, public ::testing::WithParamInterface<StartCase> {};

// The 404 makes any started check fail. A condition that refuses to start must take no back-off,
// unlike the failed check in CheckAgainstServer, which does.
TEST_P (StartConditions, DecideWhetherACheckStartsAndAnIdleRefusalLeavesNoBackoff)
{
    const auto& c = GetParam();
    server.serve (updatePath, answer ("", 404));

    if (c.checkForUpdates != nullptr)
        writeSettingsOnDisk ({ { "checkForUpdates", c.checkForUpdates } });

    // An empty endpoint text is passed as itself. Only null means the test server.
    auto checker = makeChecker (c.productId, c.version, c.endpoint == nullptr ? std::nullopt : std::optional<juce::String> (c.endpoint));

    {
        // The switch is set only around this call. The fixture otherwise keeps it unset, and the
        // case with "" shows an empty value still switches checks off.
        const ScopedEnvironmentVariable noCheck ("SARVEL_NO_UPDATE_CHECK", c.noCheckSwitch);
        EXPECT_EQ (checker->startIfDue(), c.starts);
    }

    // Returns at once when no check was started, so refused cases do not wait.
    ASSERT_TRUE (waitUntilIdle (*checker));
    EXPECT_EQ (server.getRequests().size(), c.starts ? 1u : 0u);

    if (! c.starts)
    {
        // With every condition met again, the check starts at once: no back-off was taken.
        ASSERT_TRUE (halvorn::ui::setSharedSettingAndSave (halvorn::ui::detail::SharedSettingsFile::getInstance(), "checkForUpdates", true));
        checker->configure ("Tsd1", "1.1.12", server.address (updatePath));
        EXPECT_TRUE (checker->startIfDue());
        EXPECT_TRUE (waitUntilIdle (*checker));
    }
}

INSTANTIATE_TEST_SUITE_P (Conditions, StartConditions, ::testing::Values (
    StartCase { .label = "AllMet", .starts = true },
    StartCase { .label = "ChecksAllowedInTheFile", .starts = true, .checkForUpdates = "1" },
    StartCase { .label = "SwitchedOffByEnvironment", .starts = false, .noCheckSwitch = "1" },
    StartCase { .label = "SwitchedOffByAnEmptyEnvironmentValue", .starts = false, .noCheckSwitch = "" },
    StartCase { .label = "SwitchedOffInTheFile", .starts = false, .checkForUpdates = "0" },
    StartCase { .label = "NoProductId", .starts = false, .productId = "" },
    StartCase { .label = "NoVersion", .starts = false, .version = "" },
    StartCase { .label = "NoEndpoint", .starts = false, .endpoint = "" },
    // Refused hosts that stay on this machine, should a fault let the request out.
    StartCase { .label = "PlainHttpToAHostOffTheLoopbackList", .starts = false, .endpoint = "http://127.0.0.2/api/updates" },
    StartCase { .label = "PlainHttpWithALoopbackUserPart", .starts = false, .endpoint = "http://127.0.0.1@127.0.0.2/api/updates" },
    StartCase { .label = "AnotherScheme", .starts = false, .endpoint = "ftp://127.0.0.1/api/updates" },
    StartCase { .label = "NoHost", .starts = false, .endpoint = "https:///api/updates" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==============================================================================
struct DueCase
{
    const char* label;
    juce::int64 checkedAtFromNowMs;   // added to the wall clock's time
    bool due;
};

void PrintTo (const DueCase& c, std::ostream* os) { *os << c.label; }

class CheckInterval : public CheckerFixture, public ::testing::WithParamInterface<DueCase> {};

// A check is due once a full day, 86,400,000 ms, has passed. A stored time up to an hour in the
// future still counts as recent, but 3,600,001 ms ahead is ignored and the check runs.
TEST_P (CheckInterval, IsADayAfterTheLastCheckAndNeverBlockedByAFutureOne)
{
    const auto& c = GetParam();
    server.serve (updatePath, answer ("", 404));

    const auto checkedAt = juce::String (wallNowMs.load() + c.checkedAtFromNowMs);
    writeSettingsOnDisk ({ { "updates.Tsd1.latest", "1.0.0" }, { "updates.Tsd1.checkedAt", checkedAt.toRawUTF8() } });

    auto checker = makeChecker();
    EXPECT_EQ (checker->startIfDue(), c.due);
    EXPECT_TRUE (waitUntilIdle (*checker));
}

// NeverChecked stores 1700000000000 - 1700000000000 = 0, the same value an unreadable time yields.
INSTANTIATE_TEST_SUITE_P (Times, CheckInterval, ::testing::Values (
    DueCase { "JustChecked", 0, false },
    DueCase { "OneMillisecondShortOfADay", -86399999, false },
    DueCase { "ADay", -86400000, true },
    DueCase { "AnHourAhead", 3600000, false },
    DueCase { "MoreThanAnHourAhead", 3600001, true },
    DueCase { "NeverChecked", -1700000000000, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (CheckerFixture, UnreadableCheckedAtCountsAsNeverChecked)
{
    server.serve (updatePath, answer ("", 404));
    // "soon" does not parse as a number, so checkedAtMs reads 0 and a day has surely passed.
    writeSettingsOnDisk ({ { "updates.Tsd1.checkedAt", "soon" } });

    auto checker = makeChecker();
    EXPECT_EQ (checker->getResult().checkedAtMs, 0);
    EXPECT_TRUE (checker->startIfDue());
    EXPECT_TRUE (waitUntilIdle (*checker));
}

//==============================================================================
TEST_F (CheckerFixture, FailuresBackOffFromAMinuteToSixHoursAndASuccessStartsOver)
{
    server.serve (updatePath, answer ("", 404));
    auto checker = makeChecker();

    auto timing = makeTiming();
    // Jitter always takes its full allowance, so each wait is exactly the base plus a quarter.
    timing.jitterMs = [] (int maxJitterMs) { return maxJitterMs; };
    checker->setTiming (timing);

    constexpr juce::int64 minute = 60000;
    // The base doubles from 1 to 256 minutes, then stops at 360, six hours. The repeated 360 shows
    // the cap holds.
    const juce::int64 waitsInMinutes[] = { 1, 2, 4, 8, 16, 32, 64, 128, 256, 360, 360 };

    ASSERT_TRUE (runOneCheck (*checker));

    for (const auto waitMinutes : waitsInMinutes)
    {
        // For 4 minutes, 240000 + 60000 = 300000 ms. For 360 minutes, 21600000 + 5400000 =
        // 27000000 ms.
        const auto waitMs = waitMinutes * minute + waitMinutes * minute / 4;
        // The steady clock does not move during a check, so the last check ended at this time.
        const auto failedAt = steadyNowMs.load();

        // One millisecond short of the wait is refused; the exact wait starts a check that fails
        // again.
        steadyNowMs = failedAt + waitMs - 1;
        EXPECT_FALSE (checker->startIfDue()) << waitMinutes << " minutes";

        steadyNowMs = failedAt + waitMs;
        ASSERT_TRUE (runOneCheck (*checker)) << waitMinutes << " minutes";
    }

    // The last failure's back-off passes, and this time the service answers.
    steadyNowMs += 360 * minute + 90 * minute;
    server.serve (updatePath, answer (validAnswer()));
    ASSERT_TRUE (runOneCheck (*checker));
    EXPECT_EQ (checker->getResult().latestVersion, "1.2.0");

    // A day later the service fails again: the pause is back to one minute.
    wallNowMs += Checker::checkIntervalMs;
    server.serve (updatePath, answer ("", 404));
    ASSERT_TRUE (runOneCheck (*checker));

    const auto failedAt = steadyNowMs.load();
    // After a success, one failure waits only 1 minute plus a quarter again, 75000 ms.
    steadyNowMs = failedAt + minute + minute / 4 - 1;
    EXPECT_FALSE (checker->startIfDue());
    steadyNowMs = failedAt + minute + minute / 4;
    EXPECT_TRUE (runOneCheck (*checker));
}

TEST_F (CheckerFixture, TheWorkersOwnJitterAddsAtMostAQuarter)
{
    server.serve (updatePath, answer ("", 404));
    auto checker = makeChecker();

    auto timing = makeTiming();
    // With no jitter function the checker supplies its own. The test only bounds it: refused
    // before 60000 ms, always allowed at 75000.
    timing.jitterMs = nullptr;
    checker->setTiming (timing);

    ASSERT_TRUE (runOneCheck (*checker));

    const auto failedAt = steadyNowMs.load();
    steadyNowMs = failedAt + 60000 - 1;
    EXPECT_FALSE (checker->startIfDue());
    steadyNowMs = failedAt + 75000;
    EXPECT_TRUE (runOneCheck (*checker));
}

//==============================================================================
TEST_F (CheckerFixture, SavingTheAnswerKeepsWhatAnotherProcessSavedMeanwhile)
{
    server.serve (updatePath, answer (validAnswer()));
    auto checker = makeChecker();   // the preferences file is open from here on

    // Written by a separate file object after the checker opened the shared file. Saving the
    // answer must merge with the file on disk rather than write back a stale copy.
    writeSettingsOnDisk ({ { "showTooltips", "0" }, { "checkForUpdates", "1" } });
    ASSERT_TRUE (runOneCheck (*checker));

    EXPECT_EQ (readSettingOnDisk ("showTooltips"), "0");
    EXPECT_EQ (readSettingOnDisk ("checkForUpdates"), "1");
    EXPECT_EQ (readSettingOnDisk ("updates.Tsd1.latest"), "1.2.0");
    EXPECT_EQ (readSettingOnDisk ("updates.Tsd1.checkedAt"), std::to_string (wallNowMs.load()));
}

struct CacheCase
{
    const char* label;
    const char* latest;
    const char* page;
    const char* checkedAt;
    const char* expectedLatest;
    const char* expectedPage;
    juce::int64 expectedCheckedAt;
};

void PrintTo (const CacheCase& c, std::ostream* os) { *os << c.label; }

class CachedResult : public CheckerFixture, public ::testing::WithParamInterface<CacheCase> {};

// makeChecker loads the cache. Only keys of this product count, so the other product's 9.9 is
// ignored. A latest value that is not a version becomes empty, and a page over plain http or
// holding shell syntax is dropped. An empty checkedAt reads as 0.
TEST_P (CachedResult, IsReadFromTheFileAndHeldToTheAnswersRules)
{
    const auto& c = GetParam();
    writeSettingsOnDisk ({ { "updates.Tsd1.latest", c.latest },
                           { "updates.Tsd1.page", c.page },
                           { "updates.Tsd1.download", "https://example.com/t.tar.gz" },
                           { "updates.Tsd1.checkedAt", c.checkedAt },
                           { "updates.Other.latest", "9.9" } });

    const auto result = makeChecker()->getResult();
    EXPECT_EQ (result.productId, "Tsd1");
    EXPECT_EQ (result.currentVersion, "1.1.12");
    EXPECT_EQ (result.latestVersion, c.expectedLatest);
    EXPECT_EQ (result.pageUrl, c.expectedPage);
    EXPECT_EQ (result.downloadUrl, "https://example.com/t.tar.gz");
    EXPECT_EQ (result.checkedAtMs, c.expectedCheckedAt);
}

INSTANTIATE_TEST_SUITE_P (Files, CachedResult, ::testing::Values (
    CacheCase { "AsSaved", "1.2.0", "https://example.com/p", "1699999999999", "1.2.0", "https://example.com/p", 1699999999999 },
    CacheCase { "ObjectTextIsNoVersion", "Object 0x55d0c0ffee00", "https://example.com/p", "5", "", "https://example.com/p", 5 },
    CacheCase { "PlainHttpPageIsDropped", "1.2.0", "http://example.com/p", "5", "1.2.0", "", 5 },
    CacheCase { "PageAShellWouldRunIsDropped", "1.2.0", "https://example.invalid/a`touch${IFS}FILE`b", "5", "1.2.0", "", 5 },
    CacheCase { "Empty", "", "", "", "", "", 0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (CheckerFixture, TheDefaultBuildAsksNoOne)
{
    // Without a built-in service address the checker must neither start nor be left running.
    if (sarvel::updates::getBuildEndpoint().isNotEmpty())
        GTEST_SKIP() << "built with an update service address";

    auto checker = makeChecker ("Tsd1", "1.1.12", sarvel::updates::getBuildEndpoint());
    EXPECT_FALSE (checker->startIfDue());
    EXPECT_FALSE (checker->isRunning());
}
} // namespace
