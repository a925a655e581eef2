// The station as a library: a front end starts it on a port, polls it, and is told everything
// through its report. Two receivers, one after another on one port, are each updated, reported
// and recorded, and the station writes nothing of its own to standard output or error. A stop
// during an update ends it as interrupted, reported and recorded like any other.

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "FileSizeLimit.h"
#include "sim/SimProcess.h"
#include "station/Station.h"

using namespace std::chrono_literals;

namespace {

// Only stops a broken run from hanging the suite.
constexpr auto kDeadline = 90s;

class CRecordingReport final : public IStationReport {
public:
    struct Entry {
        std::string port;
        StationEventKind kind;
        std::uint64_t receiver;
        std::string board;
        bool logRefused;
    };

    void OnPortEvent(const std::string& port, const CStationPort::Event& event) override {
        entries.push_back({port, event.kind, event.status.receiver, event.status.update.boardCode,
                           event.logRefused});
    }
    void OnDeviceLeftOut(const std::string& path) override { leftOut.push_back(path); }

    std::size_t Count(StationEventKind kind) const {
        std::size_t count = 0;
        for (const Entry& entry : entries) {
            count += entry.kind == kind ? 1 : 0;
        }
        return count;
    }
    // The milestones, progress left out: "probing 1", "identified 1 1903", ...
    std::vector<std::string> Milestones() const {
        std::vector<std::string> milestones;
        for (const Entry& entry : entries) {
            if (entry.kind == StationEventKind::Progress) {
                continue;
            }
            std::string text = StationEventName(entry.kind);
            text += " " + std::to_string(entry.receiver);
            if (entry.kind == StationEventKind::Identified ||
                entry.kind == StationEventKind::Completed) {
                text += " " + entry.board;
            }
            milestones.push_back(text + (entry.logRefused ? " (not in the log)" : ""));
        }
        return milestones;
    }

    std::vector<Entry> entries;
    std::vector<std::string> leftOut;
};

std::vector<std::string> LogLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class StationLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("station-library-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        log_ = folder_ / "station.jsonl";
        ASSERT_EQ(log.Open(log_.string()), "");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Polls as a front end does until `done` holds; false at the deadline.
    template <typename Done>
    bool PollUntil(CStation& station, Done done) {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            station.Poll(report);
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    std::filesystem::path folder_;
    std::filesystem::path log_;
    CStationLog log;
    CRecordingReport report;
    std::atomic<int> news{0};
};

TEST_F(StationLibraryTest, ReceiverAfterReceiverIsReportedAndRecordedWithoutPrinting) {
    CSimProcess sim({"--receivers", "2", "--gap-ms", "2500", "--boards", "1903,TM3A"});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<StationPortStatus> totals;
    {
        CStation station(StationOptions{}, log, [this] { ++news; });
        station.Start({{"bench", 1, sim.DevicePath()}}, report);
        EXPECT_TRUE(PollUntil(station, [&] {
            return report.Count(StationEventKind::Completed) == 2 &&
                   report.Count(StationEventKind::ReceiverGone) == 2;
        }));
        station.Stop();
        EXPECT_TRUE(PollUntil(station, [&] { return station.Ended(); }));
        station.Join(report);
        totals = station.Totals();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_GT(news.load(), 0);
    const std::vector<std::string> expected{
        "connecting 0",    "probing 1", "identified 1 1903", "completed 1 1903",
        "receiver-gone 1", "probing 2", "identified 2 TM3A", "completed 2 TM3A",
        "receiver-gone 2", "probing 3"};
    const std::vector<std::string> milestones = report.Milestones();
    ASSERT_GE(milestones.size(), expected.size()) << testing::PrintToString(milestones);
    EXPECT_EQ(std::vector<std::string>(milestones.begin(), milestones.begin() + 10), expected);
    for (const auto& entry : report.entries) {
        EXPECT_EQ(entry.port, "bench");
    }

    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].completed, 2u);
    EXPECT_EQ(totals[0].failed + totals[0].interrupted, 0u);
    EXPECT_EQ(totals[0].boards.at("1903").completed, 1u);
    EXPECT_EQ(totals[0].boards.at("TM3A").completed, 1u);
    EXPECT_TRUE(StationSucceeded(totals));

    const std::vector<std::string> records = LogLines(log_);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].find(R"("board":"1903")"), std::string::npos) << records[0];
    EXPECT_NE(records[1].find(R"("board":"TM3A")"), std::string::npos) << records[1];
}

