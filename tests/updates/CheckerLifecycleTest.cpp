// The process-wide update checker as windows hold it: sharing, closing the last window mid-check, both windows hearing the answer.
#include "CheckerFixture.h"
#include "StalledNameLookup.h"

#include "tests/support/Patience.h"

#include <cmath>
#include <limits>

namespace
{
using sarvel::updates::Checker;
using tessaline::test::ChangeCounter;
using tessaline::test::CheckerFixture;
using tessaline::test::dispatchPendingMessages;
using tessaline::test::floodOfHeaderLines;
using tessaline::test::LoopbackHttpServer;
using tessaline::test::Patience;
using tessaline::test::UnansweredListener;
using tessaline::test::readSettingOnDisk;
using tessaline::test::ScopedEnvironmentVariable;
using tessaline::test::StalledNameLookup;
using tessaline::test::validAnswer;
using tessaline::test::waitUntilIdle;

// Holds the shared checker the way a window does.
class Holder : public ChangeCounter
{
public:
    explicit Holder (const juce::String& endpoint)
        : checker (Checker::getShared())
    {
        checker->configure ("Tsd1", "1.1.12", endpoint);
        checker->loadCachedResult();
        checker->addChangeListener (this);
    }

    ~Holder() override
    {
        checker->removeChangeListener (this);
    }

    bool poll() { return checker->startIfDue(); }

