#pragma once
// The station's metrics over HTTP for a line's monitoring (Prometheus scrapes `GET /metrics`),
// served by libmicrohttpd on a thread of its own. The listening socket is this program's: bound
// here, so a port in use or an address not on this computer is told in the system's words.
//
// Bounded for a monitoring network, so that slow or hostile clients cannot keep a scrape out:
// at most kMostConnections at once and kMostPerAddress from one address; a connection that has
// not had its whole answer `answerWithin` after it was taken is dropped, however slowly its
// request still trickles in (the HTTP server's own time-out starts again at every byte, so it
// bounds an idle connection, never a trickle); each connection carries one request and is
// closed after its answer. Only GET and HEAD of /metrics are answered (404 elsewhere, 405 for
// other methods).
//
// Threads: Start and the destructor on one thread; the server runs on a thread of its own, and
// `render` is called there.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

struct MHD_Connection;
struct MHD_Daemon;

struct MetricsAddress {
    std::string host;  // a numeric IPv4 or IPv6 address
    std::uint16_t port = 0;
};

// "9464" (127.0.0.1, this computer alone), "0.0.0.0:9464", "192.168.7.2:9464", "[::1]:9464",
// "[::]:9464". Addresses are numbers: nothing is looked up. Nothing (with `why` saying what is
// wrong) for anything else.
std::optional<MetricsAddress> ParseMetricsAddress(std::string_view text, std::string& why);
// The host as a URL writes it: an IPv6 address in brackets.
std::string MetricsUrlHost(const MetricsAddress& address);

class CMetricsServer {
public:
    static constexpr unsigned kMostConnections = 16;
    static constexpr unsigned kMostPerAddress = 4;
    // An idle connection goes after this.
    static constexpr unsigned kIdleSeconds = 10;
    // A scrape is answered in milliseconds; a connection gets this long for its request and answer.
    static constexpr std::chrono::seconds kAnswerWithin{10};

    explicit CMetricsServer(std::function<std::string()> render,
                            std::chrono::milliseconds answerWithin = kAnswerWithin);
    ~CMetricsServer();
    CMetricsServer(const CMetricsServer&) = delete;
    CMetricsServer& operator=(const CMetricsServer&) = delete;

    // Listens at `address` and serves. The error, in words the operator can act on, or empty.
    std::string Start(const MetricsAddress& address);
    // The port it listens on (the one the system chose for port 0).
    std::uint16_t Port() const { return port_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int socket = -1;
        Clock::time_point taken;
        bool dropped = false;  // shut down: the server closes it at its next turn
    };

    // The server's thread: runs the HTTP server and drops the connections past their time.
    void Serve();
    void DropOverdue();
    // The HTTP server's calls about connections, made on the server's thread.
    friend struct MetricsServerCalls;

    std::function<std::string()> render_;
    const std::chrono::milliseconds answerWithin_;
    MHD_Daemon* daemon_ = nullptr;
    int socket_ = -1;
    std::uint16_t port_ = 0;
    // The open connections, by the server's handle: touched on the server's thread, and by the
    // destructor once that thread has ended.
    std::map<MHD_Connection*, Connection> connections_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
