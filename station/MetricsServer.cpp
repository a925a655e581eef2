/*
 * Serves one page of text over HTTP, with parsing of the address it listens at. Start binds the
 * socket itself, hands it to libmicrohttpd and starts a thread that takes turns between running
 * the HTTP server and dropping connections past their time. The library calls back on that same
 * thread, for requests and for connections opening and closing, so the table of connections needs
 * no lock. The destructor ends the thread before it stops the server, because the thread uses the
 * server until its last turn.
 */
#include "station/MetricsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <microhttpd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr char kPath[] = "/metrics";
constexpr char kContentType[] = "text/plain; version=0.0.4; charset=utf-8";
constexpr int kBacklog = 16;

// The whole text has to be the number: "9464x", "+80" and an empty text are refused. 0 is accepted
// and leaves the choice of port to the system.
std::optional<std::uint16_t> PortNumber(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The value is read into a type wider than a port, so that 70000 is seen and refused here; the
    // cast below alone would turn it into 4464.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool IsIpv4(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

bool IsIpv6(const std::string& host) {
    in6_addr address{};
    return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// The body is copied into the response, so a caller may pass a temporary string. When this returns
// MHD_NO, libmicrohttpd closes the connection without an answer.
MHD_Result Answer(MHD_Connection* connection, unsigned status, const std::string& body) {
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            status == MHD_HTTP_OK ? kContentType : "text/plain; charset=utf-8");
    // One request a connection: its time (kAnswerWithin) counts from when it was taken.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    }
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    // Queuing took a reference of the server's own; this gives back the one from creation, and is
    // due whether or not the queuing worked.
    MHD_destroy_response(response);
    return queued;
}

MHD_Result OnRequest(void* context, MHD_Connection* connection, const char* url,
                     const char* method, const char* /*version*/, const char* /*uploadData*/,
                     size_t* uploadDataSize, void** requestContext) {
    // Called first with the headers alone, then for each piece of a body, then once more: the
    // answer goes on that last call. A body is never read: it is dropped as it comes.
    static int seen = 0;
    // Only the address of `seen` matters, as a mark that this request's first call is over.
    // Nothing is allocated for a request, so nothing has to be freed at its end.
    if (*requestContext == nullptr) {
        *requestContext = &seen;
        return MHD_YES;
    }
    // Setting the size to 0 tells the server that the piece was consumed; no answer may be queued
    // until the body has ended.
    if (*uploadDataSize != 0) {
        *uploadDataSize = 0;
        return MHD_YES;
    }
    // The method is judged before the path, so a POST to an unknown path gets 405, not 404.
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
        return Answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET and HEAD\n");
    }
    if (std::strcmp(url, kPath) != 0) {
        return Answer(connection, MHD_HTTP_NOT_FOUND, "the metrics are at /metrics\n");
    }
    // The context is the address of render_, as given in Start. The text is made anew for each
    // request, and other connections wait while it is made. For HEAD the server sends the headers
    // alone.
    const auto& render = *static_cast<const std::function<std::string()>*>(context);
    return Answer(connection, MHD_HTTP_OK, render());
}

// How long the server's thread waits for the network before it looks for connections past their
// time, and for a stop.
constexpr int kTurnMilliseconds = 100;

}  // namespace

struct MetricsServerCalls {
    static void OnConnection(void* context, MHD_Connection* connection, void** /*socketContext*/,
                             MHD_ConnectionNotificationCode change) {
        auto& server = *static_cast<CMetricsServer*>(context);
        // The entry must go with its connection: the system may give the same descriptor number to
        // a later one, which DropOverdue would then shut down by mistake.
        if (change == MHD_CONNECTION_NOTIFY_CLOSED) {
            server.connections_.erase(connection);
            return;
        }
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info != nullptr) {
            server.connections_[connection] = {info->connect_fd, CMetricsServer::Clock::now()};
        }
    }
};

std::optional<MetricsAddress> ParseMetricsAddress(std::string_view text, std::string& why) {
    if (const auto port = PortNumber(text)) {
        return MetricsAddress{kLoopback, *port};
    }
    // The last colon is the one before the port, as an IPv6 address has colons of its own. A bare
    // "::1" splits into ":" and port 1, and is then refused for its host.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        why = "give a port (9464) or an address and a port (192.168.7.2:9464, [::1]:9464)";
        return std::nullopt;
    }
    std::string host(text.substr(0, colon));
    const auto port = PortNumber(text.substr(colon + 1));
    if (!port) {
        why = "the port after the last ':' is not a number from 0 to 65535";
        return std::nullopt;
    }
    // The size is checked first because ":9464" leaves an empty host, which has no front or back.
    // An IPv4 address in brackets is refused too.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        if (IsIpv6(host)) {
            return MetricsAddress{host, *port};
        }
    } else if (IsIpv4(host)) {
        return MetricsAddress{host, *port};
    }
    why = "the address is not a numeric IPv4 address or an IPv6 address in brackets; names are "
          "not looked up";
    return std::nullopt;
}

