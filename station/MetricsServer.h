#pragma once
// The station's metrics over HTTP for a line's monitoring (Prometheus scrapes `GET /metrics`),
// served by libmicrohttpd on a thread of its own. The listening socket is this program's: bound
// here, so a port in use or an address not on this computer is told in the system's words.
//
// Bounded for a monitoring network: at most kMostConnections at once, each dropped after
// kIdleSeconds without a request; only GET and HEAD of /metrics are answered (404 elsewhere,
// 405 for other methods).
//
// Threads: Start and the destructor on one thread; `render` on the server's thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
    static constexpr unsigned kIdleSeconds = 10;

    explicit CMetricsServer(std::function<std::string()> render);
    ~CMetricsServer();
    CMetricsServer(const CMetricsServer&) = delete;
    CMetricsServer& operator=(const CMetricsServer&) = delete;

    // Listens at `address` and serves. The error, in words the operator can act on, or empty.
    std::string Start(const MetricsAddress& address);
    // The port it listens on (the one the system chose for port 0).
    std::uint16_t Port() const { return port_; }

private:
    std::function<std::string()> render_;
    MHD_Daemon* daemon_ = nullptr;
    int socket_ = -1;
    std::uint16_t port_ = 0;
};
