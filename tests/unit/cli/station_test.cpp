// velnor station's own pieces: its command line, the record and its log file, the lines and
// events it prints, and the watch on a folder of devices.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "JsonValue.h"
#include "cli/options/CommandLine.h"
#include "cli/output/StationFormatting.h"
#include "portrun/ImageHashes.h"
#include "station/DeviceWatch.h"
#include "station/StationLog.h"
#include "station/StationRecord.h"
#include "update/images/ImageSource.h"

using namespace std::chrono_literals;

namespace {

// 2026-12-15T14:03:07.125Z, when the events of these tests happened.
const WallTime kWhen = WallTime{} + 1797343387125ms;

// Options come in both spellings, "--name value" and "--name=value", and a mix of the two must
// give the same fields as either alone.
TEST(StationCommandLineTest, Options) {
    const CommandLine line = ParseCommandLine(
        {"station", "--reply-timeout", "0.5", "--completion-timeout=20", "--log", "/var/log/v",
         "--watch", "/dev/serial/by-id/usb-*", "--watch=/dev/ttyACM*", "--json", "--firmware",
         "/fw", "--trusted-key", "/k.pub", "COM1", "--", "--odd"});
    // ASSERT ends the test here, so a refused command line shows its message rather than a run of
    // wrong fields.
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.command, CliCommand::Station);
    const StationArguments& station = line.station;
    // The bare "--" ends the options: "--odd" after it is taken as a port, where before it an
    // unknown option would be refused. Ports keep the order they were given in.
    EXPECT_EQ(station.ports, (std::vector<std::string>{"COM1", "--odd"}));
    // Seconds may carry a fraction and the field keeps it: "0.5" becomes 500 ms, not 0 or 1 s.
    EXPECT_EQ(station.blockAckWait, 500ms);
    EXPECT_EQ(station.completionWait, 20s);
    EXPECT_EQ(station.logFile, "/var/log/v");
    EXPECT_EQ(station.firmwareFolder, "/fw");
    EXPECT_EQ(station.trustedKey, "/k.pub");
    // A repeated --watch adds a pattern instead of replacing the one before.
    EXPECT_EQ(station.watchPatterns,
              (std::vector<std::string>{"/dev/serial/by-id/usb-*", "/dev/ttyACM*"}));
    EXPECT_TRUE(station.json);

    // A watch pattern alone is enough to run a station: no port is named here and there is no
    // error, while a bare "station" is refused in the next test. The timeouts fall back to 10 s
    // and 300 s, and an option that was not given leaves logFile without a value.
    const CommandLine defaults = ParseCommandLine({"station", "--watch", "/dev/ttyUSB*"});
    ASSERT_EQ(defaults.error, "");
    EXPECT_EQ(defaults.station.blockAckWait, 10s);
    EXPECT_EQ(defaults.station.completionWait, 300s);
    EXPECT_FALSE(defaults.station.logFile.has_value());
}