TEST_F(StationLibraryTest, AStopDuringAnUpdateIsReportedAndRecordedAsInterrupted) {
    // Paced at the line's speed: the update lasts long enough to be stopped in the middle.
    CSimProcess sim({"--receivers", "1", "--board", "1903", "--pace", "9600"});
    std::vector<StationPortStatus> totals;
    {
        CStation station(StationOptions{}, log, [this] { ++news; });
        station.Start({{"bench", 1, sim.DevicePath()}}, report);
        ASSERT_TRUE(
            PollUntil(station, [&] { return report.Count(StationEventKind::Progress) > 0; }));
        station.Stop();
        EXPECT_TRUE(PollUntil(station, [&] { return station.Ended(); }));
        station.Join(report);
        totals = station.Totals();
    }
    EXPECT_EQ(report.Count(StationEventKind::Failed), 1u);
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].interrupted, 1u);
    EXPECT_FALSE(StationSucceeded(totals));
    const std::vector<std::string> records = LogLines(log_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find(R"("result":"interrupted")"), std::string::npos) << records[0];
}

// A record the log refuses (the file may grow no more, as on a full disk): the update's event
// says so and is followed by log-failed, the port stops, and the update is in no count, which
// holds what the log holds.
TEST_F(StationLibraryTest, ARecordTheLogRefusedIsToldSoAndNotCounted) {
    CSimProcess sim({"--receivers", "1", "--board", "1903"});
    std::vector<StationPortStatus> totals;
    {
        CStation station(StationOptions{}, log, [this] { ++news; });
        const CFileSizeLimit full(0);
        station.Start({{"bench", 1, sim.DevicePath()}}, report);
        EXPECT_TRUE(PollUntil(station, [&] { return station.Ended(); }));
        station.Join(report);
        totals = station.Totals();
    }
    const std::vector<std::string> milestones = report.Milestones();
    const std::vector<std::string> expected{"connecting 0", "probing 1", "identified 1 1903",
                                            "completed 1 1903 (not in the log)", "log-failed 1"};
    EXPECT_EQ(milestones, expected) << testing::PrintToString(milestones);
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].completed + totals[0].failed + totals[0].interrupted, 0u);
    EXPECT_TRUE(totals[0].boards.empty());
    EXPECT_NE(totals[0].logError.find("File too large"), std::string::npos) << totals[0].logError;
    EXPECT_FALSE(StationSucceeded(totals));
    EXPECT_TRUE(LogLines(log_).empty());
}

