// velnor against hostile input: receivers that read slowly or stop reading with
// acknowledgements queued, one device under two names, names and files that hold terminal
// escapes, firmware and settings files that are no files or far too large. Every port is a
// pseudo-terminal of a simulated receiver; no test opens a real serial device.

#include <gtest/gtest.h>

#include "FaultsFixture.h"
#include "TextPatterns.h"

using namespace std::chrono_literals;

namespace {

// A frame either goes out whole or the update fails there, and a stalled line is bounded.
TEST_F(FaultsTest, AWriteThatCannotFinishFailsTheUpdateThere) {
    struct Case {
        const char* name;
        std::vector<std::string> receiver;
        std::vector<std::string> options;
        std::set<std::string> reasons;
    };
    const Case kCases[] = {
        // More acknowledgements than blocks: before the fix every one counted, all 615 blocks
        // were "completed" while most of them still sat in the line's buffer.
        {"slow reader with acknowledgements running ahead",
         {"--board", "1903", "--ack-burst", "700", "--read-gap-ms", "20"},
         {},
         {"write-failed"}},
        {"reader that stops with acknowledgements queued",
         {"--board", "1903", "--ack-burst", "1000", "--stop-reading"},
         {"--reply-timeout", "3"},
         {"write-failed", "ack-timeout"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sims_.clear();
        StartReceivers({c.receiver});
        std::vector<std::string> arguments{"update", "--json"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("COM1");
        const auto started = std::chrono::steady_clock::now();
        const VelnorRun run = Run(arguments);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(run.status, 1) << run.output << run.errors;
        EXPECT_LT(took, 15s);
        const JsonValue summary = SummaryEntry(run.output);
        const std::string reason = summary["reason"].String();
        EXPECT_EQ(c.reasons.count(reason), 1u) << reason;
        // The summary counts what reached the line: the block named as cut is not among them.
        const std::string message = summary["message"].String();
        const std::optional<std::string> cut = FirstCapture(message, "block ([0-9]+) \\(address");
        ASSERT_TRUE(cut.has_value()) << message;
        EXPECT_EQ(summary["blocks_sent"].Number(), std::stod(*cut) - 1) << message;
        if (reason == "write-failed") {
            EXPECT_NE(message.find("did not go out whole"), std::string::npos) << message;
            EXPECT_NE(message.find("Nothing was sent after it."), std::string::npos) << message;
        }
        std::map<std::string, std::string> received = StopReceiver(0);
        // Nothing followed a cut frame: it would have reached the receiver as a bad one.
        EXPECT_EQ(received["frames_bad_checksum"], "0");
        EXPECT_EQ(received["frames_bad_layout"], "0");
    }
}

TEST_F(FaultsTest, CtrlCEndsAStalledWriteWithinTheStopLimit) {
    StartReceivers({{"--board", "1903", "--ack-burst", "1000", "--stop-reading"}});
    CVelnorProcess velnor({"update", "--json", "COM1"}, Environment());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (velnor.Output().find("\"event\":\"identified\"") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    // The line is full by now and a write waits on it, with acknowledgements queued behind.
    std::this_thread::sleep_for(1500ms);
    const auto signalled = std::chrono::steady_clock::now();
    velnor.Signal(SIGINT);
    const int status = velnor.Wait(20s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    // The session's documented stop limit is 2 s; a little more for a loaded machine.
    EXPECT_LT(took, 4s);
    // A write that ran out on its own just before the signal ends the update first.
    EXPECT_TRUE(status == 130 || status == 1) << status << velnor.Output() << velnor.Errors();
}

TEST_F(FaultsTest, OneDeviceUnderTwoNamesIsRefusedBeforeAnythingIsSent) {
    StartReceivers({{"--board", "1903"}});
    const std::string device = sims_[0]->DevicePath();
    const std::filesystem::path link = folder_ / "receiver";
    std::filesystem::create_symlink(device, link);
    const std::string dotted = "/dev/../dev/" + device.substr(std::string("/dev/").size());
    struct Case {
        const char* name;
        std::map<int, std::string> ports;
        std::vector<std::string> names;
        std::string first;
        std::string second;
    };
    const Case kCases[] = {
        {"path and the same path through ..", {}, {device, dotted}, device, dotted},
        {"path and a link to it", {}, {device, link.string()}, device, link.string()},
        {"two COM names mapped to one device",
         {{1, device}, {2, link.string()}},
         {"COM1", "COM2"},
         "COM1 (" + device + ")",
         "COM2 (" + link.string() + ")"},
    };
    for (const Case& c : kCases) {
        // The station would run for ever on a bad bench: it refuses the same way at start.
        for (const char* command : {"update", "station"}) {
            SCOPED_TRACE(std::string(c.name) + ", velnor " + command);
            WritePorts(c.ports.empty() ? std::map<int, std::string>{{9, device}} : c.ports);
            std::vector<std::string> arguments{command};
            arguments.insert(arguments.end(), c.names.begin(), c.names.end());
            const VelnorRun run = Run(arguments);
            EXPECT_EQ(run.status, 2) << run.errors;
            EXPECT_NE(run.errors.find("velnor: error: " + c.first + " and " + c.second +
                                      " lead to the same device"),
                      std::string::npos)
                << run.errors;
        }
    }
    EXPECT_EQ(StopReceiver(0)["probes"], "0");
}

// Every text from outside reaches the terminal shown, never obeyed.
TEST_F(FaultsTest, HostileTextsAreShownNotObeyed) {
    const std::string hostile = "x\x1b]0;OWNED\a\x1b[2J";
    // The settings file ends a value at ';': only what comes before it is common to every case.
    const std::string shown = "x\\x1B]0";
    const std::filesystem::path link = folder_ / hostile;
    StartReceivers({{"--board", "1903", "--ignore-probes", "1000000"}});
    std::filesystem::create_symlink(sims_[0]->DevicePath(), link);
    struct Case {
        const char* name;
        std::function<std::vector<std::string>()> prepare;
    };
    const Case kCases[] = {
        {"port path",
         [&] {
             return std::vector<std::string>{"update", "--wait", "0.5", link.string()};
         }},
        {"bad port name",
         [&] {
             return std::vector<std::string>{"update", hostile};
         }},
        {"option value",
         [&] {
             return std::vector<std::string>{"update", "--wait", hostile, "COM1"};
         }},
        {"firmware folder",
         [&] {
             return std::vector<std::string>{"update", "--firmware", (folder_ / hostile).string(),
                                             "COM1"};
         }},
        {"lengths.txt content",
         [&] {
             const std::filesystem::path firmware = CopyFirmware();
             std::ofstream(firmware / "lengths.txt") << hostile << " 129\n";
             return std::vector<std::string>{"update", "--firmware", firmware.string(), "COM1"};
         }},
        {"settings entry",
         [&] {
             WritePorts({{1, sims_[0]->DevicePath()}}, "[Ports]\nCOM2=" + hostile + "\n");
             return std::vector<std::string>{"update", "--wait", "0.5", "COM1"};
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WritePorts({{1, sims_[0]->DevicePath()}});
        const VelnorRun run = Run(c.prepare());
        EXPECT_NE(run.status, 0);
        EXPECT_FALSE(HasTerminalControl(run.errors)) << run.errors;
        EXPECT_FALSE(HasTerminalControl(run.output)) << run.output;
        EXPECT_NE((run.errors + run.output).find(shown), std::string::npos)
            << run.errors << run.output;
    }
}

// Firmware files are taken only when they are regular files of a size their length word allows.
TEST_F(FaultsTest, FirmwareFilesThatAreNoFilesOrTooLargeAreNamed) {
    struct Case {
        const char* name;
        void (*spoil)(const std::filesystem::path& folder);
        const char* message;  // after "<folder>/"
    };
    const Case kCases[] = {
        {"lengths.txt leading to an endless device",
         [](const std::filesystem::path& folder) {
             std::filesystem::remove(folder / "lengths.txt");
             std::filesystem::create_symlink("/dev/zero", folder / "lengths.txt");
         },
         "lengths.txt: is a character device, not a regular file"},
        {"image that is a named pipe",
         [](const std::filesystem::path& folder) {
             std::filesystem::remove(folder / "image_H.bin");
             ASSERT_EQ(mkfifo((folder / "image_H.bin").c_str(), 0600), 0);
         },
         "image_H.bin: is a named pipe, not a regular file"},
        {"image that is a folder",
         [](const std::filesystem::path& folder) {
             std::filesystem::remove(folder / "image_H.bin");
             std::filesystem::create_directory(folder / "image_H.bin");
         },
         "image_H.bin: is a folder, not a regular file"},
        {"lengths.txt that is a folder",
         [](const std::filesystem::path& folder) {
             std::filesystem::remove(folder / "lengths.txt");
             std::filesystem::create_directory(folder / "lengths.txt");
         },
         "lengths.txt: is a folder, not a regular file"},
        {"image larger than a length word can describe",
         [](const std::filesystem::path& folder) {
             // Sparse: no disk space, and nothing may read it.
             std::filesystem::resize_file(folder / "image_H.bin", 5'000'000'000ULL);
         },
         "image_H.bin: has 5000000000 bytes, more than the 4294967295 bytes a 32-bit length word "
         "can describe"},
        {"lengths.txt far larger than a list",
         [](const std::filesystem::path& folder) {
             std::ofstream(folder / "lengths.txt");
             std::filesystem::resize_file(folder / "lengths.txt", 50'000'000ULL);
         },
         "lengths.txt: has 50000000 bytes, more than the 65536 bytes a list of length words can "
         "take"},
    };
    StartReceivers({{"--board", "1903"}});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path firmware = CopyFirmware();
        c.spoil(firmware);
        const VelnorRun run = Run({"update", "--firmware", firmware.string(), "COM1"}, 20s);
        EXPECT_EQ(run.status, 2) << run.errors;
        EXPECT_NE(run.errors.find("velnor: error: " + (firmware / c.message).string()),
                  std::string::npos)
            << run.errors;
    }
    EXPECT_EQ(StopReceiver(0)["probes"], "0");
}

// A settings file that is no file, or far too large, is passed over with one warning.
TEST_F(FaultsTest, SettingsFileThatIsNoFileOrTooLargeIsPassedOver) {
    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path& file);
        const char* warning;
    };
    const Case kCases[] = {
        {"named pipe",
         [](const std::filesystem::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
         "is a named pipe, not a regular file, so it is not read"},
        {"50 MB",
         [](const std::filesystem::path& file) {
             std::ofstream(file) << "[Ports]\n";
             std::filesystem::resize_file(file, 50'000'000ULL);
         },
         "has 50000000 bytes, more than the 1048576 a settings file may have"},
    };
    StartReceivers({{"--board", "1903", "--ignore-probes", "1000000"}});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder_ / "Dovrel.conf";
        std::filesystem::remove(file);
        c.make(file);
        // A device path: nothing depends on the settings file, and no fixed-table port is used.
        const VelnorRun run = Run({"update", "--wait", "0.3", sims_[0]->DevicePath()}, 20s);
        EXPECT_EQ(run.status, 1) << run.errors;
        EXPECT_NE(run.errors.find("velnor: warning: Ports: " + file.string() + ": " + c.warning),
                  std::string::npos)
            << run.errors;
    }
}

TEST_F(FaultsTest, SmallerFaultsOfTheCommandLine) {
    StartReceivers({{"--board", "1903", "--ignore-probes", "1000000"},
                    {"--board", "1903", "--repeat-ss-every", "3"},
                    {"--board-text", std::string(60, '7'), "--unsplit-replies"}});
    const std::string quiet = sims_[0]->DevicePath();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string errors;  // a part of standard error
    };
    const Case kCases[] = {
        {"a wait of one millisecond is shown as given",
         {"update", "--wait", "0.001", "COM1"},
         1,
         "within 0.001 s (--wait)"},
        {"the range error names the three-decimal limit",
         {"update", "--wait", "0.0001", "COM1"},
         2,
         "with at most three decimals"},
        {"a receiver that restarts the update again and again",
         {"update", "COM2"},
         1,
         "the receiver answered the probe again 6 times during the update"},
        {"an answer of more than 54 bytes in one frame",
         {"update", "--wait", "0.5", "COM3"},
         1,
         "COM3: the receiver answered with a frame of 60 payload bytes"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const VelnorRun run = Run(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_NE(run.errors.find(c.errors), std::string::npos) << run.errors;
    }

    // A Ports group left empty stops COM names only: a device path still works.
    {
        std::ofstream conf(folder_ / "Dovrel.conf", std::ios::trunc);
        conf << "[Ports]\nCOM1=relative/path\n";
    }
    const VelnorRun paths = Run({"update", "--wait", "0.3", quiet});
    EXPECT_EQ(paths.errors.find("no port can be opened"), std::string::npos) << paths.errors;
    EXPECT_NE(paths.errors.find("no COM name can be used (device paths still can)"),
              std::string::npos)
        << paths.errors;

    // Output that cannot be written is a failure, not a success.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const int errors = memfd_create("velnor-errors", MFD_CLOEXEC);
    const pid_t pid = SpawnVelnor({"boards"}, Environment(), full, errors);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(full);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string text(4096, '\0');
    text.resize(static_cast<std::size_t>(pread(errors, text.data(), text.size(), 0)));
    close(errors);
    EXPECT_NE(text.find("velnor: error: standard output could not be written"), std::string::npos)
        << text;
}

TEST_F(FaultsTest, AReaderThatClosedThePipeEndsNothingAndIsNoFault) {
    StartReceivers({{"--board", "1903"}});
    const std::vector<std::vector<std::string>> kRuns = {
        {"boards", "--json"},
        {"ports", "--json"},
        {"ports", "--names"},
        // The update goes on to its end: the receiver is not left half written.
        {"update", "--json", "COM1"}};
    for (const std::vector<std::string>& arguments : kRuns) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        // The reader has gone before the first line, as `head -1` goes after it.
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        close(ends[0]);
        const int errors = memfd_create("velnor-errors", MFD_CLOEXEC);
        const pid_t pid = SpawnVelnor(arguments, Environment(), ends[1], errors);
        close(ends[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::string text(65536, '\0');
        text.resize(static_cast<std::size_t>(pread(errors, text.data(), text.size(), 0)));
        close(errors);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text;
        EXPECT_EQ(text.find("could not be written"), std::string::npos) << text;
    }
    const std::map<std::string, std::string> received = StopReceiver(0);
    EXPECT_EQ(received.at("transfers"), "1");
    EXPECT_EQ(received.at("transfer.1.blocks_acked"), received.at("transfer.1.blocks"));
}

}  // namespace
