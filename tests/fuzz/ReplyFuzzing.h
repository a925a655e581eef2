#pragma once
// What both reply-decoder fuzz targets check: the decoder stays in its states and within its
// buffers, every complete message lies within the message limit, and the reply table keeps the
// completion gate (the completion reply is acted on only while waiting, once).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/ReplyDecoder.h"
#include "update/engine/ReplyTable.h"

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Acts on each reply's meaning as the engine does, and checks the completion gate.
class CheckingHandlers final {
public:
    explicit CheckingHandlers(bool waiting) : waiting_(waiting) {}

    void Take(const ReplyMessage& reply) {
        switch (MeaningOf(reply, waiting_)) {
            case ReplyMeaning::BoardCode:
            case ReplyMeaning::BlockAck:
                Touch(reply.bytes);
                break;
            case ReplyMeaning::Completion:
                Check(waiting_);
                waiting_ = false;
                break;
            case ReplyMeaning::ProbeAnswered:
            case ReplyMeaning::Nothing:
                break;
        }
    }

private:
    void Touch(std::span<const std::uint8_t> message) {
        Check(message.size() <= CReplyDecoder::kMessageCapacity);
        // Every byte of the message is readable (the sanitizers check the reads).
        std::uint8_t sum = 0;
        for (std::uint8_t byte : message) {
            sum ^= byte;
        }
        sink_ ^= sum;
    }

    bool waiting_;
    std::uint8_t sink_ = 0;
};

inline void FeedAndCheck(const std::uint8_t* bytes, std::size_t size, std::size_t repeats,
                         bool waiting) {
    // One decoder for the whole run, reset per input: a 30 kB object on the stack costs the
    // address sanitizer its red zones on every call.
    static CReplyDecoder decoder;
    decoder.Reset();
    CheckingHandlers handlers(waiting);
    for (std::size_t r = 0; r < repeats; ++r) {
        for (std::size_t i = 0; i < size; ++i) {
            if (decoder.FeedByte(bytes[i])) {
                if (const auto reply = decoder.JoinFrame()) {
                    handlers.Take(*reply);
                }
            }
            Check(decoder.MessageLength() <= CReplyDecoder::kMessageCapacity);
            Check(static_cast<int>(decoder.State()) <= 20);
        }
    }
}
