#include "protocol/ReplyDecoder.h"

#include <cstring>

#include "protocol/Frame.h"

namespace {

using State = ReplyDecoderState;

// A byte count above this is set back to 0 after every byte. The longest frame the decoder takes
// (56 payload bytes) ends at byte 65, so this only ever clears the count after such a frame's LF.
constexpr int kByteCountLimit = 64;

constexpr std::uint8_t kRecordIdRejectBit = 0x08;

// The boot banner after its "B": the letter each of the states BannerO to BannerPoint waits for.
constexpr std::uint8_t kBannerFirstLetter = 'B';
constexpr std::array<std::uint8_t, 10> kBannerLetters = {'o', 'o', 't', 'V', 'e',
                                                         'r', ':', ' ', '1', '.'};
static_assert(static_cast<int>(State::BannerPoint) - static_cast<int>(State::BannerO) + 1 ==
              kBannerLetters.size());

static_assert(kFramePayloadOffset + CReplyDecoder::kMaxReplyPayload + kFrameTrailerSize <=
                  CReplyDecoder::kFrameBufferSize,
              "the frame buffer holds the longest frame the decoder takes");
static_assert(kFramePayloadOffset + CReplyDecoder::kMaxReplyPayload + kFrameTrailerSize ==
                  kByteCountLimit + 1,
              "the byte count is cleared right after the longest frame");

State Next(State state) {
    return static_cast<State>(static_cast<int>(state) + 1);
}

}  // namespace

void CReplyDecoder::Store(std::uint8_t byte) {
    // The length limit and the byte count limit keep the count within the buffer; never write
    // past it should that reasoning ever break.
    if (static_cast<std::size_t>(byteCount_) < frameBuffer_.size()) {
        frameBuffer_[static_cast<std::size_t>(byteCount_)] = byte;
    }
    ++byteCount_;
}

bool CReplyDecoder::FrameIsSound() const {
    const auto end = static_cast<std::size_t>(byteCount_);  // just past the LF
    const std::size_t checksumAt = end - kFrameTrailerSize;
    const std::uint8_t sum =
        FrameChecksum(&frameBuffer_[kFrameClassOffset], checksumAt - kFrameClassOffset);
    return sum == frameBuffer_[checksumAt] && (recordIdByte_ & kRecordIdRejectBit) == 0;
}

void CReplyDecoder::Reset() {
    state_ = ReplyDecoderState::Idle;
    classLetter_ = 0;
    idLetter_ = 0;
    recordIdByte_ = 0;
    payloadLength_ = 0;
    messageLength_ = 0;
    byteCount_ = 0;
    lastClassLetter_ = 0;
    lastIdLetter_ = 0;
    discardingMessage_ = false;
    bannerSeen_ = false;
}

std::string CReplyDecoder::Banner() const {
    if (!bannerSeen_) {
        return {};
    }
    std::string banner(1, static_cast<char>(kBannerFirstLetter));
    banner.append(kBannerLetters.begin(), kBannerLetters.end());
    banner.push_back(static_cast<char>(bannerMinor_));
    return banner;
}

bool CReplyDecoder::FeedByte(std::uint8_t byte) {
    bool delivered = false;
    switch (state_) {
        case State::Idle:
            if (byte == kFrameStart) {
                byteCount_ = 0;
                payloadLength_ = 0;
                Store(byte);
                state_ = State::SecondDollar;
            } else if (byte == kBannerFirstLetter) {
                state_ = State::BannerO;
            }
            break;
        case State::SecondDollar:
            if (byte == kFrameStart) {
                Store(byte);
                state_ = State::ClassLetter;
            } else {
                state_ = State::Idle;
            }
            break;
        case State::ClassLetter:
            Store(byte);
            classLetter_ = byte;
            state_ = State::IdLetter;
            break;
        case State::IdLetter:
            Store(byte);
            idLetter_ = byte;
            state_ = State::RecordId;
            break;
        case State::RecordId:
            Store(byte);
            recordIdByte_ = byte;
            state_ = State::Length;
            break;
        case State::Length:
            if (byte >= kContinuationLength) {
                longFrameSeen_ = byte;
            }
            if (byte > kMaxReplyPayload) {
                // The frame cannot be held; waiting out its announced length would swallow the
                // replies behind it, so look for the next "$$" right away.
                state_ = State::Idle;
            } else {
                Store(byte);
                payloadLength_ = byte;
                state_ = byte == 0 ? State::Checksum : State::Payload;
            }
            break;
        case State::Payload:
            Store(byte);
            if (byteCount_ - static_cast<int>(kFramePayloadOffset) == payloadLength_) {
                state_ = State::Checksum;
            }
            break;
        case State::Checksum:
            Store(byte);
            state_ = State::Cr;
            break;
        case State::Cr:
            Store(byte);
            state_ = byte == kFrameCr ? State::Lf : State::Idle;
            break;
        case State::Lf:
            Store(byte);
            delivered = byte == kFrameLf && FrameIsSound();
            state_ = State::Idle;
            break;
        case State::BannerO:
        case State::BannerSecondO:
        case State::BannerT:
        case State::BannerV:
        case State::BannerE:
        case State::BannerR:
        case State::BannerColon:
        case State::BannerBlank:
        case State::BannerOne:
        case State::BannerPoint: {
            const auto index = static_cast<std::size_t>(static_cast<int>(state_) -
                                                        static_cast<int>(State::BannerO));
            state_ = byte == kBannerLetters[index] ? Next(state_) : State::Idle;
            break;
        }
        case State::BannerEnd:
            bannerSeen_ = true;
            bannerMinor_ = byte;
            state_ = State::Idle;
            break;
    }
    if (byteCount_ > kByteCountLimit) {
        byteCount_ = 0;
    }
    return delivered;
}

std::optional<ReplyMessage> CReplyDecoder::JoinFrame() {
    const std::uint8_t classLetter = classLetter_;
    const std::uint8_t idLetter = idLetter_;
    const std::size_t payloadLength = payloadLength_;
    const bool continues = classLetter == lastClassLetter_ && idLetter == lastIdLetter_;
    lastClassLetter_ = classLetter;
    lastIdLetter_ = idLetter;
    if (!continues) {
        messageLength_ = 0;
        discardingMessage_ = false;
    }
    const bool messageEnds = payloadLength < kContinuationLength;

    if (discardingMessage_) {
        discardingMessage_ = !messageEnds;
        return std::nullopt;
    }
    if (messageLength_ + payloadLength > kMessageCapacity) {
        // Too long for the buffer: a message cut short would be taken for a whole one, so none
        // of it is kept, up to and including its last frame.
        messageLength_ = 0;
        discardingMessage_ = !messageEnds;
        return std::nullopt;
    }
    std::memcpy(&messageBuffer_[messageLength_], &frameBuffer_[kFramePayloadOffset], payloadLength);
    messageLength_ = static_cast<std::uint16_t>(messageLength_ + payloadLength);
    if (!messageEnds) {
        return std::nullopt;
    }
    const std::size_t length = messageLength_;
    messageLength_ = 0;
    longFrameSeen_ = 0;
    return ReplyMessage{classLetter, idLetter, {messageBuffer_.data(), length}};
}
