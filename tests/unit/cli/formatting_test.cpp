// What velnor prints about ports: durations, rates, the terminal's progress line, the plain
// milestone lines, failure messages, the summary table and the JSON events.

#include <gtest/gtest.h>

#include <cerrno>

#include "JsonValue.h"
#include "cli/output/Formatting.h"
#include "portrun/ImageHashes.h"
#include "update/images/ImageDigest.h"
#include "update/images/ImageSource.h"

using namespace std::chrono_literals;

namespace {

// The sample board behind most cases: 615 blocks of 129 bytes make 79335, the byte count that
// JsonEvents expects. The percentages and rates in this file follow from these figures.
UpdateIdentity Board1903() {
    return {"1903", false, "PV8", 'H', 9600, 615, 615 * 129};
}

// COM1 halfway through image H: 300 blocks in 10 s.
PortRunStatus Transferring() {
    // The base state that the other cases copy and alter, so a changed number here shifts the
    // expected text in nearly every test below.
    PortRunStatus status;
    status.port = "COM1";
    status.device = "/dev/ttyUSB0";
    status.phase = PortPhase::Transferring;
    status.identity = Board1903();
    // Uses the built-in images, as the expected hash in JsonEvents does, so both sides agree
    // whichever firmware the build holds.
    NoteImageDigests(status, BuiltInImages());
    status.boardCode = "1903";
    status.block = 300;
    // Addresses advance by 128 per block, so block 300 starts at 299 * 128 = 38272, which is
    // 0x9580. Failure messages print it in hexadecimal, the JSON events in decimal.
    status.address = 0x9580;
    // Two clocks: the whole run so far, shown when a port fails, and below it the time spent on
    // blocks alone, from which the pace is worked out: 300 * 129 / 10 = 3870 B/s.
    status.seconds = 14.5;
    status.transferSeconds = 10;
    return status;
}

// 2026-12-15T14:03:07.125Z, when the events of these tests happened.
const WallTime kWhen = WallTime{} + 1797343387125ms;

// A failure in mid-transfer: block, address and identity stay as they were, so a message can say
// where the update stopped. A case that fails earlier has to clear them itself. The waited time is
// what a time-out message quotes as its limit.
PortRunStatus Failed(FailureReason reason, std::chrono::milliseconds waited = 0ms) {
    PortRunStatus status = Transferring();
    status.phase = PortPhase::Failed;
    status.reason = reason;
    status.waited = waited;
    return status;
}

TEST(FormattingTest, DurationsAndRates) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Below a minute there is one decimal; from 60 s on it is minutes and whole seconds, with the
    // fraction dropped, so 65.4 gives 1:05. Minutes do not roll over into hours, and a negative
    // time is shown as zero.
    const Case kDurations[] = {{0, "0.0 s"},   {1, "1.0 s"},    {59.94, "59.9 s"}, {60, "1:00"},
                               {65.4, "1:05"}, {3600, "60:00"}, {-3, "0.0 s"}};
    for (const Case& c : kDurations) {
        EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
    }
    // The seconds field holds bytes per second in this table. The unit changes at 1000, not 1024,
    // and only kB/s carries a decimal.
    const Case kRates[] = {
        {0, "0 B/s"}, {950.4, "950 B/s"}, {1000, "1.0 kB/s"}, {11234, "11.2 kB/s"}};
    for (const Case& c : kRates) {
        EXPECT_EQ(FormatRate(c.seconds), c.text) << c.seconds;
    }
}

