/*
 * Turns a reply's two letters into handler calls, made in a fixed order before it returns, and
 * keeps no state of its own.
 */
#include "update/ReplyTable.h"

namespace {

constexpr std::uint8_t kClassS = 'S';
constexpr std::uint8_t kIdBoardCode = 'S';
constexpr std::uint8_t kIdBlockAck = 'X';
constexpr std::uint8_t kIdSv = 'V';
constexpr std::uint8_t kIdCompletion = 'C';

}  // namespace

void DispatchReply(const ReplyMessage& reply, IReplyHandlers& handlers) {
    if (reply.classLetter != kClassS) {
        return;
    }
    switch (reply.idLetter) {
        case kIdBoardCode:
            // The probe stops first, so a transfer started by the handler does not begin with the
            // probe still running.
            handlers.StopProbeTimer();
            handlers.OnBoardCodeReply(reply.bytes);
            break;
        case kIdBlockAck:
            handlers.StopProbeTimer();
            handlers.OnBlockAck(reply.bytes);
            break;
        case kIdSv:
            handlers.StopProbeTimer();
            break;
        case kIdCompletion:
            // The gate closes before the box is shown; outside the wait the reply is dropped.
            if (handlers.IsWaitingForCompletion()) {
                handlers.OnCompletionReply();
                handlers.SetWaitingForCompletion(false);
                handlers.ShowCompletionBox();
            }
            break;
        default:
            break;
    }
}
