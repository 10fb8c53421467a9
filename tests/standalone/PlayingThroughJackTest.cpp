// The standalone program playing through a JACK server of the test's own (the dummy backend): a
// port connected or let go while it plays keeps the echoes ringing, and at high rates its audio
// thread does not wait as it starts, no more than a plain client's beside it.
#include "tests/standalone/AudioThreadWatch.h"
#include "tests/standalone/PrivateJack.h"
#include "tests/standalone/StandaloneRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <thread>

namespace
{
using namespace standalonetest;
using namespace std::chrono_literals;

const std::string program = "Tessaline Delay";

class PlayingThroughJack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! StandaloneRun::canShowWindows())
            GTEST_SKIP() << "no display to show the program's window on";
    }

    /** A server at the rate (in place of any earlier one), and the program's settings for it:
        its input and output on the server's system ports. */
    bool startServer (int sampleRate)
    {
        run.reset();
        probe.reset();
        server.reset();

        const auto log = home.getFolder().getChildFile ("jackd.log");
        server = std::make_unique<PrivateJackServer> (sampleRate, 256, log.getFullPathName().toStdString());

        if (! server->waitUntilReady())
        {
            ADD_FAILURE() << "the JACK server did not start:\n" << log.loadFileAsString();
            return false;
        }

        home.writeSettings (jackSettings (sampleRate, 256));
        return true;
    }

    /** The program playing through a server at the rate. */
    bool startPlaying (int sampleRate)
    {
        if (! startServer (sampleRate))
            return false;

        run = std::make_unique<StandaloneRun> (home, server->environment());
        probe = std::make_unique<JackProbe> (*server, 8.0);

        if (! run->waitForWindow() || ! probe->isOpen())
            return false;

        if (! probe->waitForConnection (program + ":out_1", "system:playback_1", 30s)
            || ! probe->waitForConnection ("system:capture_2", program + ":in_2", 5s))
        {
            ADD_FAILURE() << "the program never played:\n" << run->errors();
            return false;
        }

        return true;
    }

    ProgramHome home;
    std::unique_ptr<PrivateJackServer> server;
    std::unique_ptr<StandaloneRun> run;
    std::unique_ptr<JackProbe> probe;
};

/** The loudest sample of both channels over [from, to) frames, and the longest run of exact
    digital silence on both at once. */
struct Heard
{
    float loudest = 0.0f;
    long long longestSilence = 0;
};

Heard listen (const JackProbe& probe, long long from, long long to)
{
    const auto left = probe.recorded (0), right = probe.recorded (1);
    Heard heard;
    long long silence = 0;

    for (auto i = std::max (from, 0LL); i < std::min<long long> (to, (long long) left.size()); ++i)
    {
        const auto loudest = std::max (std::abs (left[(size_t) i]), std::abs (right[(size_t) i]));
        heard.loudest = std::max (heard.loudest, loudest);
        silence = loudest == 0.0f ? silence + 1 : 0;
        heard.longestSilence = std::max (heard.longestSilence, silence);
    }

    return heard;
}

// A musician patches a second source in, or takes one out, while the echoes ring: JUCE's JACK
// device stops and starts again, and the echoes must ring on through it.
TEST_F (PlayingThroughJack, APortChangeKeepsTheEchoes)
{
    ASSERT_TRUE (startPlaying (48000));
    ASSERT_TRUE (probe->connect (std::string (JackProbe::name) + ":click", program + ":in_1"));
    ASSERT_TRUE (probe->connect (program + ":out_1", std::string (JackProbe::name) + ":heard_1"));
    ASSERT_TRUE (probe->connect (program + ":out_2", std::string (JackProbe::name) + ":heard_2"));
    std::this_thread::sleep_for (500ms);

    const auto rate = server->getSampleRate();
    const auto clicked = probe->clickAndWaitUntilHeard (5s);
    ASSERT_GE (clicked, 0) << "the click did not come through the program";

    // The first echoes come 375 and 500 ms after the click (the default times).
    ASSERT_TRUE (probe->disconnect ("system:capture_2", program + ":in_2"));
    std::this_thread::sleep_for (700ms);
    ASSERT_TRUE (probe->connect ("system:capture_2", program + ":in_2"));
    std::this_thread::sleep_for (1500ms);

    const auto afterLettingGo = listen (*probe, clicked + rate / 20, clicked + rate * 7 / 10);
    const auto afterConnecting = listen (*probe, clicked + rate * 7 / 10, clicked + rate * 2);
    std::cout << "after a port was let go: loudest " << afterLettingGo.loudest << ", longest exact silence "
              << afterLettingGo.longestSilence * 1000.0 / rate << " ms; after one was connected: loudest " << afterConnecting.loudest
              << ", longest exact silence " << afterConnecting.longestSilence * 1000.0 / rate << " ms" << std::endl;

    for (const auto& heard : { afterLettingGo, afterConnecting })
    {
        EXPECT_GT (heard.loudest, 0.01f) << "the echoes stopped";
        // (a machine that holds the program up for a few periods may leave a few silent ones)
        EXPECT_LT (heard.longestSilence, rate / 10) << "the program fell silent for more than 100 ms";
    }
}