TEST(FormattingTest, ProgressLine) {
    struct Case {
        const char* name;
        PortRunStatus status;
        const char* line;
    };
    // No phase is set, so this case also pins that a fresh status reads as connecting.
    PortRunStatus connecting;
    connecting.port = "COM1";
    connecting.device = "/dev/ttyUSB0";
    PortRunStatus probing = connecting;
    probing.phase = PortPhase::Probing;
    // The 10 s of transfer time stay, which would make 12.9 B/s for one block. The expected line
    // shows no rate and no time left instead, as one block gives no usable pace.
    PortRunStatus firstBlock = Transferring();
    firstBlock.block = 1;
    PortRunStatus completed = Transferring();
    completed.phase = PortPhase::Completed;
    completed.block = 615;
    completed.seconds = 75;
    // An image of '*' stands for dual mode and is printed as the word dual; the pace and the
    // percentage are worked out as for a single image.
    PortRunStatus dual = Transferring();
    dual.identity->image = '*';
    dual.boardCode = "1300";
    // With all 615 blocks sent and a completion wait set, the line turns from progress to waiting,
    // and the wait of 300 s is shown as 5:00.
    PortRunStatus dualSent = dual;
    dualSent.block = 615;
    dualSent.completionWait = 300s;
    // Percentages are rounded down: 300 of 615 is 48.8 and prints as 48%, so 100% appears only
    // when every block is through.
    const Case kCases[] = {
        {"connecting", connecting, "COM1    connecting to /dev/ttyUSB0"},
        {"probing", probing, "COM1    waiting for the boot loader: switch the receiver off and on"},
        // 300 of 615 blocks of 129 bytes in 10 s: 3870 B/s, 315 blocks left at 1/30 s each.
        {"transferring", Transferring(), "COM1    1903  H     48%  300/615  3.9 kB/s  10.5 s left"},
        {"no pace yet", firstBlock, "COM1    1903  H      0%  1/615  0 B/s  - left"},
        {"completed", completed, "COM1    1903  H    100%  615/615  completed in 1:15"},
        {"failed", Failed(FailureReason::AckTimeout),
         "COM1    1903  H     48%  300/615  failed: ack-timeout in 14.5 s"},
        {"interrupted", Failed(FailureReason::Interrupted),
         "COM1    1903  H     48%  300/615  interrupted in 14.5 s"},
        {"dual mode", dual, "COM1    1300  dual  48%  300/615  3.9 kB/s  10.5 s left"},
        // No "100% ... 0.0 s left" while the receiver programs its flash.
        {"dual mode, every block sent", dualSent,
         "COM1    1300  dual waiting for the receiver to finish, up to 5:00"},
    };
    for (const Case& c : kCases) {
        // 6 is the width of the port column: COM1 is padded to six characters, and two spaces
        // follow.
        EXPECT_EQ(FormatProgressLine(c.status, 6), c.line) << c.name;
    }
}

