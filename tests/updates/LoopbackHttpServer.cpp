// A small HTTP server on a loopback address for the update check's tests: answers, redirects, silence and broken transfers on demand.
#include "LoopbackHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaline::test
{
namespace
{
    // Bounds every wait for a client in this file: waitForRequests, waitForHangUp and
    // waitForHandshake return false once a minute has passed.
    constexpr auto patience = std::chrono::minutes (1);

    std::string toLower (std::string text)
    {
        // The cast to unsigned char keeps std::tolower's argument non-negative for bytes above
        // 127.
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }

    // Leading blanks and tabs are cut, and trailing ones along with any carriage return, so " v\r"
    // becomes "v"; a text of blanks alone gives the empty string.
    std::string trim (const std::string& text)
    {
        const auto first = text.find_first_not_of (" \t");
        const auto last = text.find_last_not_of (" \t\r");
        return first == std::string::npos ? std::string() : text.substr (first, last - first + 1);
    }

    const char* reasonPhrase (int status)
    {
        // Any status not listed, such as 500, gets the phrase "Status"; clients read the number,
        // not the phrase.
        switch (status)
        {
            case 200: return "OK";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 307: return "Temporary Redirect";
            case 404: return "Not Found";
            default:  return "Status";
        }
    }

    /** A socket listening on a loopback address (127.0.0.1 unless named) at a port the system
        picks, with a queue of the given length; sets where to its address. */
    int listenOnLoopback (int queueLength, sockaddr_in& where, const char* host = "127.0.0.1")
    {
        where = {};
        where.sin_family = AF_INET;
        where.sin_port = 0;
        socklen_t length = sizeof (where);

        if (::inet_pton (AF_INET, host, &where.sin_addr) != 1 || (ntohl (where.sin_addr.s_addr) >> 24) != 127)
            throw std::runtime_error ("not a loopback address");

        const auto listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

        // Port 0 lets bind choose a free port, and getsockname then writes the chosen port back
        // into where for the caller.
        if (listener < 0
            || ::bind (listener, reinterpret_cast<sockaddr*> (&where), sizeof (where)) != 0
            || ::listen (listener, queueLength) != 0
            || ::getsockname (listener, reinterpret_cast<sockaddr*> (&where), &length) != 0)
            throw std::runtime_error ("cannot listen on the loopback address");

        return listener;
    }

    std::string replaceAll (std::string text, const std::string& from, const std::string& to)
    {
        // Searching resumes after the inserted text, so a replacement that contains from is never
        // replaced again and the loop ends.
        for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
            text.replace (at, from.size(), to);

        return text;
    }
} // namespace

std::string LoopbackHttpServer::Request::path() const
{
    // Without a '?' find gives npos and substr keeps the whole target; the query is never part of
    // the path looked up in the reply table.
    return target.substr (0, target.find ('?'));
}

std::string LoopbackHttpServer::Request::query() const
{
    const auto mark = target.find ('?');
    return mark == std::string::npos ? std::string() : target.substr (mark + 1);
}

// Returns every value of a repeated header in the order sent; the name must be given in lower case
// because handle stores names that way.
std::vector<std::string> LoopbackHttpServer::Request::headerValues (const std::string& lowerCaseName) const
{
    std::vector<std::string> values;

    for (const auto& [name, value] : headers)
        if (name == lowerCaseName)
            values.push_back (value);

    return values;
}

LoopbackHttpServer::LoopbackHttpServer (const char* hostAddress)
    : host (hostAddress)
{
    // The pipe is the stop signal: a byte written to wakeWrite makes every waitFor on the server
    // thread return false.
    int wake[2];

    if (::pipe (wake) != 0)
        throw std::runtime_error ("no pipe");

    wakeRead = wake[0];
    wakeWrite = wake[1];

    sockaddr_in where;
    listener = listenOnLoopback (8, where, hostAddress);
    port = ntohs (where.sin_port);
    // Started last, so the thread sees the listener, the port and the pipe already set.
    thread = std::thread ([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    const char stop = 's';
    // The byte is never read, so the pipe stays readable and every later waitFor also returns
    // false; the thread unwinds whatever it was serving and leaves run.
    [[maybe_unused]] const auto written = ::write (wakeWrite, &stop, 1);
    // Joined before the descriptors are closed, so the thread never polls a closed or reused
    // descriptor.
    thread.join();

    ::close (listener);
    ::close (wakeRead);
    ::close (wakeWrite);
}

void LoopbackHttpServer::serve (const std::string& path, Reply reply)
{
    // The server thread reads the table while handling a request; a second reply for the same path
    // replaces the first.
    const std::lock_guard<std::mutex> lock (mutex);
    replies[path] = std::move (reply);
}

std::string LoopbackHttpServer::origin() const
{
    return "http://" + host + ":" + std::to_string (port);
}

std::string LoopbackHttpServer::address (const std::string& path) const
{
    return origin() + path;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return requests;
}

int LoopbackHttpServer::getConnectionCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return connections;
}

bool LoopbackHttpServer::waitForRequests (size_t count)
{
    std::unique_lock<std::mutex> lock (mutex);
    // wait_for with a predicate returns the predicate's value, so false means the count was still
    // short after a minute.
    return changed.wait_for (lock, patience, [&] { return requests.size() >= count; });
}

bool LoopbackHttpServer::waitForHangUp()
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, patience, [&] { return hangUps > 0; });
}

