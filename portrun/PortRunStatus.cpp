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
static_assert(std::size(kReasonCodes) == WordCount(FailureReason::UnexpectedBoard));

}  // namespace

const char* ReasonCode(FailureReason reason) {
    return WordFor(reason, kReasonCodes);
}

std::uint64_t BytesSent(const PortRunStatus& status) {
    if (!status.identity || status.identity->blocks == 0) {
        return 0;
    }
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
    const double perBlock = status.transferSeconds / status.block;
    const std::uint32_t blocks = status.identity->blocks;
    return perBlock * (blocks > status.block ? blocks - status.block : 0);
}

FailureReason FailureReasonOf(const session::UpdateFinished& finished) {
    using session::Awaited;
    using session::UpdateResult;
    switch (finished.result) {
        case UpdateResult::Completed:
        case UpdateResult::Identified:
            return FailureReason::None;
        case UpdateResult::UnexpectedBoard:
            return FailureReason::UnexpectedBoard;
        case UpdateResult::UnknownBoard:
            return FailureReason::UnknownBoard;
        case UpdateResult::MissingResource:
            return FailureReason::MissingImage;
        case UpdateResult::SpeedFixed:
            return FailureReason::SpeedFixed;
        case UpdateResult::SpeedNotSet:
            return FailureReason::SpeedNotSet;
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
    return finished.unfinishedReplyBytes > 0 ? FailureReason::UnfinishedReply
                                             : FailureReason::NoAnswer;
}
