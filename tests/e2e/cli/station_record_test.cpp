// velnor station's record for traceability and what it says on its lines: a station started
// again on its log numbers its receivers on and counts on (a schema 1 record among them, a
// damaged line skipped with one warning); the records carry the tool, the receiver's reply and
// banner and the tags; plain lines begin with the time and a receiver's end says PASS or FAIL.
// The end-of-update program is handed each record, and one that hangs is killed and noted.

#include <gtest/gtest.h>

#include "StationFixture.h"

using namespace std::chrono_literals;

namespace {

const std::string kStamped = R"(^\d\d:\d\d:\d\d .+)";

TEST_F(StationTest, ARestartCountsOnAndEveryPlainLineHasItsTime) {
    std::ofstream(log_)
        << R"({"schema":1,"time":"2026-12-15T14:03:07.125Z","host":"h","port":"COM1",)"
        << R"("receiver":3,"device":{"address":"/d"},"board":"1903","image":"H",)"
        << R"("result":"completed"})"
        << "\n"
        << "{\"schema\":1,\"port\":\"COM1\",\"rec\n";
    // A known board that says more than its code, then a board no catalogue knows.
    StartSim({"--receivers", "2", "--gap-ms", "2500", "--boards", "1903,ZZ99", "--banner"}, 1);
    WritePorts(1);
    CVelnorProcess velnor({"station", "--log", log_.string(), "--tag", "operator=Li \"Wei\"",
                           "--tag", "lot=L-42", "COM1"},
                          Environment());
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 4; }, kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    velnor.Signal(SIGTERM);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 1) << velnor.Output() << velnor.Errors();

    const std::string text = ReadText(log_);
    const std::vector<JsonValue> records =
        ParseRecords(text.substr(text.find('\n', text.find('\n') + 1) + 1));
    ASSERT_EQ(records.size(), 2u) << text;
    EXPECT_EQ(records[0]["receiver"].Number(), 4);
    EXPECT_EQ(records[0]["result"].String(), "completed");
    EXPECT_EQ(records[0]["reply"].String(), "1903");
    EXPECT_EQ(records[0]["banner"].String(), "BootVer: 1.2");
    EXPECT_EQ(records[1]["receiver"].Number(), 5);
    EXPECT_EQ(records[1]["reason"].String(), "unknown-board");
    // A refused board's reply is kept too: it is what the engineer needs to read.
    EXPECT_EQ(records[1]["reply"].String(), "ZZ99");
    for (const JsonValue& record : records) {
        EXPECT_EQ(record["tags"]["operator"].String(), "Li \"Wei\"");
        EXPECT_EQ(record["tags"]["lot"].String(), "L-42");
        EXPECT_EQ(record["stable_port"].String(), LinkPath(1));
    }

    // One warning for the damaged line, one word on what the log held.
    const std::string errors = velnor.Errors();
    EXPECT_NE(errors.find("velnor: warning: 1 line of the log " + log_.string() +
                          " could not be read (damaged, or written by a newer velnor) and is "
                          "not counted"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("velnor: the log holds 1 record; the counts and receiver numbers go on"),
              std::string::npos)
        << errors;

    // Every line before the summary begins with its time, on both outputs.
    const std::vector<std::string> lines = Lines(velnor.Output());
    const auto summary = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("PORT ", 0) == 0;
    });
    ASSERT_NE(summary, lines.end()) << velnor.Output();
    for (auto line = lines.begin(); line != summary; ++line) {
        EXPECT_TRUE(MatchesWhole(*line, kStamped)) << *line;
    }
    for (const std::string& line : Lines(errors)) {
        EXPECT_TRUE(MatchesWhole(line, kStamped)) << line;
    }
    const auto has = [&](const std::string& pattern) {
        return std::any_of(lines.begin(), summary, [&](const std::string& line) {
            return PatternFound(line, pattern);
        });
    };
    EXPECT_TRUE(has(R"(^\S+ PASS COM1: receiver 4: completed)")) << velnor.Output();
    EXPECT_TRUE(has(R"(^\S+ FAIL COM1: receiver 5: failed: unknown-board ZZ99)"))
        << velnor.Output();
    // No colour and no bell where the output is no terminal.
    EXPECT_EQ(velnor.Output().find('\x1b'), std::string::npos);
    EXPECT_EQ(velnor.Output().find('\a'), std::string::npos);

    // This run's counts, then the same since the log began: 3 receivers on COM1.
    const std::string output = velnor.Output();
    const std::size_t since = output.find("\nSince the log began:\n");
    ASSERT_NE(since, std::string::npos) << output;
    EXPECT_TRUE(PatternFound(output.substr(0, since), R"(\nCOM1 .* 2 +1 +1 +0 )"))
        << output;
    EXPECT_TRUE(PatternFound(output.substr(since), R"(\nCOM1 .* 3 +2 +1 +0 )"))
        << output;
}

// The end-of-update program gets each record once it is written; one that hangs is killed, the
// operator hears of it at once, and the port's next record notes it. The port goes on meanwhile.
TEST_F(StationTest, AHookThatHangsIsKilledAndNotedInTheNextRecord) {
    const std::filesystem::path seen = folder_ / "seen";
    StartSim({"--receivers", "2", "--gap-ms", "2500", "--boards", "1903,TM3A"}, 1);
    WritePorts(1);
    // The first run takes its record and hangs; the second takes its record and ends.
    const std::string hook =
        "sh -c 'cat >> \"$0\"; [ $(wc -l < \"$0\") -gt 1 ] || sleep 60' " + seen.string();
    CVelnorProcess velnor({"station", "--json", "--log", log_.string(), "--on-result", hook,
                           "--on-result-timeout", "1", "COM1"},
                          Environment());
    ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 2 && Lines(ReadText(seen)).size() >= 2; },
                          kBenchDeadline))
        << velnor.Output() << velnor.Errors();
    velnor.Signal(SIGINT);
    ASSERT_EQ(velnor.Wait(kEndDeadline), 0) << velnor.Output() << velnor.Errors();

    const std::vector<JsonValue> records = ParseRecords(ReadText(log_));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0]["hook_failure"].IsNull());
    EXPECT_EQ(records[1]["hook_failure"].String(),
              "receiver 1: sh did not end within 1 s and was killed");
    EXPECT_EQ(Lines(ReadText(seen)), Lines(ReadText(log_)));

    std::vector<JsonValue> failures;
    for (const JsonValue& event : ParseLines(velnor.Output())) {
        if (event["event"].String() == "hook-failed") {
            failures.push_back(event);
        }
    }
    ASSERT_EQ(failures.size(), 1u) << velnor.Output();
    EXPECT_EQ(failures[0]["message"].String(),
              "receiver 1: sh did not end within 1 s and was killed");
    EXPECT_NE(velnor.Errors().find("velnor: warning: COM1: --on-result for receiver 1: sh did not "
                                   "end within 1 s and was killed"),
              std::string::npos)
        << velnor.Errors();
}

}  // namespace
