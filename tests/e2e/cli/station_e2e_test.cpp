// velnor station against benches of simulated receivers: receivers one after another on a
// stable port and on a device that is re-plugged for each receiver, the record of each update,
// a failed update that the port survives, Ctrl+C during a transfer, --watch; and velnor update
// across a re-plug while it probes. Every port is a pseudo-terminal (through a link in a
// temporary folder) mapped in a temporary Ports group; no test opens a real serial device.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "JsonValue.h"
#include "VelnorProcess.h"
#include "sim/SimProcess.h"
#include "update/images/Sha256.h"

using namespace std::chrono_literals;

namespace {

// Bounds that only stop a broken run from hanging the suite.
constexpr std::chrono::milliseconds kBenchDeadline = 90s;
constexpr std::chrono::milliseconds kEndDeadline = 20s;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

std::filesystem::path BuiltFirmware() {
    return std::filesystem::path(CVelnorProcess::ProgramPath()).parent_path().parent_path() /
           "firmware";
}

// Waits until `done` holds or the deadline passes; returns whether it held.
template <typename Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The records of a --log file, each checked against the documented schema.
std::vector<JsonValue> ParseRecords(const std::string& text) {
    static const std::regex kTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    static const std::regex kSha256("[0-9a-f]{64}");
    static const std::set<std::string> kResults{"completed", "failed", "interrupted"};
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "a record cut short";
    std::vector<JsonValue> records;
    for (const std::string& line : Lines(text)) {
        JsonValue record;
        try {
            record = ParseJson(line);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << "\n" << line;
            continue;
        }
        EXPECT_EQ(record["schema"].Number(), 1) << line;
        EXPECT_TRUE(std::regex_match(record["time"].String(), kTime)) << line;
        EXPECT_FALSE(record["host"].String().empty()) << line;
        EXPECT_TRUE(record["port"].IsString()) << line;
        EXPECT_GE(record["receiver"].Number(), 1) << line;
        EXPECT_TRUE(record["device"]["address"].IsString()) << line;
        EXPECT_TRUE(record["device"]["by_id"].IsNull() || record["device"]["by_id"].IsString());
        EXPECT_TRUE(record["device"]["usb_serial"].IsNull() ||
                    record["device"]["usb_serial"].IsString());
        EXPECT_TRUE(record["board"].IsString()) << line;
        if (record["image"].IsString()) {
            EXPECT_TRUE(record["normalised"].IsBool()) << line;
            const std::size_t parts = record["image"].String() == "dual" ? 2 : 1;
            EXPECT_EQ(record["sha256"].Items().size(), parts) << line;
            for (const JsonValue& digest : record["sha256"].Items()) {
                EXPECT_TRUE(std::regex_match(digest.String(), kSha256)) << line;
            }
            EXPECT_GT(record["blocks"].Number(), 0) << line;
            EXPECT_GT(record["bytes"].Number(), 0) << line;
        }
        EXPECT_GE(record["blocks_sent"].Number(), 0) << line;
        EXPECT_GE(record["seconds"].Number(), 0) << line;
        EXPECT_EQ(kResults.count(record["result"].String()), 1u) << line;
        EXPECT_EQ(record["reason"].IsNull(), record["result"].String() == "completed") << line;
        records.push_back(record);
    }
    return records;
}

std::vector<JsonValue> ParseLines(const std::string& output) {
    std::vector<JsonValue> events;
    for (const std::string& line : Lines(output)) {
        try {
            events.push_back(ParseJson(line));
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << "\n" << line;
        }
    }
    return events;
}

class StationTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("velnor-station-e2e-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "dev");
        log_ = folder_ / "station.jsonl";
    }
    void TearDown() override {
        sims_.clear();
        std::filesystem::remove_all(folder_);
    }

    std::string LinkPath(int number) const {
        return (folder_ / "dev" / ("receiver" + std::to_string(number))).string();
    }