// A station started again on its log counts on: its receivers are numbered on from the log's
// (a record of schema 1 among them, a damaged line skipped), and its counts since the log began
// add this run's to the log's. Each record goes to the end-of-update program once it is written;
// the program's failure is reported at once, and as no record of the port follows, it reaches
// the log as a note when the station ends (a note the next run passes over as no record).
TEST_F(StationLibraryTest, ARestartCountsOnAndTheHookSeesEveryRecord) {
    std::ofstream(log_, std::ios::app)
        << R"({"schema":1,"time":"2026-12-15T14:03:07.125Z","host":"h","port":"bench",)"
        << R"("receiver":5,"device":{"address":"/dev/x"},"board":"1903","image":"H",)"
        << R"("result":"completed"})"
        << "\n{\"schema\":2,\"port\":\"be\n";
    const std::filesystem::path seen = folder_ / "seen";
    StationOptions options;
    options.toolVersion = "6.5.2";
    options.tags = {{"lot", "L-42"}};
    // Takes the record, then fails: every run is a failure to report.
    options.resultHook = {"sh", "-c", "cat >> \"$0\"; exit 4", seen.string()};
    for (int run = 1; run <= 2; ++run) {
        CSimProcess sim({"--receivers", "1", "--board-text", "TM3A V3", "--banner"});
        StationHistory history = ReadStationHistory(log_.string());
        EXPECT_EQ(history.unreadable, 1u);
        EXPECT_EQ(history.records, static_cast<std::uint64_t>(run));
        std::vector<StationPortStatus> since;
        {
            CStation station(options, log, [this] { ++news; });
            station.CarryOn(std::move(history));
            station.Start({{"bench", 1, sim.DevicePath()}}, report);
            EXPECT_TRUE(PollUntil(station, [&] {
                return report.Count(StationEventKind::Completed) == static_cast<std::size_t>(run) &&
                       report.Count(StationEventKind::HookFailed) == static_cast<std::size_t>(run);
            }));
            station.Stop();
            EXPECT_TRUE(PollUntil(station, [&] { return station.Ended(); }));
            station.Join(report);
            since = station.SinceLogBegan();
        }
        ASSERT_EQ(since.size(), 1u);
        EXPECT_EQ(since[0].completed, static_cast<std::uint64_t>(run + 1));
        EXPECT_EQ(since[0].boards.at("1903").completed, 1u);
        EXPECT_EQ(since[0].boards.at("TM3A").completed, static_cast<std::uint64_t>(run));
        EXPECT_EQ(since[0].receiver, static_cast<std::uint64_t>(5 + run));
    }
    const std::vector<std::string> written = LogLines(log_);
    ASSERT_EQ(written.size(), 6u);
    // Each run wrote its record, then the note of its hook's failure.
    std::vector<std::string> lines(written.begin(), written.begin() + 2);
    for (std::size_t i = 2; i < written.size(); i += 2) {
        lines.push_back(written[i]);
        const std::string& note = written[i + 1];
        EXPECT_NE(note.find(R"("kind":"hook-failure")"), std::string::npos) << note;
        EXPECT_NE(note.find(R"("hook_failure":"receiver )" + std::to_string(5 + i / 2) +
                            R"(: sh exited with status 4")"),
                  std::string::npos)
            << note;
    }
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& record = lines[i];
        EXPECT_NE(record.find(R"("schema":3,)"), std::string::npos) << record;
        EXPECT_NE(record.find(R"("receiver":)" + std::to_string(4 + i) + ","), std::string::npos)
            << record;
        EXPECT_NE(record.find(R"("tool":{"version":"6.5.2","commit":null})"), std::string::npos);
        EXPECT_NE(record.find(R"("tags":{"lot":"L-42"})"), std::string::npos) << record;
        EXPECT_NE(record.find(R"("reply":"TM3A V3","banner":"BootVer: 1.2")"), std::string::npos)
            << record;
        // Each run's hook failed after its record was written: its note, not a record, says so.
        EXPECT_NE(record.find(R"("hook_failure":null)"), std::string::npos) << record;
    }
    // Every record reached the program whole, in order.
    std::ifstream in(seen);
    std::vector<std::string> handed;
    for (std::string line; std::getline(in, line);) {
        handed.push_back(line);
    }
    EXPECT_EQ(handed, std::vector<std::string>(lines.begin() + 2, lines.end()));
}

// A port's hook failure is noted in the port's next record; the failure of its last receiver's
// run, which no record follows, reaches the log as a note when the station ends.
TEST_F(StationLibraryTest, AHookFailureIsNotedInThePortsNextRecord) {
    CSimProcess sim({"--receivers", "2", "--gap-ms", "2500", "--boards", "1903,1903"});
    StationOptions options;
    options.resultHook = {(folder_ / "no-such-program").string()};
    {
        CStation station(options, log, [this] { ++news; });
        station.Start({{"bench", 1, sim.DevicePath()}}, report);
        EXPECT_TRUE(PollUntil(station, [&] {
            return report.Count(StationEventKind::Completed) == 2 &&
                   report.Count(StationEventKind::HookFailed) == 2;
        }));
        station.Stop();
        EXPECT_TRUE(PollUntil(station, [&] { return station.Ended(); }));
        station.Join(report);
    }
    const std::vector<std::string> records = LogLines(log_);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NE(records[0].find(R"("hook_failure":null)"), std::string::npos) << records[0];
    EXPECT_NE(records[1].find(R"("hook_failure":"receiver 1: )" +
                              (folder_ / "no-such-program").string() + R"( was not found")"),
              std::string::npos)
        << records[1];
    EXPECT_NE(records[2].find(R"("kind":"hook-failure")"), std::string::npos) << records[2];
    EXPECT_NE(records[2].find(R"("hook_failure":"receiver 2: )" +
                              (folder_ / "no-such-program").string() + R"( was not found")"),
              std::string::npos)
        << records[2];
    // Read back, the note counts no receiver and is no damage.
    const StationHistory history = ReadStationHistory(log_.string());
    EXPECT_EQ(history.records, 2u);
    EXPECT_EQ(history.unreadable, 0u);
    ASSERT_EQ(history.ports.size(), 1u);
    EXPECT_EQ(history.ports[0].receiver, 2u);
    EXPECT_EQ(history.ports[0].completed, 2u);
}

}  // namespace
