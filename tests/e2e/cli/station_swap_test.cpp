// A fast operator on an RS-232 bench: the next receiver answers less than a second after the one
// before went quiet, so the line never falls silent for the second the station waits for. A
// receiver of another board is taken for what it is and updated; one of the same board cannot
// be told from the one before, and the station says so on the port and in the record instead of
// passing it over.

#include <gtest/gtest.h>

#include "StationFixture.h"

using namespace std::chrono_literals;

namespace {

struct SwapCase {
    const char* name;
    std::string boards;                // the bench's two receivers
    std::vector<std::string> results;  // the records, in order
    std::vector<std::string> reasons;  // "" for a completed one
    int exitStatus;
};

class StationSwapTest : public StationTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(StationSwapTest, TheNextReceiverIsNeverPassedOverInSilence) {
    const SwapCase& swap = GetParam();
    // 300 ms from one receiver switched off to the next answering: a probe or two unanswered.
    StartSim({"--receivers", "2", "--gap-ms", "300", "--boards", swap.boards}, 1);
    WritePorts(1);
    CVelnorProcess velnor({"station", "--json", "--log", log_.string(), "COM1"}, Environment());
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= swap.results.size(); }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    // Anything further would come within the departure's second.
    std::this_thread::sleep_for(1500ms);
    velnor.Signal(SIGINT);
    ASSERT_EQ(velnor.Wait(kEndDeadline), swap.exitStatus) << velnor.Output() << velnor.Errors();

    const std::vector<JsonValue> records = ParseRecords(ReadText(log_));
    ASSERT_EQ(records.size(), swap.results.size()) << ReadText(log_);
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]["receiver"].Number(), static_cast<double>(i + 1));
        EXPECT_EQ(records[i]["result"].String(), swap.results[i]);
        if (swap.reasons[i].empty()) {
            EXPECT_TRUE(records[i]["reason"].IsNull());
        } else {
            EXPECT_EQ(records[i]["reason"].String(), swap.reasons[i]);
        }
    }
    if (swap.exitStatus != 0) {
        EXPECT_NE(velnor.Errors().find("COM1: receiver 2: board 1903 answered again after a "
                                       "silence"),
                  std::string::npos)
            << velnor.Errors();
    }
}

INSTANTIATE_TEST_SUITE_P(
    QuickSwaps, StationSwapTest,
    ::testing::Values(
        SwapCase{"AnotherBoardIsUpdated", "1903,TM3A", {"completed", "completed"}, {"", ""}, 0},
        SwapCase{"TheSameBoardIsNamedNotPassedOver",
                 "1903,1903",
                 {"completed", "failed"},
                 {"", "receiver-unconfirmed"},
                 1}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