// True when fd is ready; false when the server is being stopped.
bool LoopbackHttpServer::waitFor (int fd, short events)
{
    // Both descriptors are polled together; the wake pipe is tested first, so a stop wins even
    // when fd is ready too.
    pollfd fds[2] = { { fd, events, 0 }, { wakeRead, POLLIN, 0 } };

    for (;;)
    {
        // A failed poll, such as one interrupted by a signal, is retried.
        if (::poll (fds, 2, -1) < 0)
            continue;

        if ((fds[1].revents & POLLIN) != 0)
            return false;

        // Any event, hang-up and error included, counts as ready; the recv or send that follows
        // then sees the failure.
        if (fds[0].revents != 0)
            return true;
    }
}

void LoopbackHttpServer::run()
{
    // Connections are accepted and handled on this one thread, so a second client waits in the
    // queue until the first is closed.
    while (waitFor (listener, POLLIN))
    {
        const auto client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (client < 0)
            continue;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Counted before anything is read, so a connection that sends no request still counts.
            ++connections;
        }

        changed.notify_all();
        handle (client);
        ::close (client);
    }
}

bool LoopbackHttpServer::readRequestHead (int client, std::string& head)
{
    char buffer[4096];

    while (head.find ("\r\n\r\n") == std::string::npos)
    {
        // A head over 64 KiB without a blank line is given up on, as is a client that hangs up
        // first.
        if (head.size() > 65536 || ! waitFor (client, POLLIN))
            return false;

        const auto received = ::recv (client, buffer, sizeof (buffer), 0);

        if (received <= 0)
            return false;

        head.append (buffer, (size_t) received);
    }

    return true;
}

