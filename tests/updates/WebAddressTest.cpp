// Where the update check may send a request, where a redirect may lead, and which links it keeps.
#include "updates/WebAddress.h"

#include <gtest/gtest.h>

namespace
{
struct AddressCase
{
    const char* address;
    bool allowed;
};

void PrintTo (const AddressCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

class RequestAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P (RequestAddress, IsHttpsOrPlainHttpToALoopbackHost)
{
    EXPECT_EQ (sarvel::net::isAllowedRequestAddress (GetParam().address), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P (Addresses, RequestAddress, ::testing::Values (
    AddressCase { "https://example.com/api/updates", true },
    AddressCase { "HTTPS://Example.COM:8443/api/updates?channel=beta", true },
    AddressCase { "http://127.0.0.1:8080/api/updates", true },
    AddressCase { "http://localhost/api/updates", true },
    AddressCase { "http://LOCALHOST", true },
    AddressCase { "http://[::1]:9000/api/updates", true },
    AddressCase { "https://[2001:db8::1]/api/updates", true },
    AddressCase { "", false },
    AddressCase { "http://example.com/api/updates", false },
    AddressCase { "http://127.0.0.2/api/updates", false },
    AddressCase { "http://127.0.0.1@example.com/api/updates", false },
    AddressCase { "https://user:secret@example.com/api/updates", false },
    AddressCase { "http://127.0.0.1\\@example.com/", false },
    AddressCase { "ftp://127.0.0.1/api/updates", false },
    AddressCase { "file:///etc/passwd", false },
    AddressCase { "https:/example.com/api", false },
    AddressCase { "https://", false },
    AddressCase { "https:///api/updates", false },
    AddressCase { "https://exa mple.com/api", false },
    AddressCase { " https://example.com/api", false },
    AddressCase { "https://example.com/api\r\nX-Injected: 1", false },
    AddressCase { "https://example.com:/api", false },
    AddressCase { "https://example.com:0/api", false },
    AddressCase { "https://example.com:65536/api", false },
    AddressCase { "https://example.com:443:443/api", false },
    AddressCase { "http://[::1/api", false },
    AddressCase { "http://[::1]x/api", false },
    AddressCase { "//example.com/api", false }));

struct RedirectCase
{
    const char* from;
    const char* to;
    bool allowed;
};

void PrintTo (const RedirectCase& c, std::ostream* os) { *os << c.from << " -> " << c.to; }

class Redirect : public ::testing::TestWithParam<RedirectCase> {};

TEST_P (Redirect, NeverLeadsDownToPlainHttpOrToAnotherScheme)
{
    EXPECT_EQ (sarvel::net::isAllowedRedirect (GetParam().from, GetParam().to), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P (Hops, Redirect, ::testing::Values (
    RedirectCase { "https://example.com/api", "https://cdn.example.com/api", true },
    RedirectCase { "https://example.com/api", "http://example.com/api", false },
    RedirectCase { "https://example.com/api", "http://127.0.0.1/api", false },
    RedirectCase { "http://127.0.0.1:8080/api", "http://localhost:8081/next", true },
    RedirectCase { "http://127.0.0.1:8080/api", "https://example.com/api", true },
    RedirectCase { "http://127.0.0.1:8080/api", "http://example.com/api", false },
    RedirectCase { "http://127.0.0.1:8080/api", "ftp://127.0.0.1/api", false },
    RedirectCase { "https://example.com/api", "file:///etc/passwd", false },
    RedirectCase { "https://example.com/api", "", false }));

struct LocationCase
{
    const char* location;
    const char* expected;
};

void PrintTo (const LocationCase& c, std::ostream* os) { *os << '"' << c.location << '"'; }

class Location : public ::testing::TestWithParam<LocationCase> {};

TEST_P (Location, IsReadAgainstTheAddressThatAnswered)
{
    EXPECT_EQ (sarvel::net::resolveLocation ("http://127.0.0.1:5000/api/updates?product=Tsd1", GetParam().location),
               juce::String (GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P (References, Location, ::testing::Values (
    LocationCase { "https://example.com/next", "https://example.com/next" },
    LocationCase { "  https://example.com/next\r\n", "https://example.com/next" },
    LocationCase { "//example.com/next", "http://example.com/next" },
    LocationCase { "/next?x=1", "http://127.0.0.1:5000/next?x=1" },
    LocationCase { "next", "http://127.0.0.1:5000/api/next" },
    LocationCase { "?product=Other", "http://127.0.0.1:5000/api/updates?product=Other" },
    LocationCase { "ftp://127.0.0.1/x", "ftp://127.0.0.1/x" },
    LocationCase { "", "" }));

TEST (Location, RelativeToAnAddressWithoutAPathStartsAtTheRoot)
{
    EXPECT_EQ (sarvel::net::resolveLocation ("http://127.0.0.1:5000", "next"), "http://127.0.0.1:5000/next");
}

class LinkAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P (LinkAddress, IsHttpsOfAddressCharactersAndAtMostTwoKibibytes)
{
    EXPECT_EQ (sarvel::net::isAcceptableLinkAddress (juce::String::fromUTF8 (GetParam().address)), GetParam().allowed);
}

// "https://example.com/" is 20 bytes; the rest pads the address to the length in the name.
const std::string linkOf2048 = "https://example.com/" + std::string (2028, 'a');
const std::string linkOf2049 = linkOf2048 + "a";
const std::string multiByteLinkOf2049 = "https://example.com/" + std::string (2027, 'a') + "\xc3\xa9";   // 'é' is two bytes

INSTANTIATE_TEST_SUITE_P (Links, LinkAddress, ::testing::Values (
    AddressCase { "https://example.com/tessaline", true },
    AddressCase { linkOf2048.c_str(), true },
    AddressCase { linkOf2049.c_str(), false },
    AddressCase { multiByteLinkOf2049.c_str(), false },
    AddressCase { "http://example.com/tessaline", false },
    AddressCase { "http://127.0.0.1/tessaline", false },
    AddressCase { "javascript:alert(1)", false },
    AddressCase { "", false },
    // Every character an address may hold, and escapes in either case.
    AddressCase { "https://example.com:8443/a-b.c_d~e/f?g=h&i=j;k,l+m*n(o)p'q!r@s[t]#u:v", true },
    AddressCase { "https://example.com/%7e%7E%20%2f", true },
    AddressCase { "https://[2001:db8::1]/p", true },
    // What a shell expands, quotes, splits or redirects.
    AddressCase { "https://example.invalid/a$(touch${IFS}FILE)b", false },
    AddressCase { "https://example.invalid/a`touch${IFS}FILE`b", false },
    AddressCase { "https://example.invalid/\";touch${IFS}FILE;\"", false },
    AddressCase { "https://example.invalid/$HOME", false },
    AddressCase { "https://example.invalid/a\\b", false },
    AddressCase { "https://example.invalid/<script>", false },
    AddressCase { "https://example.invalid/a>FILE", false },
    AddressCase { "https://example.invalid/{a,b}", false },
    AddressCase { "https://example.invalid/a|touch", false },
    AddressCase { "https://example.invalid/a^b", false },
    AddressCase { "https://example.invalid/a b", false },
    AddressCase { "https://example.invalid/a\tb", false },
    AddressCase { "https://example.invalid/a\nb", false },
    // Escapes must be whole; nothing outside ASCII, not even in a name.
    AddressCase { "https://example.invalid/%", false },
    AddressCase { "https://example.invalid/%4", false },
    AddressCase { "https://example.invalid/%4g", false },
    AddressCase { "https://example.invalid/\xc3\xa9", false },
    AddressCase { "https://b\xc3\xbc" "cher.example/", false }));
} // namespace
