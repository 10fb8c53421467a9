// Web addresses as the update check judges them: where a request may go and where a redirect may lead.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sarvel::net
{
/** The parts of an absolute http or https address that decide where a request goes. */
struct WebAddress
{
    juce::String scheme;   // "http" or "https"
    juce::String host;     // lower case; an IPv6 literal without its brackets
    int port = 0;          // 0 when the address names none

    /** 127.0.0.1, ::1 or localhost. */
    bool isLoopback() const;

    /** Empty unless the text is an absolute http:// or https:// address whose host is a plain
        name or an IP literal, with an optional port and no user part, and which holds no white
        space or control characters anywhere. Anything looser may mean one host to this check and
        another to the HTTP library. */
    static std::optional<WebAddress> parse (const juce::String& text);
};

/** An address the update check may ask: https, or plain http to a loopback host (for a service
    on this machine). */
bool isAllowedRequestAddress (const juce::String& address);

/** A redirect may lead to https, or to plain http on a loopback host when the request began at a
    loopback host: never down to plain http elsewhere, never to another scheme. */
bool isAllowedRedirect (const juce::String& originalAddress, const juce::String& target);

/** The absolute address a Location header names, read against the address that answered with it
    (absolute, scheme-relative "//host/…", host-relative "/…", "?query" or a path relative to the
    answering address's folder). Empty when there is nothing to read. */
juce::String resolveLocation (const juce::String& answeringAddress, const juce::String& location);

/** An address worth handing on to the user (a web page, a download): https, at most 2 KiB, and
    made only of RFC 3986's letters, digits and marks -._~:/?#[]@!&'()*+,;= with '%' only before
    two hex digits: no double quote, '$', backquote, backslash, '<', '>', '{', '}', '|', '^',
    blank or anything outside ASCII gets through. */
bool isAcceptableLinkAddress (const juce::String& address);
} // namespace sarvel::net
