// velnor station as its service runs it: the options from a configuration file, plain timed
// lines on a pipe (the journal), the metrics scraped over HTTP and checked by promtool, and a
// SIGTERM that ends it with the record kept.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "StationFixture.h"

using namespace std::chrono_literals;

namespace {

// GET /metrics from 127.0.0.1:port; the answer's body, or "" when none came.
std::string Scrape(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /metrics HTTP/1.0\r\n\r\n";
        if (send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
                answer.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    close(fd);
    const auto body = answer.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

TEST_F(StationTest, AStationRunAsItsServiceDoes) {
    StartSim({"--receivers", "1", "--board", "1903"}, 1);
    WritePorts(1);
    const std::filesystem::path config = folder_ / "bench-3.conf";
    std::ofstream(config) << "# bench 3\n[Station]\nPort=COM1\nMetrics=127.0.0.1:0\nTag=line=B\n"
                             "Log=/nonexistent/overridden-by-the-command-line.jsonl\n";
    // The unit's command line: the configuration, and the log under the service's folder.
    CVelnorProcess velnor({"station", "--config", config.string(), "--log", log_.string()},
                          Environment());
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 1; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();

    // The address it serves at, from the line that tells it.
    const std::string said = velnor.Output() + velnor.Errors();
    const std::optional<std::string> found =
        FirstCapture(said, R"(metrics at http://127\.0\.0\.1:(\d+)/metrics)");
    ASSERT_TRUE(found.has_value()) << said;
    const int port = std::stoi(*found);
    std::string metrics;
    ASSERT_TRUE(WaitUntil(
        [&] {
            metrics = Scrape(port);
            return metrics.find(R"(velnor_station_updates_total{port="COM1",board="1903",)"
                                R"(result="completed"} 1)") != std::string::npos;
        },
        kEndDeadline))
        << metrics;
    EXPECT_NE(metrics.find("velnor_station_last_record_timestamp_seconds 1"), std::string::npos);
    const std::filesystem::path scraped = folder_ / "scraped.txt";
    std::ofstream(scraped) << metrics;
    const std::string check = "promtool check metrics < " + scraped.string() + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << metrics;

    velnor.Signal(SIGTERM);
    EXPECT_EQ(velnor.Wait(kEndDeadline), 0) << velnor.Output() << velnor.Errors();
    const std::vector<JsonValue> records = ParseRecords(ReadText(log_));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["result"].String(), "completed");
    EXPECT_EQ(records[0]["tags"]["line"].String(), "B");
    // A pipe, as the journal is: plain lines, never a redraw.
    EXPECT_EQ(velnor.Output().find('\r'), std::string::npos);
    EXPECT_EQ(velnor.Output().find("\x1b["), std::string::npos);
}

}  // namespace
