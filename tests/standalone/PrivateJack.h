// A JACK server of the test's own (the dummy backend, no sound card) and a client in the test that
// plays clicks into it, records what the program plays and connects ports.
#pragma once

#include "tests/standalone/Spawned.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace standalonetest
{
/** jackd under a name no one else uses, at the given rate and period. Stopped with SIGSTOP, it
    answers nobody, as a server that hangs. */
class PrivateJackServer
{
public:
    PrivateJackServer (int sampleRate, int period, const std::string& logFile);
    ~PrivateJackServer();

    /** Waits for it to take clients; false when it did not come up. */
    bool waitUntilReady();

    const std::string& getName() const noexcept { return name; }
    int getSampleRate() const noexcept { return rate; }
    int getPeriod() const noexcept { return periodFrames; }

    /** What a program needs to find this server and no other. */
    Spawned::Environment environment() const;

    void stall();
    void resume();

private:
    std::string name;
    int rate, periodFrames;
    std::unique_ptr<Spawned> jackd;
    bool stalled = false;
};

/** A client of the test's own in the server: an output "click" that plays a millisecond at full
    scale when asked, and two inputs "heard_1" and "heard_2" recorded from the moment it is made. */
class JackProbe
{
public:
    JackProbe (const PrivateJackServer& server, double recordSeconds);
    ~JackProbe();

    bool isOpen() const noexcept { return client != nullptr; }

    static constexpr const char* name = "tessaline probe";

    bool connect (const std::string& source, const std::string& destination);
    bool disconnect (const std::string& source, const std::string& destination);
    bool areConnected (const std::string& source, const std::string& destination);

    /** Waits until the source feeds the destination. */
    bool waitForConnection (const std::string& source, const std::string& destination, std::chrono::milliseconds patience);

    /** Plays a click and waits until it has been heard on heard_1 (loudest sample at least
        0.5); the frame it was heard at in the recording, or -1. */
    long long clickAndWaitUntilHeard (std::chrono::milliseconds patience);

    /** The frames recorded so far, per input. */
    std::vector<float> recorded (int input) const;
    long long framesRecorded() const noexcept { return written.load(); }

private:
    static int processCallback (jack_nframes_t frames, void* self);
    int process (jack_nframes_t frames) noexcept;

    jack_client_t* client = nullptr;
    jack_port_t* clickPort = nullptr;
    jack_port_t* heardPorts[2] {};
    std::vector<float> recording[2];
    std::atomic<long long> written { 0 };
    std::atomic<bool> clickWanted { false };
};
} // namespace standalonetest