bool LoopbackHttpServer::sendAll (int client, const std::string& data)
{
    size_t sent = 0;

    while (sent < data.size())
    {
        if (! waitFor (client, POLLOUT))
            return false;

        const auto n = ::send (client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return false;   // the client hung up, as it may once it has read enough

        sent += (size_t) n;
    }

    return true;
}

void LoopbackHttpServer::handle (int client)
{
    std::string head;

    if (! readRequestHead (client, head))
        return;

    Request request;
    size_t lineStart = 0;

    // Each pass takes one CRLF-terminated line; the loop ends at the empty line that ends the
    // head, since there lineEnd equals lineStart. Bytes after it are ignored.
    for (auto lineEnd = head.find ("\r\n"); lineEnd != std::string::npos && lineEnd > lineStart; lineEnd = head.find ("\r\n", lineStart))
    {
        const auto line = head.substr (lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;

        if (request.method.empty())
        {
            const auto firstSpace = line.find (' ');
            // For "GET /a?b HTTP/1.1" the method is "GET" and the target "/a?b".
            const auto secondSpace = line.find (' ', firstSpace + 1);
            request.method = line.substr (0, firstSpace);
            request.target = line.substr (firstSpace + 1, secondSpace - firstSpace - 1);
            continue;
        }

        const auto colon = line.find (':');

        // Lines without a colon are dropped; names are lower-cased and values trimmed.
        if (colon != std::string::npos)
            request.headers.emplace_back (toLower (line.substr (0, colon)), trim (line.substr (colon + 1)));
    }

    Reply reply;
    // An unknown path gets this 404 with an empty body and the default behaviour.
    reply.status = 404;

    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (const auto found = replies.find (request.path()); found != replies.end())
            reply = found->second;

        // Recorded even for unknown paths, and before any reply is sent, so waitForRequests can
        // return while the reply is still being sent or held back.
        requests.push_back (request);
    }

    changed.notify_all();

    if (reply.behaviour == Behaviour::neverAnswer)
    {
        holdUntilHangUp (client);
        return;
    }

    // With a 10-byte body, closeMidBody announces 1010 bytes and sends 10 before closing; trickle
    // announces 1000010, matching the million spaces it appends.
    const auto announcedLength = reply.body.size() + (reply.behaviour == Behaviour::closeMidBody ? 1000
                                                      : reply.behaviour == Behaviour::trickle    ? 1000000
                                                                                                 : 0);
    std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonPhrase (reply.status) + "\r\n"
                           "Server: loopback\r\n"
                           "Content-Type: application/json\r\n";

    if (reply.behaviour != Behaviour::answerUnsized)
        response += "Content-Length: " + std::to_string (announcedLength) + "\r\n";

    response += "Connection: close\r\n";

    // After the usual headers, as servers send them.
    for (const auto& [name, value] : reply.headers)
        response += name + ": " + replaceAll (replaceAll (value, "{origin}", origin()), "{port}", std::to_string (port)) + "\r\n";

    if (reply.behaviour == Behaviour::endlessHead)
    {
        // The head is sent without the blank line that ends it, and the server then only waits for
        // the client to hang up.
        if (sendAll (client, response))
            holdUntilHangUp (client);

        return;
    }

    response += "\r\n" + reply.body;

    if (reply.behaviour == Behaviour::trickle)
        trickle (client, response + std::string (1000000, ' '));
    else
        sendAll (client, response);
}

void LoopbackHttpServer::holdUntilHangUp (int client)
{
    char ignored[256];

    while (waitFor (client, POLLIN))
    {
        // Data the client sends is discarded; only end of stream or an error counts as a hang-up.
        if (::recv (client, ignored, sizeof (ignored), 0) <= 0)
        {
            countHangUp();
            return;
        }
    }
}

void LoopbackHttpServer::countHangUp()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++hangUps;
    }

    changed.notify_all();
}

void LoopbackHttpServer::trickle (int client, const std::string& response)
{
    pollfd fds[2] = { { client, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
    char ignored[256];

    for (const auto byte : response)
    {
        // The 100 ms timeout paces the bytes: with nothing to read, poll times out and one byte is
        // sent, so the million padding bytes keep the body from completing within any test's
        // patience.
        if (::poll (fds, 2, 100) < 0)
            continue;

        if ((fds[1].revents & POLLIN) != 0)
            return;

        // When the client is readable, a non-blocking recv tells data from a hang-up; a failed
        // one-byte send also counts as a hang-up.
        if ((fds[0].revents != 0 && ::recv (client, ignored, sizeof (ignored), MSG_DONTWAIT) <= 0)
            || ::send (client, &byte, 1, MSG_NOSIGNAL) != 1)
        {
            countHangUp();
            return;
        }
    }
}

//==============================================================================
UnansweredListener::UnansweredListener()
{
    // A queue of one, filled by a connection of our own that is never accepted: the system
    // then drops every further handshake, as an unreachable host does.
    sockaddr_in where;
    listener = listenOnLoopback (0, where);
    port = ntohs (where.sin_port);
    // The connect completes against the listener's queue without any accept, taking the queue's
    // only place.
    queued = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (queued < 0 || ::connect (queued, reinterpret_cast<sockaddr*> (&where), sizeof (where)) != 0)
        throw std::runtime_error ("cannot fill the queue");
}

UnansweredListener::~UnansweredListener()
{
    ::close (queued);
    ::close (listener);
}

std::string UnansweredListener::address (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (port) + path;
}

bool UnansweredListener::waitForHandshake() const
{
    // The system's table of TCP sockets: a pending handshake is one to our port in SYN_SENT (02).
    char wanted[32];
    // The table lists local ports as four upper-case hex digits, so port 8080 is written "1F90".
    std::snprintf (wanted, sizeof (wanted), "0100007F:%04X 02", port);
    const auto giveUp = std::chrono::steady_clock::now() + patience;

    while (std::chrono::steady_clock::now() < giveUp)
    {
        // Reopened on every pass, so each pass reads the table's current rows.
        std::ifstream table ("/proc/net/tcp");
        std::string line;

        while (std::getline (table, line))
            if (line.find (wanted) != std::string::npos)
                return true;

        // Checks every 5 ms until the minute of patience has passed.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return false;
}
} // namespace tessaline::test