// The delay lines at 88.2 kHz and above are longer than those a new processor holds. Making them
// must not keep the audio thread waiting as the device starts (the wait it had came at some
// starts only, so each rate is started five times). A plain client beside it shows what the
// machine makes any client wait: a wait of the program's counts only where the plain client ran
// through the same moments without one. A start with a counted wait is run again, twice at most
// per rate.
TEST_F (PlayingThroughJack, StartsAtHighRatesWithoutItsAudioThreadWaiting)
{
    constexpr double limitMs = 5.0;
    constexpr int starts = 5, repeatsAllowed = 2;

    for (const int rate : { 96000, 192000 })
    {
        for (int start = 1, repeats = 0; start <= starts; ++start)
        {
            ASSERT_TRUE (startServer (rate));

            Spawned plain ({ "jack_thru", "plain pass-through" }, server->environment(), "/dev/null");
            run = std::make_unique<StandaloneRun> (home, server->environment());
            AudioThreadWatch watch ({ run->getPid(), plain.getPid() });

            probe = std::make_unique<JackProbe> (*server, 1.0);
            ASSERT_TRUE (probe->isOpen());
            ASSERT_TRUE (probe->waitForConnection (program + ":out_1", "system:playback_1", 30s)) << run->errors();
            const auto connectedMs = watch.nowMs();
            std::this_thread::sleep_for (1s);

            const auto watched = watch.stop();
            const auto& ours = watched[0];
            const auto& theirs = watched[1];

            if (ours.audioThread == 0 || theirs.audioThread == 0)
                GTEST_SKIP() << "the JACK clients cannot run in real time here, so their audio threads cannot be told apart";

            ASSERT_GT (ours.looks, 1000) << "too few looks at the program's audio thread";
            ASSERT_GT (theirs.looks, 1000) << "too few looks at the plain client's audio thread";

            // Where the plain client waited too (it has nothing of its own to wait on), the machine
            // made them wait.
            AudioThreadWatch::Wait counted;

            for (const auto& wait : ours.waits)
            {
                const bool shared = std::any_of (theirs.waits.begin(), theirs.waits.end(), [&] (const auto& other)
                                                 { return other.lengthMs() >= 1.0 && other.fromMs < wait.toMs + limitMs && wait.fromMs - limitMs < other.toMs; });

                if (! shared && wait.lengthMs() > counted.lengthMs())
                    counted = wait;
            }

            const auto longest = ours.longest();
            std::cout << rate << " Hz, start " << start << ": the program's audio thread waited for at most " << longest.lengthMs() << " ms";

            if (longest.lengthMs() > 0.0)
                std::cout << " (" << longest.fromMs - connectedMs << " ms from its ports' connection, "
                          << (longest.onAPrivateLock ? "on a lock of its own" : "in system call " + std::to_string (longest.call)) << ")";

            std::cout << ", the plain client's for at most " << theirs.longest().lengthMs() << " ms; counted: " << counted.lengthMs() << " ms" << std::endl;

            run->signal (SIGTERM);
            run->waitForEnd (20s);

            if (counted.lengthMs() <= limitMs)
                continue;

            if (repeats < repeatsAllowed)
            {
                ++repeats;
                --start;
                continue;
            }

            ADD_FAILURE() << rate << " Hz, start " << start << ": the program's audio thread waited for " << counted.lengthMs()
                          << " ms, and " << repeatsAllowed << " starts have been run again already";
            break;
        }
    }
}
} // namespace