TEST(StationCommandLineTest, Errors) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // Each row pairs a command line with the start of its message. A missing value and an empty
    // one ("--log" at the end, "--log=") are refused alike, and a flag such as --json refuses any
    // value. The timeouts have limits at both ends and in precision: 0 is too small, and 1.0001
    // has a fourth decimal.
    const Case kCases[] = {
        {{"station"}, "velnor station needs at least one port"},
        {{"station", "--wait", "3", "COM1"}, "velnor station takes no --wait"},
        {{"station", "--reply-timeout", "0", "COM1"}, "option --reply-timeout takes seconds"},
        {{"station", "--log"}, "option --log needs a value"},
        {{"station", "--log=", "COM1"}, "option --log needs a value"},
        {{"station", "--watch", "usb-*"}, "--watch takes an absolute pattern"},
        {{"station", "--json=1", "COM1"}, "option --json takes no value"},
        {{"station", "--quiet", "COM1"}, "unknown option --quiet for velnor station"},
        {{"boards", "--firmware"}, "option --firmware needs a folder"},
        {{"boards", "--trusted-key="}, "option --trusted-key needs a minisign public key file"},
        // Every command that takes an option refuses its value in the same words.
        {{"station", "--trusted-key=", "COM1"},
         "option --trusted-key needs a minisign public key file"},
        {{"station", "--firmware"}, "option --firmware needs a folder"},
        {{"update", "COM1", "--firmware"}, "option --firmware needs a folder"},
        {{"station", "--completion-timeout=1.0001", "COM1"},
         "option --completion-timeout takes seconds above 0 and at most 86400, with at most "
         "three decimals (such as 10, 0.5 or 0.025), not \"1.0001\""},
        {{"boards", "--json=1"}, "option --json takes no value"},
        {{"update", "--trusted-key", "", "COM1"},
         "option --trusted-key needs a minisign public key file"},
    };
    for (const Case& c : kCases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        // rfind with position 0 can match only at the start, so this is a starts-with test: 0 when
        // the message begins with the expected text, npos otherwise. Rows may therefore stop
        // before the part of the message that spells out the limits.
        EXPECT_EQ(line.error.rfind(c.error, 0), 0u) << c.error << " / " << line.error;
    }
    // The boards command keeps its folder and key in fields of its own, apart from those of
    // station and update, so its parsing is checked separately.
    EXPECT_EQ(ParseCommandLine({"boards", "--firmware=/fw", "--json"}).boardsFirmware, "/fw");
    const CommandLine boards =
        ParseCommandLine({"boards", "--trusted-key", "/k.pub", "--firmware", "/fw"});
    EXPECT_EQ(boards.boardsTrustedKey, "/k.pub");
    EXPECT_EQ(boards.boardsFirmware, "/fw");
    EXPECT_EQ(ParseCommandLine({"update", "--trusted-key=/k.pub", "COM1"}).update.trustedKey,
              "/k.pub");
}

// Builds the update that the record, line and event tests share: board 1903, image H, 615 blocks
// and 79335 bytes at 9600 baud. Expected texts further down repeat these numbers, so a change here
// has to be carried through to them.
PortRunStatus Update(PortPhase phase, FailureReason reason) {
    PortRunStatus update;
    update.port = "COM1";
    update.device = "/dev/ttyUSB0";
    update.phase = phase;
    update.reason = reason;
    update.boardCode = "1903";
    update.identity = UpdateIdentity{"1903", false, "PV8", 'H', 9600, 615, 79335};
    // Called once the identity is filled in, since the digests belong to the image the identity
    // names. The tests below expect exactly one digest from it.
    NoteImageDigests(update, BuiltInImages());
    // A completed update stands at its last block, 615 of 615; in the other phases it stands
    // partway, at 200.
    update.block = phase == PortPhase::Completed ? 615 : 200;
    update.seconds = 9.5;
    return update;
}

TEST(StationRecordTest, RecordsFollowTheSchema) {
    struct Case {
        const char* name;
        PortRunStatus update;
        const char* result;
        const char* reason;  // nullptr: null
    };
    // The result depends on phase and reason together: the last two rows are both in phase Failed,
    // but the reason Interrupted turns the result from "failed" into "interrupted".
    const Case kCases[] = {
        {"completed", Update(PortPhase::Completed, FailureReason::None), "completed", nullptr},
        {"failed", Update(PortPhase::Failed, FailureReason::AckTimeout), "failed", "ack-timeout"},
        {"interrupted", Update(PortPhase::Failed, FailureReason::Interrupted), "interrupted",
         "interrupted"},
    };
    for (const Case& c : kCases) {
        StationRecord record;
        record.time = "2026-12-15T14:03:07.125Z";
        record.host = "bench-7";
        record.port = "COM1";
        record.receiver = 12;
        // The last two strings are left empty, to show below that an empty device field is written
        // as null and not as "".
        record.device = {"/dev/ttyUSB0", "/dev/serial/by-id/usb-X", "", ""};
        record.update = c.update;
        record.seconds = 9.5;
        // The record is parsed back instead of compared as text, so these checks do not depend on
        // the order or spacing of its members.
        const JsonValue json = ParseJson(FormatStationRecord(record));
        EXPECT_EQ(json["schema"].Number(), 3) << c.name;
        EXPECT_EQ(json["time"].String(), "2026-12-15T14:03:07.125Z");
        EXPECT_EQ(json["host"].String(), "bench-7");
        EXPECT_EQ(json["receiver"].Number(), 12);
        EXPECT_EQ(json["device"]["address"].String(), "/dev/ttyUSB0");
        EXPECT_EQ(json["device"]["by_id"].String(), "/dev/serial/by-id/usb-X");
        EXPECT_TRUE(json["device"]["usb_serial"].IsNull());
        EXPECT_EQ(json["board"].String(), "1903");
        EXPECT_EQ(json["image"].String(), "H");
        EXPECT_EQ(json["sha256"].Items().size(), 1u);
        // A SHA-256 digest is 32 bytes, so 64 characters in hex.
        EXPECT_EQ(json["sha256"].Items()[0].String().size(), 64u);
        // This is the size of the image, not the progress: the failed and interrupted rows stopped
        // at block 200 and still report 615.
        EXPECT_EQ(json["blocks"].Number(), 615);
        EXPECT_EQ(json["bytes"].Number(), 79335);
        EXPECT_EQ(json["seconds"].Number(), 9.5);
        EXPECT_EQ(json["result"].String(), c.result) << c.name;
        EXPECT_TRUE(json["key_id"].IsNull()) << c.name;  // the built-in images
        EXPECT_TRUE(json["release"].IsNull()) << c.name;
        // A completed record has a null reason; any other carries the short code and, beside it, a
        // message that must not be empty. The wording of the message is left open.
        if (c.reason == nullptr) {
            EXPECT_TRUE(json["reason"].IsNull()) << c.name;
        } else {
            EXPECT_EQ(json["reason"].String(), c.reason) << c.name;
            EXPECT_FALSE(json["message"].String().empty()) << c.name;
        }
    }
}

