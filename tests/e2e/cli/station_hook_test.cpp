// velnor station's end-of-update program (--on-result) at the edges: a stop does not wait on runs
// that hang, and the log notes what it cut short though no record follows; a program that can
// never run is refused before the station starts.

#include <gtest/gtest.h>

#include "StationFixture.h"

using namespace std::chrono_literals;

namespace {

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
    std::filesystem::permissions(
        plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string missing = (folder_ / "missing").string();
    const std::string config = (folder_ / "bench.conf").string();
    struct Case {
        std::vector<std::string> options;  // none: the configuration file's OnResult
        std::string onResult;              // the file's OnResult, for a case without options
        std::string error;
    };
    const Case kCases[] = {
        {{"--on-result", "'' --now"},
         "",
         "velnor: error: --on-result: the program's name (the first word) is empty; give the "
         "program to run"},
        {{"--on-result", "velnor-no-such-hook --now"},
         "",
         "velnor: error: --on-result: the program velnor-no-such-hook is not found in PATH; give "
         "its full path (with a '/'), or install it"},
        {{"--on-result", plain},
         "",
         "velnor: error: --on-result: the program " + plain +
             " is not an executable file; make it executable (chmod +x) or give another program"},
        {{},
         "'' --now",
         "velnor: error: " + config +
             ":3: OnResult: --on-result: the program's name (the first word) is empty; give the "
             "program to run"},
        {{},
         missing,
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
