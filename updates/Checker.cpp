// The process-wide background check for a newer version of the product, with its cached answer.
#include "updates/Checker.h"

#include "updates/ActiveRequestGuard.h"
#include "updates/RequestWatchdog.h"
#include "updates/UpdateAnswer.h"
#include "updates/WebAddress.h"
#include "updates/WorkerPlatform.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace sarvel::updates
{
namespace
{
    constexpr juce::int64 firstBackoffMs = 60000;
    constexpr juce::int64 longestBackoffMs = 21600000;
    constexpr int maxFailureCount = 16;
    constexpr int settingsLockTimeoutMs = 1000;

    bool isRedirectStatus (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    juce::String keepIfVersion (const juce::String& text)
    {
        return looksLikeVersion (text) ? text : juce::String();
    }

    juce::String keepIfLink (const juce::String& text)
    {
        return sarvel::net::isAcceptableLinkAddress (text) ? text : juce::String();
    }

    // The failures and the pause after them hold for the process, not for one checker: closing
    // the last window ends its checker, and a window opened again during the pause must not
    // start a check. Taken inside stateLock, never the other way round; never destroyed, as a
    // worker may still record its outcome while statics are torn down.
    struct Backoff
    {
        std::mutex lock;
        juce::int64 nextAttemptMs = 0;   // steady-clock time before which no check starts; 0: none
        int failureCount = 0;
    };

    Backoff& getProcessBackoff()
    {
        static auto* backoff = new Backoff();
        return *backoff;
    }
} // namespace

//==============================================================================
class Checker::Worker
{
public:
    ~Worker()
    {
        join();
    }

    bool start (Checker& owner)
    {
        if (started)
            return false;

        started = true;
        thread = std::thread ([this, &owner]
        {
            setThisThreadName (name);
            owner.threadMain (*this);
        });

        return true;
    }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    const char* const name = "Sarvel update check";
    std::atomic<bool> cancelled { false };
    bool started = false;
    std::thread thread;
    juce::Random random;   // the back-off's jitter; JUCE's system generator is not thread-safe
};

struct Checker::Reply
{
    enum class Kind { failed, redirect, answered };

    Kind kind = Kind::failed;
    juce::String location, body;
};

//==============================================================================
Checker::Checker()
    : settings (halvorn::ui::detail::SharedSettingsFile::getInstance())
{
}

Checker::~Checker()
{
    cancel();

    std::unique_ptr<Worker> last;

    {
        const juce::ScopedLock sl (requestLock);
        last = std::move (worker);
    }

    last.reset();   // joins: the check has seen the cancellation and ended
    settings.reset();
}

std::shared_ptr<Checker> Checker::getShared()
{
    static juce::SpinLock lock;
    static std::weak_ptr<Checker> instance;

    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto live = instance.lock())
        return live;

    auto created = std::make_shared<Checker>();
    instance = created;
    return created;
}

void Checker::configure (const juce::String& newProductId, const juce::String& newCurrentVersion, const juce::String& newEndpointUrl)
{
    const auto usable = sarvel::net::isAllowedRequestAddress (newEndpointUrl);

    const juce::ScopedLock sl (stateLock);
    productId = newProductId;
    currentVersion = newCurrentVersion;
    endpointUrl = newEndpointUrl;
    endpointUsable = usable;
}

void Checker::setTiming (Timing newTiming)
{
    const juce::ScopedLock sl (stateLock);
    timing = std::move (newTiming);
}

juce::String Checker::settingsKey (const juce::String& product, const char* name) const
{
    return settingsPrefix + product + "." + name;
}

void Checker::loadCachedResult()
{
    Result result;

    {
        const juce::ScopedLock sl (stateLock);
        result.productId = productId;
        result.currentVersion = currentVersion;
    }

    if (auto* userSettings = settings != nullptr ? settings->getUserSettings() : nullptr)
    {
        // The file is shared and may have been edited: what the service's answer would not be
        // allowed to say is not believed from the file either.
        result.latestVersion = keepIfVersion (userSettings->getValue (settingsKey (result.productId, "latest")));
        result.pageUrl = keepIfLink (userSettings->getValue (settingsKey (result.productId, "page")));
        result.downloadUrl = keepIfLink (userSettings->getValue (settingsKey (result.productId, "download")));
        result.checkedAtMs = userSettings->getValue (settingsKey (result.productId, "checkedAt"), "0").getLargeIntValue();
    }

    const juce::ScopedLock sl (stateLock);
    cached = result;
}

Checker::Result Checker::getResult() const
{
    const juce::ScopedLock sl (stateLock);
    return cached;
}

bool Checker::startIfDue()
{
    if (std::getenv ("SARVEL_NO_UPDATE_CHECK") != nullptr)
        return false;

    if (! halvorn::ui::getSharedSetting (settings, halvorn::ui::settingKeys::checkForUpdates, true))
        return false;

    if (running.load())
        return false;

    {
        const juce::ScopedLock sl (stateLock);

        if (productId.isEmpty() || currentVersion.isEmpty() || ! endpointUsable)
            return false;

        // A checkedAt far ahead comes from a clock set back or an edited file; waiting for it
        // could mean never checking again.
        const auto checkedAt = cached.checkedAtMs;
        const auto wallNow = wallNowMs (timing);
        const auto due = checkedAt <= 0 || wallNow - checkedAt >= checkIntervalMs || checkedAt - wallNow > futureToleranceMs;

        if (! due)
            return false;

        auto& backoff = getProcessBackoff();
        const std::lock_guard<std::mutex> backoffLock (backoff.lock);

        if (backoff.nextAttemptMs > 0 && nowMs (timing) < backoff.nextAttemptMs)
            return false;
    }

    try
    {
        if (worker != nullptr)
            worker->join();

        auto fresh = std::make_unique<Worker>();

        {
            const juce::ScopedLock sl (requestLock);
            std::swap (worker, fresh);
        }

        fresh.reset();
        running = true;

        if (worker->start (*this))
            return true;
    }
    catch (...)
    {
    }

    running = false;
    juce::Random random;
    scheduleNextAttempt (false, random);
    return false;
}

void Checker::cancel()
{
    const juce::ScopedLock sl (requestLock);

    if (worker != nullptr)
        worker->cancelled = true;

    if (activeRequest != nullptr)
        activeRequest->cancel();
}

//==============================================================================
void Checker::threadMain (Worker& self)
{
    bool ok = false;

    try
    {
        ok = runCheck (self);
    }
    catch (...)
    {
        ok = false;
    }

    scheduleNextAttempt (ok, self.random);
    running = false;
}

bool Checker::runCheck (Worker& self)
{
    juce::String product, version, endpoint;
    Timing checkTiming;

    {
        const juce::ScopedLock sl (stateLock);
        product = productId;
        version = currentVersion;
        endpoint = endpointUrl;
        checkTiming = timing;
    }

    if (product.isEmpty() || version.isEmpty() || ! sarvel::net::isAllowedRequestAddress (endpoint))
        return false;

    const auto url = juce::URL (endpoint).withParameter ("product", product)
                                         .withParameter ("platform", getPlatformWord())
                                         .withParameter ("version", version);

    const auto body = fetchAnswer (url.toString (true), checkTiming, self);

    // The lowest priority for the work on the answer, but not for the wait on the network: a
    // closing window waits for this thread to end, and on a busy machine the scheduler holds a
    // thread of the lowest priority back for up to a tenth of a second at each wake-up (its
    // watchdogs, started from it, would inherit that too).
    setLowestPriorityForThisThread();

    if (self.cancelled || ! body.has_value())
        return false;

    auto result = parseResponse (*body, product, version);

    if (result.latestVersion.isEmpty())
        return false;

    result.checkedAtMs = wallNowMs (checkTiming);

    {
        const juce::ScopedLock sl (stateLock);
        cached = result;
    }

    storeResult (result);
    sendChangeMessage();
    return true;
}

std::optional<juce::String> Checker::fetchAnswer (const juce::String& firstAddress, const Timing& checkTiming, Worker& self)
{
    // One time limit for the whole check, however many redirects it follows.
    const auto deadline = sarvel::net::RequestWatchdog::deadlineFrom (std::chrono::steady_clock::now(), checkTiming.watchdogTimeoutMs);
    auto address = firstAddress;

    for (int redirects = 0;; ++redirects)
    {
        const juce::int64 leftMs = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

        if (redirects > 0 && leftMs <= 0)
            return std::nullopt;

        const auto reply = requestOnce (address, checkTiming.connectionTimeoutMs, (int) std::clamp<juce::int64> (leftMs, 0, INT_MAX), self);

        if (reply.kind == Reply::Kind::answered)
            return reply.body;

        if (reply.kind == Reply::Kind::failed || redirects >= maxRedirects)
            return std::nullopt;

        const auto next = sarvel::net::resolveLocation (address, reply.location);

        if (! sarvel::net::isAllowedRedirect (firstAddress, next))
            return std::nullopt;

        address = next;
    }
}

Checker::Reply Checker::requestOnce (const juce::String& address, int connectionTimeoutMs, int timeLimitMs, Worker& self)
{
    Reply reply;

    // Redirects are followed by fetchAnswer, which checks where each one leads.
    sarvel::net::WebRequest stream (address, "Accept: application/json", connectionTimeoutMs, maxBodyBytes);

    {
        const juce::ScopedLock sl (requestLock);
        activeRequest = &stream;
    }

    // Destroyed in reverse: the watchdog is joined first, then the slot is emptied, and only
    // then does the stream go, so a cancel never reaches a destroyed stream.
    const sarvel::net::ActiveRequestGuard guard (requestLock, &activeRequest);
    sarvel::net::RequestWatchdog watchdog (timeLimitMs, [this] { cancel(); });

    if (self.cancelled || ! stream.connect())
        return reply;

    const auto status = stream.getStatusCode();

    if (isRedirectStatus (status))
    {
        reply.kind = Reply::Kind::redirect;
        reply.location = stream.getResponseHeader ("Location");
        return reply;
    }

    if (status != 200)
        return reply;

    juce::MemoryOutputStream collected (256);
    char buffer[1024];

    // The request ends an answer longer than the limit as an error.
    while (! self.cancelled)
    {
        const auto bytesRead = stream.read (buffer, (int) sizeof (buffer));

        if (bytesRead <= 0)
            break;

        collected.write (buffer, (size_t) bytesRead);
    }

    // A transfer that broke off (or was cancelled) may still have left well-formed JSON behind.
    if (self.cancelled || stream.isError() || collected.getDataSize() == 0)
        return reply;

    reply.kind = Reply::Kind::answered;
    reply.body = collected.toString();
    return reply;
}

Checker::Result Checker::parseResponse (const juce::String& body, const juce::String& forProductId, const juce::String& forCurrentVersion)
{
    Result result;
    result.productId = forProductId;
    result.currentVersion = forCurrentVersion;

    // JUCE's parser recurses once per level: a deep answer would exhaust the worker's stack.
    if (isNestedDeeperThan (body, maxAnswerNesting))
        return result;

    const auto answer = juce::JSON::parse (body);

    if (! answer.isObject())
        return result;

    const juce::String platform (getPlatformWord());

    for (const auto& member : { juce::String ("latest"), platform + "Version", juce::String ("version") })
    {
        const auto text = getVersionMember (answer, member).trim();

        if (text.isNotEmpty())
        {
            result.latestVersion = keepIfVersion (text);
            break;
        }
    }

    result.pageUrl = keepIfLink (getStringMember (answer, "page").trim());

    const auto download = answer.getProperty ("download", {});

    if (download.isObject())
        result.downloadUrl = keepIfLink (getStringMember (download, platform).trim());

    return result;
}

void Checker::storeResult (const Result& result)
{
    juce::StringPairArray values;
    values.set (settingsKey (result.productId, "latest"), result.latestVersion);
    values.set (settingsKey (result.productId, "page"), result.pageUrl);
    values.set (settingsKey (result.productId, "download"), result.downloadUrl);
    values.set (settingsKey (result.productId, "checkedAt"), juce::String (result.checkedAtMs));

    // A file that cannot be opened, locked or read only loses this copy of the answer.
    halvorn::ui::setSharedValuesAndSave (settings, values, settingsLockTimeoutMs);
}

void Checker::scheduleNextAttempt (bool success, juce::Random& random)
{
    const juce::ScopedLock sl (stateLock);
    auto& backoff = getProcessBackoff();
    const std::lock_guard<std::mutex> backoffLock (backoff.lock);

    if (success)
    {
        backoff.failureCount = 0;
        backoff.nextAttemptMs = 0;
        return;
    }

    const auto n = backoff.failureCount;
    backoff.failureCount = juce::jmin (n + 1, maxFailureCount);

    const auto backoffMs = juce::jmin (firstBackoffMs << juce::jmin (n, 9), longestBackoffMs);
    const auto maxJitterMs = (int) (backoffMs / 4);
    const auto jitter = timing.jitterMs != nullptr ? timing.jitterMs (maxJitterMs) : random.nextInt (maxJitterMs + 1);

    backoff.nextAttemptMs = nowMs (timing) + backoffMs + juce::jlimit (0, maxJitterMs, jitter);
}

void Checker::forgetBackoff()
{
    auto& backoff = getProcessBackoff();
    const std::lock_guard<std::mutex> backoffLock (backoff.lock);
    backoff.failureCount = 0;
    backoff.nextAttemptMs = 0;
}

juce::int64 Checker::nowMs (const Timing& t)
{
    if (t.steadyNowMs != nullptr)
        return t.steadyNowMs();

    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

juce::int64 Checker::wallNowMs (const Timing& t)
{
    return t.wallNowMs != nullptr ? t.wallNowMs() : juce::Time::currentTimeMillis();
}
} // namespace sarvel::updates
