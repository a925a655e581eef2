/*
 * Owns the open port's transport and cuts its received bytes into replies. Open stores a transport
 * only once it is open and its workers run, so the other methods need only test transport_ and do
 * nothing without one. The decoder keeps a partly received frame from one NextReply to the next,
 * until DiscardReceived resets it.
 */
#include "update/session/ReceiverLine.h"

#include <cerrno>

#include "serial/FailureTexts.h"

bool CReceiverLine::Open(std::int32_t portNumber) {
    // Held locally until everything has succeeded: a failure destroys it and leaves transport_ as
    // it was, while lastOpen_ keeps the reason.
    std::unique_ptr<ITransport> transport = makeTransport_(portNumber, stopDescriptor_);
    lastOpen_ = transport->Open(portNumber, kConnectBaudRate, kConnectParity, kConnectDataBits,
                                kConnectStopBits, kConnectWriteBufferSize);
    if (!lastOpen_.opened) {
        return false;
    }
    // A port whose writer cannot run would look connected and never send a frame whole.
    if (!transport->StartWorkers()) {
        // The device itself did open, so the result is rewritten as a failure; EAGAIN is not among
        // the errors CPortConnection takes for an absent device, so Connect does not wait for one.
        lastOpen_.opened = false;
        lastOpen_.openError = EAGAIN;
        return false;
    }
    if (IQueuedWrites* queued = transport->QueuedWrites()) {
        queued->SetDropEarlyInput(dropEarlyReplies_);
    }
    transport_ = std::move(transport);
    return true;
}

std::string CReceiverLine::ConfigurationFailure() const {
    return lastOpen_.configurationFault ? DescribeDeviceStepFailure(*lastOpen_.configurationFault)
                                        : std::string();
}

std::string CReceiverLine::SetSpeed(std::uint32_t baudRate) {
    if (!transport_) {
        return {};
    }
    const auto failure = transport_->SetBaudRate(baudRate);
    return failure ? DescribeSpeedChangeFailure(*failure) : std::string();
}

std::string CReceiverLine::SpeedChangeRefusal(std::uint32_t baudRate) const {
    if (!transport_) {
        return {};
    }
    const auto refusal = transport_->SpeedChangeRefusal(baudRate);
    return refusal ? DescribeSpeedChangeFailure(*refusal) : std::string();
}

void CReceiverLine::Write(const CommandFrame& frame) {
    if (transport_) {
        transport_->SendBytes(frame.bytes.data(), static_cast<int>(frame.length));
    }
}

std::optional<ReplyMessage> CReceiverLine::NextReply() {
    // A reply's handler may receive on the port (a remote speed change) or close it, so the
    // bytes are looked up afresh for every reply.
    while (transport_) {
        const std::span<const std::uint8_t> bytes = transport_->Received();
        if (bytes.empty()) {
            return std::nullopt;
        }
        std::size_t fed = 0;
        std::optional<ReplyMessage> reply;
        while (fed < bytes.size() && !reply) {
            if (decoder_.FeedByte(bytes[fed++])) {
                reply = decoder_.JoinFrame();
            }
        }
        // Consumes only what was fed: if the 6th of 10 bytes completes a reply, the other 4 stay
        // for the next call.
        transport_->Consume(fed);
        if (reply) {
            return reply;
        }
    }
    return std::nullopt;
}

std::uint32_t CReceiverLine::DiscardReceived() {
    std::uint32_t dropped = 0;
    if (transport_) {
        for (auto bytes = transport_->Received(); !bytes.empty(); bytes = transport_->Received()) {
            dropped += static_cast<std::uint32_t>(bytes.size());
            transport_->Consume(bytes.size());
        }
    }
    // Otherwise the start of a dropped frame would be joined to bytes that come later. Bytes
    // already fed to the decoder are not in the count returned.
    decoder_.Reset();
    return dropped;
}
