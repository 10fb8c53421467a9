// Web addresses as the update check judges them: where a request may go and where a redirect may lead.
#include "updates/WebAddress.h"

#include <string_view>

namespace sarvel::net
{
namespace
{
    // Compared against the UTF-8 byte count, before the characters are checked.
    constexpr int maxLinkBytes = 2048;

    bool isAsciiAlphanumeric (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    bool isHexDigit (juce::juce_wchar c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // RFC 3986's characters less '$', with every '%' starting an escape. A link leaves the
    // program for the browser through a desktop opener that may itself be a shell script: what a
    // shell expands inside double quotes, and blanks, must never travel with it.
    bool hasOnlyLinkCharacters (const juce::String& text)
    {
        static constexpr std::string_view marks = "-._~:/?#[]@!&'()*+,;=";

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c == '%')
            {
                auto next = p;

                // Each ++next reads one more character. At the end of the text it reads the
                // terminating null, which is no hex digit, so a trailing "%4" fails. p is left on
                // the second digit, and the loop's ++p steps past it.
                if (! isHexDigit (*++next) || ! isHexDigit (*++next))
                    return false;

                p = next;
            }
            else if (! isAsciiAlphanumeric (c) && (c > 0x7f || marks.find ((char) c) == std::string_view::npos))
            {
                return false;
            }
        }

        return true;
    }

    bool hasBlankOrControlCharacters (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            // Matches space, the C0 controls, DEL, the C1 controls, and the line and paragraph
            // separators.
            if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
                return true;
        }

        return false;
    }

    bool isHostNameCharacter (juce::juce_wchar c)
    {
        return isAsciiAlphanumeric (c) || c == '-' || c == '.';
    }

    bool isIpv6LiteralCharacter (juce::juce_wchar c)
    {
        return isHexDigit (c) || c == ':' || c == '.';
    }

    bool consistsOf (const juce::String& text, bool (*allowed) (juce::juce_wchar))
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (! allowed (*p))
                return false;

        return true;
    }

    // "1".."65535", decimal digits only.
    std::optional<int> parsePort (const juce::String& text)
    {
        // Five digits at most keep getIntValue in range. "00080" gives 80, while "0" and "65536"
        // fail the range check.
        if (text.isEmpty() || text.length() > 5 || ! text.containsOnly ("0123456789"))
            return std::nullopt;

        const auto value = text.getIntValue();

        if (value < 1 || value > 65535)
            return std::nullopt;

        return value;
    }

    // The scheme of an absolute reference ("name:"), or empty.
    juce::String findScheme (const juce::String& text)
    {
        const auto colon = text.indexOfChar (':');

        // Also fails with no colon at all, or with a colon at index 0 (":x").
        if (colon <= 0)
            return {};

        const auto name = text.substring (0, colon);

        if (! juce::CharacterFunctions::isLetter (name[0])
            || ! name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-"))
            return {};

        return name;
    }

    // Index just past "scheme://authority" in an absolute address.
    int endOfAuthority (const juce::String& address)
    {
        const auto start = address.indexOf ("://");

        if (start < 0)
            return -1;

        const auto end = address.indexOfAnyOf ("/?#", start + 3);
        return end < 0 ? address.length() : end;
    }
} // namespace

bool WebAddress::isLoopback() const
{
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

std::optional<WebAddress> WebAddress::parse (const juce::String& text)
{
    if (text.isEmpty() || hasBlankOrControlCharacters (text))
        return std::nullopt;

    WebAddress address;
    address.scheme = findScheme (text).toLowerCase();

    // The "://" must follow the scheme at once, so "https:/x" and "https:x" fail. Since a scheme
    // holds no ':' or '/', the first "://" that endOfAuthority finds is this one.
    if ((address.scheme != "http" && address.scheme != "https") || text.substring (address.scheme.length(), address.scheme.length() + 3) != "://")
        return std::nullopt;

    const auto authorityStart = address.scheme.length() + 3;
    const auto authority = text.substring (authorityStart, endOfAuthority (text));
    juce::String hostText, rest;

    // "[::1]:8080" gives host "::1" and rest ":8080". Anything else after ']' fails the port check
    // below.
    if (authority.startsWithChar ('['))
    {
        const auto close = authority.indexOfChar (']');

        if (close < 0)
            return std::nullopt;

        hostText = authority.substring (1, close);
        rest = authority.substring (close + 1);

        if (hostText.isEmpty() || ! consistsOf (hostText, isIpv6LiteralCharacter))
            return std::nullopt;
    }
    else
    {
        // The first colon splits host from port. "u@h" fails on '@', and "a:1:2" fails because
        // "1:2" is no port.
        const auto colon = authority.indexOfChar (':');
        hostText = colon < 0 ? authority : authority.substring (0, colon);
        rest = colon < 0 ? juce::String() : authority.substring (colon);

        if (hostText.isEmpty() || ! consistsOf (hostText, isHostNameCharacter))
            return std::nullopt;
    }

    // Whatever follows the host can only be ":port".
    if (rest.isNotEmpty())
    {
        const auto port = rest.startsWithChar (':') ? parsePort (rest.substring (1)) : std::nullopt;

        if (! port.has_value())
            return std::nullopt;

        address.port = *port;
    }

    // Lower case, so "LOCALHOST" still counts for isLoopback.
    address.host = hostText.toLowerCase();
    return address;
}

bool isAllowedRequestAddress (const juce::String& address)
{
    const auto parsed = WebAddress::parse (address);

    if (! parsed.has_value())
        return false;

    return parsed->scheme == "https" || parsed->isLoopback();
}

bool isAllowedRedirect (const juce::String& originalAddress, const juce::String& target)
{
    const auto to = WebAddress::parse (target);

    if (! to.has_value())
        return false;

    // An https target passes whatever the original was.
    if (to->scheme == "https")
        return true;

    // Plain http passes only when both ends are loopback.
    const auto from = WebAddress::parse (originalAddress);
    return from.has_value() && from->isLoopback() && to->isLoopback();
}

juce::String resolveLocation (const juce::String& answeringAddress, const juce::String& location)
{
    const auto reference = location.trim();

    if (reference.isEmpty())
        return {};

    // An absolute reference is returned as it stands.
    if (findScheme (reference).isNotEmpty())
        return reference;

    const auto authorityEnd = endOfAuthority (answeringAddress);

    if (authorityEnd < 0)
        return {};

    const auto scheme = findScheme (answeringAddress);

    if (reference.startsWith ("//"))
        return scheme + ":" + reference;

    const auto origin = answeringAddress.substring (0, authorityEnd);

    if (reference.startsWithChar ('/'))
        return origin + reference;

    const auto queryOrFragment = answeringAddress.indexOfAnyOf ("?#", authorityEnd);
    // The answering address's own query and fragment are dropped from the path.
    const auto path = answeringAddress.substring (authorityEnd, queryOrFragment < 0 ? answeringAddress.length() : queryOrFragment);

    if (reference.startsWithChar ('?'))
        return origin + path + reference;

    const auto folder = path.substring (0, path.lastIndexOfChar ('/') + 1);
    return origin + (folder.isEmpty() ? juce::String ("/") : folder) + reference;
}

bool isAcceptableLinkAddress (const juce::String& address)
{
    // The size and character checks run before parsing, so the parser only sees short ASCII text.
    if (address.getNumBytesAsUTF8() > (size_t) maxLinkBytes || ! hasOnlyLinkCharacters (address))
        return false;

    const auto parsed = WebAddress::parse (address);
    return parsed.has_value() && parsed->scheme == "https";
}
} // namespace sarvel::net