// A record of images from a signed folder names the key and the release.
TEST(StationRecordTest, ImagesFromASignedFolderNameTheirKeyAndRelease) {
    StationRecord record;
    record.update = Update(PortPhase::Completed, FailureReason::None);
    // The update is otherwise the same as in the test above, where key_id and release are null, so
    // the signature alone makes the difference.
    record.update.imageSignature = ImageSignature{"81346CDBDE6FF277", "release 6.5.2"};
    const JsonValue json = ParseJson(FormatStationRecord(record));
    EXPECT_EQ(json["key_id"].String(), "81346CDBDE6FF277");
    EXPECT_EQ(json["release"].String(), "release 6.5.2");
}

// Gives each test an empty folder of its own. The process id and the test's name are both part of
// the path, so test processes running side by side do not meet in one folder. The aliases below
// give the log tests and the watch tests their own suite names over this one fixture.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("velnor-station-unit-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run that was cut short may have left under the same name; a path
        // that does not exist is no error here.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    // Runs after a failed ASSERT too, and after the test's local logs and watches have been
    // destroyed.
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

using StationLogTest = TempFolder;

// Ports append from their own threads: every record lands whole, on a line of its own, and
// what was in the file stays.
TEST_F(StationLogTest, RecordsFromManyThreadsStayWholeLines) {
    const std::filesystem::path path = folder_ / "log.jsonl";
    // The stream is a temporary, closed at the end of this statement, so the line is in the file
    // before the log opens it.
    std::ofstream(path) << "{\"earlier\":1}\n";
    CStationLog log;
    ASSERT_EQ(log.Open(path.string()), "");
    std::vector<std::thread> ports;
    for (int port = 0; port < 4; ++port) {
        // The port number is captured by value because the loop goes on changing it; the log is
        // captured by reference and outlives the threads, which are joined below.
        ports.emplace_back([&log, port] {
            for (int i = 0; i < 25; ++i) {
                // The padding makes each record more than 3000 bytes long, so that a record
                // written in pieces would have a real chance of being cut into by another thread.
                EXPECT_EQ(log.Append("{\"port\":" + std::to_string(port) + ",\"pad\":\"" +
                                     std::string(3000, 'x') + "\"}"),
                          "");
            }
        });
    }
    for (std::thread& port : ports) {
        port.join();
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // One earlier line and 4 threads with 25 records each: 1 + 4 * 25 = 101. A lost record or a
    // split line changes the count.
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[0], "{\"earlier\":1}");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Two records mixed into one another would not parse, even if the number of lines came out
        // right.
        EXPECT_NO_THROW(ParseJson(lines[i])) << i;
    }
}

