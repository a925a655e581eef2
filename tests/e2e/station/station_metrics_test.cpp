// The station's metrics as a line's monitoring sees them: the text a scrape gets, checked by
// Prometheus's own promtool, and the HTTP server that serves it, bounded to GET /metrics.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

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
