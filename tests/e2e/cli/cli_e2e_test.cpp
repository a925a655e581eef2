// velnor against simulated receivers: one port, a rack of four with faults, the bounded waits,
// bad firmware folders, Ctrl+C, ports that cannot be opened, the command line's errors and the
// JSON Lines schema. Every port is a pseudo-terminal mapped in a temporary Ports group; no test
// opens a real serial device.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "JsonValue.h"
#include "PseudoTerminal.h"
#include "VelnorProcess.h"
#include "sim/SimProcess.h"

using namespace std::chrono_literals;

namespace {

// Bounds that only stop a broken run from hanging the suite.
constexpr std::chrono::milliseconds kRunDeadline = 120s;
constexpr std::chrono::milliseconds kShortRunDeadline = 20s;

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path BuiltFirmware() {
    return std::filesystem::path(CVelnorProcess::ProgramPath()).parent_path().parent_path() /
           "firmware";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every line of a --json run, parsed; fails the test on a line that is not a JSON object of the
// documented schema.
std::vector<JsonValue> ParseEvents(const std::string& output) {
    static const std::set<std::string> kEvents{"connecting", "probing", "identified", "progress",
                                               "completed",  "failed",  "summary"};
    std::vector<JsonValue> events;
    for (const std::string& line : Lines(output)) {
        JsonValue value;
        try {
            value = ParseJson(line);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << "\n" << line;
            continue;
        }
        EXPECT_TRUE(value.IsObject()) << line;
        if (!value.IsObject()) {
            continue;
        }
        EXPECT_EQ(value["schema"].Number(), 1) << line;
        EXPECT_TRUE(value["port"].IsString() || value["event"].String() == "summary") << line;
        EXPECT_EQ(kEvents.count(value["event"].String()), 1u) << line;
        events.push_back(value);
    }
    return events;
}

std::vector<JsonValue> EventsOf(const std::vector<JsonValue>& events, const std::string& port) {
    std::vector<JsonValue> mine;
    for (const JsonValue& event : events) {
        if (event["port"].IsString() && event["port"].String() == port) {
            mine.push_back(event);
        }
    }
    return mine;
}

const JsonValue* SummaryOf(const std::vector<JsonValue>& events, const std::string& port) {
    if (events.empty() || events.back()["event"].String() != "summary") {
        return nullptr;
    }
    for (const JsonValue& entry : events.back()["ports"].Items()) {
        if (entry["port"].String() == port) {
            return &entry;
        }
    }
    return nullptr;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("velnor-cli-e2e-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // A Ports group even before any receiver: nothing may fall back to the fixed table.
        WritePorts({{1, (folder_ / "no-device").string()}});
    }
    void TearDown() override {
        sims_.clear();
        std::filesystem::remove_all(folder_);
    }

    // One simulated receiver per entry, mapped as COM1, COM2, ...; each saves what it received.
    void StartReceivers(const std::vector<std::vector<std::string>>& options) {
        std::map<int, std::string> ports;
        for (std::size_t i = 0; i < options.size(); ++i) {
            std::vector<std::string> arguments = options[i];
            arguments.push_back("--save");
            arguments.push_back(SavePrefix(i));
            sims_.push_back(std::make_unique<CSimProcess>(arguments));
            ports[static_cast<int>(i) + 1] = sims_.back()->DevicePath();
        }
        WritePorts(ports);
    }

    void WritePorts(const std::map<int, std::string>& ports) {
        std::ofstream conf(folder_ / "Dovrel.conf", std::ios::trunc);
        conf << "[Ports]\n";
        for (const auto& [number, path] : ports) {
            conf << "COM" << number << "=" << path << "\n";
        }
    }

    std::map<std::string, std::string> Environment() const {
        return {{"XDG_CONFIG_HOME", folder_.string()}, {"VELNOR_TRACE", ""}};
    }

    VelnorRun Run(std::vector<std::string> arguments,
                  std::chrono::milliseconds deadline = kRunDeadline) {
        return RunVelnor(std::move(arguments), Environment(), deadline);
    }

    std::string SavePrefix(std::size_t index) const {
        return (folder_ / ("received" + std::to_string(index + 1))).string();
    }

    std::map<std::string, std::string> StopReceiver(std::size_t index) {
        return CSimProcess::ParseSummary(sims_[index]->Stop());
    }

    // A copy of the build's firmware folder to spoil.
    std::filesystem::path CopyFirmware() {
        const std::filesystem::path copy = folder_ / "firmware";
        std::filesystem::copy(BuiltFirmware(), copy);
        return copy;
    }

    std::filesystem::path folder_;
    std::vector<std::unique_ptr<CSimProcess>> sims_;
};

TEST_F(CliTest, OnePortIsUpdatedWithTheWholeImage) {
    StartReceivers({{"--board", "1903", "--ignore-probes", "2"}});
    const VelnorRun run = Run({"update", "COM1"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    std::map<std::string, std::string> summary = StopReceiver(0);

    // Not a terminal: a plain line per milestone, then the table.
    EXPECT_NE(
        run.output.find("COM1: identified board 1903 (PV8), image H at 9600 baud, 615 blocks\n"),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("COM1: 50% (308/615 blocks"), std::string::npos) << run.output;
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("PORT  DEVICE", 0), 0u) << run.output;
    EXPECT_EQ(lines.back().rfind("COM1  " + sims_[0]->DevicePath(), 0), 0u) << run.output;
    EXPECT_NE(lines.back().find("1903   H      615/615"), std::string::npos) << run.output;
    EXPECT_NE(lines.back().find("completed"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("COM1: switch the receiver off and on now"), std::string::npos)
        << run.errors;

    EXPECT_EQ(summary["frames_cut"], "0");
    EXPECT_EQ(summary["frames_bad_checksum"], "0");
    const std::vector<std::uint8_t> image = ReadFile(BuiltFirmware() / "image_H.bin");
    EXPECT_EQ(ReadFile(SavePrefix(0) + ".bin"),
              std::vector<std::uint8_t>(image.begin(), image.begin() + 615 * 129));
}

TEST_F(CliTest, FourPortsAtOnceEachEndsOnItsOwn) {
    StartReceivers({{"--board", "1903"},
                    {"--board", "19S6"},
                    {"--board", "1903", "--drop-ack", "5"},
                    {"--board", "1903", "--ignore-probes", "3"}});
    const VelnorRun run =
        Run({"update", "--json", "--reply-timeout", "1", "COM1", "COM2", "COM3", "COM4"});
    ASSERT_EQ(run.status, 1) << run.output << run.errors;
    const std::vector<JsonValue> events = ParseEvents(run.output);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"].String(), "summary");
    EXPECT_EQ(events.back()["exit_status"].Number(), 1);

    struct Case {
        const char* port;
        const char* result;
        const char* reason;  // nullptr: completed
        const char* board;
    };
    const Case kCases[] = {
        {"COM1", "completed", nullptr, "1903"},
        {"COM2", "failed", "unknown-board", "19S6"},
        {"COM3", "failed", "ack-timeout", "1903"},
        {"COM4", "completed", nullptr, "1903"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.port);
        const std::vector<JsonValue> mine = EventsOf(events, c.port);
        ASSERT_GE(mine.size(), 3u);
        EXPECT_EQ(mine[0]["event"].String(), "connecting");
        EXPECT_EQ(mine[1]["event"].String(), "probing");
        const JsonValue& last = mine.back();
        const JsonValue* summary = SummaryOf(events, c.port);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ((*summary)["result"].String(), c.result);
        EXPECT_EQ((*summary)["board"].String(), c.board);
        if (c.reason == nullptr) {
            EXPECT_EQ(last["event"].String(), "completed");
            EXPECT_EQ(mine[2]["event"].String(), "identified");
            EXPECT_EQ(mine[2]["board"].String(), "1903");
            EXPECT_EQ(mine[2]["normalised"].Bool(), false);
            EXPECT_EQ(mine[2]["label"].String(), "PV8");
            EXPECT_EQ(mine[2]["image"].String(), "H");
            EXPECT_EQ(mine[2]["baud"].Number(), 9600);
            EXPECT_EQ((*summary)["blocks"].Number(), 615);
            EXPECT_TRUE((*summary)["reason"].IsNull());
            // At most ten progress events a second.
            std::size_t progress = 0;
            for (const JsonValue& event : mine) {
                progress += event["event"].String() == "progress" ? 1 : 0;
            }
            EXPECT_GE(progress, 1u);
            EXPECT_LE(progress, static_cast<std::size_t>(last["seconds"].Number() * 10) + 2);
        } else {
            EXPECT_EQ(last["event"].String(), "failed");
            EXPECT_EQ(last["reason"].String(), c.reason);
            EXPECT_EQ((*summary)["reason"].String(), c.reason);
            EXPECT_EQ((*summary)["message"].String(), last["message"].String());
        }
    }
    const std::vector<JsonValue> com3 = EventsOf(events, "COM3");
    EXPECT_EQ(com3.back()["block"].Number(), 5);
    EXPECT_NE(run.errors.find("COM3: no acknowledgement of block 5 (address 0x200) within 1.0 s "
                              "(--reply-timeout). Switch the receiver off and on and run velnor "
                              "again"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("COM2: the receiver reports board code 19S6, which is not in the "
                              "catalogue"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(StopReceiver(1)["stray_blocks"], "0");
}

TEST_F(CliTest, WaitForTheBootLoaderRunsOut) {
    StartReceivers({{"--board", "1903", "--ignore-probes", "1000000"}});
    const VelnorRun run = Run({"update", "--wait", "1", "COM1"}, kShortRunDeadline);
    ASSERT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.errors.find("COM1: the receiver did not answer the probes within 1.0 s (--wait). "
                              "Check the cable and the port"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(Lines(run.output).back().find("failed: no-answer"), std::string::npos) << run.output;
    std::map<std::string, std::string> summary = StopReceiver(0);
    EXPECT_GE(std::stoi(summary["probes"]), 2);
    EXPECT_EQ(summary["probes_answered"], "0");
}

TEST_F(CliTest, BadFirmwareFolderStopsBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        void (*spoil)(const std::filesystem::path& folder);
        const char* message;  // after "<folder>/"
    };
    const Case kCases[] = {
        {"bad record id",
         [](const std::filesystem::path& folder) {
             std::vector<std::uint8_t> image = ReadFile(folder / "image_E.bin");
             image[3 * 129] = 7;
             WriteFile(folder / "image_E.bin", image);
         },
         "image_E.bin: record at offset 387 has record id 7; only 25 and 24 are allowed"},
        {"missing resource image",
         [](const std::filesystem::path& folder) { std::filesystem::remove(folder / "FPGA.bin"); },
         "FPGA.bin: file is missing"},
        {"length word not whole records",
         [](const std::filesystem::path& folder) {
             std::ofstream(folder / "lengths.txt", std::ios::app) << "image_A.bin 1000\n";
         },
         "lengths.txt: "},
    };
    StartReceivers({{"--board", "1903"}});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_ / "firmware");
        const std::filesystem::path firmware = CopyFirmware();
        c.spoil(firmware);
        const VelnorRun run =
            Run({"update", "--firmware", firmware.string(), "COM1"}, kShortRunDeadline);
        EXPECT_EQ(run.status, 2) << run.errors;
        EXPECT_NE(run.errors.find("velnor: error: " + (firmware / c.message).string()),
                  std::string::npos)
            << run.errors;
        EXPECT_NE(run.errors.find("nothing was sent"), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "");
    }
    std::map<std::string, std::string> summary = StopReceiver(0);
    EXPECT_EQ(summary["probes"], "0");
    EXPECT_EQ(summary["frames"], "0");
    EXPECT_EQ(summary["garbage_bytes"], "0");
}

TEST_F(CliTest, FirmwareFolderImagesAreTheOnesSent) {
    const std::filesystem::path firmware = CopyFirmware();
    std::vector<std::uint8_t> image = ReadFile(firmware / "image_H.bin");
    for (std::size_t record = 0; record < image.size() / 129; ++record) {
        image[record * 129 + 1] ^= 0x5A;  // data, not the record id
    }
    WriteFile(firmware / "image_H.bin", image);
    StartReceivers({{"--board", "1903"}});
    const VelnorRun run = Run({"update", "--quiet", "--firmware", firmware.string(), "COM1"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    // --quiet: the table and nothing else.
    EXPECT_EQ(Lines(run.output).size(), 2u) << run.output;
    StopReceiver(0);
    EXPECT_EQ(ReadFile(SavePrefix(0) + ".bin"),
              std::vector<std::uint8_t>(image.begin(), image.begin() + 615 * 129));
}

TEST_F(CliTest, CtrlCStopsEveryPortCleanly) {
    // A slow line, so that the transfer is surely running when the signal comes.
    StartReceivers({{"--board", "1903", "--pace", "9600"}, {"--board", "1903", "--pace", "9600"}});
    CVelnorProcess velnor({"update", "--json", "COM1", "COM2"}, Environment());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (velnor.Output().find("\"event\":\"progress\",\"block\":3") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    velnor.Signal(SIGINT);
    ASSERT_EQ(velnor.Wait(kShortRunDeadline), 130) << velnor.Output() << velnor.Errors();
    const std::vector<JsonValue> events = ParseEvents(velnor.Output());
    for (const char* port : {"COM1", "COM2"}) {
        SCOPED_TRACE(port);
        const JsonValue* summary = SummaryOf(events, port);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ((*summary)["result"].String(), "interrupted");
        EXPECT_EQ(EventsOf(events, port).back()["reason"].String(), "interrupted");
    }
    EXPECT_EQ(events.back()["exit_status"].Number(), 130);
    EXPECT_NE(velnor.Errors().find("velnor: interrupted; ports interrupted: COM1, COM2"),
              std::string::npos)
        << velnor.Errors();
    for (std::size_t i = 0; i < 2; ++i) {
        // Frames went out whole: nothing cut off, nothing left half-written on the line.
        std::map<std::string, std::string> summary = StopReceiver(i);
        EXPECT_EQ(summary["frames_cut"], "0");
        EXPECT_EQ(summary["frames_bad_checksum"], "0");
        EXPECT_EQ(summary["garbage_bytes"], "0");
    }
}

TEST_F(CliTest, CompletionThatNeverComesRunsOutItsWait) {
    StartReceivers({{"--board", "1300", "--no-completion"}});
    const VelnorRun run = Run({"update", "--json", "--completion-timeout", "1", "COM1"});
    ASSERT_EQ(run.status, 1) << run.output << run.errors;
    const std::vector<JsonValue> events = ParseEvents(run.output);
    const JsonValue* summary = SummaryOf(events, "COM1");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ((*summary)["reason"].String(), "completion-timeout");
    EXPECT_EQ((*summary)["blocks_sent"].Number(), (*summary)["blocks"].Number());
    EXPECT_NE(run.errors.find("COM1"), std::string::npos) << run.errors;
}

TEST_F(CliTest, ReceiverPulledOutIsThatPortsFailure) {
    StartReceivers({{"--board", "1903", "--pace", "9600"}, {"--board", "1903"}});
    CVelnorProcess velnor({"update", "--json", "COM1", "COM2"}, Environment());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (velnor.Output().find("\"port\":\"COM1\",\"event\":\"progress\"") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    sims_[0].reset();  // COM1's far end goes away, as a pulled USB adapter does
    ASSERT_EQ(velnor.Wait(kRunDeadline), 1) << velnor.Output() << velnor.Errors();
    const std::vector<JsonValue> events = ParseEvents(velnor.Output());
    const JsonValue* lost = SummaryOf(events, "COM1");
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ((*lost)["result"].String(), "failed");
    EXPECT_EQ((*lost)["reason"].String(), "device-lost");
    EXPECT_EQ(EventsOf(events, "COM1").back()["reason"].String(), "device-lost");
    const JsonValue* other = SummaryOf(events, "COM2");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ((*other)["result"].String(), "completed");
}

TEST_F(CliTest, PortsThatCannotBeOpenedSayWhy) {
    StartReceivers({{"--board", "1903"}});
    // Another program holds the receiver's port (not passed on to velnor).
    const int holder =
        ::open(sims_[0]->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string absent = (folder_ / "ttyUSB-absent").string();
    const VelnorRun run = Run({"update", "--json", "COM1", absent}, kShortRunDeadline);
    ::close(holder);
    ASSERT_EQ(run.status, 1) << run.output << run.errors;
    const std::vector<JsonValue> events = ParseEvents(run.output);
    struct Case {
        std::string port;
        const char* reason;
        std::string words;
    };
    // The inspector's words: the holder (this test) by name and pid, and the absent device; a
    // port written as a path is named first, as written.
    const std::string pid = "(pid " + std::to_string(::getpid()) + ")";
    const Case kCases[] = {
        {"COM1", "port-busy", "COM1 (" + sims_[0]->DevicePath() + ") is in use by "},
        {absent, "no-device",
         absent + ": COM2 (" + absent +
             ") is absent: there is no such device; plug the receiver's adapter in"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.port);
        const JsonValue* summary = SummaryOf(events, c.port);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ((*summary)["reason"].String(), c.reason);
        EXPECT_EQ((*summary)["message"].String().rfind(c.words, 0), 0u)
            << (*summary)["message"].String();
        EXPECT_NE(run.errors.find(c.words), std::string::npos) << run.errors;
    }
    EXPECT_NE(run.errors.find(pid + "; close that program, then try again."), std::string::npos)
        << run.errors;
    EXPECT_EQ(StopReceiver(0)["probes"], "0");
}

TEST_F(CliTest, APortsGroupOfOnlySkippedEntriesMeansNoPorts) {
    // Written by hand, as an operator might: the fixed table must not stand in for it.
    std::ofstream(folder_ / "Dovrel.conf", std::ios::trunc)
        << "[Ports]\ncom1=/dev/ttyUSB0\nCOM2=pts/1\n";
    const VelnorRun run = Run({"update", "COM1"}, kShortRunDeadline);
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_EQ(run.output, "");
    for (const std::string& line :
         {std::string("velnor: warning: Ports: com1=/dev/ttyUSB0 skipped: the name is not in "
                      "capitals; write it as COM1\n"),
          std::string("velnor: warning: Ports: COM2=pts/1 skipped: the path is not absolute; "),
          std::string("velnor: error: unknown port COM1: the Ports group of Dovrel.conf has no "
                      "valid entry (the warnings above say why); add COM1=/dev/... there or name "
                      "the device path\n")}) {
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << run.errors;
    }
}

// velnor ports on pseudo-terminals: one free, one another program holds, one absent path, and a
// by-id style link to the free one.
TEST_F(CliTest, PortsSayWhichPortIsFreeHeldOrAbsent) {
    CPseudoTerminal freeLine;
    CPseudoTerminal heldLine;
    ASSERT_TRUE(freeLine.IsOpen() && heldLine.IsOpen());
    // Held as another program holds a port: open, exclusive use and the lock. Not passed on to
    // velnor, which would then hold it too.
    const int holder =
        ::open(heldLine.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string absent = (folder_ / "ttyUSB-absent").string();
    const std::string link = (folder_ / "usb-Dovrel_GNSS_Receiver_DV1903-0042-if00").string();
    std::filesystem::create_symlink(freeLine.SlavePath(), link);
    WritePorts({{1, freeLine.SlavePath()}, {2, heldLine.SlavePath()}, {3, absent}, {4, link}});

    const VelnorRun text = Run({"ports"}, kShortRunDeadline);
    const VelnorRun json = Run({"ports", "--json"}, kShortRunDeadline);
    ::close(holder);
    ASSERT_EQ(text.status, 0) << text.errors;
    ASSERT_EQ(json.status, 0) << json.errors;
    EXPECT_EQ(text.errors, "");

    std::string comm;
    std::getline(std::ifstream("/proc/self/comm"), comm);
    const std::string pid = std::to_string(::getpid());
    struct Case {
        const char* port;
        std::string device;
        std::string resolved;
        const char* status;
        std::string rowStart;  // the text row up to the status
        std::string reason;
    };
    const Case kCases[] = {
        {"COM1", freeLine.SlavePath(), freeLine.SlavePath(), "free",
         "COM1  " + freeLine.SlavePath() + " ", "COM1 (" + freeLine.SlavePath() + ") is free."},
        {"COM2", heldLine.SlavePath(), heldLine.SlavePath(), "in-use",
         "COM2  " + heldLine.SlavePath() + " ",
         "COM2 (" + heldLine.SlavePath() + ") is in use by " + comm + " (pid " + pid +
             "); close that program, then try again."},
        {"COM3", absent, absent, "absent", "COM3  " + absent + " ",
         "COM3 (" + absent +
             ") is absent: there is no such device; plug the receiver's adapter in, or map COM3 "
             "to another device in the Ports settings."},
        {"COM4", link, freeLine.SlavePath(), "free",
         "COM4  " + link + " -> " + freeLine.SlavePath() + "  ",
         "COM4 (" + freeLine.SlavePath() + ") is free."},
    };
    const std::vector<std::string> lines = Lines(text.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("PORT  DEVICE", 0), 0u) << text.output;
    std::vector<JsonValue> rows;
    for (const std::string& line : Lines(json.output)) {
        rows.push_back(ParseJson(line));
    }
    ASSERT_EQ(rows.size(), std::size(kCases) + 1) << json.output;
    EXPECT_EQ(rows.back()["event"].String(), "summary");
    EXPECT_EQ(rows.back()["source"].String(), "ports-group");
    EXPECT_EQ(rows.back()["listed"].Number(), 4);
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.port);
        const JsonValue& row = rows[i];
        EXPECT_EQ(row["schema"].Number(), 1);
        EXPECT_EQ(row["event"].String(), "port");
        EXPECT_EQ(row["port"].String(), c.port);
        EXPECT_EQ(row["device"].String(), c.device);
        EXPECT_EQ(row["resolved_device"].String(), c.resolved);
        EXPECT_EQ(row["status"].String(), c.status);
        EXPECT_EQ(row["reason"].String(), c.reason);
        EXPECT_TRUE(row["usb"].IsNull());
        EXPECT_TRUE(row["latency_timer_ms"].IsNull());

        // The text row names the port, its device (and a link's target) and the status; a port
        // that is not free has its reason on the line below.
        const auto rowLine = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(c.rowStart, 0) == 0;
        });
        ASSERT_NE(rowLine, lines.end()) << text.output;
        const std::string statusWord =
            c.status == std::string("in-use") ? "in use" : std::string(c.status);
        EXPECT_NE(rowLine->find("  " + statusWord + "  "), std::string::npos) << *rowLine;
        if (c.status != std::string("free")) {
            ASSERT_NE(rowLine + 1, lines.end());
            EXPECT_NE((rowLine + 1)->find(c.reason), std::string::npos) << text.output;
        }
    }
    const JsonValue& holders = rows[1]["holders"];
    ASSERT_EQ(holders.Items().size(), 1u);
    EXPECT_EQ(holders.Items()[0]["pid"].Number(), ::getpid());
    EXPECT_EQ(holders.Items()[0]["name"].String(), comm);
}

TEST_F(CliTest, CommandLineErrorsEndWithStatusTwo) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case kCases[] = {
        {{}, "velnor: error: no command given"},
        {{"flash", "COM1"}, "velnor: error: unknown command flash"},
        {{"update"}, "velnor: error: velnor update needs at least one port"},
        {{"update", "--wait", "0", "COM1"}, "velnor: error: option --wait takes seconds above 0"},
        {{"update", "--reply-timeout"}, "velnor: error: option --reply-timeout needs a value"},
        {{"update", "--speed", "9600", "COM1"}, "velnor: error: unknown option --speed"},
        {{"update", "COM9"},
         "velnor: error: unknown port COM9: the Ports group of Dovrel.conf "
         "lists only COM1"},
        {{"update", "ttyUSB0"}, "velnor: error: unknown port name \"ttyUSB0\""},
        {{"update", "COM1", "com1"}, "velnor: error: port com1 ("},
        {{"update", "--firmware", "/nonexistent-velnor-firmware", "COM1"},
         "velnor: error: /nonexistent-velnor-firmware: is not a folder"},
        {{"boards", "--table"}, "velnor: error: unknown option --table for velnor boards"},
        {{"ports", "COM1"}, "velnor: error: unexpected argument COM1 for velnor ports"},
    };
    for (const Case& c : kCases) {
        const VelnorRun run = Run(c.arguments, kShortRunDeadline);
        SCOPED_TRACE(run.errors);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors.find(c.message), 0u);
        EXPECT_EQ(run.output, "");
    }
}

TEST_F(CliTest, BoardsListTheCatalogue) {
    const VelnorRun table = Run({"boards"}, kShortRunDeadline);
    ASSERT_EQ(table.status, 0) << table.errors;
    EXPECT_NE(table.output.find("20  1955 (from 19S5), 1958 (from 19S8)"), std::string::npos)
        << table.output;
    const VelnorRun json = Run({"boards", "--json"}, kShortRunDeadline);
    ASSERT_EQ(json.status, 0) << json.errors;
    std::vector<JsonValue> entries;
    for (const std::string& line : Lines(json.output)) {
        entries.push_back(ParseJson(line));
    }
    ASSERT_EQ(entries.size(), 26u);
    EXPECT_EQ(entries[19]["normalised_from"].Items()[0].String(), "19S5");
    EXPECT_EQ(entries[19]["speed_rule"].String(), "if-normalised");
    EXPECT_EQ(entries[25]["image"].String(), "dual");
    EXPECT_TRUE(entries[24]["label"].IsNull());
    for (const char* command : {"update", "boards", "ports"}) {
        const VelnorRun help = Run({command, "--help"}, kShortRunDeadline);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.output.rfind(std::string("Usage: velnor ") + command, 0), 0u);
    }
}

}  // namespace
