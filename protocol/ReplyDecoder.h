#pragma once
// The reply decoder: finds the boot loader's reply frames in the received byte stream, checks
// them, swallows the boot banner ("BootVer: 1." and one more character), joins the payloads of
// consecutive frames of one class and id into a reply message and calls the message's handler.
//
// Use: feed every received byte, in arrival order, to FeedByte; each time it returns true, call
// JoinFrame at once, before the next byte. JoinFrame hands back each complete reply message; what
// it means is for the caller to decide (the engine's reply table).
//
// Frames (layout in protocol/Frame.h) carry 0 to 56 payload bytes. A frame with 55 or more
// payload bytes is a continuation: its payload is held and the message goes on. A frame with at
// most 54 ends the message. A frame whose class or id differs from the previous frame's throws a
// partly joined message away.
//
// Failures are silent by design; the receiver simply repeats or the operator starts again:
//  - a wrong checksum, a missing CR or LF, or bit 3 (0x08) set in the record id byte: the frame
//    is not delivered and the decoder is idle again;
//  - a length byte above 56: a frame too long for the frame buffer; the decoder is idle again at
//    once and the bytes after it are looked at afresh;
//  - a message that would pass the 30000-byte message buffer is dropped whole, including any
//    continuation frames of it still to come; nothing of it is handed back;
//  - bytes outside frames are ignored, except that a "B" starts the banner match, during which
//    no frame can start; a byte that breaks the "$$" pair or the banner is not looked at again;
//  - a frame cut off half way is completed by whatever bytes come next (there is no time limit
//    between bytes), which usually costs the next reply as well.
//
// Threads: one thread only (the session's); no locking. Construction is cheap (nothing is
// cleared that is not read), so a decoder per connection or per test input costs nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// What the decoder waits for, numbered as the rows of its state table.
enum class ReplyDecoderState : std::uint8_t {
    Idle = 0,  // the first "$" of a frame, or the "B" of the banner
    SecondDollar = 1,
    ClassLetter = 2,
    IdLetter = 3,
    RecordId = 4,
    Length = 5,
    Payload = 6,
    Checksum = 7,
    Cr = 8,
    Lf = 9,
    // The banner "BootVer: 1.x" after its "B": each state waits for one letter.
    BannerO = 10,
    BannerSecondO = 11,
    BannerT = 12,
    BannerV = 13,
    BannerE = 14,
    BannerR = 15,
    BannerColon = 16,
    BannerBlank = 17,
    BannerOne = 18,
    BannerPoint = 19,
    BannerEnd = 20,  // any one character, the minor version
};

// A complete reply message: the class and id letters of its frames and their joined payloads.
struct ReplyMessage {
    std::uint8_t classLetter;
    std::uint8_t idLetter;
    // Points into the decoder; valid until the next JoinFrame.
    std::span<const std::uint8_t> bytes;
};

class CReplyDecoder {
public:
    static constexpr std::size_t kFrameBufferSize = 72;
    static constexpr std::size_t kMessageCapacity = 30000;
    // The largest payload a reply frame may carry; a longer one is never received.
    static constexpr std::uint8_t kMaxReplyPayload = 56;
    // A frame with at least this many payload bytes continues its message.
    static constexpr std::uint8_t kContinuationLength = 55;

    CReplyDecoder() = default;
    CReplyDecoder(const CReplyDecoder&) = delete;
    CReplyDecoder& operator=(const CReplyDecoder&) = delete;

    // Back to the state of a new decoder: idle, nothing joined (for a new connection).
    void Reset();

    // Takes one received byte. True exactly when this byte completes a frame that is delivered;
    // then call JoinFrame before feeding the next byte.
    bool FeedByte(std::uint8_t byte);

    // Joins the frame just delivered into the reply message; the message once it is complete,
    // nothing while it goes on or is being dropped.
    std::optional<ReplyMessage> JoinFrame();

    ReplyDecoderState State() const { return state_; }
    // Bytes of a message being joined (held from continuation frames), 0 between messages.
    std::size_t MessageLength() const { return messageLength_; }
    // The payload length a frame announced since the last message was handed back, when it was
    // 55 or more: held as the first part of a longer message, or refused as too long for the
    // frame buffer. 0 otherwise. For diagnosis only: nothing in decoding depends on it.
    std::size_t LongFrameSeen() const { return longFrameSeen_; }
    // The last whole boot banner matched since the decoder started afresh ("BootVer: 1.2"),
    // with its minor version as received; empty when none was. For reporting only.
    std::string Banner() const;

private:
    void Store(std::uint8_t byte);
    bool FrameIsSound() const;

    ReplyDecoderState state_ = ReplyDecoderState::Idle;
    std::uint8_t classLetter_ = 0;
    std::uint8_t idLetter_ = 0;
    std::uint8_t recordIdByte_ = 0;
    std::uint16_t payloadLength_ = 0;
    // Neither buffer is cleared: only bytes stored before are ever read back.
    std::array<std::uint8_t, kFrameBufferSize> frameBuffer_;  // the frame from its first "$"
    std::uint16_t messageLength_ = 0;
    std::array<std::uint8_t, kMessageCapacity> messageBuffer_;

    // Bytes of the current frame stored in the frame buffer.
    int byteCount_ = 0;
    // The class and id letters of the last frame handed to JoinFrame.
    std::uint8_t lastClassLetter_ = 0;
    std::uint8_t lastIdLetter_ = 0;
    // Set while the continuation frames of a message too long for the buffer are thrown away.
    bool discardingMessage_ = false;
    std::uint8_t longFrameSeen_ = 0;
    bool bannerSeen_ = false;
    std::uint8_t bannerMinor_ = 0;
};
