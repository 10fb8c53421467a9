// One HTTP GET whose cancel reaches the transfer at once, from any thread.
#include "updates/WebRequest.h"

#include "updates/WebAddress.h"

#if JUCE_LINUX || JUCE_BSD
 #include <curl/curl.h>
 #include <dlfcn.h>
#endif

#include <atomic>

namespace sarvel::net
{
#if JUCE_LINUX || JUCE_BSD

namespace
{
    // A transfer given up during its name lookup leaves libcurl's resolver thread to finish on
    // its own (CURLOPT_QUICK_EXIT), however long the lookup takes. That thread runs libcurl's
    // code, so libcurl must stay loaded even when the plug-in that brought it in is unloaded.
    bool keepLibcurlLoaded()
    {
        Dl_info library {};

        return ::dladdr (reinterpret_cast<void*> (&curl_easy_init), &library) != 0
            && library.dli_fname != nullptr
            && ::dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }
} // namespace

// libcurl's multi interface: the transfer waits in curl_multi_poll, which cancel() interrupts
// with curl_multi_wakeup, so a cancel never waits for the socket or a time limit.
class WebRequest::Transfer
{
public:
    Transfer (const juce::String& address, const juce::String& extraHeaders, int connectionTimeoutMs, int maxBodyBytes)
        : bodyLimit ((size_t) juce::jmax (0, maxBodyBytes))
    {
        // Once per process; curl_global_init is thread-safe from libcurl 7.84 on, and configuring
        // asks for 7.87 (CURLOPT_QUICK_EXIT).
        static const bool libraryReady = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK && keepLibcurlLoaded();

        // The address libcurl is given is the one held to the rule, whoever built it.
        const auto url = juce::URL (address).toString (true);

        if (! libraryReady || ! sarvel::net::isAllowedRequestAddress (url))
            return;

        if ((multi = curl_multi_init()) == nullptr || (easy = curl_easy_init()) == nullptr)
            return;

        for (const auto& line : juce::StringArray::fromLines (extraHeaders))
            if (line.isNotEmpty())
                if (auto* longer = curl_slist_append (headerList, line.toRawUTF8()))
                    headerList = longer;

        const auto userAgent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;

        // The scheme the rule let through is the only one libcurl may speak.
        const auto scheme = url.upToFirstOccurrenceOf (":", false, false).toLowerCase();

        usable = curl_easy_setopt (easy, CURLOPT_URL, url.toRawUTF8()) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, scheme.toRawUTF8()) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) bodyLimit) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.toRawUTF8()) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headerList) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, receiveHeader) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_HEADERDATA, this) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, receiveBody) == CURLE_OK
              && curl_easy_setopt (easy, CURLOPT_WRITEDATA, this) == CURLE_OK;

        // As JUCE's streams do: the limit bounds the handshake, and a transfer slower than
        // 100 bytes a second for as long counts as stalled.
        if (usable && connectionTimeoutMs > 0)
            usable = curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs) == CURLE_OK
                  && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK
                  && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, (long) (connectionTimeoutMs + 999) / 1000) == CURLE_OK;

        usable = usable && curl_multi_add_handle (multi, easy) == CURLM_OK;
        added = usable;
    }

    ~Transfer()
    {
        if (added)
            curl_multi_remove_handle (multi, easy);

        if (easy != nullptr)
            curl_easy_cleanup (easy);

        if (multi != nullptr)
            curl_multi_cleanup (multi);

        curl_slist_free_all (headerList);
    }

    bool connect()
    {
        // A body that breaks off later is read()'s and isError()'s business.
        runUntil ([this] { return headComplete; });
        return headComplete && ! cancelled;
    }

    int getStatusCode() const
    {
        long code = 0;
        return easy != nullptr && curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK ? (int) code : 0;
    }

    juce::String getResponseHeader (const juce::String& name) const
    {
        // libcurl keeps the head of the last reply itself; of a repeated header, the last counts.
        curl_header* header = nullptr;

        if (easy == nullptr || curl_easy_header (easy, name.toRawUTF8(), 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
            return {};

        if (header->amount > 1 && curl_easy_header (easy, name.toRawUTF8(), header->amount - 1, CURLH_HEADER, -1, &header) != CURLHE_OK)
            return {};

        return juce::String::fromUTF8 (header->value).trim();
    }

    int read (void* destination, int maxBytes)
    {
        if (maxBytes <= 0)
            return 0;

        runUntil ([this] { return ! pending.isEmpty(); });

        if (cancelled)
            return 0;

        const auto count = juce::jmin ((size_t) maxBytes, pending.getSize());
        pending.copyTo (destination, 0, count);
        pending.removeSection (0, count);
        return (int) count;
    }

    bool isError() const
    {
        return ! usable || cancelled || failed;
    }

    void cancel()
    {
        cancelled = true;

        if (multi != nullptr)
            curl_multi_wakeup (multi);
    }

private:
    // Drives the transfer until it has what the caller waits for, ends, or is cancelled. A cancel
    // that lands during curl_multi_perform is seen by the check after it; one that lands later
    // wakes the poll.
    template <typename Condition>
    void runUntil (Condition&& condition)
    {
        if (! usable)
            return;

        for (;;)
        {
            if (cancelled || finished || condition())
                return;

            int running = 0;

            if (curl_multi_perform (multi, &running) != CURLM_OK)
            {
                failed = finished = true;
                return;
            }

            int waiting = 0;

            while (const auto* message = curl_multi_info_read (multi, &waiting))
            {
                if (message->msg == CURLMSG_DONE)
                {
                    finished = true;
                    failed = message->data.result != CURLE_OK;
                }
            }

            if (cancelled || finished || condition())
                return;

            if (curl_multi_poll (multi, nullptr, 0, pollLimitMs, nullptr) != CURLM_OK)
            {
                failed = finished = true;
                return;
            }
        }
    }

    // Called once per line of a head; a flood of lines costs a check of each, nothing stored.
    static size_t receiveHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Transfer*> (user);
        const auto bytes = size * count;

        // Refusing the line ends the transfer: a cancel is not kept waiting for the rest.
        if (self.cancelled)
            return 0;

        // A head (an informational one before the real one too) ends with an empty line.
        if (isEmptyLine (data, bytes))
            self.headComplete = self.getStatusCode() >= 200;

        return bytes;
    }

    static bool isEmptyLine (const char* data, size_t bytes) noexcept
    {
        return (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
    }

    static size_t receiveBody (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Transfer*> (user);
        const auto bytes = size * count;

        // Refusing the bytes ends the transfer; a body past the limit is not worth reading on.
        if (self.cancelled || bytes > self.bodyLimit - self.bodyReceived)
            return 0;

        self.bodyReceived += bytes;
        self.pending.append (data, bytes);
        return bytes;
    }

    // Only a cancel ends the wait earlier; the limit merely bounds a wait on a library that
    // could not arm its wake-up.
    static constexpr int pollLimitMs = 1000;

    const size_t bodyLimit;
    size_t bodyReceived = 0;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    bool usable = false, added = false, headComplete = false, finished = false, failed = false;
    std::atomic<bool> cancelled { false };
    juce::MemoryBlock pending;
};

#else

// Elsewhere JUCE's stream already ends its blocking calls at once when cancelled.
class WebRequest::Transfer
{
public:
    Transfer (const juce::String& address, const juce::String& extraHeaders, int connectionTimeoutMs, int maxBodyBytes)
        : allowed (sarvel::net::isAllowedRequestAddress (address)),
          bodyLimit (juce::jmax (0, maxBodyBytes)),
          stream (juce::URL (address), false)
    {
        stream.withExtraHeaders (extraHeaders)
              .withConnectionTimeout (connectionTimeoutMs)
              .withNumRedirectsToFollow (0);
    }

    bool connect()                                              { return allowed && stream.connect (nullptr); }
    int getStatusCode() const                                   { return stream.getStatusCode(); }
    juce::String getResponseHeader (const juce::String& name) const { return stream.getResponseHeaders()[name]; }
    bool isError() const                                        { return ! allowed || overLimit || stream.isError(); }
    void cancel()                                               { stream.cancel(); }

    int read (void* destination, int maxBytes)
    {
        if (overLimit)
            return 0;

        const auto count = stream.read (destination, maxBytes);

        if (count > bodyLimit - bodyReceived)
        {
            overLimit = true;
            return 0;
        }

        bodyReceived += juce::jmax (0, count);
        return count;
    }

private:
    const bool allowed;
    const int bodyLimit;
    int bodyReceived = 0;
    bool overLimit = false;
    mutable juce::WebInputStream stream;
};

#endif

//==============================================================================
WebRequest::WebRequest (const juce::String& address, const juce::String& extraHeaders, int connectionTimeoutMs, int maxBodyBytes)
    : transfer (std::make_unique<Transfer> (address, extraHeaders, connectionTimeoutMs, maxBodyBytes))
{
}

WebRequest::~WebRequest() = default;

bool WebRequest::connect()                                              { return transfer->connect(); }
int WebRequest::getStatusCode() const                                   { return transfer->getStatusCode(); }
juce::String WebRequest::getResponseHeader (const juce::String& name) const { return transfer->getResponseHeader (name); }
int WebRequest::read (void* destination, int maxBytes)                  { return transfer->read (destination, maxBytes); }
bool WebRequest::isError() const                                        { return transfer->isError(); }
void WebRequest::cancel()                                               { transfer->cancel(); }
} // namespace sarvel::net
