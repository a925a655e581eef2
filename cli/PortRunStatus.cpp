/*
 * Derives what the output says about a port from its status: the reason code, the bytes sent, the
 * pace and the time left. It also reduces the end of an update to a single failure reason. The
 * functions read only their argument and keep no state, so they work equally on a live snapshot
 * and on a queued milestone.
 */
#include "cli/PortRunStatus.h"

#include <algorithm>

// The codes appear in the JSON events, so a changed spelling reaches whoever reads those. There is
// no default case, which lets a compiler warn about an enumerator left out; the last return serves
// values outside the enum.
const char* ReasonCode(FailureReason reason) {
    switch (reason) {
        case FailureReason::None:
            return "";
        case FailureReason::NoDevice:
            return "no-device";
        case FailureReason::NoPermission:
            return "no-permission";
        case FailureReason::PortBusy:
            return "port-busy";
        case FailureReason::NotSerial:
            return "not-serial";
        case FailureReason::OpenFailed:
            return "open-failed";
        case FailureReason::SystemConsole:
            return "system-console";
        case FailureReason::NoAnswer:
            return "no-answer";
        case FailureReason::AckTimeout:
            return "ack-timeout";
        case FailureReason::CompletionTimeout:
            return "completion-timeout";
        case FailureReason::UnknownBoard:
            return "unknown-board";
        case FailureReason::MissingImage:
            return "missing-image";
        case FailureReason::SpeedFixed:
            return "speed-fixed";
        case FailureReason::DeviceLost:
            return "device-lost";
        case FailureReason::Interrupted:
            return "interrupted";
        case FailureReason::WriteFailed:
            return "write-failed";
        case FailureReason::RestartLoop:
            return "restart-loop";
        case FailureReason::UnfinishedReply:
            return "reply-unfinished";
    }
    return "";
}

// An estimate in proportion to the blocks, 0 until the board is identified. For 10000 bytes in 40
// blocks, block 10 gives 2500.
std::uint64_t BytesSent(const PortRunStatus& status) {
    if (!status.identity || status.identity->blocks == 0) {
        return 0;
    }
    const std::uint64_t blocks = status.identity->blocks;
    // The cap keeps the result from exceeding the image size.
    const std::uint64_t block = std::min<std::uint64_t>(status.block, blocks);
    // Multiplies before dividing: block / blocks in whole numbers would be 0 until the last block.
    return status.identity->bytes * block / blocks;
}

// A result of 0 means that no pace is known yet.
double BytesPerSecond(const PortRunStatus& status) {
    // The first block's time is the receiver's erase, not the line's pace.
    if (status.block < 2 || status.transferSeconds <= 0) {
        return 0;
    }
    return static_cast<double>(BytesSent(status)) / status.transferSeconds;
}

// Uses the average time per block so far: 20 s for 10 of 40 blocks is 2 s each, so 60 s are left.
// The average includes the erase during the first block, which makes early estimates run high.
std::optional<double> SecondsLeft(const PortRunStatus& status) {
    if (!status.identity || status.block < 2 || status.transferSeconds <= 0) {
        return std::nullopt;
    }
    const double perBlock = status.transferSeconds / status.block;
    const std::uint32_t blocks = status.identity->blocks;
    // The comparison guards the unsigned subtraction, which would wrap to a huge number if `block`
    // passed `blocks`.
    return perBlock * (blocks > status.block ? blocks - status.block : 0);
}

// The result alone decides, except for TimedOut, where the reason depends on what the session was
// waiting for.
FailureReason FailureReasonOf(const session::UpdateFinished& finished) {
    using session::Awaited;
    using session::UpdateResult;
    switch (finished.result) {
        case UpdateResult::Completed:
            return FailureReason::None;
        case UpdateResult::UnknownBoard:
            return FailureReason::UnknownBoard;
        case UpdateResult::MissingResource:
            return FailureReason::MissingImage;
        case UpdateResult::SpeedFixed:
            return FailureReason::SpeedFixed;
        case UpdateResult::DeviceLost:
            return FailureReason::DeviceLost;
        case UpdateResult::Interrupted:
            return FailureReason::Interrupted;
        case UpdateResult::WriteFailed:
            return FailureReason::WriteFailed;
        case UpdateResult::TimedOut:
            break;
    }
    switch (finished.awaited) {
        case Awaited::BlockAck:
            return FailureReason::AckTimeout;
        case Awaited::Completion:
            return FailureReason::CompletionTimeout;
        case Awaited::BoardCode:
        case Awaited::Nothing:
            break;
    }
    // Reached when no block or completion was awaited. Three bytes of a broken-off reply give
    // UnfinishedReply, none at all NoAnswer.
    return finished.unfinishedReplyBytes > 0 ? FailureReason::UnfinishedReply
                                             : FailureReason::NoAnswer;
}