    // COM<n> is the link of the n-th entry; the map holds nothing else.
    void WritePorts(int count) {
        std::ofstream conf(folder_ / "Dovrel.conf", std::ios::trunc);
        conf << "[Ports]\n";
        for (int number = 1; number <= count; ++number) {
            conf << "COM" << number << "=" << LinkPath(number) << "\n";
        }
    }

    void StartSim(std::vector<std::string> arguments, int linkNumber) {
        arguments.push_back("--link");
        arguments.push_back(LinkPath(linkNumber));
        sims_.push_back(std::make_unique<CSimProcess>(arguments));
    }

    std::map<std::string, std::string> Environment() const {
        return {{"XDG_CONFIG_HOME", folder_.string()}, {"VELNOR_TRACE", ""}};
    }

    std::size_t RecordCount() const { return Lines(ReadText(log_)).size(); }

    std::filesystem::path folder_;
    std::filesystem::path log_;
    std::vector<std::unique_ptr<CSimProcess>> sims_;
};

struct BenchCase {
    const char* name;
    bool replug;
};

void PrintTo(const BenchCase& bench, std::ostream* out) {
    *out << bench.name;
}

class StationBenchTest : public StationTest, public ::testing::WithParamInterface<BenchCase> {};

// Two ports, three receivers each, one after another: every receiver updated and recorded
// exactly once, whether the port's device stays (RS-232) or each receiver brings its own (USB).
TEST_P(StationBenchTest, EveryReceiverIsUpdatedAndRecordedOnce) {
    const std::vector<std::vector<std::string>> boards{{"1903", "TM3A", "19S5"},
                                                       {"TM3A", "1903", "1903"}};
    for (int port = 1; port <= 2; ++port) {
        std::vector<std::string> arguments{
            "--receivers",
            "3",
            "--gap-ms",
            "2500",
            "--boards",
            boards[port - 1][0] + "," + boards[port - 1][1] + "," + boards[port - 1][2]};
        if (GetParam().replug) {
            arguments.push_back("--replug");
        }
        StartSim(arguments, port);
    }
    WritePorts(2);
    CVelnorProcess velnor({"station", "--json", "--log", log_.string(), "COM1", "COM2"},
                          Environment());
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 6; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    // The last receivers have gone: nothing further may come while the station runs on.
    std::this_thread::sleep_for(1500ms);
    velnor.Signal(SIGINT);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 0) << velnor.Output() << velnor.Errors();

    const std::vector<JsonValue> records = ParseRecords(ReadText(log_));
    ASSERT_EQ(records.size(), 6u) << ReadText(log_);
    for (int port = 1; port <= 2; ++port) {
        const std::string name = "COM" + std::to_string(port);
        std::map<std::string, std::string> served =
            CSimProcess::ParseSummary(sims_[port - 1]->Stop());
        ASSERT_EQ(served["receivers"], "3") << name;
        int receiver = 0;
        for (const JsonValue& record : records) {
            if (record["port"].String() != name) {
                continue;
            }
            ++receiver;
            const std::string key = "receiver." + std::to_string(receiver) + ".";
            const std::string reported = boards[port - 1][receiver - 1];
            EXPECT_EQ(record["receiver"].Number(), receiver) << name;
            EXPECT_EQ(record["device"]["address"].String(), LinkPath(port));
            EXPECT_EQ(record["result"].String(), "completed") << name;
            EXPECT_EQ(record["board"].String(), reported == "19S5" ? "1955" : reported);
            EXPECT_EQ(record["normalised"].Bool(), reported == "19S5");
            EXPECT_EQ(record["blocks_sent"].Number(), record["blocks"].Number());
            // The receiver itself took one transfer, whole.
            EXPECT_EQ(served[key + "transfers"], "1") << name << " " << key;
            EXPECT_EQ(served[key + "blocks_acked"],
                      std::to_string(static_cast<int>(record["blocks"].Number())))
                << name << " " << key;
        }
        EXPECT_EQ(receiver, 3) << name;
    }

    // The events: velnor update's, with the receiver's number; then the summary.
    const std::vector<JsonValue> events = ParseLines(velnor.Output());
    ASSERT_FALSE(events.empty());
    std::map<std::string, int> completedOf;
    for (const JsonValue& event : events) {
        EXPECT_EQ(event["schema"].Number(), 1);
        if (event["event"].String() == "completed") {
            EXPECT_EQ(event["receiver"].Number(), ++completedOf[event["port"].String()]);
            EXPECT_EQ(event["sha256"].Items().size(), 1u);
        }
    }
    EXPECT_EQ(completedOf["COM1"], 3);
    EXPECT_EQ(completedOf["COM2"], 3);
    const JsonValue& summary = events.back();
    ASSERT_EQ(summary["event"].String(), "summary");
    EXPECT_EQ(summary["exit_status"].Number(), 0);
    for (const JsonValue& port : summary["ports"].Items()) {
        EXPECT_EQ(port["completed"].Number(), 3) << port["port"].String();
        EXPECT_EQ(port["failed"].Number(), 0);
    }
    std::map<std::string, double> perBoard;
    for (const JsonValue& board : summary["boards"].Items()) {
        perBoard[board["board"].String()] = board["completed"].Number();
    }
    EXPECT_EQ(perBoard, (std::map<std::string, double>{{"1903", 3}, {"1955", 1}, {"TM3A", 2}}));
}

