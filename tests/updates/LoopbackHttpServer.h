// A small HTTP server on a loopback address for the update check's tests: answers, redirects, silence and broken transfers on demand.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaline::test
{
/** Listens on 127.0.0.1 (or another loopback address) at a port the system picks and serves one
    connection at a time from a table of paths. In a reply's header values "{origin}" becomes "http://127.0.0.1:<port>" and
    "{port}" the port.
    Paths it has no reply for get a 404. */
class LoopbackHttpServer
{
public:
    enum class Behaviour
    {
        answer,         // the whole reply, then the connection is closed
        answerUnsized,  // the same without Content-Length: the closed connection ends the body
        neverAnswer,    // reads the request and stays silent until the client hangs up
        closeMidBody,   // announces a longer body than it sends, sends the body, closes
        trickle,        // sends its reply one byte every 100 ms and never finishes the body
        endlessHead     // sends the status line and the header lines, never the blank line that
                        // ends them, and stays until the client hangs up
    };

    struct Reply
    {
        Behaviour behaviour = Behaviour::answer;
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    struct Request
    {
        std::string method, target;                                  // target: path and query as sent
        std::vector<std::pair<std::string, std::string>> headers;    // names in lower case

        std::string path() const;
        std::string query() const;
        std::vector<std::string> headerValues (const std::string& lowerCaseName) const;
    };

    /** host: an IPv4 address of the loopback network. */
    explicit LoopbackHttpServer (const char* host = "127.0.0.1");
    ~LoopbackHttpServer();

    void serve (const std::string& path, Reply reply);

    /** "http://<host>:<port>" followed by the path. */
    std::string address (const std::string& path) const;

    int getPort() const noexcept { return port; }

    std::vector<Request> getRequests() const;
    int getConnectionCount() const;

    /** Wait for what the client does; false only if it never happens (a minute passes), so that
        a broken build fails instead of hanging. */
    bool waitForRequests (size_t count);
    bool waitForHangUp();

private:
    void run();
    void handle (int client);
    bool readRequestHead (int client, std::string& head);
    bool sendAll (int client, const std::string& data);
    bool waitFor (int fd, short events);
    void trickle (int client, const std::string& response);
    void holdUntilHangUp (int client);
    void countHangUp();
    std::string origin() const;

    std::string host;
    int listener = -1, wakeRead = -1, wakeWrite = -1, port = 0;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Reply> replies;
    std::vector<Request> requests;
    int connections = 0, hangUps = 0;
    std::thread thread;
};

/** A listening socket on 127.0.0.1 whose queue is already full, so a new connection's
    handshake never completes; it lets go (connections are refused from then on) when destroyed. */
class UnansweredListener
{
public:
    UnansweredListener();
    ~UnansweredListener();

    std::string address (const std::string& path) const;

    /** Waits until a client's handshake with it is pending; false only if none comes (a minute
        passes). */
    bool waitForHandshake() const;

private:
    int listener = -1, queued = -1, port = 0;
};
} // namespace tessaline::test
