// velnor identify and velnor update --expect-board against simulated receivers: what an update
// would do with each receiver, told without a block sent; a board the port was not told to
// expect, refused before anything is sent to it.

#include "CliFixture.h"

namespace {

// What a simulated receiver heard besides the probes: nothing, and the line never left 9600.
void ExpectOnlyProbes(std::map<std::string, std::string> summary, const std::string& port) {
    EXPECT_EQ(summary["transfers"], "0") << port;
    EXPECT_EQ(summary["stray_blocks"], "0") << port;
    EXPECT_EQ(summary["frames"], summary["probes"]) << port;
    EXPECT_EQ(summary["line_speeds"], "9600") << port;
}

// A known board with a reply after its code and a boot banner, an old spelling the catalogue
// normalises (a 115200-baud board), and a board the catalogue does not know: every port answers.
TEST_F(CliTest, IdentifyTellsWhatAnUpdateWouldDoAndSendsOnlyProbes) {
    StartReceivers({{"--board-text", "1903 V2.01\x1b[2J", "--banner", "--ignore-probes", "2"},
                    {"--board", "19S5"},
                    {"--board", "ZZ99"}});
    const VelnorRun run = Run({"identify", "--wait", "20", "COM1", "COM2", "COM3"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    for (std::size_t i = 0; i < 3; ++i) {
        ExpectOnlyProbes(StopReceiver(i), "COM" + std::to_string(i + 1));
    }
    const std::string first = "COM1 (" + sims_[0]->DevicePath() +
                              "): board 1903\n"
                              "  model PV8, image H at 9600 baud, 615 blocks, 79335 bytes\n"
                              "  H sha256 ";
    EXPECT_NE(run.output.find(first), std::string::npos) << run.output;
    // The reply's control bytes are escaped, never sent to the terminal.
    EXPECT_NE(run.output.find("  reply \"V2.01\\x1B[2J\"\n  banner \"BootVer: 1.2\"\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("): board 1955 (reported as 19S5)\n"
                              "  model PV9m/PV8m/PV80m, image J at 115200 baud"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("): board ZZ99\n  not in the catalogue"), std::string::npos)
        << run.output;
}

// --json: one object per port; a silent port is no answer, and the run's status says so.
TEST_F(CliTest, IdentifyJsonNamesTheSilentPort) {
    StartReceivers(
        {{"--board", "1300", "--banner"}, {"--board", "1903", "--ignore-probes", "1000000"}});
    const VelnorRun run =
        Run({"identify", "--json", "--wait", "2", "COM1", "COM2"}, kShortRunDeadline);
    ASSERT_EQ(run.status, 1) << run.output << run.errors;
    ExpectOnlyProbes(StopReceiver(0), "COM1");
    ExpectOnlyProbes(StopReceiver(1), "COM2");
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    const JsonValue dual = ParseJson(lines[0]);
    EXPECT_EQ(dual["schema"].Number(), 1);
    EXPECT_EQ(dual["port"].String(), "COM1");
    EXPECT_TRUE(dual["answered"].Bool());
    EXPECT_EQ(dual["board"].String(), "1300");
    EXPECT_EQ(dual["reported_board"].String(), "1300");
    EXPECT_FALSE(dual["normalised"].Bool());
    EXPECT_TRUE(dual["known"].Bool());
    EXPECT_EQ(dual["label"].String(), "PV8R");
    EXPECT_EQ(dual["image"].String(), "dual");
    EXPECT_EQ(dual["baud"].Number(), 115200);
    EXPECT_GT(dual["blocks"].Number(), 0);
    EXPECT_EQ(dual["sha256"].Items().size(), 2u);
    EXPECT_TRUE(dual["key_id"].IsNull());
    EXPECT_EQ(dual["reply"].String(), "");
    EXPECT_EQ(dual["banner"].String(), "BootVer: 1.2");
    const JsonValue silent = ParseJson(lines[1]);
    EXPECT_EQ(silent["port"].String(), "COM2");
    EXPECT_FALSE(silent["answered"].Bool());
    EXPECT_EQ(silent["reason"].String(), "no-answer");
    EXPECT_NE(silent["message"].String().find("did not answer the probes"), std::string::npos);
}

// Codes are compared after normalisation and without regard to case: "19s5" expects a receiver
// that reports 19S5; the other board is refused after its identification, nothing sent to it.
TEST_F(CliTest, UpdateRefusesABoardItWasNotToldToExpect) {
    StartReceivers({{"--board", "19S5"}, {"--board", "TM3A"}});
    const VelnorRun run = Run({"update", "--json", "--expect-board", "1903,19s5", "COM1", "COM2"});
    ASSERT_EQ(run.status, 1) << run.output << run.errors;
    std::map<std::string, std::string> matching = StopReceiver(0);
    EXPECT_EQ(matching["transfers"], "1");
    ExpectOnlyProbes(StopReceiver(1), "COM2");
    const std::vector<JsonValue> events = ParseEvents(run.output);
    const JsonValue* completed = SummaryOf(events, "COM1");
    ASSERT_NE(completed, nullptr) << run.output;
    EXPECT_EQ((*completed)["result"].String(), "completed") << run.output;
    const std::vector<JsonValue> refused = EventsOf(events, "COM2");
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.back()["event"].String(), "failed") << run.output;
    EXPECT_EQ(refused.back()["reason"].String(), "unexpected-board");
    EXPECT_NE(refused.back()["message"].String().find(
                  "COM2: the receiver reports board TM3A, not a board this port expects "
                  "(--expect-board 1903,1955). Nothing was sent to it"),
              std::string::npos)
        << run.output;
}

}  // namespace
