// velnor station's record for traceability and what it says on its lines: a station started
// again on its log numbers its receivers on and counts on (a schema 1 record among them, a
// damaged line skipped with one warning); the records carry the tool, the receiver's reply and
// banner and the tags; plain lines begin with the time and a receiver's end says PASS or FAIL.
// The end-of-update program is handed each record, and one that hangs is killed and noted; a stop
// does not wait on runs that hang, and notes what it cut short; a program that can never run is
// refused before the station starts.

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

// The lines of a log: its records, and its notes (lines with a `kind`).
struct LogLines {
    std::vector<JsonValue> records;
    std::vector<JsonValue> notes;
};

LogLines SplitLog(const std::string& text) {
    LogLines split;
    std::string records;
    for (const std::string& line : Lines(text)) {
        if (line.find(R"("kind":)") == std::string::npos) {
            records += line + "\n";
        } else {
            split.notes.push_back(ParseJson(line));
        }
    }
    split.records = ParseRecords(records);
    return split;
}

// Runs that hang, each with a day to end: a stop waits for them a few seconds all in all (or not
// at all at a second signal), kills the one going, runs none of those waiting, and the log notes
// each, though no record of the port follows.
TEST_F(StationTest, AStopCutsShortTheRunsThatHangAndTheLogNotesThem) {
    const std::vector<std::vector<int>> kSignals{{SIGINT}, {SIGINT, SIGTERM}};
    StartSim({"--receivers", "2", "--gap-ms", "2500", "--boards", "1903,TM3A"}, 1);
    StartSim({"--receivers", "2", "--gap-ms", "2500", "--boards", "1903,TM3A"}, 2);
    WritePorts(2);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        const std::string port = "COM" + std::to_string(i + 1);
        log_ = folder_ / (port + ".jsonl");
        const std::filesystem::path seen = folder_ / (port + "-seen");
        const std::string hook = "sh -c 'cat >> \"$0\"; exec sleep 86400' " + seen.string();
        CVelnorProcess velnor({"station", "--log", log_.string(), "--on-result", hook,
                               "--on-result-timeout", "86400", port},
                              Environment());
        // Both records are written; the first run hangs, the second waits for it.
        ASSERT_TRUE(WaitUntil([&] { return RecordCount() >= 2 && !ReadText(seen).empty(); },
                              kBenchDeadline))
            << velnor.Output() << velnor.Errors();
        for (const int signal : kSignals[i]) {
            velnor.Signal(signal);
        }
        ASSERT_EQ(velnor.Wait(kEndDeadline), 0) << port << velnor.Output() << velnor.Errors();

        const LogLines log = SplitLog(ReadText(log_));
        ASSERT_EQ(log.records.size(), 2u) << port;
        ASSERT_EQ(log.notes.size(), 1u) << port;
        const JsonValue& note = log.notes[0];
        EXPECT_EQ(note["kind"].String(), "hook-failure");
        EXPECT_EQ(note["port"].String(), port);
        EXPECT_EQ(note["hook_failure"].String(),
                  "receiver 1: sh was still running when the station stopped and was killed; "
                  "receiver 2: sh was not run: the station stopped first")
            << port;
        EXPECT_NE(velnor.Errors().find("velnor: waiting up to 5.0 s for 2 --on-result runs to end; "
                                       "Ctrl+C again stops them at once"),
                  std::string::npos)
            << port << velnor.Errors();
        EXPECT_NE(velnor.Errors().find("--on-result for receiver 2: sh was not run: the station "
                                       "stopped first"),
                  std::string::npos)
            << port << velnor.Errors();
    }
}

// A command that can never run (an empty word, a program that is not there, a file that may not
// be executed) would fail at every record: it is refused before anything starts, with what to do,
// whether given on the command line or in a configuration file.
TEST_F(StationTest, AnOnResultThatCanNeverRunIsRefusedAtStart) {
    const std::string plain = (folder_ / "plain").string();
    std::ofstream(plain) << "#!/bin/sh\n";
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write);
    const std::string missing = (folder_ / "missing").string();
    const std::string config = (folder_ / "bench.conf").string();
    struct Case {
        std::vector<std::string> options;  // none: the configuration file's OnResult
        std::string onResult;              // the file's OnResult, for a case without options
        std::string error;
    };
    const Case kCases[] = {
        {{"--on-result", "'' --now"}, "",
         "velnor: error: --on-result: the program's name (the first word) is empty; give the "
         "program to run"},
        {{"--on-result", "velnor-no-such-hook --now"}, "",
         "velnor: error: --on-result: the program velnor-no-such-hook is not found in PATH; give "
         "its full path (with a '/'), or install it"},
        {{"--on-result", plain}, "",
         "velnor: error: --on-result: the program " + plain +
             " is not an executable file; make it executable (chmod +x) or give another program"},
        {{}, "'' --now",
         "velnor: error: " + config +
             ":3: OnResult: --on-result: the program's name (the first word) is empty; give the "
             "program to run"},
        {{}, missing,
         "velnor: error: " + config + ":3: OnResult: the program " + missing +
             " does not exist; give the path of a program"},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> arguments{"station", "--log", log_.string()};
        if (c.options.empty()) {
            std::ofstream(config, std::ios::trunc)
                << "[Station]\nPort=COM1\nOnResult=" << c.onResult << "\n";
            arguments.insert(arguments.end(), {"--config", config});
        } else {
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            arguments.push_back("COM1");
        }
        CVelnorProcess velnor(arguments, Environment());
        EXPECT_EQ(velnor.Wait(kEndDeadline), 2) << c.error;
        EXPECT_NE(velnor.Errors().find(c.error + "\n"), std::string::npos) << velnor.Errors();
        EXPECT_FALSE(std::filesystem::exists(log_)) << c.error;
    }
}

}  // namespace
