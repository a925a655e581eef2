// velnor station --expect-board against a bench of simulated receivers on a pseudo-terminal:
// the receiver of another board is recorded and nothing is sent to it.

#include <gtest/gtest.h>

#include "StationFixture.h"

using namespace std::chrono_literals;

namespace {

// The station records the receiver of another board as failed (unexpected-board) with nothing
// sent to it, and waits for it to go: its boot loader still answering is never taken as a new
// receiver. The receiver of the board expected, on the next port, is updated.
TEST_F(StationTest, AReceiverOfAnotherBoardIsRecordedAndNotUpdated) {
    StartSim({"--board", "TM3A"}, 1);
    StartSim({"--board", "1903"}, 2);
    WritePorts(2);
    CVelnorProcess velnor(
        {"station", "--expect-board", "1903", "--log", log_.string(), "COM1", "COM2"},
        Environment());
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 2; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    // The refused receiver goes on answering the probes: no further record may come.
    std::this_thread::sleep_for(1500ms);
    velnor.Signal(SIGTERM);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 1) << velnor.Output() << velnor.Errors();
    std::map<std::string, std::string> refused = CSimProcess::ParseSummary(sims_[0]->Stop());
    EXPECT_EQ(refused["transfers"], "0");
    EXPECT_EQ(refused["frames"], refused["probes"]);
    EXPECT_EQ(refused["line_speeds"], "9600");
    EXPECT_EQ(CSimProcess::ParseSummary(sims_[1]->Stop())["transfers"], "1");
    const std::vector<JsonValue> records = ParseRecords(ReadText(log_));
    ASSERT_EQ(records.size(), 2u) << ReadText(log_);
    for (const JsonValue& record : records) {
        if (record["port"].String() == "COM1") {
            EXPECT_EQ(record["board"].String(), "TM3A");
            EXPECT_EQ(record["result"].String(), "failed");
            EXPECT_EQ(record["reason"].String(), "unexpected-board");
            EXPECT_EQ(record["blocks_sent"].Number(), 0);
        } else {
            EXPECT_EQ(record["board"].String(), "1903");
            EXPECT_EQ(record["result"].String(), "completed");
        }
    }
    EXPECT_NE(velnor.Errors().find("COM1: receiver 1: the receiver reports board TM3A, not a "
                                   "board this port expects (--expect-board 1903)"),
              std::string::npos)
        << velnor.Errors();
}

}  // namespace
