// The process-wide background check for a newer version of the product, with its cached answer.
#pragma once

#include "toolkit/ui/SharedSettingsFile.h"
#include "updates/WebRequest.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace sarvel::updates
{
/** At most once a day, and after a failure only after a growing pause, asks the update service
    (on a worker thread of the lowest priority) which version is the newest, keeps the answer in
    the shared preferences file so every process knows it, and sends a change message after each
    successful check. It shows nothing and reports no failure. Always owned by a std::shared_ptr;
    windows share the process's one through getShared(). */
class Checker : public juce::ChangeBroadcaster
{
public:
    /** What is known about the newest version. An empty latestVersion means nothing is known. */
    struct Result
    {
        juce::String productId, currentVersion, latestVersion, pageUrl, downloadUrl;
        juce::int64 checkedAtMs = 0;   // wall-clock time of the successful check; 0 = never
    };

    /** The clocks, time limits and random source the checker runs on; the defaults are the real
        ones. Tests replace them. */
    struct Timing
    {
        std::function<juce::int64()> steadyNowMs;        // empty: the steady clock
        std::function<juce::int64()> wallNowMs;          // empty: juce::Time::currentTimeMillis
        std::function<int (int maxJitterMs)> jitterMs;   // 0 to maxJitterMs; empty: the worker's own generator
        int connectionTimeoutMs = 5000;
        int watchdogTimeoutMs = 12000;
    };

    static constexpr int maxRedirects = 2;
    static constexpr int maxBodyBytes = 16384;
    static constexpr juce::int64 checkIntervalMs = 86400000;
    static constexpr juce::int64 futureToleranceMs = 3600000;

    Checker();

    /** Cancels a running check and waits for its worker to end. */
    ~Checker() override;

    /** The live process-wide checker, or a new one. Callable from any thread. */
    static std::shared_ptr<Checker> getShared();

    /** An empty product id or version, or an address that is neither https nor plain http to a
        loopback host, keeps the checker idle. */
    void configure (const juce::String& productId, const juce::String& currentVersion, const juce::String& endpointUrl);

    /** Reads the last answer kept in the shared preferences file. */
    void loadCachedResult();

    /** Starts a check on a worker thread when one is due; true when this call started one. Meant
        for a timer on the message thread. */
    bool startIfDue();

    Result getResult() const;

    /** Aborts the running request, if any, and marks the running check cancelled. */
    void cancel();

    void setTiming (Timing newTiming);

    /** Forgets the failures of this process and their back-off, which otherwise hold until the
        process ends, whichever checker meets them. For tests, which run many checks in one
        process. */
    static void forgetBackoff();

    /** True from the start of a check until its worker has recorded the outcome. */
    bool isRunning() const noexcept   { return running.load(); }

    /** The useful part of an answer; latestVersion stays empty when the answer names no usable
        version. */
    static Result parseResponse (const juce::String& body, const juce::String& productId, const juce::String& currentVersion);

private:
    class Worker;
    struct Reply;

    void threadMain (Worker&);
    bool runCheck (Worker&);
    std::optional<juce::String> fetchAnswer (const juce::String& address, const Timing&, Worker&);
    Reply requestOnce (const juce::String& address, int connectionTimeoutMs, int timeLimitMs, Worker&);
    void storeResult (const Result&);
    void scheduleNextAttempt (bool success, juce::Random&);
    static juce::int64 nowMs (const Timing&);
    static juce::int64 wallNowMs (const Timing&);
    juce::String settingsKey (const juce::String& product, const char* name) const;

    juce::CriticalSection stateLock, requestLock;
    sarvel::net::WebRequest* activeRequest = nullptr;
    juce::String productId, currentVersion, endpointUrl;
    bool endpointUsable = false;
    const juce::String settingsPrefix { "updates." };
    Result cached;
    Timing timing;
    std::shared_ptr<halvorn::ui::detail::SharedSettingsFile> settings;
    std::atomic<bool> running { false };
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE (Checker)
};
} // namespace sarvel::updates
