/*
 * Turns the end of an update into a reason, a reason into its code word, and a status value into
 * the figures of a progress line. The functions read only their arguments and a constant table, so
 * they may be called in any order on a copied status. The pace builds on the byte count, while the
 * time left works from blocks alone. Before there is enough to measure, they give 0 or nothing and
 * so never divide by zero.
 */
#include "portrun/PortRunStatus.h"

#include <algorithm>
#include <iterator>

#include "serial/EnumWords.h"

namespace {

// In FailureReason's order: the reasons as the JSON lines and the summary name them.
constexpr const char* kReasonCodes[] = {"",
                                        "no-device",
                                        "no-permission",
                                        "port-busy",
                                        "not-serial",
                                        "open-failed",
                                        "system-console",
                                        "no-answer",
                                        "ack-timeout",
                                        "completion-timeout",
                                        "unknown-board",
                                        "missing-image",
                                        "speed-fixed",
                                        "speed-not-set",
                                        "device-lost",
                                        "interrupted",
                                        "write-failed",
                                        "restart-loop",
                                        "reply-unfinished",
                                        "receiver-unconfirmed",
                                        "unexpected-board"};
// Checks the length only: two words in the wrong order still compile. The check counts up to
// UnexpectedBoard, so a reason added after it has to be named here instead.
static_assert(std::size(kReasonCodes) == WordCount(FailureReason::UnexpectedBoard));

}  // namespace

const char* ReasonCode(FailureReason reason) {
    return WordFor(reason, kReasonCodes);
}

std::uint64_t BytesSent(const PortRunStatus& status) {
    if (!status.identity || status.identity->blocks == 0) {
        return 0;
    }
    // Widened to 64 bits so that bytes times block cannot wrap in 32. The share is pro rata: block
    // 3 of 8 in a 1000-byte image counts as 375 bytes, and a block number past the end counts as
    // the last.
    const std::uint64_t blocks = status.identity->blocks;
    const std::uint64_t block = std::min<std::uint64_t>(status.block, blocks);
    return status.identity->bytes * block / blocks;
}

double BytesPerSecond(const PortRunStatus& status) {
    // The first block's time is the receiver's erase, not the line's pace.
    if (status.block < 2 || status.transferSeconds <= 0) {
        return 0;
    }
    return static_cast<double>(BytesSent(status)) / status.transferSeconds;
}

std::optional<double> SecondsLeft(const PortRunStatus& status) {
    if (!status.identity || status.block < 2 || status.transferSeconds <= 0) {
        return std::nullopt;
    }
    // With 30 s gone at block 10 of 40, a block takes 3 s and the 30 still to go take 90 s.
    const double perBlock = status.transferSeconds / status.block;
    const std::uint32_t blocks = status.identity->blocks;
    // Both counts are unsigned: without the comparison, a block past the last would wrap to a huge
    // remainder.
    return perBlock * (blocks > status.block ? blocks - status.block : 0);
}

FailureReason FailureReasonOf(UpdateOutcome outcome, session::Awaited awaited,
                              std::size_t unfinishedReplyBytes) {
    using session::Awaited;
    switch (outcome) {
        case UpdateOutcome::Completed:
        case UpdateOutcome::IdentifiedOnly:
            return FailureReason::None;
        case UpdateOutcome::UnexpectedBoard:
            return FailureReason::UnexpectedBoard;
        case UpdateOutcome::UnknownBoard:
            return FailureReason::UnknownBoard;
        case UpdateOutcome::MissingResource:
            return FailureReason::MissingImage;
        case UpdateOutcome::SpeedFixed:
            return FailureReason::SpeedFixed;
        case UpdateOutcome::SpeedNotSet:
            return FailureReason::SpeedNotSet;
        case UpdateOutcome::DeviceLost:
            return FailureReason::DeviceLost;
        case UpdateOutcome::Interrupted:
            return FailureReason::Interrupted;
        case UpdateOutcome::WriteFailed:
            return FailureReason::WriteFailed;
        // Only a time-out leaves this switch; what was awaited then decides the reason.
        case UpdateOutcome::TimedOut:
            break;
    }
    switch (awaited) {
        case Awaited::BlockAck:
            return FailureReason::AckTimeout;
        case Awaited::Completion:
            return FailureReason::CompletionTimeout;
        case Awaited::BoardCode:
        case Awaited::Nothing:
            break;
    }
    // No board code came. A count of 0 unfinished bytes means silence, anything above it an answer
    // that began and never ended.
    return unfinishedReplyBytes > 0 ? FailureReason::UnfinishedReply : FailureReason::NoAnswer;
}
