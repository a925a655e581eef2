#pragma once
// What the boot loader's replies make the engine do, by class and id letter:
//   S S  StopProbeTimer, then OnBoardCodeReply(message)
//   S X  StopProbeTimer, then OnBlockAck(message)
//   S V  StopProbeTimer
//   S C  if IsWaitingForCompletion: OnCompletionReply, SetWaitingForCompletion(false),
//        ShowCompletionBox; otherwise nothing
//   S T  and every other pair: nothing
//
// The reply decoder only finds and joins replies; this table is where they get their meaning.

#include <cstdint>
#include <span>

#include "protocol/ReplyDecoder.h"

class IReplyHandlers {
public:
    virtual ~IReplyHandlers() = default;
    virtual void StopProbeTimer() = 0;
    virtual void OnBoardCodeReply(std::span<const std::uint8_t> message) = 0;
    virtual void OnBlockAck(std::span<const std::uint8_t> message) = 0;
    virtual bool IsWaitingForCompletion() const = 0;
    virtual void SetWaitingForCompletion(bool waiting) = 0;
    virtual void OnCompletionReply() = 0;
    virtual void ShowCompletionBox() = 0;
};

void DispatchReply(const ReplyMessage& reply, IReplyHandlers& handlers);
