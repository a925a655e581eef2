// The station's metrics as a line's monitoring sees them: the text a scrape gets, checked by
// Prometheus's own promtool, and the HTTP server that serves it, bounded to GET /metrics.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "station/MetricsServer.h"
#include "station/StationMetrics.h"

using namespace std::chrono_literals;

namespace {

// A port event as a station reports it.
CStationPort::Event Ended(StationEventKind kind, const std::string& board, double seconds,
                          FailureReason reason = FailureReason::None) {
    CStationPort::Event event{};
    event.kind = kind;
    event.status.phase = StationPhase::SwitchOff;
    event.status.update.boardCode = board;
    event.status.update.seconds = seconds;
    event.status.update.phase =
        kind == StationEventKind::Completed ? PortPhase::Completed : PortPhase::Failed;
    event.status.update.reason = reason;
    event.time = std::chrono::system_clock::time_point(1'797'000'000'125ms);
    return event;
}

// What `promtool check metrics` says of `text`, and its exit status.
std::pair<int, std::string> Promtool(const std::string& text) {
    char path[] = "/tmp/velnor-metrics-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    const std::string command = std::string("promtool check metrics < ") + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string said;
    char buffer[512];
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) {
        said += buffer;
    }
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    unlink(path);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

// The status code of an HTTP answer ("HTTP/1.1 200 OK" → "200").
std::string StatusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? answer.substr(9, 3) : answer;
}

// One HTTP/1.0 request to 127.0.0.1:port; the whole answer.
std::string Request(std::uint16_t port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return "(no connection)";
    }
    EXPECT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return answer;
}

