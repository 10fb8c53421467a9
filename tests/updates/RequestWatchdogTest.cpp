// The request watchdog: stopped in time it never calls back; left alone it calls back once, outside its own lock.
#include "updates/RequestWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <future>
#include <system_error>

namespace
{
using sarvel::net::RequestWatchdog;
using Clock = std::chrono::steady_clock;

constexpr auto patience = std::chrono::minutes (1);

TEST (RequestWatchdog, StoppedBeforeItsLimitNeverCallsBack)
{
    std::atomic<int> calls { 0 };

    {
        RequestWatchdog watchdog (INT_MAX, [&calls] { ++calls; });
        watchdog.stop();
        watchdog.stop();
    }

    EXPECT_EQ (calls.load(), 0);
}

class ExpiredLimit : public ::testing::TestWithParam<int> {};

TEST_P (ExpiredLimit, CallsBackOnceAndStopOnlyJoinsAfterwards)
{
    std::atomic<int> calls { 0 };
    std::promise<void> called;

    RequestWatchdog watchdog (GetParam(), [&]
    {
        if (++calls == 1)
            called.set_value();
    });

    ASSERT_EQ (called.get_future().wait_for (patience), std::future_status::ready);
    watchdog.stop();
    watchdog.stop();
    EXPECT_EQ (calls.load(), 1);
}

INSTANTIATE_TEST_SUITE_P (Limits, ExpiredLimit, ::testing::Values (0, -1, INT_MIN, 1));

TEST (RequestWatchdog, CallsBackWithoutHoldingItsOwnLock)
{
    // stop() takes the watchdog's lock first: from a callback run under it, it would deadlock.
    // Run outside it, it gets as far as joining its own thread, which throws.
    std::promise<void> constructed;
    std::promise<std::errc> stopFromCallback;
    auto constructedFuture = constructed.get_future();
    RequestWatchdog* self = nullptr;

    RequestWatchdog watchdog (0, [&]
    {
        constructedFuture.wait();

        try
        {
            self->stop();
            stopFromCallback.set_value (std::errc {});
        }
        catch (const std::system_error& e)
        {
            stopFromCallback.set_value (static_cast<std::errc> (e.code().value()));
        }
    });

    self = &watchdog;
    constructed.set_value();

    auto outcome = stopFromCallback.get_future();
    ASSERT_EQ (outcome.wait_for (patience), std::future_status::ready);
    EXPECT_EQ (outcome.get(), std::errc::resource_deadlock_would_occur);
}

struct DeadlineCase
{
    Clock::time_point now;
    int timeoutMs;
    Clock::time_point expected;
};

class Deadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P (Deadline, IsNowPlusTheLimitClampedToTheClock)
{
    const auto& c = GetParam();
    EXPECT_EQ (RequestWatchdog::deadlineFrom (c.now, c.timeoutMs), c.expected);
}

const auto someTime = Clock::time_point (std::chrono::hours (100));

INSTANTIATE_TEST_SUITE_P (Limits, Deadline, ::testing::Values (
    DeadlineCase { someTime, 1500, someTime + std::chrono::milliseconds (1500) },
    DeadlineCase { someTime, 0, someTime },
    DeadlineCase { someTime, -5, someTime },
    DeadlineCase { someTime, INT_MAX, someTime + std::chrono::milliseconds (INT_MAX) },
    DeadlineCase { Clock::time_point::max() - std::chrono::milliseconds (1), 5000, Clock::time_point::max() },
    DeadlineCase { Clock::time_point::max(), 1, Clock::time_point::max() }));
} // namespace