// A record goes to the log at the place its port took, whichever port's thread writes first: a
// port that took a later place waits for the one before, for a bounded time. A failed write uses
// its place up too.
TEST_F(StationLogTest, RecordsLandInTheOrderTheirPlacesWereTaken) {
    const std::filesystem::path path = folder_ / "log.jsonl";
    CStationLog log;
    ASSERT_EQ(log.Open(path.string()), "");
    // All three places are taken on this thread before any other starts, so their order does not
    // depend on scheduling.
    const std::uint64_t first = log.TakePlace();
    const std::uint64_t second = log.TakePlace();
    const std::uint64_t third = log.TakePlace();
    // The threads are started in the reverse of their places, which makes the wrong order the
    // likely one if places were ignored.
    std::thread later([&] { EXPECT_EQ(log.Append(third, "{\"place\":3}"), ""); });
    std::thread sooner([&] { EXPECT_EQ(log.Append(second, "{\"place\":2}"), ""); });
    // The sleep only makes it likely that both threads are waiting by now; the expected order is
    // the same if one starts late, so a slow machine does not fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both wait for the first
    EXPECT_EQ(log.Append(first, "{\"place\":1}"), "");
    later.join();
    sooner.join();
    // An append without a place queues behind the places already taken, here as the fourth.
    EXPECT_EQ(log.Append("{\"place\":4}"), "");
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"{\"place\":1}", "{\"place\":2}", "{\"place\":3}",
                                               "{\"place\":4}"}));

    // A record whose place before it is never written waits a bounded time, then goes in.
    CStationLog bounded(std::chrono::milliseconds(100));
    const std::filesystem::path boundedPath = folder_ / "bounded.jsonl";
    ASSERT_EQ(bounded.Open(boundedPath.string()), "");
    // This place stays open while the next record is appended, so that append has to sit out the
    // 100 ms before it may write.
    const std::uint64_t neverWritten = bounded.TakePlace();
    EXPECT_EQ(bounded.Append("{\"after\":1}"), "");
    // A place that was passed over is still accepted: its record is not dropped but goes in at the
    // end, after the one that overtook it.
    EXPECT_EQ(bounded.Append(neverWritten, "{\"late\":1}"), "");
    std::ifstream boundedIn(boundedPath);
    std::string boundedText((std::istreambuf_iterator<char>(boundedIn)), {});
    EXPECT_EQ(boundedText, "{\"after\":1}\n{\"late\":1}\n");

    CStationLog closed;
    const std::uint64_t lost = closed.TakePlace();
    // A place can be taken without an open file; the refusal comes as the text that Append
    // returns.
    EXPECT_EQ(closed.Append(lost, "{}"), "the log is not open");
    EXPECT_EQ(closed.Append("{}"), "the log is not open");  // not held behind the lost place
}

TEST_F(StationLogTest, AFileThatCannotBeWrittenIsRefused) {
    CStationLog missingFolder;
    EXPECT_EQ(missingFolder.Open((folder_ / "none" / "log").string()), "No such file or directory");
    CStationLog folder;
    // Only the refusal is checked here, not its wording.
    EXPECT_NE(folder.Open(folder_.string()), "");
    // A FIFO nobody reads would block a plain open for ever.
    const std::filesystem::path fifo = folder_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CStationLog pipe;
    // If the open blocked, the test would hang on this line instead of failing.
    EXPECT_NE(pipe.Open(fifo.string()), "");
    CStationLog full;
    // Not every system has /dev/full, and without write permission the error could be another one,
    // so the check is made only where the device can be written.
    if (access("/dev/full", W_OK) == 0) {
        // A device is no log: refused at once rather than at the first record.
        EXPECT_EQ(full.Open("/dev/full"), "not a regular file");
    }
}

// Builds a port in the given phase with one update under way and a completed one behind it, so
// each phase is formatted from the same data.
StationPortStatus Port(StationPhase phase) {
    StationPortStatus status;
    status.port = "COM1";
    status.device = "/dev/ttyUSB0";
    status.phase = phase;
    status.receiver = 4;
    status.completed = 3;
    status.failed = 1;
    status.update = Update(PortPhase::Transferring, FailureReason::None);
    // Replaces the 200 that Update sets. 308 of 615 blocks is 50.08 %, shown as 50% in the lines
    // below.
    status.update.block = 308;
    status.last = Update(PortPhase::Completed, FailureReason::None);
    return status;
}