// A connection to 127.0.0.1:port from `from` (any address of 127/8 is this computer), with
// sends and receives bounded by `wait` so that a test that fails cannot hang; -1 when refused.
int ConnectFrom(std::uint16_t port, const char* from, std::chrono::seconds wait) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval bound{static_cast<time_t>(wait.count()), 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);  // connect() too
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Clients that send a request a byte at a time, a byte every `pace`, from one address, until
// they are stopped or the server closes them.
class CTricklers {
public:
    CTricklers(std::uint16_t port, const char* from, int count, std::chrono::milliseconds pace)
        : pace_(pace) {
        for (int i = 0; i < count; ++i) {
            if (const int fd = ConnectFrom(port, from, 5s); fd >= 0) {
                sockets_.push_back(fd);
            }
        }
        thread_ = std::thread([this] { Trickle(); });
    }
    ~CTricklers() {
        {
            std::lock_guard hold(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        for (const int fd : sockets_) {
            close(fd);
        }
    }
    // Whether the server closed the first of them: the end of the stream, or a reset when a
    // byte went after the close.
    bool FirstClosed() const {
        char byte = 0;
        const ssize_t got = recv(sockets_.front(), &byte, 1, MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    std::size_t Count() const { return sockets_.size(); }

private:
    void Trickle() {
        static const std::string kRequest = "GET /metrics HTTP/1.1\r\nHost: station\r\n\r\n";
        std::unique_lock hold(mutex_);
        for (std::size_t sent = 0; sent + 1 < kRequest.size(); ++sent) {
            for (const int fd : sockets_) {
                send(fd, &kRequest[sent], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            if (wake_.wait_for(hold, pace_, [this] { return stop_; })) {
                return;
            }
        }
    }

    const std::chrono::milliseconds pace_;
    std::vector<int> sockets_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

TEST(StationMetricsTest, TheTextCountsByPortBoardAndResultAndPassesPromtool) {
    CStationMetrics metrics;
    CStationPort::Event waiting{};
    waiting.kind = StationEventKind::Probing;
    waiting.status.phase = StationPhase::Waiting;
    metrics.Observe("COM2", waiting);
    metrics.Observe("COM1", Ended(StationEventKind::Completed, "1903", 42.5));
    metrics.Observe("COM1", Ended(StationEventKind::Completed, "1903", 700));
    // A name from outside with the bytes the format escapes.
    metrics.Observe("bench \"7\"\\\n", Ended(StationEventKind::Failed, "19S6", 1,
                                              FailureReason::UnknownBoard));
    metrics.Observe("COM1", Ended(StationEventKind::Failed, "TM3A", 3,
                                  FailureReason::Interrupted));
    const std::string text = metrics.Text();

    for (const char* line : {
             R"(velnor_station_updates_total{port="COM1",board="1903",result="completed"} 2)",
             R"(velnor_station_updates_total{port="COM1",board="TM3A",result="interrupted"} 1)",
             R"(velnor_station_updates_total{port="bench \"7\"\\\n",board="19S6",result="failed"} 1)",
             R"(velnor_station_failures_total{port="bench \"7\"\\\n",reason="unknown-board"} 1)",
             R"(velnor_station_failures_total{port="COM1",reason="interrupted"} 1)",
             R"(velnor_station_update_duration_seconds_bucket{port="COM1",le="60"} 1)",
             R"(velnor_station_update_duration_seconds_bucket{port="COM1",le="600"} 1)",
             R"(velnor_station_update_duration_seconds_bucket{port="COM1",le="1800"} 2)",
             R"(velnor_station_update_duration_seconds_bucket{port="COM1",le="+Inf"} 2)",
             R"(velnor_station_update_duration_seconds_sum{port="COM1"} 742.5)",
             R"(velnor_station_port_state{port="COM2",state="waiting"} 1)",
             R"(velnor_station_port_state{port="COM2",state="updating"} 0)",
             R"(velnor_station_port_state{port="COM1",state="switch-off"} 1)",
             "velnor_station_last_record_timestamp_seconds 1797000000.125",
         }) {
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
    }
    const auto [status, said] = Promtool(text);
    EXPECT_EQ(status, 0) << said << text;
    // Nothing observed yet is a valid scrape too.
    EXPECT_EQ(Promtool(CStationMetrics().Text()).first, 0);
}

TEST(StationMetricsTest, BytesFromOutsideStayValidUtf8AndTheScrapeStaysValid) {
    // A receiver's reply with an escape and bytes that are not UTF-8, on a port whose path is
    // not UTF-8 either: shown escaped as board codes are shown everywhere, and the scrape is
    // still one promtool takes.
    CStationMetrics metrics;
    metrics.Observe("/tmp/port\xFF", Ended(StationEventKind::Failed, "\x1B[2J\xC3\x28\x01",
                                           4, FailureReason::UnknownBoard));
    metrics.Observe("COM3", Ended(StationEventKind::Completed, "19\xE2\x80\xA6\x7F", 9));
    const std::string text = metrics.Text();
    for (const char* line : {
             R"(velnor_station_updates_total{port="/tmp/port\\xFF",board="\\x1B[2J\\xC3(\\x01",result="failed"} 1)",
             R"(velnor_station_failures_total{port="/tmp/port\\xFF",reason="unknown-board"} 1)",
             R"(velnor_station_updates_total{port="COM3",board="19…\\x7F",result="completed"} 1)",
         }) {
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
    }
    const auto [status, said] = Promtool(text);
    EXPECT_EQ(status, 0) << said << text;
}

TEST(StationMetricsTest, TheServerAnswersGetOfMetricsAlone) {
    CStationMetrics metrics;
    metrics.Observe("COM1", Ended(StationEventKind::Completed, "1903", 42.5));
    CMetricsServer server([&] { return metrics.Text(); });
    ASSERT_EQ(server.Start({"127.0.0.1", 0}), "");
    ASSERT_NE(server.Port(), 0);

    const std::string scraped = Request(server.Port(), "GET /metrics HTTP/1.0\r\n\r\n");
    EXPECT_EQ(StatusOf(scraped), "200") << scraped;
    EXPECT_NE(scraped.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    const auto body = scraped.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(scraped.substr(body + 4), metrics.Text());

    EXPECT_EQ(StatusOf(Request(server.Port(), "GET / HTTP/1.0\r\n\r\n")), "404");
    EXPECT_EQ(StatusOf(Request(server.Port(),
                               "POST /metrics HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc")),
              "405");

    // Another station on the same port is told so.
    CMetricsServer second([] { return std::string(); });
    const std::string error = second.Start({"127.0.0.1", server.Port()});
    EXPECT_NE(error.find("Address already in use; give another port"), std::string::npos)
        << error;
}

TEST(StationMetricsTest, ClientsThatTrickleTheirRequestCannotKeepAScrapeOut) {
    CStationMetrics metrics;
    metrics.Observe("COM1", Ended(StationEventKind::Completed, "1903", 42.5));
    CMetricsServer server([&] { return metrics.Text(); });
    ASSERT_EQ(server.Start({"127.0.0.1", 0}), "");

    // Forty clients of one host, a byte every two seconds: more than the server takes at once.
    const CTricklers hostile(server.Port(), "127.0.0.2", 40, 2000ms);
    ASSERT_GT(hostile.Count(), CMetricsServer::kMostConnections);
    // The monitoring's scrape from another address is answered all the same.
    const int scrape = ConnectFrom(server.Port(), "127.0.0.1", 30s);
    ASSERT_GE(scrape, 0) << "the scrape could not connect";
    const std::string request = "GET /metrics HTTP/1.1\r\nHost: station\r\n\r\n";
    EXPECT_EQ(send(scrape, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = recv(scrape, buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(scrape);
    EXPECT_EQ(StatusOf(answer), "200") << answer;
    EXPECT_NE(answer.find(metrics.Text()), std::string::npos) << answer;
}

TEST(StationMetricsTest, ARequestThatTricklesInIsDroppedAtItsTime) {
    // Each byte comes well within the idle time-out; the request is never whole in time.
    CMetricsServer server([] { return std::string(); }, 1s);
    ASSERT_EQ(server.Start({"127.0.0.1", 0}), "");
    const CTricklers trickler(server.Port(), "127.0.0.3", 1, 300ms);
    ASSERT_EQ(trickler.Count(), 1u);
    // The whole request takes more than ten seconds: it is closed long before that.
    bool closed = false;
    for (int turn = 0; turn < 100 && !closed; ++turn) {
        std::this_thread::sleep_for(100ms);
        closed = trickler.FirstClosed();
    }
    EXPECT_TRUE(closed);
}

TEST(StationMetricsTest, AddressesAreNumbersAndLoopbackByDefault) {
    struct Case {
        const char* text;
        const char* host;  // nullptr: refused
        std::uint16_t port;
    };
    const Case cases[] = {
        {"9464", "127.0.0.1", 9464},       {"0.0.0.0:9464", "0.0.0.0", 9464},
        {"192.168.7.2:80", "192.168.7.2", 80}, {"[::1]:9464", "::1", 9464},
        {"[::]:0", "::", 0},               {"localhost:9464", nullptr, 0},
        {"::1:9464", nullptr, 0},          {"9464x", nullptr, 0},
        {"127.0.0.1:65536", nullptr, 0},   {"127.0.0.1:", nullptr, 0},
        {"", nullptr, 0},                  {"[127.0.0.1]:9464", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto address = ParseMetricsAddress(c.text, why);
        ASSERT_EQ(address.has_value(), c.host != nullptr) << why;
        if (address) {
            EXPECT_EQ(address->host, c.host);
            EXPECT_EQ(address->port, c.port);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

}  // namespace
