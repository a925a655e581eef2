#include "update/session/ReceiverLine.h"

#include <cerrno>

bool CReceiverLine::Open(std::int32_t portNumber) {
    auto link = makeLink_();
    link->SetStopDescriptor(stopDescriptor_);
    lastOpen_ = link->Open(portNumber, kConnectBaudRate, kConnectParity, kConnectDataBits,
                           kConnectStopBits, kConnectWriteBufferSize);
    if (!lastOpen_.opened) {
        return false;
    }
    // A port whose writer cannot run would look connected and never send a frame whole.
    if (link->StartWorkers() != 1) {
        lastOpen_.opened = false;
        lastOpen_.openError = EAGAIN;
        return false;
    }
    link->SetDropEarlyInput(dropEarlyReplies_);
    link_ = std::move(link);
    return true;
}

void CReceiverLine::Write(const CommandFrame& frame) {
    if (link_) {
        link_->SendBytes(frame.bytes.data(), static_cast<int>(frame.length));
    }
}

std::optional<ReplyMessage> CReceiverLine::NextReply() {
    // A reply's handler may receive on the link (a remote speed change) or close it, so the
    // bytes are looked up afresh for every reply.
    while (link_) {
        const std::span<const std::uint8_t> bytes = link_->Received();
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
        link_->Consume(fed);
        if (reply) {
            return reply;
        }
    }
    return std::nullopt;
}

std::uint32_t CReceiverLine::DiscardReceived() {
    std::uint32_t dropped = 0;
    if (link_) {
        for (auto bytes = link_->Received(); !bytes.empty(); bytes = link_->Received()) {
            dropped += static_cast<std::uint32_t>(bytes.size());
            link_->Consume(bytes.size());
        }
    }
    decoder_.Reset();
    return dropped;
}
