#pragma once
// What the command line knows about one port's update at one moment: a plain value, copied out
// of the port's run under its lock, that the progress lines, the JSON events and the summary are
// formatted from.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update/images/ImageDigest.h"
#include "update/images/ImageSource.h"
#include "update/session/SessionEvents.h"

enum class PortPhase {
    Connecting,    // the session is opening the port
    Probing,       // Update given: probing until the boot loader answers
    Transferring,  // identified; blocks going out
    Completed,
    Failed,
};

// Why a port failed: the reason codes of the JSON events and the summary, the command line's
// own vocabulary. Besides the ways an update ends (UpdateOutcome, turned into these by
// FailureReasonOf), it names what fails before or around an update: the port not opened, a
// restart loop, a receiver not confirmed.
enum class FailureReason {
    None,
    NoDevice,             // the port's device does not exist
    NoPermission,         // the user may not open it
    PortBusy,             // another program holds it
    NotSerial,            // the path is not a serial device
    OpenFailed,           // any other failure to open
    SystemConsole,        // the device is the active system console, which is never opened
    NoAnswer,             // the boot loader did not answer the probes within --wait
    AckTimeout,           // a block was not acknowledged within --reply-timeout
    CompletionTimeout,    // the completion reply did not come within --completion-timeout
    UnknownBoard,         // the board code is not in the catalogue
    MissingImage,         // the image the board needs is missing
    SpeedFixed,           // the board needs a speed a raw TCP port cannot be switched to
    SpeedNotSet,          // the server did not confirm the speed the board needs (RFC 2217)
    DeviceLost,           // the device went away during the update
    Interrupted,          // stopped by Ctrl+C
    WriteFailed,          // a frame did not go out whole; nothing was sent after it
    RestartLoop,          // the receiver kept answering the probe, restarting the update each time
    UnfinishedReply,      // the receiver's answer began as a longer reply that never ended
    ReceiverUnconfirmed,  // station: the last board code answered again after a silence; a
                          // receiver of the same board may have come and was not updated
    UnexpectedBoard,      // the board is not one of --expect-board; nothing was sent
};

struct PortRunStatus {
    std::string port;    // as the user wrote it
    std::string device;  // the device path it resolved to
    PortPhase phase = PortPhase::Connecting;
    std::optional<UpdateIdentity> identity;  // once identified
    std::string boardCode;                   // the reported code, also for an unknown board
    std::uint32_t block = 0;                 // the last block that went out whole
    std::uint32_t address = 0;               // its image address
    double seconds = 0;                      // since the port's update started (or ended)
    double transferSeconds = 0;              // since the first block went out
    FailureReason reason = FailureReason::None;
    std::chrono::milliseconds waited{0};  // the wait that ran out
    // The bound on the completion reply after the last block of a dual-mode update
    // (--completion-timeout).
    std::chrono::milliseconds completionWait{0};
    std::string openFailure;  // why the port could not be opened (OpenFailure.h)
    // The block that was cut or still being written when the update ended (0: none), at
    // `cutAddress`, and with WriteFailed what stopped its write.
    std::uint32_t cutBlock = 0;
    std::uint32_t cutAddress = 0;
    std::optional<WriteFailure> writeFailure;
    std::size_t unfinishedReplyBytes = 0;  // payload bytes of the over-long answer frame
    std::uint32_t restarts = 0;  // board codes after the first, each restarting the transfer
    std::string speedFailure;    // SpeedNotSet: what the line said
    std::vector<std::string> expectedBoards;  // --expect-board, normalised; empty: any board
    // Once identified: the SHA-256 of each part of the image the update sends, and the signature
    // of the folder the images came from (none for the built-in images), as they were then.
    std::vector<ImagePartDigest> imageDigests;
    std::optional<ImageSignature> imageSignature;
};

// "no-device", "ack-timeout", ...; "" for None.
const char* ReasonCode(FailureReason reason);
// The reason code of an update that ended with `outcome`: None when it did not fail (it
// completed, or identified the board as asked). A wait that ran out (TimedOut) is named by what
// it `awaited`: a block's acknowledgement, the completion reply, or else the board code, which
// did not come (no-answer) or began as an answer frame of `unfinishedReplyBytes` that never
// ended. The one place where an outcome becomes a reason code; the reasons no update ends with
// (the open failures, the restart loop, an unconfirmed receiver) are named where they happen.
FailureReason FailureReasonOf(UpdateOutcome outcome,
                              session::Awaited awaited = session::Awaited::Nothing,
                              std::size_t unfinishedReplyBytes = 0);

// Bytes of the image sent so far, from the blocks sent.
std::uint64_t BytesSent(const PortRunStatus& status);
// Image bytes per second since the first block, 0 before there is anything to measure.
double BytesPerSecond(const PortRunStatus& status);
// Seconds until the last block at the pace so far; nothing before there is a pace.
std::optional<double> SecondsLeft(const PortRunStatus& status);
