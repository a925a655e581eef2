// velnor update against simulated receivers: one port, a rack of four with faults, the bounded
// waits, bad firmware folders, Ctrl+C and a receiver pulled out. Every port is a pseudo-terminal
// mapped in a temporary Ports group; no test opens a real serial device.

#include <gtest/gtest.h>

#include "CliFixture.h"

using namespace std::chrono_literals;

namespace {

// Follows one update from end to end: the milestone lines, the table, the prompt on standard
// error, and at last the bytes the receiver saved against the image file.
TEST_F(CliTest, OnePortIsUpdatedWithTheWholeImage) {
    StartReceivers({{"--board", "1903", "--ignore-probes", "2"}});
    const VelnorRun run = Run({"update", "COM1"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    // Ending the receiver yields its counters. The object stays in sims_, so its device path can
    // still be asked for below.
    std::map<std::string, std::string> summary = StopReceiver(0);

    // Not a terminal: a plain line per milestone, then the table.
    EXPECT_NE(
        run.output.find("COM1: identified board 1903 (PV8), image H at 9600 baud, 615 blocks\n"),
        std::string::npos)
        << run.output;
    // 308 is the first block count at or past half: 307 of 615 is 49.9%, 308 is 50.1%.
    EXPECT_NE(run.output.find("COM1: 50% (308/615 blocks"), std::string::npos) << run.output;
    const std::vector<std::string> lines = Lines(run.output);
    // Keeps size() - 2 below from wrapping around on a shorter output.
    ASSERT_GE(lines.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a "begins with" test. With one
    // port the table is the last two lines, its heading and one row.
    EXPECT_EQ(lines[lines.size() - 2].rfind("PORT  DEVICE", 0), 0u) << run.output;
    EXPECT_EQ(lines.back().rfind("COM1  " + sims_[0]->DevicePath(), 0), 0u) << run.output;
    EXPECT_NE(lines.back().find("1903   H      615/615"), std::string::npos) << run.output;
    EXPECT_NE(lines.back().find("completed"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("COM1: switch the receiver off and on now"), std::string::npos)
        << run.errors;

    // Summary values are text, hence the comparison with "0" in quotes. A missing key would read
    // as an empty string and fail too.
    EXPECT_EQ(summary["frames_cut"], "0");
    EXPECT_EQ(summary["frames_bad_checksum"], "0");
    // A record is 129 bytes, an id byte and 128 of data, so 615 blocks cover the first 79335
    // bytes. The image file must hold at least that many for the range below to be valid; bytes
    // after them are not expected at the receiver.
    const std::vector<std::uint8_t> image = ReadFile(BuiltFirmware() / "image_H.bin");
    EXPECT_EQ(ReadFile(SavePrefix(0) + ".bin"),
              std::vector<std::uint8_t>(image.begin(), image.begin() + 615 * 129));
}

// Mixes two ports that complete with two that fail for different reasons, and checks that each
// gets its own events and result while the run as a whole reports failure.
TEST_F(CliTest, FourPortsAtOnceEachEndsOnItsOwn) {
    StartReceivers({{"--board", "1903"},
                    {"--board", "19S6"},
                    {"--board", "1903", "--drop-ack", "5"},
                    {"--board", "1903", "--ignore-probes", "3"}});
    const VelnorRun run =
        Run({"update", "--json", "--reply-timeout", "1", "COM1", "COM2", "COM3", "COM4"});
    // One failed port is enough for status 1, even though COM1 and COM4 complete.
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
        // Guards the fixed indexes below. A failed port may have as few as three events:
        // connecting, probing, failed. An ASSERT leaves the whole test, so the remaining ports
        // then go unchecked.
        ASSERT_GE(mine.size(), 3u);
        EXPECT_EQ(mine[0]["event"].String(), "connecting");
        EXPECT_EQ(mine[1]["event"].String(), "probing");
        const JsonValue& last = mine.back();
        const JsonValue* summary = SummaryOf(events, c.port);
        // Checked before the pointer is followed; a port absent from the summary ends the test
        // here instead of crashing it.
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
            // The cast drops the fraction and 2 is added as slack: a transfer of 3.25 seconds may
            // report at most 32 + 2 = 34 times.
            EXPECT_LE(progress, static_cast<std::size_t>(last["seconds"].Number() * 10) + 2);
        } else {
            EXPECT_EQ(last["event"].String(), "failed");
            EXPECT_EQ(last["reason"].String(), c.reason);
            EXPECT_EQ((*summary)["reason"].String(), c.reason);
            // The summary must repeat the failure event's message word for word, so a reader of
            // either gets the same text.
            EXPECT_EQ((*summary)["message"].String(), last["message"].String());
        }
    }
    const std::vector<JsonValue> com3 = EventsOf(events, "COM3");
    // Blocks count from 1 and carry 128 data bytes, so block 5 starts at 4 * 128 = 512, the
    // address 0x200 in the message below.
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
    // Index 1 is COM2, since StartReceivers numbers the ports from 1 and sims_ from 0.
    EXPECT_EQ(StopReceiver(1)["stray_blocks"], "0");
}

TEST_F(CliTest, WaitForTheBootLoaderRunsOut) {
    // Far more probes than one second can hold, so the receiver stays silent for the whole wait.
    StartReceivers({{"--board", "1903", "--ignore-probes", "1000000"}});
    // Two limits are at work: --wait is the one under test, while the deadline only ends a velnor
    // that hangs, and would then give -1 instead of 1.
    const VelnorRun run = Run({"update", "--wait", "1", "COM1"}, kShortRunDeadline);
    ASSERT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.errors.find("COM1: the receiver did not answer the probes within 1.0 s (--wait). "
                              "Check the cable and the port"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(Lines(run.output).back().find("failed: no-answer"), std::string::npos) << run.output;
    std::map<std::string, std::string> summary = StopReceiver(0);
    // At least two probes must have reached the receiver, so the failure comes from silence after
    // repeated tries and not from a line that carried nothing.
    EXPECT_GE(std::stoi(summary["probes"]), 2);
    EXPECT_EQ(summary["probes_answered"], "0");
}

TEST_F(CliTest, BadFirmwareFolderStopsBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        // A plain function pointer, so a case's lambda can capture nothing and works only on the
        // folder it is handed.
        void (*spoil)(const std::filesystem::path& folder);
        const char* message;  // after "<folder>/"
    };
    const Case kCases[] = {
        {"bad record id",
         [](const std::filesystem::path& folder) {
             std::vector<std::uint8_t> image = ReadFile(folder / "image_E.bin");
             // Record 3 starts at 3 * 129 = 387, the offset the message names, and its first byte
             // is the record id.
             image[3 * 129] = 7;
             WriteFile(folder / "image_E.bin", image);
         },
         "image_E.bin: record at offset 387 has record id 7; only 25 and 24 are allowed"},
        {"missing resource image",
         [](const std::filesystem::path& folder) { std::filesystem::remove(folder / "FPGA.bin"); },
         "FPGA.bin: file is missing"},
        {"length word not whole records",
         [](const std::filesystem::path& folder) {
             // Appended, so the existing lines stay in place. The expected message stops after the
             // file name and leaves the rest of the wording open.
             std::ofstream(folder / "lengths.txt", std::ios::app) << "image_A.bin 1000\n";
         },
         "lengths.txt: "},
    };
    // One receiver serves all the cases, so its counters at the end cover the three runs together.
    StartReceivers({{"--board", "1903"}});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_ / "firmware");
        // Each case spoils a fresh copy; otherwise the damage of one would still be there in the
        // next and could be reported in its place.
        const std::filesystem::path firmware = CopyFirmware();
        c.spoil(firmware);
        const VelnorRun run =
            Run({"update", "--firmware", firmware.string(), "COM1"}, kShortRunDeadline);
        // Status 2 tells a refused folder from a port that failed, which gives 1. EXPECT lets the
        // remaining cases run.
        EXPECT_EQ(run.status, 2) << run.errors;
        // Joining the path only puts a separator before the message, giving for example
        // ".../firmware/FPGA.bin: file is missing".
        EXPECT_NE(run.errors.find("velnor: error: " + (firmware / c.message).string()),
                  std::string::npos)
            << run.errors;
        EXPECT_NE(run.errors.find("nothing was sent"), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "");
    }
    std::map<std::string, std::string> summary = StopReceiver(0);
    // Not even a probe may have gone out, so the folder has to be checked before the port is used.
    EXPECT_EQ(summary["probes"], "0");
    EXPECT_EQ(summary["frames"], "0");
    EXPECT_EQ(summary["garbage_bytes"], "0");
}

// Sends an altered copy of the image, so that a velnor which ignored --firmware and used the built
// folder would be caught by the final comparison.
TEST_F(CliTest, FirmwareFolderImagesAreTheOnesSent) {
    const std::filesystem::path firmware = CopyFirmware();
    std::vector<std::uint8_t> image = ReadFile(firmware / "image_H.bin");
    for (std::size_t record = 0; record < image.size() / 129; ++record) {
        // XOR with a nonzero value changes the byte whatever it was, so each record differs from
        // the built one. In record 2 that is offset 259; the id at 258 stays valid, and the folder
        // still passes the record id check.
        image[record * 129 + 1] ^= 0x5A;  // data, not the record id
    }
    WriteFile(firmware / "image_H.bin", image);
    StartReceivers({{"--board", "1903"}});
    const VelnorRun run = Run({"update", "--quiet", "--firmware", firmware.string(), "COM1"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    // --quiet: the table and nothing else, but the one line the operator must act on stays.
    EXPECT_EQ(Lines(run.output).size(), 2u) << run.output;
    EXPECT_NE(run.errors.find("COM1: switch the receiver off and on now"), std::string::npos)
        << run.errors;
    // The counters are not needed here; the call ends the receiver before its saved file is read.
    StopReceiver(0);
    // Compared with the altered image in memory, not with the file in the built folder.
    EXPECT_EQ(ReadFile(SavePrefix(0) + ".bin"),
              std::vector<std::uint8_t>(image.begin(), image.begin() + 615 * 129));
}

TEST_F(CliTest, CtrlCStopsEveryPortCleanly) {
    // A slow line, so that the transfer is surely running when the signal comes.
    StartReceivers({{"--board", "1903", "--pace", "9600"}, {"--board", "1903", "--pace", "9600"}});
    CVelnorProcess velnor({"update", "--json", "COM1", "COM2"}, Environment());
    // Both transfers running: each port has reported progress.
    const auto transferring = [&] {
        const std::string output = velnor.Output();
        return output.find("\"port\":\"COM1\",\"event\":\"progress\"") != std::string::npos &&
               output.find("\"port\":\"COM2\",\"event\":\"progress\"") != std::string::npos;
    };
    ASSERT_TRUE(WaitUntil(transferring, 30s)) << velnor.Output() << velnor.Errors();
    velnor.Signal(SIGINT);
    // 130 is 128 plus SIGINT's number 2, the shell's convention. Wait returns -1 for a child
    // killed by a signal, so this also shows that velnor caught it and exited by itself.
    ASSERT_EQ(velnor.Wait(kShortRunDeadline), 130) << velnor.Output() << velnor.Errors();
    const std::vector<JsonValue> events = ParseEvents(velnor.Output());
    for (const char* port : {"COM1", "COM2"}) {
        SCOPED_TRACE(port);
        const JsonValue* summary = SummaryOf(events, port);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ((*summary)["result"].String(), "interrupted");
        // The port's own last event has to agree with its entry in the summary.
        EXPECT_EQ(EventsOf(events, port).back()["reason"].String(), "interrupted");
    }
    // The JSON summary must state the same status the process returned.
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

// All blocks go out, but the receiver is started with --no-completion; the port must then fail
// with a reason of its own instead of waiting on or reporting success.
TEST_F(CliTest, CompletionThatNeverComesRunsOutItsWait) {
    StartReceivers({{"--board", "1300", "--no-completion"}});
    const VelnorRun run = Run({"update", "--json", "--completion-timeout", "1", "COM1"});
    ASSERT_EQ(run.status, 1) << run.output << run.errors;
    const std::vector<JsonValue> events = ParseEvents(run.output);
    const JsonValue* summary = SummaryOf(events, "COM1");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ((*summary)["reason"].String(), "completion-timeout");
    // Equal counts place the failure after the last block, not in the middle of the transfer.
    EXPECT_EQ((*summary)["blocks_sent"].Number(), (*summary)["blocks"].Number());
    EXPECT_NE(run.errors.find("COM1"), std::string::npos) << run.errors;
}

TEST_F(CliTest, ReceiverPulledOutIsThatPortsFailure) {
    // Only COM1 is slowed, so that it is still transferring when its receiver goes away.
    StartReceivers({{"--board", "1903", "--pace", "9600"}, {"--board", "1903"}});
    CVelnorProcess velnor({"update", "--json", "COM1", "COM2"}, Environment());
    const auto transferring = [&] {
        return velnor.Output().find("\"port\":\"COM1\",\"event\":\"progress\"") != std::string::npos;
    };
    ASSERT_TRUE(WaitUntil(transferring, 30s)) << velnor.Output() << velnor.Errors();
    // This leaves an empty pointer at index 0 and keeps COM2 at index 1, so StopReceiver(0) must
    // not be called afterwards.
    sims_[0].reset();  // COM1's far end goes away, as a pulled USB adapter does
    // Waits for COM2 to finish as well; the status is 1 because one port failed.
    ASSERT_EQ(velnor.Wait(kRunDeadline), 1) << velnor.Output() << velnor.Errors();
    const std::vector<JsonValue> events = ParseEvents(velnor.Output());
    const JsonValue* lost = SummaryOf(events, "COM1");
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ((*lost)["result"].String(), "failed");
    EXPECT_EQ((*lost)["reason"].String(), "device-lost");
    EXPECT_EQ(EventsOf(events, "COM1").back()["reason"].String(), "device-lost");
    const JsonValue* other = SummaryOf(events, "COM2");
    ASSERT_NE(other, nullptr);
    // The loss of COM1 must not spread: the other transfer runs to its end in the same process.
    EXPECT_EQ((*other)["result"].String(), "completed");
}

}  // namespace
