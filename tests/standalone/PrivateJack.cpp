// A JACK server of the test's own and a client in the test that clicks, records and connects.
#include "tests/standalone/PrivateJack.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <csignal>
#include <thread>
#include <unistd.h>
#include <utility>

namespace standalonetest
{
namespace
{
// A name made of this process's id and a count, so servers made one after another by one test
// process, or by test processes running at once, do not share a name.
std::string freshServerName()
{
    // Atomic, so servers made from more than one thread still get distinct numbers; the
    // pre-increment makes the first name end in 1.
    static std::atomic<int> counter { 0 };
    return "tessaline-test-" + std::to_string (::getpid()) + "-" + std::to_string (++counter);
}
} // namespace

PrivateJackServer::PrivateJackServer (int sampleRate, int period, const std::string& logFile)
    : name (freshServerName()), rate (sampleRate), periodFrames (period)
{
    // The dummy backend keeps time on its own clock, so no sound card is needed; -n is the name
    // clients must ask for, and with a log file given Spawned sends both output and errors into
    // it.
    jackd = std::make_unique<Spawned> (std::vector<std::string> { "jackd", "-n", name, "-d", "dummy", "-r", std::to_string (rate),
                                                                  "-p", std::to_string (periodFrames) },
                                       Spawned::Environment { { "JACK_NO_START_SERVER", "1" } }, logFile);
}

PrivateJackServer::~PrivateJackServer()
{
    // A stopped process acts on SIGTERM only once it runs again, so the server is resumed first;
    // one still running after 10 s is killed.
    resume();
    jackd->signal (SIGTERM);

    if (! jackd->waitFor (std::chrono::seconds (10)))
        jackd->end();
}

bool PrivateJackServer::waitUntilReady()
{
    if (! jackd->started())
        return false;

    // jack_wait -w waits, for up to 20 s, until a server of this name takes clients; readAll()
    // returns once it closes its output, and the 30 s wait then collects its status.
    Spawned wait ({ "jack_wait", "-s", name, "-w", "-t", "20" }, environment());
    wait.readAll();
    const auto ending = wait.waitFor (std::chrono::seconds (30));
    // poll() holds an ending once jackd has gone, so a server that ended while jack_wait ran is
    // not ready.
    return ending && ending->exitedWith (0) && ! jackd->poll();
}

Spawned::Environment PrivateJackServer::environment() const
{
    // JACK_NO_START_SERVER keeps a client from starting a server of its own under that name when
    // this one is gone.
    return { { "JACK_DEFAULT_SERVER", name }, { "JACK_NO_START_SERVER", "1" } };
}

void PrivateJackServer::stall()
{
    jackd->signal (SIGSTOP);
    stalled = true;
}

void PrivateJackServer::resume()
{
    // exchange clears the flag as it reads it, so SIGCONT is sent once per stall, and not at all
    // when the server was never stalled.
    if (std::exchange (stalled, false))
        jackd->signal (SIGCONT);
}

//==============================================================================
JackProbe::JackProbe (const PrivateJackServer& server, double recordSeconds)
{
    // The recording is sized here only; process() never grows it, so what arrives past
    // recordSeconds is dropped. 8 s at 48000 Hz gives 384000 frames per input.
    const auto frames = static_cast<std::size_t> (recordSeconds * server.getSampleRate());

    for (auto& channel : recording)
        channel.assign (frames, 0.0f);

    jack_status_t status {};
    // JackServerName makes the last argument the server to open in; JackNoStartServer makes the
    // open fail, rather than start a server, when that one is not there.
    client = ::jack_client_open (name, static_cast<jack_options_t> (JackNoStartServer | JackServerName), &status,
                                 server.getName().c_str());

    if (client == nullptr)
        return;

    clickPort = ::jack_port_register (client, "click", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    heardPorts[0] = ::jack_port_register (client, "heard_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    heardPorts[1] = ::jack_port_register (client, "heard_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ::jack_set_process_callback (client, processCallback, this);

    // A port that could not be made, or an activation refused, closes the client again, so
    // isOpen() is false and the destructor does nothing.
    if (clickPort == nullptr || heardPorts[0] == nullptr || heardPorts[1] == nullptr || ::jack_activate (client) != 0)
    {
        ::jack_client_close (client);
        client = nullptr;
    }
}

JackProbe::~JackProbe()
{
    if (client != nullptr)
    {
        ::jack_deactivate (client);
        ::jack_client_close (client);
    }
}

int JackProbe::processCallback (jack_nframes_t frames, void* self)
{
    return static_cast<JackProbe*> (self)->process (frames);
}

int JackProbe::process (jack_nframes_t frames) noexcept
{
    auto* click = static_cast<float*> (::jack_port_get_buffer (clickPort, frames));
    // Cleared every cycle, so a click lasts the one cycle it was asked in; with periods under 48
    // frames it is shorter than 48 frames.
    std::fill (click, click + frames, 0.0f);

    // A millisecond at full scale: loud enough through the loops' filters to be heard in every echo.
    if (clickWanted.exchange (false))
        std::fill (click, click + std::min<jack_nframes_t> (frames, 48), 1.0f);

    const auto at = written.load (std::memory_order_relaxed);
    const auto room = static_cast<long long> (recording[0].size()) - at;
    // count stays within [0, frames]: with 100 frames of room left and 256 in the cycle, 100 are
    // kept and later cycles keep none.
    const auto count = std::clamp<long long> (room, 0, frames);

    for (int input = 0; input < 2; ++input)
    {
        const auto* heard = static_cast<const float*> (::jack_port_get_buffer (heardPorts[input], frames));
        std::copy (heard, heard + count, recording[input].begin() + at);
    }

    // The release store publishes the samples before the count that covers them, matching the
    // acquire loads in recorded() and clickAndWaitUntilHeard().
    written.store (at + count, std::memory_order_release);
    return 0;
}

bool JackProbe::connect (const std::string& source, const std::string& destination)
{
    const auto result = ::jack_connect (client, source.c_str(), destination.c_str());
    // EEXIST means the two ports were joined already, which counts as connected.
    return result == 0 || result == EEXIST;
}

bool JackProbe::disconnect (const std::string& source, const std::string& destination)
{
    return ::jack_disconnect (client, source.c_str(), destination.c_str()) == 0;
}

bool JackProbe::areConnected (const std::string& source, const std::string& destination)
{
    auto* port = ::jack_port_by_name (client, source.c_str());
    // A source port that does not exist yet counts as not connected, which lets waitForConnection
    // wait for ports still to be made.
    return port != nullptr && ::jack_port_connected_to (port, destination.c_str()) != 0;
}

bool JackProbe::waitForConnection (const std::string& source, const std::string& destination, std::chrono::milliseconds patience)
{
    const auto giveUp = std::chrono::steady_clock::now() + patience;

    while (! areConnected (source, destination))
    {
        // The connection is checked before the deadline, so one made at the last moment is still
        // reported.
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return true;
}

long long JackProbe::clickAndWaitUntilHeard (std::chrono::milliseconds patience)
{
    // The search begins at what was recorded before the click was asked for, so nothing heard
    // earlier can pass for it.
    const auto from = written.load (std::memory_order_acquire);
    clickWanted = true;
    const auto giveUp = std::chrono::steady_clock::now() + patience;

    // at carries over between rounds, so each frame is looked at once, on heard_1 only.
    for (auto at = from; std::chrono::steady_clock::now() < giveUp;)
    {
        const auto upTo = written.load (std::memory_order_acquire);

        for (; at < upTo; ++at)
            if (std::abs (recording[0][(std::size_t) at]) >= 0.5f)
                return at;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return -1;
}

std::vector<float> JackProbe::recorded (int input) const
{
    const auto upTo = written.load (std::memory_order_acquire);
    // Only frames already published are copied; process() writes only beyond upTo meanwhile.
    return { recording[input].begin(), recording[input].begin() + upTo };
}
} // namespace standalonetest
