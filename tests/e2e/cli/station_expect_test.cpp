// velnor station --expect-board against a bench of simulated receivers on a pseudo-terminal:
// the receiver of another board is recorded and nothing is sent to it.

#include <gtest/gtest.h>

#include "StationFixture.h"

using namespace std::chrono_literals;

namespace {

// The station records the receiver of another board as failed (unexpected-board) with no block
// sent, waits for it to go, and updates the next receiver, of the board it expects.
TEST_F(StationTest, AReceiverOfAnotherBoardIsRecordedAndNotUpdated) {
    StartSim({"--receivers", "2", "--gap-ms", "2500", "--boards", "TM3A,1903"}, 1);
    WritePorts(1);
    CVelnorProcess velnor({"station", "--expect-board", "1903", "--log", log_.string(), "COM1"},
                          Environment());
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 2; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    velnor.Signal(SIGTERM);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 1) << velnor.Output() << velnor.Errors();
    std::map<std::string, std::string> served = CSimProcess::ParseSummary(sims_[0]->Stop());
    EXPECT_EQ(served["receiver.1.transfers"], "0");
    EXPECT_EQ(served["receiver.2.transfers"], "1");
    const std::vector<JsonValue> records = ParseRecords(ReadText(log_));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["board"].String(), "TM3A");
    EXPECT_EQ(records[0]["result"].String(), "failed");
    EXPECT_EQ(records[0]["reason"].String(), "unexpected-board");
    EXPECT_EQ(records[0]["blocks_sent"].Number(), 0);
    EXPECT_EQ(records[1]["board"].String(), "1903");
    EXPECT_EQ(records[1]["result"].String(), "completed");
    EXPECT_NE(velnor.Errors().find("COM1: receiver 1: the receiver reports board TM3A, not a "
                                   "board this port expects (--expect-board 1903)"),
              std::string::npos)
        << velnor.Errors();
}

}  // namespace