    std::shared_ptr<Checker> checker;
};

class CheckerLifecycle : public CheckerFixture {};

TEST_F (CheckerLifecycle, HoldersShareOneCheckerWhichGoesWithTheLast)
{
    std::weak_ptr<Checker> first;

    {
        const auto a = Checker::getShared();
        const auto b = Checker::getShared();
        EXPECT_EQ (a, b);
        first = a;
    }

    EXPECT_TRUE (first.expired());
    EXPECT_NE (Checker::getShared(), nullptr);
}

TEST_F (CheckerLifecycle, ClosingTheLastHolderDuringAHangingRequestCancelsItAndAnnouncesNothing)
{
    server.serve (updatePath, LoopbackHttpServer::Reply { LoopbackHttpServer::Behaviour::neverAnswer, 200, {}, {} });

    auto holder = std::make_unique<Holder> (juce::String (server.address (updatePath)));

    // Neither the HTTP library nor the watchdog would end this request while the test runs:
    // only the cancellation can.
    auto timing = makeTiming();
    timing.watchdogTimeoutMs = 24 * 60 * 60 * 1000;
    holder->checker->setTiming (timing);

    // Still listening when the checker goes, to hear anything it might announce on its way out.
    ChangeCounter bystander;
    holder->checker->addChangeListener (&bystander);

    std::weak_ptr<Checker> watched = holder->checker;
    ASSERT_TRUE (holder->poll());
    ASSERT_TRUE (server.waitForRequests (1));
    EXPECT_FALSE (holder->poll());   // one check at a time

    holder.reset();

    EXPECT_TRUE (watched.expired());
    EXPECT_TRUE (server.waitForHangUp());

    dispatchPendingMessages();
    EXPECT_EQ (bystander.count, 0);
    EXPECT_FALSE (readSettingOnDisk ("updates.Tsd1.checkedAt").has_value());
}

// What a closing window finds its check waiting on; none of them ever ends the request itself.
enum class Wait { forAnAnswer, forTheNextByte, forTheHandshake };

struct WaitingCase
{
    const char* label;
    Wait wait;
};

void PrintTo (const WaitingCase& c, std::ostream* os) { *os << c.label; }

class ClosingDuringAWaitingCheck : public CheckerFixture, public ::testing::WithParamInterface<WaitingCase> {};

TEST_P (ClosingDuringAWaitingCheck, ReturnsWhileTheServerStillHoldsTheRequest)
{
    std::optional<LoopbackHttpServer> accepting;
    std::optional<UnansweredListener> unanswered;
    std::string address;

    if (GetParam().wait == Wait::forTheHandshake)
    {
        unanswered.emplace();
        address = unanswered->address (updatePath);
    }
    else
    {
        const auto behaviour = GetParam().wait == Wait::forAnAnswer ? LoopbackHttpServer::Behaviour::neverAnswer
                                                                    : LoopbackHttpServer::Behaviour::trickle;
        accepting.emplace();
        accepting->serve (updatePath, LoopbackHttpServer::Reply { behaviour, 200, validAnswer(), {} });
        address = accepting->address (updatePath);
    }

    auto holder = std::make_unique<Holder> (juce::String (address));

    // Only the cancellation can end this request while the test runs.
    auto timing = makeTiming();
    timing.connectionTimeoutMs = timing.watchdogTimeoutMs = 24 * 60 * 60 * 1000;
    holder->checker->setTiming (timing);

    ASSERT_TRUE (holder->poll());
    ASSERT_TRUE (accepting.has_value() ? accepting->waitForRequests (1) : unanswered->waitForHandshake());

    // Past the HTTP library's first short steps, into the long wait a window would close during.
    std::this_thread::sleep_for (std::chrono::seconds (1));

    // The server holds on until the window has closed; a close that hangs instead meets the
    // test's patience, after which the server lets go so the test can end.
    Patience patience (std::chrono::minutes (1), [&]
    {
        accepting.reset();
        unanswered.reset();
    });

    holder.reset();
    const auto closedWhileHeld = patience.end();

    EXPECT_TRUE (closedWhileHeld) << "closing the window waited until the server let go";
}

INSTANTIATE_TEST_SUITE_P (Servers, ClosingDuringAWaitingCheck,
                          ::testing::Values (WaitingCase { "AcceptsAndNeverAnswers", Wait::forAnAnswer },
                                             WaitingCase { "SendsAByteNowAndThen", Wait::forTheNextByte },
                                             WaitingCase { "NeverCompletesTheHandshake", Wait::forTheHandshake }),
                          [] (const auto& testCase) { return std::string (testCase.param.label); });

TEST_F (CheckerLifecycle, ClosingTheLastHolderDuringANameLookupTakesAtMostATenthOfASecond)
{
    // A proxy of the machine's settings would be asked instead of the name, so none is.
    const ScopedEnvironmentVariable noProxyAtAll { "no_proxy", "*" };
    const ScopedEnvironmentVariable noProxyAtAllUpper { "NO_PROXY", "*" };

    const auto closeDuringTheLookupMs = [this]
    {
        // The name server never answers: the lookup would hold the request for 20 s.
        const StalledNameLookup lookup ("updates.stalled-lookup.test", std::chrono::seconds (20));
        auto holder = std::make_unique<Holder> ("https://updates.stalled-lookup.test/api/updates");

        // Past the back-off that an earlier attempt's close left.
        steadyNowMs += 24 * 60 * 60 * 1000;
        holder->checker->setTiming (makeTiming());
        std::weak_ptr<Checker> watched = holder->checker;

        if (! holder->poll() || ! lookup.waitUntilHeld())
            return std::numeric_limits<double>::infinity();

        const auto closing = std::chrono::steady_clock::now();
        holder.reset();
        const auto closeMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - closing).count();

        EXPECT_TRUE (watched.expired());
        return closeMs;
    };

    // Waiting for the lookup is all or nothing; a machine busy with other work only ever adds a
    // little, so the best of up to three closes leaves that out.
    auto bestMs = std::numeric_limits<double>::infinity();

    for (int attempt = 0; attempt < 3 && bestMs > 100.0; ++attempt)
        bestMs = std::min (bestMs, closeDuringTheLookupMs());

    EXPECT_LE (bestMs, 100.0) << "closing took " << bestMs << " ms";
    RecordProperty ("closeMs", std::to_string (bestMs));
}

