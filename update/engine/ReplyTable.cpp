/*
 * Sorts a reply by its class and id letters and keeps no state: the single answer that hangs on
 * the conversation takes the engine's waiting flag as an argument.
 */
#include "update/engine/ReplyTable.h"

namespace {

constexpr std::uint8_t kClassS = 'S';
constexpr std::uint8_t kIdBoardCode = 'S';
constexpr std::uint8_t kIdBlockAck = 'X';
constexpr std::uint8_t kIdSv = 'V';
constexpr std::uint8_t kIdCompletion = 'C';

}  // namespace

ReplyMeaning MeaningOf(const ReplyMessage& reply, bool waitingForCompletion) {
    if (reply.classLetter != kClassS) {
        return ReplyMeaning::Nothing;
    }
    switch (reply.idLetter) {
        case kIdBoardCode:
            return ReplyMeaning::BoardCode;
        case kIdBlockAck:
            return ReplyMeaning::BlockAck;
        case kIdSv:
            return ReplyMeaning::ProbeAnswered;
        case kIdCompletion:
            // The engine closes its gate before it reports completion, so a repeated reply lands
            // on Nothing.
            return waitingForCompletion ? ReplyMeaning::Completion : ReplyMeaning::Nothing;
        default:
            return ReplyMeaning::Nothing;
    }
}
