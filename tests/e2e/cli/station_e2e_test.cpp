// velnor station against benches of simulated receivers: receivers one after another on a
// stable port and on a device that is re-plugged for each receiver, the record of each update,
// a failed update that the port survives, Ctrl+C during a transfer. Every port is a
// pseudo-terminal (through a link in a temporary folder) mapped in a temporary Ports group; no
// test opens a real serial device.

#include <gtest/gtest.h>

#include "MinisignTool.h"
#include "StationFixture.h"

using namespace std::chrono_literals;

namespace {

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
    ExpectEventTimes(events);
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
                               return PatternFound(line, R"(^COM1 .* 2 +1 +1 +0 )");
                           }),
              lines.end())
        << velnor.Output();
    EXPECT_EQ(lines.back().rfind("1903   H      1          1       0", 0), 0u) << velnor.Output();
}

// A station given its trusted key in the settings takes a folder signed by it; each record names
// the key and the release.
TEST_F(StationTest, RecordsOfASignedFolderNameItsKeyAndRelease) {
    const std::filesystem::path firmware = folder_ / "firmware";
    std::filesystem::copy(BuiltFirmware(), firmware);
    const CMinisignKeys keys(folder_ / "keys", "release");
    keys.SignFolder(firmware, "Velnor firmware 6.5.2");
    StartSim({"--receivers", "1", "--board", "1903"}, 1);
    SettingsFolderTest::WritePorts({{1, LinkPath(1)}},
                                   "[Firmware]\nTrustedKey=" + keys.PublicKey().string() + "\n");
    CVelnorProcess velnor(
        {"station", "--firmware", firmware.string(), "--log", log_.string(), "COM1"},
        Environment());
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 1; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    velnor.Signal(SIGTERM);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 0) << velnor.Output() << velnor.Errors();
    const std::vector<JsonValue> records = ParseRecords(ReadText(log_));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["result"].String(), "completed");
    EXPECT_EQ(records[0]["key_id"].String(), keys.KeyId());
    EXPECT_EQ(records[0]["release"].String(), "Velnor firmware 6.5.2");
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

}  // namespace