INSTANTIATE_TEST_SUITE_P(Benches, StationBenchTest,
                         ::testing::Values(BenchCase{"StablePort", false},
                                           BenchCase{"RepluggedDevice", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A receiver whose update fails is recorded as failed; the port waits for it to go and updates
// the next one. The run then ends with status 1.
TEST_F(StationTest, AFailedUpdateIsRecordedAndThePortGoesOn) {
    StartSim({"--receivers", "2", "--gap-ms", "2500", "--board", "1903", "--drop-ack", "5"}, 1);
    WritePorts(1);
    CVelnorProcess velnor({"station", "--reply-timeout", "0.5", "--log", log_.string(), "COM1"},
                          Environment());
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 2; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    velnor.Signal(SIGTERM);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 1) << velnor.Output() << velnor.Errors();
    const std::vector<JsonValue> records = ParseRecords(ReadText(log_));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["result"].String(), "failed");
    EXPECT_EQ(records[0]["reason"].String(), "ack-timeout");
    EXPECT_EQ(records[0]["blocks_sent"].Number(), 5);
    EXPECT_EQ(records[1]["result"].String(), "completed");
    EXPECT_EQ(records[1]["receiver"].Number(), 2);
    EXPECT_NE(velnor.Errors().find("COM1: receiver 1: no acknowledgement of block 5"),
              std::string::npos)
        << velnor.Errors();
    // Plain output: the summary's counts per port and per board.
    const std::vector<std::string> lines = Lines(velnor.Output());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return std::regex_search(line,
                                                        std::regex(R"(^COM1 .* 2 +1 +1 +0 )"));
                           }),
              lines.end())
        << velnor.Output();
    EXPECT_EQ(lines.back().rfind("1903   H      1          1       0", 0), 0u) << velnor.Output();
}

