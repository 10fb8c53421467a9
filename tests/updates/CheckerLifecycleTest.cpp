// The process-wide update checker as windows hold it: sharing, closing the last window mid-check, both windows hearing the answer.
#include "CheckerFixture.h"

namespace
{
using sarvel::updates::Checker;
using tessaline::test::ChangeCounter;
using tessaline::test::CheckerFixture;
using tessaline::test::dispatchPendingMessages;
using tessaline::test::LoopbackHttpServer;
using tessaline::test::readSettingOnDisk;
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
} // namespace
