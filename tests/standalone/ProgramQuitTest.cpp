// The standalone program asked to quit, by Ctrl+C (SIGINT), by the system (SIGTERM, as a desktop
// that logs out sends it) or by its close button: each keeps the state as the user left it and
// exits with status 0, and does so at once also while its JACK server hangs.
#include "tests/standalone/PrivateJack.h"
#include "tests/standalone/StandaloneRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <thread>

namespace
{
using namespace standalonetest;
using namespace std::chrono_literals;

struct QuitCase
{
    const char* label;
    std::function<void (StandaloneRun&)> ask;
};

void PrintTo (const QuitCase& c, std::ostream* os) { *os << c.label; }

const QuitCase controlC { "ControlC", [] (StandaloneRun& run) { run.signal (SIGINT); } };
const QuitCase terminate { "Terminate", [] (StandaloneRun& run) { run.signal (SIGTERM); } };
const QuitCase closeButton { "CloseButton", [] (StandaloneRun& run) { run.clickCloseButton(); } };

class QuitAsked : public ::testing::TestWithParam<QuitCase>
{
protected:
    void SetUp() override
    {
        if (! StandaloneRun::canShowWindows())
            GTEST_SKIP() << "no display to show the program's window on";
    }
};

std::string labelOf (const ::testing::TestParamInfo<QuitCase>& info) { return info.param.label; }

// The state the user leaves: the feedback loaded from the last run, and bypass switched on in
// the window just before quitting.
TEST_P (QuitAsked, KeepsTheStateAndEndsWithStatusZero)
{
    ProgramHome home;
    home.writeSettings (jackSettings (48000, 256, filterStateWith ("a_feedback", 77.0f)));

    StandaloneRun run (home);
    ASSERT_TRUE (run.waitForWindow());
    ASSERT_TRUE (run.pressKeyUntilSeen ("b", StandaloneRun::bypassButton));
    GetParam().ask (run);

    const auto ending = run.waitForEnd (30s);
    ASSERT_TRUE (ending.has_value()) << "the program still runs 30 s after being asked to quit";
    EXPECT_TRUE (ending->exitedWith (0)) << ending->describe() << "\n" << run.errors();
    EXPECT_EQ (savedParameter (home.getSettingsFile(), "bypass"), std::optional<float> (1.0f)) << "the bypass switched on was not kept";
    EXPECT_EQ (savedParameter (home.getSettingsFile(), "a_feedback"), std::optional<float> (77.0f));
}

INSTANTIATE_TEST_SUITE_P (Program, QuitAsked, ::testing::Values (controlC, terminate, closeButton), labelOf);

class QuitWhileJackHangs : public QuitAsked {};

// A JACK server that stops answering (stopped, swapped out, hung) must not keep the program, or
// the user's state, waiting: the state is on disk within a second, the program gone soon after.
TEST_P (QuitWhileJackHangs, KeepsTheStateAtOnceAndEndsSoon)
{
    ProgramHome home;
    const auto serverLog = home.getFolder().getChildFile ("jackd.log");
    PrivateJackServer jack (48000, 256, serverLog.getFullPathName().toStdString());
    ASSERT_TRUE (jack.waitUntilReady()) << serverLog.loadFileAsString();
    home.writeSettings (jackSettings (48000, 256, filterStateWith ("a_feedback", 77.0f)));

    StandaloneRun run (home, jack.environment());
    ASSERT_TRUE (run.waitForWindow());
    {
        JackProbe probe (jack, 1.0);
        ASSERT_TRUE (probe.isOpen());
        ASSERT_TRUE (probe.waitForConnection ("Tessaline Delay:out_1", "system:playback_1", 30s)) << "the program never played";
    }
    ASSERT_TRUE (run.pressKeyUntilSeen ("b", StandaloneRun::bypassButton));

    jack.stall();
    const auto asked = std::chrono::steady_clock::now();
    GetParam().ask (run);

    const auto since = [asked] { return std::chrono::duration<double> (std::chrono::steady_clock::now() - asked).count(); };
    double savedAfter = -1.0, goneAfter = -1.0;

    while (since() < 10.0 && (savedAfter < 0.0 || goneAfter < 0.0))
    {
        if (savedAfter < 0.0 && savedParameter (home.getSettingsFile(), "bypass") == std::optional<float> (1.0f))
            savedAfter = since();

        if (goneAfter < 0.0 && ! run.isRunning())
            goneAfter = since();

        std::this_thread::sleep_for (20ms);
    }

    std::cout << "state kept after " << savedAfter << " s, program gone after " << goneAfter << " s (-1: not within 10 s)" << std::endl;
    EXPECT_GE (savedAfter, 0.0) << "the state was not kept within 10 s";
    EXPECT_LE (savedAfter, 1.0);
    EXPECT_GE (goneAfter, 0.0) << "the program still runs 10 s after being asked to quit";
    EXPECT_LE (goneAfter, 5.0);

    const auto ending = run.waitForEnd (0ms);
    jack.resume();
    ASSERT_TRUE (ending.has_value());
    EXPECT_TRUE (ending->exitedWith (0)) << ending->describe() << "\n" << run.errors();
}

INSTANTIATE_TEST_SUITE_P (Program, QuitWhileJackHangs, ::testing::Values (controlC, closeButton), labelOf);
} // namespace