TEST(StationFormattingTest, TerminalLines) {
    struct Case {
        StationPhase phase;
        const char* line;
    };
    const Case kCases[] = {
        {StationPhase::Waiting,
         "COM1   waiting for a receiver  completed 3  failed 1  last: completed 1903 H 9.5 s"},
        {StationPhase::Updating,
         "COM1   updating 1903 H 50%  completed 3  failed 1  last: completed 1903 H 9.5 s"},
        {StationPhase::SwitchOff,
         "COM1   done: switch it off  completed 3  failed 1  last: completed 1903 H 9.5 s"},
        {StationPhase::AwaitingDevice,
         "COM1   waiting for the device  completed 3  failed 1  last: completed 1903 H 9.5 s"},
    };
    for (const Case& c : kCases) {
        // The second argument is the width of the port column: "COM1" is padded to 5 and two
        // spaces follow, which gives the three spaces in the expected lines.
        EXPECT_EQ(FormatStationLine(Port(c.phase), 5), c.line);
    }
    // Every block of a dual-mode update went out: the receiver's wait is a state of its own.
    StationPortStatus dual = Port(StationPhase::Updating);
    // The image '*' is printed as "dual" in place of a letter. With block equal to blocks the line
    // drops the percentage and names the wait instead, 300 s written as 5:00.
    dual.update.identity->image = '*';
    dual.update.block = dual.update.identity->blocks;
    dual.update.completionWait = 300s;
    EXPECT_EQ(FormatStationLine(dual, 5),
              "COM1   updating 1903 dual: waiting for the receiver to finish, up to 5:00  "
              "completed 3  failed 1  last: completed 1903 H 9.5 s");
    // A device path from outside never drives the terminal.
    StationPortStatus odd = Port(StationPhase::Waiting);
    odd.port = "/dev/x\x1b[2J";
    // The escape byte comes out as the four visible characters \x1B. The name is longer than the
    // column width of 0, so just the two separating spaces follow it.
    EXPECT_EQ(FormatStationLine(odd, 0).rfind("/dev/x\\x1B[2J  waiting", 0), 0u);
}