// Ctrl+C during a transfer: the update ends as interrupted and is recorded; status 1.
TEST_F(StationTest, CtrlCRecordsTheUpdateInProgressAsInterrupted) {
    StartSim({"--receivers", "1", "--board", "1903", "--pace", "9600"}, 1);
    WritePorts(1);
    CVelnorProcess velnor({"station", "--json", "--log", log_.string(), "COM1"}, Environment());
    ASSERT_TRUE(WaitUntil(
        [&] { return velnor.Output().find("\"event\":\"progress\"") != std::string::npos; },
        kBenchDeadline))
        << velnor.Errors();
    velnor.Signal(SIGINT);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 1) << velnor.Output() << velnor.Errors();
    const std::vector<JsonValue> records = ParseRecords(ReadText(log_));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["result"].String(), "interrupted");
    EXPECT_EQ(records[0]["reason"].String(), "interrupted");
    EXPECT_GT(records[0]["blocks_sent"].Number(), 0);
    const JsonValue summary = ParseLines(velnor.Output()).back();
    EXPECT_EQ(summary["exit_status"].Number(), 1);
    EXPECT_EQ(summary["ports"].Items().at(0)["interrupted"].Number(), 1);
}

// --watch: devices that appear under the pattern become ports; a port whose device has gone
// for good stops without counting as a failure.
TEST_F(StationTest, WatchedDevicesBecomePortsAndLeaveQuietly) {
    WritePorts(0);
    CVelnorProcess velnor({"station", "--json", "--log", log_.string(), "--watch",
                           (folder_ / "dev" / "receiver*").string()},
                          Environment());
    std::this_thread::sleep_for(300ms);
    StartSim({"--receivers", "1", "--board", "1903"}, 1);
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 1; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    StartSim({"--receivers", "1", "--board", "TM3A"}, 2);
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 2; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    sims_[0]->Stop();  // its link goes with it
    ASSERT_TRUE(WaitUntil(
        [&] { return velnor.Output().find("\"event\":\"removed\"") != std::string::npos; },
        kBenchDeadline))
        << velnor.Output();
    velnor.Signal(SIGINT);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 0) << velnor.Output() << velnor.Errors();
    const std::vector<JsonValue> records = ParseRecords(ReadText(log_));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["port"].String(), LinkPath(1));
    EXPECT_EQ(records[0]["board"].String(), "1903");
    EXPECT_EQ(records[1]["port"].String(), LinkPath(2));
    EXPECT_EQ(records[1]["board"].String(), "TM3A");
    const JsonValue summary = ParseLines(velnor.Output()).back();
    ASSERT_EQ(summary["ports"].Items().size(), 2u);
    for (const JsonValue& port : summary["ports"].Items()) {
        EXPECT_EQ(port["completed"].Number(), 1);
        EXPECT_EQ(port["failed"].Number(), 0);
    }
}

// A port whose device is not there yet is waited for (a USB receiver still switched off); one
// that is there but no terminal fails at once, and the others go on.
TEST_F(StationTest, AnAbsentDeviceIsWaitedForAndAnUnusableOneFails) {
    WritePorts(2);
    std::ofstream(LinkPath(2)) << "not a terminal";
    CVelnorProcess velnor({"station", "--json", "--log", log_.string(), "COM1", "COM2"},
                          Environment());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return velnor.Output().find("\"event\":\"awaiting-device\"") != std::string::npos &&
                   velnor.Output().find("\"reason\":\"open-failed\"") != std::string::npos;
        },
        kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    StartSim({"--receivers", "1", "--board", "1903"}, 1);
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 1; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    velnor.Signal(SIGINT);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 1) << velnor.Output() << velnor.Errors();
    EXPECT_EQ(ParseRecords(ReadText(log_)).at(0)["result"].String(), "completed");
    EXPECT_NE(velnor.Errors().find("COM2"), std::string::npos) << velnor.Errors();
}