TEST_F (CheckerLifecycle, ClosingDuringAFloodOfHeaderLinesTakesNoLongerThanDuringSilence)
{
    const auto closeWhileTheServerSendsMs = [this] (LoopbackHttpServer::Reply reply)
    {
        LoopbackHttpServer sender;
        sender.serve (updatePath, std::move (reply));
        auto holder = std::make_unique<Holder> (juce::String (sender.address (updatePath)));

        // Only the cancellation ends this request while the test runs; the clock has moved past
        // any back-off an earlier close left.
        steadyNowMs += 24 * 60 * 60 * 1000;
        auto timing = makeTiming();
        timing.watchdogTimeoutMs = 24 * 60 * 60 * 1000;
        holder->checker->setTiming (timing);

        if (! holder->poll() || ! sender.waitForRequests (1))
            return std::numeric_limits<double>::infinity();

        // Soon after the window opened, while the answer comes in.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));

        const auto closing = std::chrono::steady_clock::now();
        holder.reset();
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - closing).count();
    };

    const LoopbackHttpServer::Reply silence { LoopbackHttpServer::Behaviour::neverAnswer, 200, {}, {} };
    const LoopbackHttpServer::Reply flood { LoopbackHttpServer::Behaviour::endlessHead, 200, {}, floodOfHeaderLines() };

    // A busy machine only ever adds to a close; the best of up to three of each leaves that out.
    auto silenceMs = std::numeric_limits<double>::infinity(), floodMs = silenceMs;
    const auto closesAsFast = [&] { return std::isfinite (floodMs) && floodMs <= silenceMs + 100.0; };

    for (int attempt = 0; attempt < 3 && ! closesAsFast(); ++attempt)
    {
        silenceMs = std::min (silenceMs, closeWhileTheServerSendsMs (silence));
        floodMs = std::min (floodMs, closeWhileTheServerSendsMs (flood));
    }

    EXPECT_TRUE (closesAsFast()) << "closing took " << floodMs << " ms during the flood, " << silenceMs << " ms without";
    RecordProperty ("floodMs", std::to_string (floodMs));
    RecordProperty ("silenceMs", std::to_string (silenceMs));
}

TEST_F (CheckerLifecycle, TwoHoldersRunOneCheckAndBothHearTheAnswer)
{
    server.serve (updatePath, LoopbackHttpServer::Reply { LoopbackHttpServer::Behaviour::answer, 200, validAnswer ("1.3.0"), {} });

    Holder first (server.address (updatePath));
    Holder second (server.address (updatePath));
    ASSERT_EQ (first.checker, second.checker);
    first.checker->setTiming (makeTiming());

    EXPECT_TRUE (first.poll());
    EXPECT_FALSE (second.poll());
    ASSERT_TRUE (waitUntilIdle (*first.checker));
    dispatchPendingMessages();

    EXPECT_EQ (first.count, 1);
    EXPECT_EQ (second.count, 1);
    EXPECT_EQ (second.checker->getResult().latestVersion, "1.3.0");
    EXPECT_EQ (server.getRequests().size(), 1u);
}

// How a window's check fails: the service refuses it, or the window closes while it waits.
struct ReopenCase
{
    const char* label;
    LoopbackHttpServer::Behaviour behaviour;
    int status;
};

void PrintTo (const ReopenCase& c, std::ostream* os) { *os << c.label; }

class ReopeningAWindow : public CheckerFixture, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P (ReopeningAWindow, DuringTheBackoffOfAFailedCheckStartsNone)
{
    server.serve (updatePath, LoopbackHttpServer::Reply { GetParam().behaviour, GetParam().status, {}, {} });

    // One window at a time, each closed once its check has failed or been sent, so that every
    // close lets go of the last holder.
    const auto openAndClose = [this]
    {
        Holder window (server.address (updatePath));
        window.checker->setTiming (makeTiming());
        const auto requestsBefore = server.getRequests().size();

        if (! window.poll())
            return false;

        EXPECT_TRUE (server.waitForRequests (requestsBefore + 1));
        EXPECT_TRUE (GetParam().behaviour == LoopbackHttpServer::Behaviour::neverAnswer || waitUntilIdle (*window.checker));
        return true;
    };

    EXPECT_TRUE (openAndClose());
    auto startedAgain = 0;

    for (int window = 1; window < 20; ++window)
        startedAgain += openAndClose() ? 1 : 0;

    EXPECT_EQ (startedAgain, 0);
    EXPECT_EQ (server.getRequests().size(), 1u);
    RecordProperty ("requestsOf20Windows", std::to_string (server.getRequests().size()));

    // Past the first back-off (a minute and at most a quarter more), a window checks again.
    steadyNowMs += 75000;
    EXPECT_TRUE (openAndClose());
    EXPECT_EQ (server.getRequests().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P (Failures, ReopeningAWindow, ::testing::Values (
    ReopenCase { "RefusedByTheService", LoopbackHttpServer::Behaviour::answer, 404 },
    ReopenCase { "CancelledByTheClose", LoopbackHttpServer::Behaviour::neverAnswer, 200 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });
} // namespace
