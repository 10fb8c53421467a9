// One HTTP GET whose cancel reaches the transfer at once, from any thread.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace sarvel::net
{
/** A GET on one address that follows no redirects, and only to an https address or a plain
    http one on this machine (sarvel::net::isAllowedRequestAddress); any other makes connect()
    fail without contacting anyone. connect() and read() block the calling thread; cancel(), from
    any other thread, makes the blocked call return at once (JUCE's curl stream only notices a
    cancel when its wait on the socket next ends, up to a second later, or the whole connection
    time limit while the handshake is pending). Destroying it never waits for the network, not
    even for a name lookup. */
class WebRequest
{
public:
    /** connectionTimeoutMs bounds the handshake and, as the lowest acceptable speed of the
        transfer, any stall; 0 or less leaves both to the HTTP library. A body longer than
        maxBodyBytes is not read past the limit: the transfer ends there as an error. */
    WebRequest (const juce::String& address, const juce::String& extraHeaders, int connectionTimeoutMs, int maxBodyBytes);
    ~WebRequest();

    /** Sends the request and waits for the whole head of the reply; false when that fails or the
        request was cancelled. */
    bool connect();

    int getStatusCode() const;

    /** A header of the reply; empty when it has none of that name. */
    juce::String getResponseHeader (const juce::String& name) const;

    /** Up to maxBytes of the body, waiting for some when none has arrived; 0 at the end, after
        an error and once cancelled. */
    int read (void* destination, int maxBytes);

    /** True when the transfer failed or broke off, or was cancelled. */
    bool isError() const;

    /** Thread-safe; a second call does nothing more. */
    void cancel();

private:
    class Transfer;
    std::unique_ptr<Transfer> transfer;

    JUCE_DECLARE_NON_COPYABLE (WebRequest)
};
} // namespace sarvel::net
