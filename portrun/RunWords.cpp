/*
 * Builds the text shown for a port's status: small formatters for durations, rates, image names
 * and board codes, and above them FormatFailureMessage, which picks a sentence by the failure
 * reason and fills it in with their results. Text that comes from outside, such as port names,
 * device paths and board codes, passes through PrintableText or BoardText before it joins a
 * message. Nothing is kept between calls. Which status fields count depends on the reason:
 * `waited`, for instance, holds whichever wait ran out, and the sentence around it names the
 * option.
 */
#include "portrun/RunWords.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "portrun/BoardExpectation.h"
#include "serial/DeviceError.h"
#include "serial/PortAddress.h"
#include "serial/TerminalText.h"

namespace {

// `format` must take exactly one double. Output longer than the buffer is cut, not overrun.
std::string Printf(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Hex(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

// Where the update stood, for messages: "at block 12 of 615 (address 0x580)".
std::string Reached(const PortRunStatus& status) {
    // Block 0 means that no block went out whole, so there is no address to name yet.
    if (status.block == 0) {
        return "before the first block";
    }
    std::string text = "at block " + std::to_string(status.block);
    if (status.identity) {
        text += " of " + std::to_string(status.identity->blocks);
    }
    return text + " (address " + Hex(status.address) + ")";
}

std::string WaitedText(const PortRunStatus& status) {
    return WaitText(status.waited);
}

// "block 86 (address 0x2A80) did not go out whole: 86 of 142 bytes were written before its
// write time-out of 2.4 s ran out."
std::string WriteFailureText(const PortRunStatus& status) {
    // Blocks count from 1, so a cut block of 0 means that the write that failed was a probe. Both
    // ways out below end in a full stop, and the caller goes on with a new sentence.
    std::string text = status.cutBlock == 0 ? std::string("a probe")
                                            : "block " + std::to_string(status.cutBlock) +
                                                  " (address " + Hex(status.cutAddress) + ")";
    text += " did not go out whole";
    if (!status.writeFailure) {
        return text + ".";
    }
    const WriteFailure& failure = *status.writeFailure;
    text += ": " + std::to_string(failure.written) + " of " + std::to_string(failure.length) +
            " bytes were written ";
    const std::string bound = FormatDuration(std::chrono::duration<double>(failure.bound).count());
    // ETIMEDOUT stands for the write's own bound running out, so the bound is named; with any
    // other error the bound played no part and the system's error is told instead.
    if (failure.error == ETIMEDOUT) {
        return text + "before its write time-out of " + bound + " ran out.";
    }
    return text + "when the write failed (" + DeviceErrorText(failure.error) + ").";
}

// Appended after a complete sentence, so the text before it has to bring its own full stop and
// space.
constexpr char kRepeatAdvice[] =
    "Switch the receiver off and on and run velnor again: the boot loader stays, so an "
    "interrupted update can be repeated.";

constexpr char kUnknownBoardAdvice[] =
    "If the code looks garbled, check the cable and the port, then switch the receiver off and "
    "on and run again; if it looks right, this receiver needs a velnor whose catalogue has it.";

}  // namespace

// The board code comes off the line and may hold any byte: on a terminal a control byte would
// be obeyed, so every byte outside printable ASCII is shown as \xNN.
std::string BoardText(const PortRunStatus& status) {
    if (status.boardCode.empty()) {
        return "-";
    }
    std::string text;
    for (const char c : status.boardCode) {
        // A plain char may be signed: without the cast a byte such as 0xFF would be negative, pass
        // for a control byte by luck and print as \xFFFFFFFF. With it, the bytes 'H' 0x1B give
        // "H\x1B".
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        } else {
            text.push_back(c);
        }
    }
    return text;
}

// "10.0 s", "1:30", but "0.025 s" for one the tenths cannot show.
std::string WaitText(std::chrono::milliseconds wait) {
    const long long milliseconds = wait.count();
    // Whole tenths lose nothing in FormatDuration, and from a minute on it shows whole seconds
    // anyway. The rest keeps its milliseconds: 1250 becomes "1.250" and then "1.25 s".
    if (milliseconds % 100 == 0 || milliseconds >= 60'000) {
        return FormatDuration(static_cast<double>(milliseconds) / 1000.0);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", milliseconds / 1000, milliseconds % 1000);
    std::string shown = text;
    // Stops before the point: a wait that gets here is no multiple of 100 ms, so one of the last
    // two digits is not 0.
    while (shown.back() == '0') {
        shown.pop_back();
    }
    return shown + " s";
}

std::string FormatDuration(double seconds) {
    // Infinity and NaN must not reach llround below, whose result for them is unspecified; they
    // show as zero, like a negative time.
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    if (seconds < 60) {
        return Printf("%.1f s", seconds);
    }
    // Rounded before it is split, so that 119.6 s becomes 120 and shows as "2:00", where rounding
    // the seconds alone would give "1:60".
    const auto whole = static_cast<long long>(std::llround(seconds));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", whole / 60, whole % 60);
    return buffer;
}

std::string FormatRate(double bytesPerSecond) {
    if (!std::isfinite(bytesPerSecond) || bytesPerSecond < 0) {
        bytesPerSecond = 0;
    }
    if (bytesPerSecond < 1000) {
        return Printf("%.0f B/s", bytesPerSecond);
    }
    // A kB is 1000 bytes here, matching the threshold above: 11200 shows as "11.2 kB/s".
    return Printf("%.1f kB/s", bytesPerSecond / 1000);
}

std::string ImageName(const PortRunStatus& status) {
    if (!status.identity) {
        return "-";
    }
    // '*' marks the two-part update; AwaitsCompletion tests for the same character.
    if (status.identity->image == '*') {
        return "dual";
    }
    return std::string(1, status.identity->image);
}

// True only while the phase is still Transferring, so the waiting text goes away once the port
// completes or fails. The test for more than 0 blocks keeps an empty image from counting as fully
// sent at block 0.
bool AwaitsCompletion(const PortRunStatus& status) {
    return status.phase == PortPhase::Transferring && status.identity &&
           status.identity->image == '*' && status.identity->blocks > 0 &&
           status.block >= status.identity->blocks;
}

std::string CompletionWaitText(const PortRunStatus& status) {
    return "waiting for the receiver to finish, up to " + WaitText(status.completionWait);
}

std::string FormatFailureMessage(const PortRunStatus& status) {
    const std::string port = PrintableText(status.port) + ": ";
    // There is no default, so a compiler that checks enum switches can point out a new reason
    // without a sentence. Every reason listed returns from here.
    switch (status.reason) {
        case FailureReason::NoAnswer:
            return port + "the receiver did not answer the probes within " + WaitedText(status) +
                   " (--wait). Check the cable and the port, switch the receiver off and on "
                   "while velnor waits, and run again.";
        case FailureReason::AckTimeout:
            // Two different stalls share this reason. With a cut block the write itself never
            // finished, and that block is named; otherwise the block went out whole and only its
            // acknowledgement is missing, so the last whole block is named.
            if (status.cutBlock != 0) {
                return port + "block " + std::to_string(status.cutBlock) + " (address " +
                       Hex(status.cutAddress) + ") was still being written when " +
                       WaitedText(status) +
                       " (--reply-timeout) ran out: the receiver stopped taking bytes. " +
                       kRepeatAdvice;
            }
            return port + "no acknowledgement of block " + std::to_string(status.block) +
                   " (address " + Hex(status.address) + ") within " + WaitedText(status) +
                   " (--reply-timeout). " + kRepeatAdvice;
        case FailureReason::CompletionTimeout:
            return port + "the receiver did not report completion within " + WaitedText(status) +
                   " after the last block (--completion-timeout), " + Reached(status) + ". " +
                   kRepeatAdvice;
        case FailureReason::UnknownBoard:
            return port + "the receiver reports board code " + BoardText(status) +
                   ", which is not in the catalogue (velnor boards lists the codes known). "
                   "Nothing was sent. " +
                   kUnknownBoardAdvice;
        case FailureReason::MissingImage:
            return port + "the image for board " + BoardText(status) +
                   " is missing from the program. Nothing was sent; reinstall velnor.";
        case FailureReason::SpeedFixed:
            return port + "board " + BoardText(status) + " needs 115200 baud, and " +
                   PrintableText(status.device) +
                   " cannot switch to it: a raw TCP port keeps the line speed set on its server. "
                   "Nothing was sent after the probe; use rfc2217:// for this port, or a server "
                   "port set to 115200 baud.";
        case FailureReason::UnexpectedBoard:
            return port + UnexpectedBoardText(BoardText(status), status.expectedBoards);
        case FailureReason::ReceiverUnconfirmed:
            return port + "board " + BoardText(status) +
                   " answered again after a silence: another receiver of that board may have "
                   "taken the place of the one updated before, and it was not updated. Switch the "
                   "receiver on the port off for a second (or unplug it) and on again: the "
                   "station then takes it.";
        case FailureReason::SpeedNotSet:
            // `speedFailure` is followed directly by the next sentence, so it has to end with its
            // own full stop.
            return port + "board " + BoardText(status) +
                   " needs 115200 baud, and the line was not switched: " +
                   PrintableText(status.speedFailure) +
                   " Nothing was sent after the probe; switch the receiver off and on and run "
                   "velnor again once the server takes the speed.";
        case FailureReason::DeviceLost:
            // The same loss needs different advice: a remote address points to the server and the
            // network, a local device to its plug.
            if (LooksRemote(status.device)) {
                return port + "the connection to " + PrintableText(status.device) +
                       " was lost during the update, " + Reached(status) +
                       ". Check the server and the network, then switch the receiver off and on "
                       "and run velnor again.";
            }
            return port + "the device went away during the update, " + Reached(status) +
                   ". Plug the receiver in again, then switch it off and on and run velnor again.";
        case FailureReason::Interrupted:
            return port + "interrupted " + Reached(status) + ". " + kRepeatAdvice;
        case FailureReason::UnfinishedReply:
            return port + "the receiver answered with a frame of " +
                   std::to_string(status.unfinishedReplyBytes) +
                   " payload bytes; a frame of 55 or more continues into a longer reply (and "
                   "one above 56 cannot be taken), and no reply was complete within " +
                   WaitedText(status) +
                   " (--wait). This is not the boot loader's board code: check that the "
                   "receiver and the port are the right ones, switch the receiver off and on "
                   "while velnor waits, and run again.";
        case FailureReason::RestartLoop:
            // Counts the board codes after the first: 3 restarts mean that the receiver answered
            // four times in all.
            return port + "the receiver answered the probe again " +
                   std::to_string(status.restarts) +
                   " times during the update, and each answer starts it afresh; velnor stopped "
                   "there. Switch the receiver off and on and run velnor again; if it happens "
                   "again, the receiver's boot loader is at fault.";
        case FailureReason::WriteFailed:
            return port + WriteFailureText(status) + " Nothing was sent after it. " + kRepeatAdvice;
        case FailureReason::None:
        case FailureReason::NoDevice:
        case FailureReason::NoPermission:
        case FailureReason::PortBusy:
        case FailureReason::NotSerial:
        case FailureReason::OpenFailed:
        case FailureReason::SystemConsole: {
            // The inspector's sentence starts with "COM3 (/dev/ttyUSB0)", or for a port named by
            // its path with that path: a port written as its sentence names it is not named
            // twice. It holds a path from the settings and program names from /proc, which may
            // hold any byte.
            const std::string text = PrintableText(status.openFailure);
            // Compares at the start of the text only. The space matters: without it, port "COM1"
            // would match a sentence about "COM12". A port written "com3" does not match "COM3
            // (...)" and keeps its prefix.
            return text.rfind(PrintableText(status.port) + " ", 0) == 0 ? text : port + text;
        }
    }
    // Reached only by a value outside the enum; it gives the function a result on that path too.
    return port + "the update failed (" + ReasonCode(status.reason) + ").";
}