// velnor update waits within --wait for a device that vanishes while it probes (a USB receiver
// switched off and on) and updates the receiver that comes back.
TEST_F(StationTest, UpdateSurvivesARePlugWhileProbing) {
    StartSim({"--board", "1903", "--ignore-probes", "1000000"}, 1);
    WritePorts(1);
    CVelnorProcess velnor({"update", "--json", "--wait", "30", "COM1"}, Environment());
    ASSERT_TRUE(WaitUntil(
        [&] { return velnor.Output().find("\"event\":\"probing\"") != std::string::npos; },
        kBenchDeadline));
    std::this_thread::sleep_for(700ms);
    sims_.clear();  // switched off: the device and its link vanish
    std::this_thread::sleep_for(1000ms);
    StartSim({"--board", "1903"}, 1);
    ASSERT_EQ(velnor.Wait(kBenchDeadline), 0) << velnor.Output() << velnor.Errors();
    const JsonValue summary = ParseLines(velnor.Output()).back();
    EXPECT_EQ(summary["ports"].Items().at(0)["result"].String(), "completed");
    EXPECT_EQ(summary["ports"].Items().at(0)["sha256"].Items().size(), 1u);
    std::map<std::string, std::string> served = CSimProcess::ParseSummary(sims_[0]->Stop());
    EXPECT_EQ(served["transfer.1.blocks_acked"], "615");
}

// A device that stays away past --wait fails the port as device-lost, not as a silent receiver.
TEST_F(StationTest, UpdateGivesUpOnADeviceThatStaysAway) {
    StartSim({"--board", "1903", "--ignore-probes", "1000000"}, 1);
    WritePorts(1);
    CVelnorProcess velnor({"update", "--json", "--wait", "2", "COM1"}, Environment());
    ASSERT_TRUE(WaitUntil(
        [&] { return velnor.Output().find("\"event\":\"probing\"") != std::string::npos; },
        kBenchDeadline));
    sims_.clear();
    ASSERT_EQ(velnor.Wait(kEndDeadline), 1) << velnor.Output() << velnor.Errors();
    const JsonValue summary = ParseLines(velnor.Output()).back();
    EXPECT_EQ(summary["ports"].Items().at(0)["reason"].String(), "device-lost");
}

// The hashes velnor boards shows are those of the image files, built-in or from --firmware.
TEST_F(StationTest, BoardsShowTheHashOfEachImageFile) {
    const std::filesystem::path firmware = folder_ / "firmware";
    std::filesystem::copy(BuiltFirmware(), firmware);
    std::vector<std::uint8_t> image = ReadBytes(firmware / "image_A.bin");
    image[1] ^= 0x5A;  // data, not the record id
    std::ofstream(firmware / "image_A.bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));

    const auto shaOfA = [&](const std::vector<std::string>& arguments) {
        const VelnorRun run = RunVelnor(arguments, Environment(), kEndDeadline);
        EXPECT_EQ(run.status, 0) << run.errors;
        for (const JsonValue& entry : ParseLines(run.output)) {
            if (entry["image"].String() == "A") {
                return entry["sha256"].Items().at(0).String();
            }
        }
        return std::string();
    };
    EXPECT_EQ(shaOfA({"boards", "--json"}), Sha256Hex(ReadBytes(BuiltFirmware() / "image_A.bin")));
    EXPECT_EQ(shaOfA({"boards", "--json", "--firmware", firmware.string()}), Sha256Hex(image));

    const VelnorRun text = RunVelnor({"boards"}, Environment(), kEndDeadline);
    EXPECT_NE(
        text.output.find("  A sha256 " + Sha256Hex(ReadBytes(BuiltFirmware() / "image_A.bin"))),
        std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find("  FPGA sha256 "), std::string::npos) << text.output;
}

TEST_F(StationTest, CommandLineErrors) {
    WritePorts(1);
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"station"}, "needs at least one port"},
        {{"station", "--wait", "5", "COM1"}, "takes no --wait"},
        {{"station", "--watch", "relative*"}, "absolute pattern"},
        {{"station", "--watch", (folder_ / "d*" / "x").string()}, "only the last part"},
        {{"station", "--log", (folder_ / "no-folder" / "log").string(), "COM1"},
         "cannot open the log"},
        {{"station", "COM9"}, "COM9"},
    };
    for (const Case& c : cases) {
        const VelnorRun run = RunVelnor(c.arguments, Environment(), kEndDeadline);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    }
}

}  // namespace
