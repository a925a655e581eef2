#pragma once
// What the reply decoder's dispatch calls: implemented by the engine (the main frame's state).
//
// Every operation is called on the user-interface thread, from inside
// CReplyDecoder::DispatchReply. An implementation may run nested event loops (modal boxes, a
// queued "bytes received" notification) and so feed further bytes to the same decoder before it
// returns; the decoder is built for that (see ReplyDecoder.h).

#include <cstddef>
#include <cstdint>

class IReplyTarget {
public:
    virtual ~IReplyTarget() = default;
    // The boot loader has answered: the 300 ms probe timer stops (SS, SX and SV replies).
    virtual void StopProbeTimer() = 0;
    // The SS reply: the receiver's board code. `message` stays valid and unchanged for the whole
    // call, even when the call feeds further bytes to the decoder.
    virtual void OnBoardCodeReply(const std::uint8_t* message, std::size_t length) = 0;
    // The SX reply: the receiver has taken the last block. `message` as above.
    virtual void OnBlockAck(const std::uint8_t* message, std::size_t length) = 0;
    // The main frame's flag, set when a dual-mode transfer has sent its last block and waits for
    // the SC reply.
    virtual bool IsWaitingForCompletion() const = 0;
    virtual void SetWaitingForCompletion(bool waiting) = 0;
    // The SC reply while waiting: the completion lines.
    virtual void OnCompletionReply() = 0;
    // The modal box "Firmware update complete.\r\nPlease turn off the receiver.", owned by the
    // main frame and captioned with the application title.
    virtual void ShowCompletionBox() = 0;
};