std::string MetricsUrlHost(const MetricsAddress& address) {
    return IsIpv4(address.host) ? address.host : "[" + address.host + "]";
}

CMetricsServer::CMetricsServer(std::function<std::string()> render,
                               std::chrono::milliseconds answerWithin)
    : render_(std::move(render)), answerWithin_(answerWithin) {}

CMetricsServer::~CMetricsServer() {
    // Serve sees the flag after its current turn. Stopping the server then closes the connections
    // still open and calls OnConnection for them on this thread, which is why the join comes
    // first.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (daemon_ != nullptr) {
        MHD_stop_daemon(daemon_);
    }
    // Still set only if Start failed after creating the socket; once the server has taken it over,
    // socket_ is -1 and it must not be closed twice.
    if (socket_ >= 0) {
        close(socket_);
    }
}

// Expects a numeric host, as ParseMetricsAddress returns it: whatever is not IPv4 is treated as
// IPv6. Call it once per object.
std::string CMetricsServer::Start(const MetricsAddress& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool v6 = !IsIpv4(address.host);
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.port);
        inet_pton(AF_INET6, address.host.c_str(), &in6->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(address.port);
        inet_pton(AF_INET, address.host.c_str(), &in4->sin_addr);
        length = sizeof(sockaddr_in);
    }
    const std::string where = (v6 ? "[" + address.host + "]" : address.host) + ":" +
                              std::to_string(address.port);
    socket_ = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        return "cannot serve the metrics: " + std::string(std::strerror(errno));
    }
    const int on = 1;
    // Lets a restarted station bind its port again while connections of the earlier run still
    // linger in TIME_WAIT.
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        listen(socket_, kBacklog) != 0) {
        // Saved at once, since building the message may change errno.
        const int error = errno;
        return "cannot serve the metrics at " + where + ": " + std::strerror(error) +
               (error == EADDRINUSE ? "; give another port" : "; give an address of this computer");
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    // The server runs on this object's thread (Serve), not on one of its own: between its
    // turns, the connections past their time are dropped there, where no socket is closed
    // behind the table's back.
    unsigned flags = MHD_USE_EPOLL;
    if (v6) {
        flags |= MHD_USE_IPv6;
    }
    // The server keeps the addresses of render_ and of this object for its callbacks, so the
    // object has to stay where it is while the server runs. The port argument is 0 because the
    // listening socket is already bound.
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &OnRequest, &render_, MHD_OPTION_LISTEN_SOCKET, socket_,
        MHD_OPTION_CONNECTION_LIMIT, kMostConnections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        kMostPerAddress, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
        MHD_OPTION_NOTIFY_CONNECTION, &MetricsServerCalls::OnConnection, this, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        return "cannot serve the metrics at " + where + ": the HTTP server did not start";
    }
    // The server closes its listening socket when it stops.
    socket_ = -1;
    // Comes last, so that the thread finds daemon_ set.
    thread_ = std::thread([this] { Serve(); });
    return {};
}

void CMetricsServer::Serve() {
    while (!stopping_) {
        // Waits at most one turn for traffic, so a stop or an overdue connection is noticed after
        // about 100 ms even when the network is silent.
        if (MHD_run_wait(daemon_, kTurnMilliseconds) != MHD_YES) {
            // Nothing went wrong that waiting mends: no turn without a pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(kTurnMilliseconds));
        }
        DropOverdue();
    }
}

void CMetricsServer::DropOverdue() {
    const Clock::time_point now = Clock::now();
    for (auto& [handle, connection] : connections_) {
        // The mark keeps later turns from shutting the same socket down again before the server
        // has closed it. The entry itself is left for OnConnection to erase.
        if (!connection.dropped && now - connection.taken >= answerWithin_) {
            // The server sees the end of the stream at its next turn and closes the
            // connection (and tells OnConnection); the socket stays open until then.
            shutdown(connection.socket, SHUT_RDWR);
            connection.dropped = true;
        }
    }
}
