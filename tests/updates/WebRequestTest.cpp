// One request on its own: where it may go at all, and how much of a body it takes.
#include "updates/WebRequest.h"

#include "LoopbackHttpServer.h"

#include "tests/support/Sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using tessaline::test::LoopbackHttpServer;
using Behaviour = LoopbackHttpServer::Behaviour;

constexpr int bodyLimit = 16384;

std::string replacePort (std::string text, int port)
{
    return text.replace (text.find ("{port}"), 6, std::to_string (port));
}

struct TargetCase
{
    const char* label;
    const char* serverHost;
    const char* address;   // "{port}" becomes the server's port
    bool allowed;
};

void PrintTo (const TargetCase& c, std::ostream* os) { *os << c.label; }

class RequestTarget : public ::testing::TestWithParam<TargetCase>
{
protected:
    // The proxy settings of the machine never decide where requests go.
    tessaline::test::ScopedEnvironmentVariable noProxy { "no_proxy", "*" };
    tessaline::test::ScopedEnvironmentVariable noProxyUpper { "NO_PROXY", "*" };
};

// Every server here is on this machine; the rule still counts only 127.0.0.1, ::1 and localhost
// as its names for plain http, whatever else the HTTP library would read as one of them.
TEST_P (RequestTarget, IsHttpsOrPlainHttpToThisMachinesNamesAndNothingElseIsContacted)
{
    const auto& c = GetParam();
    LoopbackHttpServer server (c.serverHost);
    server.serve ("/x", LoopbackHttpServer::Reply { Behaviour::answer, 200, "{}", {} });
    sarvel::net::WebRequest request (replacePort (c.address, server.getPort()), {}, 0, bodyLimit);

    EXPECT_EQ (request.connect(), c.allowed);
    EXPECT_EQ (request.isError(), ! c.allowed);

    if (c.allowed)
    {
        EXPECT_EQ (request.getStatusCode(), 200);
    }
    else
    {
        EXPECT_EQ (server.getConnectionCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, RequestTarget, ::testing::Values (
    TargetCase { "LoopbackAddress", "127.0.0.1", "http://127.0.0.1:{port}/x", true },
    TargetCase { "Localhost", "127.0.0.1", "http://localhost:{port}/x", true },
    TargetCase { "AnotherAddressOfTheLoopbackNetwork", "127.0.0.2", "http://127.0.0.2:{port}/x", false },
    TargetCase { "LoopbackAddressWithATrailingDot", "127.0.0.1", "http://127.0.0.1.:{port}/x", false },
    TargetCase { "LoopbackAddressInHex", "127.0.0.1", "http://0x7f000001:{port}/x", false },
    TargetCase { "LoopbackAddressAsADecimalNumber", "127.0.0.1", "http://2130706433:{port}/x", false },
    TargetCase { "LoopbackAddressMappedIntoIpv6", "127.0.0.1", "http://[::ffff:127.0.0.1]:{port}/x", false },
    TargetCase { "AnotherScheme", "127.0.0.1", "ftp://127.0.0.1:{port}/x", false },
    TargetCase { "UserPart", "127.0.0.1", "http://127.0.0.1@127.0.0.2:{port}/x", false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

struct BodyCase
{
    const char* label;
    Behaviour behaviour;
    size_t bodySize;
    bool whole;   // false: the request ends as an error, having handed over at most the limit
};

void PrintTo (const BodyCase& c, std::ostream* os) { *os << c.label; }

class RequestBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P (RequestBody, IsNeverTakenPastTheLimit)
{
    const auto& c = GetParam();
    LoopbackHttpServer server;
    server.serve ("/x", LoopbackHttpServer::Reply { c.behaviour, 200, std::string (c.bodySize, ' '), {} });

    sarvel::net::WebRequest request (server.address ("/x"), {}, 0, bodyLimit);
    size_t total = 0;

    if (request.connect())
    {
        char buffer[1024];

        for (int n; (n = request.read (buffer, (int) sizeof (buffer))) > 0;)
            total += (size_t) n;
    }

    EXPECT_EQ (request.isError(), ! c.whole);
    EXPECT_LE (total, (size_t) bodyLimit);

    if (c.whole)
    {
        EXPECT_EQ (total, c.bodySize);
    }
}

INSTANTIATE_TEST_SUITE_P (Bodies, RequestBody, ::testing::Values (
    BodyCase { "AnnouncedAtTheLimit", Behaviour::answer, bodyLimit, true },
    BodyCase { "AnnouncedPastTheLimit", Behaviour::answer, bodyLimit + 1, false },
    BodyCase { "AnnouncedAMegabyte", Behaviour::answer, 1 << 20, false },
    BodyCase { "UnannouncedAtTheLimit", Behaviour::answerUnsized, bodyLimit, true },
    BodyCase { "UnannouncedPastTheLimit", Behaviour::answerUnsized, bodyLimit + 1, false },
    BodyCase { "UnannouncedAMegabyte", Behaviour::answerUnsized, 1 << 20, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });
} // namespace
