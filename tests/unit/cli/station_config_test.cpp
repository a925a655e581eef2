// velnor station --config FILE: a bench's configuration file read as the options it names, each
// checked as that option is, with the command line's own options taking precedence.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/options/CommandLine.h"

using namespace std::chrono_literals;

namespace {

// Checks that a file given with --config ends up in the same StationArguments as options do, and
// that its faults come back in the error text with file and line. Write puts a test's text into
// the fixture's folder and returns the path, which the test hands to ParseCommandLine. The file
// has one fixed name, so each Write replaces the text before it, and a text must be parsed before
// the next is written.
class StationConfigLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("station-config-line-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const std::string& text) {
        const std::string path = (folder_ / "bench.conf").string();
        // Opening truncates the old text, and the unnamed stream closes at the end of the
        // statement, so the whole text is in the file before the path is used.
        std::ofstream(path) << text;
        return path;
    }

    std::filesystem::path folder_;
};

TEST_F(StationConfigLineTest, EntriesAreOptionsAndTheCommandLineTakesPrecedence) {
    // Tag=line=B is split twice: the first equals sign ends the file's key, the second divides the
    // tag into line and B.
    const std::string config = Write(
        "[Station]\n"
        "Port=COM1\n"
        "Port=/dev/velnor/slot-2\n"
        "Log=/var/log/velnor/from-file.jsonl\n"
        "ReplyTimeout=2.5\n"
        "ExpectBoard=1903\n"
        "Tag=line=B\n"
        "Metrics=9464\n"
        "Watch=/dev/serial/by-id/usb-*\n");
    // --log stands before --config here and still wins, so precedence does not depend on the order
    // of the options.
    const CommandLine line = ParseCommandLine({"station", "--log", "/var/log/velnor/bench.jsonl",
                                               "--config", config, "--tag", "lot=L-7", "COM3"});
    ASSERT_EQ(line.error, "");
    const StationArguments& station = line.station;
    // An option that may be repeated adds up instead of being replaced: the file's two ports come
    // first, then COM3 from the command line. The tags below join in the same way.
    EXPECT_EQ(station.ports, (std::vector<std::string>{"COM1", "/dev/velnor/slot-2", "COM3"}));
    EXPECT_EQ(station.logFile, "/var/log/velnor/bench.jsonl");
    EXPECT_EQ(station.blockAckWait, 2500ms);
    EXPECT_EQ(station.expectedBoards, std::vector<std::string>{"1903"});
    EXPECT_EQ(station.tags, (std::vector<StationTag>{{"line", "B"}, {"lot", "L-7"}}));
    ASSERT_TRUE(station.metrics.has_value());
    // The file gives only the port number 9464; the host is then the loopback address.
    EXPECT_EQ(station.metrics->host, "127.0.0.1");
    EXPECT_EQ(station.metrics->port, 9464);
    EXPECT_EQ(station.watchPatterns, std::vector<std::string>{"/dev/serial/by-id/usb-*"});
}

TEST_F(StationConfigLineTest, FaultsNameTheFileAndTheLine) {
    struct Case {
        const char* name;
        std::string text;   // the file's
        std::string error;  // with FILE for the file's path
    };
    // Lines are counted from 1 with the section header included, so ReplyTimeout, after [Station]
    // and Port, is at FILE:3. After the key's name comes the message of the option it stands for.
    const Case cases[] = {
        {"a value the option refuses", "[Station]\nPort=COM1\nReplyTimeout=soon\n",
         "FILE:3: ReplyTimeout: option --reply-timeout takes seconds above 0 and at most 86400, "
         "with at most three decimals (such as 10, 0.5 or 0.025), not \"soon\""},
        {"a relative watch pattern", "[Station]\nWatch=ttyUSB*\n",
         "FILE:2: Watch: --watch takes an absolute pattern, such as '/dev/serial/by-id/usb-*', "
         "not \"ttyUSB*\""},
        {"a metrics name", "[Station]\nPort=COM1\nMetrics=monitor:9464\n",
         "FILE:3: Metrics: --metrics \"monitor:9464\": the address is not a numeric IPv4 address "
         "or an IPv6 address in brackets; names are not looked up"},
        {"the file's own fault", "[Station]\nPorts=COM1\n",
         "FILE:2: unknown key Ports; the keys are Port, Watch, Firmware, TrustedKey, "
         "ExpectBoard, Log, ReplyTimeout, CompletionTimeout, Metrics, Tag, OnResult, "
         "OnResultTimeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string config = Write(c.text);
        std::string error = c.error;
        // Replaces the four letters of FILE at the very start, so each expected error has to begin
        // with that word.
        error.replace(0, 4, config);
        EXPECT_EQ(ParseCommandLine({"station", "--config", config}).error, error);
    }
    // Both calls to Write return the same path: the second --config is refused even when it names
    // the same file.
    EXPECT_EQ(ParseCommandLine(
                  {"station", "--config", Write("[Station]\n"), "--config", Write("[Station]\n")})
                  .error,
              "--config is given twice; give one station's configuration");
    EXPECT_EQ(ParseCommandLine({"station", "--config", (folder_ / "none.conf").string()}).error,
              "cannot read " + (folder_ / "none.conf").string() +
                  ": No such file or directory; give the station's configuration file");
    // A file without ports or a watch leaves the station with none.
    EXPECT_EQ(ParseCommandLine({"station", "--config", Write("[Station]\nLog=/l\n")}).error,
              "velnor station needs at least one port, such as COM1 or /dev/ttyUSB0, or --watch "
              "PATTERN");
}

}  // namespace
