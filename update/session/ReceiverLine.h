#pragma once
// The session's end of the line to the receiver: the port's transport (a fresh one for each
// connection), the reply decoder, and what the last open found.
//
// The engine never reaches it: the session writes the frames the engine asks for here, changes
// the speed here, and takes the replies from here one at a time to hand them to the engine.
// The decoder is fed straight from the transport's receive buffer, so a byte is copied once between
// the buffer and the decoder, and bytes the session does not take yet (the conversation is
// held) stay in the buffer.
//
// Called on the session's thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "protocol/CommandFrame.h"
#include "protocol/ReplyDecoder.h"
#include "serial/transport/TransportFactory.h"

class CReceiverLine {
public:
    // The line settings every connection opens with.
    static constexpr std::uint32_t kConnectBaudRate = 9600;
    static constexpr char kConnectParity = 'N';
    static constexpr int kConnectDataBits = 8;
    static constexpr int kConnectStopBits = 1;
    static constexpr int kConnectWriteBufferSize = 512;

    // `dropEarlyReplies`: replies that came before a frame was written whole are dropped.
    // `stopDescriptor`: turns readable when the session stops, ending an Open that waits on
    // the network.
    CReceiverLine(TransportMaker makeTransport, bool dropEarlyReplies, int stopDescriptor = -1)
        : makeTransport_(std::move(makeTransport)),
          dropEarlyReplies_(dropEarlyReplies),
          stopDescriptor_(stopDescriptor) {}

    // Opens port `portNumber` and starts its writer. False when it did not open or cannot be
    // used; LastOpen says why.
    bool Open(std::int32_t portNumber);
    // Closes the port; what was received and not yet taken goes with it.
    void Close() { transport_.reset(); }
    bool IsOpen() const { return transport_ != nullptr; }
    // What the last Open found when it opened the device.
    const SerialOpenResult& LastOpen() const { return lastOpen_; }
    // The "Application Error" text of a line setting the last Open could not apply; empty when
    // every setting took.
    std::string ConfigurationFailure() const;

    // The descriptor to poll for input; -1 while closed or when nothing can be read.
    int InputDescriptor() const { return transport_ ? transport_->InputDescriptor() : -1; }
    // Hands a frame to the port, if there still is one (a Break connection may have come while
    // the frame waited for its pause).
    void Write(const CommandFrame& frame);
    // A frame is still on its way to the line (only a port with a writer thread has one).
    bool Writing() const { return Queued() && Queued()->WriteInProgress(); }
    // Readable once that frame is out; -1 when there is none.
    int WriteDoneDescriptor() const { return Queued() ? Queued()->WriteDoneDescriptor() : -1; }
    // The frame that did not go out whole, until ClearWriteFailure.
    std::optional<WriteFailure> LastWriteFailure() const {
        return Queued() ? Queued()->LastWriteFailure() : std::nullopt;
    }
    void ClearWriteFailure() {
        if (IQueuedWrites* queued = Queued()) {
            queued->ClearWriteFailure();
        }
    }
    // Waits at most `limit` for the frame on its way; true when nothing is left to write.
    bool WaitUntilWritten(std::chrono::milliseconds limit) {
        return !transport_ || transport_->WaitUntilWritten(limit);
    }
    // The speed change the engine asked for: the failure text, empty when it worked (or when
    // there is no port).
    std::string SetSpeed(std::uint32_t baudRate);
    std::string SpeedChangeRefusal(std::uint32_t baudRate) const;
    bool SpeedFailureStopsTransfer() const {
        return transport_ && transport_->SpeedFailureStopsTransfer();
    }

    // Reads what the port has ready (`hangUpSeen`: poll reported a hang-up or an error).
    void Pull(bool hangUpSeen) {
        if (transport_) {
            transport_->PullInput(hangUpSeen);
        }
    }
    // True once after the port found its device gone, whichever call found it.
    bool TakeDeviceLoss() { return transport_ && transport_->TakeDeviceLoss(); }
    // The next whole reply in what was received; none when the bytes run out first (a part of a
    // reply waits in the decoder for the rest).
    std::optional<ReplyMessage> NextReply();
    bool HasPendingBytes() const { return transport_ && !transport_->Received().empty(); }
    // Drops what was received and not yet taken; the decoder starts afresh. Returns how many
    // bytes were dropped. For a session that only listens whether anything still answers.
    std::uint32_t DiscardReceived();
    // The payload length of a reply frame of 55 or more bytes that came since the last reply
    // message (it continues into a longer message, or is too long to be taken); 0 when none.
    std::size_t UnfinishedReplyBytes() const { return decoder_.LongFrameSeen(); }
    // The last boot banner the decoder matched since it started afresh; empty if none.
    std::string Banner() const { return decoder_.Banner(); }

private:
    IQueuedWrites* Queued() const { return transport_ ? transport_->QueuedWrites() : nullptr; }

    TransportMaker makeTransport_;
    bool dropEarlyReplies_;
    int stopDescriptor_;
    std::unique_ptr<ITransport> transport_;
    CReplyDecoder decoder_;
    SerialOpenResult lastOpen_;
};