TEST(FormattingTest, MilestoneLines) {
    // For this event the waited field holds the limit, not time already spent: 60 s becomes "up to
    // 1:00".
    PortRunStatus probing = Transferring();
    probing.waited = 60s;
    PortRunStatus normalised = Transferring();
    // The flag set to true means that the code was normalised to reach this entry, which the line
    // must tell the operator.
    normalised.identity =
        UpdateIdentity{"1955", true, "PV9m/PV8m/PV80m", 'J', 115200, 2260, 2260 * 129};
    normalised.boardCode = "1955";
    PortRunStatus completed = Transferring();
    completed.seconds = 71.2;
    // Still a Progress event, but with every block sent the text announces the wait for the
    // receiver in place of a percentage.
    PortRunStatus dualSent = Transferring();
    dualSent.identity->image = '*';
    dualSent.block = 615;
    dualSent.completionWait = 90s;
    struct Case {
        PortEvent event;
        PortRunStatus status;
        const char* line;
    };
    // These lines stand alone in a log, so each starts with the port and repeats what it needs.
    // Completion uses the whole run time, 71.2 s shown as 1:11.
    const Case kCases[] = {
        {PortEvent::Connecting, Transferring(), "COM1: connecting to /dev/ttyUSB0 at 9600 baud"},
        {PortEvent::Probing, probing,
         "COM1: switch the receiver off and on now; waiting up to 1:00 for its boot loader"},
        {PortEvent::Identified, Transferring(),
         "COM1: identified board 1903 (PV8), image H at 9600 baud, 615 blocks"},
        {PortEvent::Identified, normalised,
         "COM1: identified board 1955 (normalised) (PV9m/PV8m/PV80m), image J at 115200 baud, "
         "2260 blocks"},
        {PortEvent::Progress, Transferring(), "COM1: 48% (300/615 blocks, 3.9 kB/s)"},
        {PortEvent::Progress, dualSent,
         "COM1: all 615 blocks sent; waiting for the receiver to finish, up to 1:30"},
        {PortEvent::Completed, completed, "COM1: completed in 1:11; switch the receiver off"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(FormatMilestoneLine(c.event, c.status), c.line);
    }
}

// Each message is compared whole: what happened, where it stopped, and what the operator can do
// next. Time-outs also name the option that sets the limit, so that it can be found and raised.
TEST(FormattingTest, FailureMessagesSayWhatHappenedWhereAndWhatToDo) {
    PortRunStatus unknown = Failed(FailureReason::UnknownBoard);
    // A board outside the catalogue has no identity, and no block was sent; only the code as the
    // receiver reported it is left to show.
    unknown.identity.reset();
    unknown.boardCode = "19S6";
    unknown.block = 0;
    PortRunStatus hostile = unknown;
    // Split into two literals because a hexadecimal escape takes every hex digit that follows:
    // written in one piece, \xff1 would be a single value out of range instead of the byte FF and
    // the digit 1.
    hostile.boardCode =
        "\x1b[2J\xff"
        "1";
    PortRunStatus busy = Failed(FailureReason::PortBusy);
    busy.openFailure = "/dev/ttyUSB0 is held by another program (Device or resource busy).";
    // The inspector's sentence starts with the port's label: a port written as that COM name is
    // not named twice, one written otherwise is named first; bytes from /proc are shown, not
    // obeyed.
    PortRunStatus held = Failed(FailureReason::PortBusy);
    held.openFailure = "COM1 (/dev/pts/3) is in use by \x1b[2J (pid 7); close that program.";
    PortRunStatus heldByPath = held;
    heldByPath.port = "/dev/pts/3";
    PortRunStatus lowerCase = held;
    lowerCase.port = "com1";
    PortRunStatus remoteLost = Failed(FailureReason::DeviceLost);
    // A network address makes the message speak of a lost connection, and of checking the server
    // and the network, where a local device is to be plugged in again.
    remoteLost.device = "rfc2217://bench-3:4001";
    PortRunStatus speedFixed = unknown;
    // Built on the unknown board, so there is no identity and no block; the message has to make do
    // with the reported code and the address.
    speedFixed.reason = FailureReason::SpeedFixed;
    speedFixed.device = "socket://bench-3:4002";
    PortRunStatus beforeFirst = Failed(FailureReason::Interrupted);
    // Block 0 means none was sent, so the message must not quote a block number or the address
    // left over from the base state.
    beforeFirst.block = 0;
    // A cut block is named apart from the blocks that reached the line.
    PortRunStatus cut = Failed(FailureReason::WriteFailed);
    // Block 85 is the last one that went out whole and 86 the one cut short, at 85 * 128 = 0x2A80.
    // The 86 in the write failure is a count of bytes, 86 of 142, and equals the block number only
    // by chance. The 2420 ms are shown as 2.4 s.
    cut.block = 85;
    cut.cutBlock = 86;
    cut.cutAddress = 0x2A80;
    cut.writeFailure = WriteFailure{86, 142, std::chrono::milliseconds(2420), ETIMEDOUT};
    PortRunStatus writeError = cut;
    // Any error other than ETIMEDOUT is quoted in the system's words, and the elapsed time is left
    // out, since no limit ran out.
    writeError.writeFailure = WriteFailure{0, 142, std::chrono::milliseconds(2420), EIO};
    // Differs from a plain acknowledgement time-out only in the cut block, without a write
    // failure: the block never left in full, so asking for its acknowledgement would mislead.
    PortRunStatus stillWriting = Failed(FailureReason::AckTimeout, 3s);
    stillWriting.block = 85;
    stillWriting.cutBlock = 86;
    stillWriting.cutAddress = 0x2A80;
    PortRunStatus restarts = Failed(FailureReason::RestartLoop);
    restarts.restarts = 6;
    // One millisecond is the shortest wait the options accept. The usual single decimal would show
    // it as 0.0 s, so the message needs 0.001 s.
    PortRunStatus tinyWait = Failed(FailureReason::NoAnswer, 1ms);
    PortRunStatus unfinished = Failed(FailureReason::UnfinishedReply, 2s);
    // 60 is past both limits that the message explains, 55 for a frame that continues and 56 for
    // the longest that can be taken.
    unfinished.unfinishedReplyBytes = 60;
    const std::string repeat =
        "Switch the receiver off and on and run velnor again: the boot loader stays, so an "
        "interrupted update can be repeated.";
    // An unknown board: what the operator does next depends on how the code looks.
    const std::string unknownAdvice =
        "If the code looks garbled, check the cable and the port, then switch the receiver off "
        "and on and run again; if it looks right, this receiver needs a velnor whose catalogue "
        "has it.";
    struct Case {
        PortRunStatus status;
        std::string message;
    };
    const Case kCases[] = {
        {Failed(FailureReason::NoAnswer, 60s),
         "COM1: the receiver did not answer the probes within 1:00 (--wait). Check the cable and "
         "the port, switch the receiver off and on while velnor waits, and run again."},
        {Failed(FailureReason::AckTimeout, 1s),
         "COM1: no acknowledgement of block 300 (address 0x9580) within 1.0 s (--reply-timeout). " +
             repeat},
        {Failed(FailureReason::CompletionTimeout, 300s),
         "COM1: the receiver did not report completion within 5:00 after the last block "
         "(--completion-timeout), at block 300 of 615 (address 0x9580). " +
             repeat},
        {unknown,
         "COM1: the receiver reports board code 19S6, which is not in the catalogue (velnor boards "
         "lists the codes known). Nothing was sent. " +
             unknownAdvice},
        {Failed(FailureReason::DeviceLost),
         "COM1: the device went away during the update, at block 300 of 615 (address 0x9580). "
         "Plug the receiver in again, then switch it off and on and run velnor again."},
        {remoteLost,
         "COM1: the connection to rfc2217://bench-3:4001 was lost during the update, at block 300 "
         "of 615 (address 0x9580). Check the server and the network, then switch the receiver off "
         "and on and run velnor again."},
        {speedFixed,
         "COM1: board 19S6 needs 115200 baud, and socket://bench-3:4002 cannot switch to it: a raw "
         "TCP port keeps the line speed set on its server. Nothing was sent after the probe; use "
         "rfc2217:// for this port, or a server port set to 115200 baud."},
        {Failed(FailureReason::Interrupted),
         "COM1: interrupted at block 300 of 615 (address 0x9580). " + repeat},
        {beforeFirst, "COM1: interrupted before the first block. " + repeat},
        {cut,
         "COM1: block 86 (address 0x2A80) did not go out whole: 86 of 142 bytes were written "
         "before its write time-out of 2.4 s ran out. Nothing was sent after it. " +
             repeat},
        {writeError,
         "COM1: block 86 (address 0x2A80) did not go out whole: 0 of 142 bytes were written when "
         "the write failed (Input/output error). Nothing was sent after it. " +
             repeat},
        {stillWriting,
         "COM1: block 86 (address 0x2A80) was still being written when 3.0 s (--reply-timeout) "
         "ran out: the receiver stopped taking bytes. " +
             repeat},
        {restarts,
         "COM1: the receiver answered the probe again 6 times during the update, and each answer "
         "starts it afresh; velnor stopped there. Switch the receiver off and on and run velnor "
         "again; if it happens again, the receiver's boot loader is at fault."},
        {unfinished,
         "COM1: the receiver answered with a frame of 60 payload bytes; a frame of 55 or more "
         "continues into a longer reply (and one above 56 cannot be taken), and no reply was "
         "complete within 2.0 s (--wait). This is not the boot loader's board code: check that "
         "the receiver and the port are the right ones, switch the receiver off and on while "
         "velnor waits, and run again."},
        {tinyWait,
         "COM1: the receiver did not answer the probes within 0.001 s (--wait). Check the cable "
         "and the port, switch the receiver off and on while velnor waits, and run again."},
        // Bytes off the line never reach a terminal as control sequences.
        {hostile,
         "COM1: the receiver reports board code \\x1B[2J\\xFF1, which is not in the catalogue "
         "(velnor boards lists the codes known). Nothing was sent. " +
             unknownAdvice},
        {busy, "COM1: /dev/ttyUSB0 is held by another program (Device or resource busy)."},
        {held, "COM1 (/dev/pts/3) is in use by \\x1B[2J (pid 7); close that program."},
        {heldByPath,
         "/dev/pts/3: COM1 (/dev/pts/3) is in use by \\x1B[2J (pid 7); close that program."},
        {lowerCase, "com1: COM1 (/dev/pts/3) is in use by \\x1B[2J (pid 7); close that program."},
    };
    for (const Case& c : kCases) {
        // The reason code tells which row failed; rows that share a reason are told apart by their
        // text.
        EXPECT_EQ(FormatFailureMessage(c.status), c.message) << ReasonCode(c.status.reason);
    }
}

// Three rows cover a finished port, a refused board and a port that never opened, each with less
// to show than the one before.
TEST(FormattingTest, SummaryTable) {
    PortRunStatus completed = Transferring();
    completed.phase = PortPhase::Completed;
    completed.block = 615;
    // The same time appears as 71.2 here and as 71.250 in the JSON events, which keep the
    // milliseconds.
    completed.seconds = 71.25;
    PortRunStatus unknown = Failed(FailureReason::UnknownBoard);
    unknown.port = "/dev/serial/by-id/usb-x";
    unknown.device = "/dev/serial/by-id/usb-x";
    // Without an identity there is no image and no block total, so both columns show a dash
    // although the status still holds block 300.
    unknown.identity.reset();
    unknown.boardCode = "19S6";
    unknown.seconds = 2;
    PortRunStatus noDevice = Failed(FailureReason::NoDevice);
    noDevice.port = "COM2";
    noDevice.device = "/dev/ttyUSB1";
    noDevice.identity.reset();
    // An empty code also prints as a dash, so that no column is ever blank and the table can still
    // be split at its spaces.
    noDevice.boardCode.clear();
    noDevice.seconds = 0;
    // Columns are as wide as their longest entry plus two spaces: the 23 characters of the by-id
    // path push DEVICE to column 26 in every row.
    EXPECT_EQ(
        FormatSummaryTable({completed, unknown, noDevice}),
        "PORT                     DEVICE                   BOARD  IMAGE  BLOCKS   SECONDS  RESULT\n"
        "COM1                     /dev/ttyUSB0             1903   H      615/615  71.2     "
        "completed\n"
        "/dev/serial/by-id/usb-x  /dev/serial/by-id/usb-x  19S6   -      -        2.0      failed: "
        "unknown-board\n"
        "COM2                     /dev/ttyUSB1             -      -      -        0.0      failed: "
        "no-device\n");
}

TEST(FormattingTest, JsonEvents) {
    PortRunStatus completed = Transferring();
    completed.block = 615;
    completed.seconds = 71.25;
    struct Case {
        PortEvent event;
        PortRunStatus status;
        std::string json;
    };
    // The image's hash is the build's (stand-in or real firmware); Sha256Test checks the hashing.
    const std::string sha256 =
        R"("sha256":[")" + ImageDigests(BuiltInImages(), 'H').at(0).sha256 + R"("])";
    // Compared as text, so the order of the keys and the number formats are pinned as well: the
    // rate is a plain 3870 rather than 3.9 kB/s, the address is decimal, and seconds carry three
    // decimals. Built-in images have no signature, hence the null key and release.
    const Case kCases[] = {
        {PortEvent::Connecting, Transferring(),
         R"({"schema":1,"port":"COM1","event":"connecting",)"
         R"("time":"2026-12-15T14:03:07.125Z","device":"/dev/ttyUSB0","baud":9600})"},
        {PortEvent::Identified, Transferring(),
         R"({"schema":1,"port":"COM1","event":"identified",)"
         R"("time":"2026-12-15T14:03:07.125Z","board":"1903","normalised":false,)"
         R"("label":"PV8","image":"H","baud":9600,"blocks":615,"bytes":79335,)" +
             sha256 + R"(,"key_id":null,"release":null})"},
        {PortEvent::Progress, Transferring(),
         R"({"schema":1,"port":"COM1","event":"progress",)"
         R"("time":"2026-12-15T14:03:07.125Z","block":300,"blocks":615,)"
         R"("address":38272,"bytes_per_second":3870})"},
        {PortEvent::Completed, completed,
         R"({"schema":1,"port":"COM1","event":"completed",)"
         R"("time":"2026-12-15T14:03:07.125Z","seconds":71.250,"blocks":615,)" +
             sha256 + R"(,"key_id":null,"release":null})"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(FormatEventJson(c.event, c.status, kWhen), c.json);
    }
    // Images from a signed folder name its key and release (the trusted comment).
    completed.imageSignature =
        ImageSignature{"81346CDBDE6FF277", "Velnor firmware 6.5.2 \"final\""};
    // Parsed instead of compared as text: the release name contains quotation marks, which must be
    // escaped on the way out and come back unchanged.
    for (const PortEvent event : {PortEvent::Identified, PortEvent::Completed}) {
        const JsonValue json = ParseJson(FormatEventJson(event, completed, kWhen));
        EXPECT_EQ(json["key_id"].String(), "81346CDBDE6FF277");
        EXPECT_EQ(json["release"].String(), "Velnor firmware 6.5.2 \"final\"");
    }
    const JsonValue failed =
        ParseJson(FormatEventJson(PortEvent::Failed, Failed(FailureReason::AckTimeout, 1s), kWhen));
    EXPECT_EQ(failed["reason"].String(), "ack-timeout");
    EXPECT_EQ(failed["block"].Number(), 300);
    // rfind from position 0 yields 0 only if the message starts with this text, so this is a check
    // of the beginning; the full wording is covered above.
    EXPECT_EQ(failed["message"].String().rfind("COM1: no acknowledgement of block 300", 0), 0u);

    // Before 1970 the milliseconds stay those after the second.
    const JsonValue summary = ParseJson(FormatSummaryJson(
        {completed, Failed(FailureReason::Interrupted)}, 130, WallTime{} - 1500ms));
    EXPECT_EQ(summary["event"].String(), "summary");
    // 1.5 s before the epoch is second -2 plus 500 ms. Rounding towards zero would give second -1
    // and a negative remainder, and so a wrong time.
    EXPECT_EQ(summary["time"].String(), "1969-12-31T23:59:58.500Z");
    // The summary speaks for the whole run, so it belongs to no single port; the ports are listed
    // in an array instead.
    EXPECT_TRUE(summary["port"].IsNull());
    // The status is passed in by the caller and repeated unchanged, not worked out from the
    // results of the ports.
    EXPECT_EQ(summary["exit_status"].Number(), 130);
    const JsonValue::Array& ports = summary["ports"].Items();
    // Stops the test on a wrong count, before the lines below index into the array.
    ASSERT_EQ(ports.size(), 2u);
    // Only the block and the time were changed in this status, not its phase, so it still counts
    // as running in spite of its name.
    EXPECT_EQ(ports[0]["result"].String(), "running");
    // An interruption gets a result of its own, although its phase is Failed like that of any
    // other failure.
    EXPECT_EQ(ports[1]["result"].String(), "interrupted");
    EXPECT_EQ(ports[1]["blocks_sent"].Number(), 300);
    EXPECT_EQ(ports[1]["image"].String(), "H");
}

}  // namespace