TEST(StationFormattingTest, EventsCarryTheReceiverNumber) {
    const StationPortStatus status = Port(StationPhase::Updating);
    const JsonValue identified =
        ParseJson(FormatStationEventJson(StationEventKind::Identified, status, kWhen));
    EXPECT_EQ(identified["event"].String(), "identified");
    EXPECT_EQ(identified["receiver"].Number(), 4);
    EXPECT_EQ(identified["sha256"].Items().size(), 1u);
    const JsonValue gone =
        ParseJson(FormatStationEventJson(StationEventKind::ReceiverGone, status, kWhen));
    EXPECT_EQ(gone["event"].String(), "receiver-gone");
    // Every event says when it happened, right after its name.
    for (const std::string& json :
         {FormatStationEventJson(StationEventKind::Probing, status, kWhen),
          FormatStationEventJson(StationEventKind::OpenFailed, status, kWhen),
          FormatStationEventJson(StationEventKind::Removed, status, kWhen)}) {
        // Searched in the raw text because parsing would lose the order. The pattern starts with
        // the quote that closes the event's name, so the time has to be the very next member.
        EXPECT_NE(json.find(R"(","time":"2026-12-15T14:03:07.125Z",)"), std::string::npos) << json;
    }
    EXPECT_EQ(FormatStationEventLine(StationEventKind::Identified, status),
              "COM1: receiver 4: identified board 1903 (PV8), image H at 9600 baud, 615 blocks");
}

TEST(StationFormattingTest, SummaryCountsPerPortAndPerBoard) {
    StationPortStatus first = Port(StationPhase::Stopped);
    // The counts stand in the order completed, failed, interrupted.
    first.boards["1903"] = {"H", 3, 1, 0};
    StationPortStatus second = Port(StationPhase::Stopped);
    second.port = "COM2";
    second.completed = 1;
    // Port sets one failure, which has to be cleared for this port to have one completed and one
    // interrupted receiver.
    second.failed = 0;
    second.interrupted = 1;
    second.boards["1903"] = {"H", 1, 0, 0};
    second.boards["TM3A"] = {"B", 0, 0, 1};
    const JsonValue summary = ParseJson(FormatStationSummaryJson({first, second}, 1, kWhen));
    EXPECT_EQ(summary["time"].String(), "2026-12-15T14:03:07.125Z");
    EXPECT_EQ(summary["exit_status"].Number(), 1);
    // Three entries on two ports give two boards: 1903 is merged across the ports, with 3 + 1 = 4
    // completed and 1 + 0 = 1 failed.
    ASSERT_EQ(summary["boards"].Items().size(), 2u);
    EXPECT_EQ(summary["boards"].Items()[0]["board"].String(), "1903");
    EXPECT_EQ(summary["boards"].Items()[0]["completed"].Number(), 4);
    EXPECT_EQ(summary["boards"].Items()[0]["failed"].Number(), 1);
    EXPECT_EQ(summary["boards"].Items()[1]["interrupted"].Number(), 1);
    // The number of receivers is the sum of the outcomes, 1 completed + 0 failed + 1 interrupted =
    // 2, and not the receiver number 4 that Port sets.
    EXPECT_EQ(summary["ports"].Items()[1]["receivers"].Number(), 2);
    const std::string table = FormatStationSummaryTable({first, second});
    EXPECT_NE(table.find("BOARD  IMAGE  COMPLETED  FAILED  INTERRUPTED\n"
                         "1903   H      4          1       0\n"
                         "TM3A   B      0          0       1\n"),
              std::string::npos)
        << table;
}

using DeviceWatchTest = TempFolder;

TEST_F(DeviceWatchTest, LinksThatComeAndGoAreReported) {
    const std::filesystem::path devices = folder_ / "by-id";
    std::filesystem::create_directories(devices);
    // The links point to /dev/null, so the test needs no serial device: the patterns go by the
    // link's name.
    std::filesystem::create_symlink("/dev/null", devices / "usb-early");
    std::filesystem::create_symlink("/dev/null", devices / "other");
    CDeviceWatch watch;
    ASSERT_EQ(watch.Open({(devices / "usb-*").string()}), "");
    // Links that exist when the watch opens are found through Present, and Poll does not report
    // them as new.
    EXPECT_EQ(watch.Present(), (std::set<std::string>{(devices / "usb-early").string()}));

    std::filesystem::create_symlink("/dev/null", devices / "usb-new");
    std::filesystem::create_symlink("/dev/null", devices / "not-usb");
    std::filesystem::remove(devices / "usb-early");
    // Renamed into place, as the simulator replaces a stale link.
    std::filesystem::create_symlink("/dev/null", devices / ".tmp");
    std::filesystem::rename(devices / ".tmp", devices / "usb-renamed");
    // One Poll has to return everything since Open. The order is that of the changes themselves,
    // and names outside the pattern, "not-usb" and ".tmp", leave no trace.
    const std::vector<CDeviceWatch::Change> changes = watch.Poll();
    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& change : changes) {
        seen.emplace_back(std::filesystem::path(change.path).filename(), change.present);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                        {"usb-new", true}, {"usb-early", false}, {"usb-renamed", true}}));
    // Each change is reported once.
    EXPECT_TRUE(watch.Poll().empty());
}

TEST_F(DeviceWatchTest, AFolderThatAppearsLaterIsWatchedThen) {
    const std::filesystem::path devices = folder_ / "by-id";
    CDeviceWatch watch;
    // A folder that does not exist yet is no error: the watch opens with nothing present.
    ASSERT_EQ(watch.Open({(devices / "usb-*").string()}), "");
    EXPECT_TRUE(watch.Present().empty());
    EXPECT_TRUE(watch.Poll().empty());
    std::filesystem::create_directories(devices);
    // Folder and link both appear between two polls, so the link may be there before the folder
    // itself is being watched. It still has to be reported, and only once.
    std::filesystem::create_symlink("/dev/null", devices / "usb-first");
    const std::vector<CDeviceWatch::Change> first = watch.Poll();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].present);
    // The folder goes with its last device, as /dev/serial/by-id does.
    std::filesystem::remove_all(devices);
    // The link and its folder vanish together, but only the device counts as a change: one entry,
    // not two.
    const std::vector<CDeviceWatch::Change> gone = watch.Poll();
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_FALSE(gone[0].present);
}

TEST_F(DeviceWatchTest, PatternsItCannotWatchAreRefused) {
    CDeviceWatch relative;
    EXPECT_NE(relative.Open({"by-id/usb-*"}), "");
    CDeviceWatch wildFolder;
    // A wildcard is allowed in the file name only; here the "*" stands in for a folder, and the
    // message has to say so.
    EXPECT_NE(wildFolder.Open({(folder_ / "*" / "usb-*").string()}).find("only the last part"),
              std::string::npos);
}

}  // namespace
