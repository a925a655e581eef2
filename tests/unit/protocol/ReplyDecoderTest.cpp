/*
 * Feeds byte streams to CReplyDecoder and checks which replies come out. FeedByte returns true on
 * the byte that completes a valid frame; JoinFrame then gives the finished message, or nothing
 * while a payload of 55 or 56 bytes is held for the frame that continues it. RecordingReplyTarget
 * turns messages into event lines, which are compared with the expected ones. Separate tests cover
 * the 30000-byte message limit, Reset and the remembered boot banner.
 */
#include "protocol/ReplyDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingReplyTarget.h"
#include "ReplyFrames.h"

namespace {

// Record id and length are zero, so the checksum is just 0x53 ^ 0x58 = 0x0B.
const Bytes kSxFrame = {0x24, 0x24, 0x53, 0x58, 0x00, 0x00, 0x0B, 0x0D, 0x0A};
const char* const kStop = "stop probe timer";
// The blank at the end belongs to the text: the recorder writes it before the hex bytes, even when
// there are none.
const char* const kEmptyAck = "block ack [0] ";

// Feeds every byte, handing each complete reply to the reply table as the engine does.
int Feed(CReplyDecoder& decoder, RecordingReplyTarget& target, const Bytes& bytes) {
    // Counts completed frames, not messages: a held continuation adds one here and yet causes no
    // event.
    int delivered = 0;
    for (std::uint8_t byte : bytes) {
        if (decoder.FeedByte(byte)) {
            ++delivered;
            // Empty when the frame is held as a continuation or its message has outgrown the
            // limit.
            if (const auto reply = decoder.JoinFrame()) {
                target.Take(*reply);
            }
        }
    }
    return delivered;
}

TEST(ReplyDecoder, DeliversOnTheLastByteOnly) {
    auto decoder = std::make_unique<CReplyDecoder>();
    RecordingReplyTarget target;
    for (std::size_t i = 0; i < kSxFrame.size(); ++i) {
        SCOPED_TRACE("byte " + std::to_string(i));
        EXPECT_EQ(decoder->FeedByte(kSxFrame[i]), i + 1 == kSxFrame.size());
    }
    // The decoder is idle as soon as the frame is complete, before JoinFrame is called.
    EXPECT_EQ(decoder->State(), ReplyDecoderState::Idle);
    const auto reply = decoder->JoinFrame();
    ASSERT_TRUE(reply.has_value());
    target.Take(*reply);
    EXPECT_EQ(target.events, (std::vector<std::string>{kStop, kEmptyAck}));
}

struct Case {
    const char* name;
    Bytes bytes;
    // Frames that FeedByte must report as complete, which can be more than the messages in events.
    int delivered;
    std::vector<std::string> events;
    bool waiting = false;
};

std::string BoardCode(const Bytes& message) {
    return "board code [" + std::to_string(message.size()) + "] " + Hex(message);
}

std::string BlockAck(const Bytes& message) {
    return "block ack [" + std::to_string(message.size()) + "] " + Hex(message);
}

// A frame with a wrong checksum, a wrong line end or bit 3 set in its record id is dropped, and
// the good frame behind it shows that the decoder has recovered. The row with id 0x18 has a
// correct checksum, 0x0B ^ 0x18 = 0x13, so the id alone refuses it; 0x15 has bit 3 clear and
// passes. After "BootVer: 1." the next byte is taken as the minor version, even a $, which is why
// the cut banner costs the frame behind it.
TEST(ReplyDecoder, DecodesAndDispatchesReplies) {
    const Bytes sc = ReplyFrame("SC", 0, {});
    // A payload of 55 or 56 bytes is held, and a following frame with the same two letters is
    // joined to it; 54 bytes or fewer end the message. Other letters discard the held part and
    // start a new message. Lengths above 56 are dropped at the length byte, so the rest of such a
    // frame is read as noise; its zero payload and checksum 0x39 contain neither $ nor B, which
    // could disturb the next frame.
    const Case cases[] = {
        {"worked SX frame", kSxFrame, 1, {kStop, kEmptyAck}},
        {"wrong checksum, then idle again",
         Concat({{0x24, 0x24, 0x53, 0x58, 0x00, 0x00, 0x0C, 0x0D, 0x0A}, kSxFrame}),
         1,
         {kStop, kEmptyAck}},
        {"CR missing, then idle again",
         Concat({{0x24, 0x24, 0x53, 0x58, 0x00, 0x00, 0x0B, 0x0A}, kSxFrame}),
         1,
         {kStop, kEmptyAck}},
        {"LF missing, then idle again",
         Concat({{0x24, 0x24, 0x53, 0x58, 0x00, 0x00, 0x0B, 0x0D, 0x0D}, kSxFrame}),
         1,
         {kStop, kEmptyAck}},
        {"bit 3 of the record id set, then idle again",
         Concat({{0x24, 0x24, 0x53, 0x58, 0x18, 0x00, 0x13, 0x0D, 0x0A}, kSxFrame}),
         1,
         {kStop, kEmptyAck}},
        {"record id 0x15 delivered",
         {0x24, 0x24, 0x53, 0x58, 0x15, 0x00, 0x1E, 0x0D, 0x0A},
         1,
         {kStop, kEmptyAck}},
        {"noise before the frame",
         Concat({Text("xyz\r\n"), {0x00, 0xFF, 0x24, 0x41}, kSxFrame}),
         1,
         {kStop, kEmptyAck}},
        {"B before the frame swallows its first $", Concat({Text("B"), kSxFrame}), 0, {}},
        {"three $ lose the frame", Concat({{0x24}, kSxFrame}), 0, {}},
        {"banner then frame", Concat({Text("BootVer: 1.2"), kSxFrame}), 1, {kStop, kEmptyAck}},
        {"banner cut after its point loses the frame",
         Concat({Text("BootVer: 1."), kSxFrame}),
         0,
         {}},
        {"broken banner, then a frame",
         Concat({Text("Boot ver"), kSxFrame}),
         1,
         {kStop, kEmptyAck}},
        {"56-byte payload held as a continuation", ReplyFrame("SS", 0, Counting(0, 56)), 1, {}},
        {"56-byte payload delivered whole",
         Concat({ReplyFrame("SS", 0, Counting(0, 56)), ReplyFrame("SS", 0, Counting(56, 2))}),
         2,
         {kStop, BoardCode(Counting(0, 58))}},
        {"length 57 dropped at once, next frame taken",
         Concat({ReplyFrame("SS", 0, Bytes(57, 0x00)), kSxFrame}),
         1,
         {kStop, kEmptyAck}},
        {"length 255 dropped at once, next frame taken",
         Concat({{0x24, 0x24, 0x53, 0x53, 0x00, 0xFF}, kSxFrame}),
         1,
         {kStop, kEmptyAck}},
        {"continuation 55 + 3 joined",
         Concat({ReplyFrame("SS", 0, Counting(0, 55)), ReplyFrame("SS", 0, Counting(55, 3))}),
         2,
         {kStop, BoardCode(Counting(0, 58))}},
        {"54 bytes end the message",
         Concat({ReplyFrame("SS", 0, Counting(0, 54)), ReplyFrame("SS", 0, Counting(54, 3))}),
         2,
         {kStop, BoardCode(Counting(0, 54)), kStop, BoardCode(Counting(54, 3))}},
        {"class change discards the held part",
         Concat({ReplyFrame("SS", 0, Counting(0, 55)), ReplyFrame("SX", 0, Counting(100, 2))}),
         2,
         {kStop, BlockAck(Counting(100, 2))}},
        {"id change discards the held part",
         Concat({ReplyFrame("SX", 0, Counting(0, 56)), ReplyFrame("SS", 0, Text("AB"))}),
         2,
         {kStop, BoardCode(Text("AB"))}},
        {"two 4-byte messages",
         Concat({ReplyFrame("SS", 0, Text("G123")), ReplyFrame("SS", 0, Text("G456"))}),
         2,
         {kStop, BoardCode(Text("G123")), kStop, BoardCode(Text("G456"))}},
        {"SC while not waiting", sc, 1, {}},
        {"SC while waiting",
         sc,
         1,
         {"completion reply", "waiting := false", "completion box"},
         true},
        {"second SC changes nothing",
         Concat({sc, sc}),
         2,
         {"completion reply", "waiting := false", "completion box"},
         true},
        {"SV stops the probe timer only", ReplyFrame("SV", 0, Text("1.0")), 1, {kStop}},
        {"ST does nothing", ReplyFrame("ST", 0, Text("ok")), 1, {}},
        {"unknown pair does nothing", ReplyFrame("QX", 0, Text("ok")), 1, {}},
        {"lower-case pair is another pair", ReplyFrame("ss", 0, Text("ok")), 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = std::make_unique<CReplyDecoder>();
        RecordingReplyTarget target;
        target.waiting = c.waiting;
        EXPECT_EQ(Feed(*decoder, target, c.bytes), c.delivered);
        EXPECT_EQ(target.events, c.events);
        // Holds for held continuations too: they wait as message bytes, not as a decoder state.
        EXPECT_EQ(decoder->State(), ReplyDecoderState::Idle);
    }
}

TEST(ReplyDecoder, LengthAboveFiftySixReturnsToIdleAtOnce) {
    auto decoder = std::make_unique<CReplyDecoder>();
    // Marks, letters and record id, so the sixth byte fed is the length.
    for (std::uint8_t byte : Bytes{0x24, 0x24, 0x53, 0x53, 0x00}) {
        decoder->FeedByte(byte);
    }
    EXPECT_EQ(decoder->State(), ReplyDecoderState::Length);
    EXPECT_FALSE(decoder->FeedByte(57));
    EXPECT_EQ(decoder->State(), ReplyDecoderState::Idle);
}

// 545 frames of 55 bytes hold 29975; a last frame of 25 fills the 30000-byte buffer exactly.
Bytes LongMessage(int lastFrameLength, int extraContinuations = 0) {
    // The payload counts on across the frames, wrapping at 256, so a lost or swapped frame shows
    // in the joined bytes. Callers pass a last length below 55, because a longer frame would be
    // held and the message would stay open.
    Bytes bytes;
    int written = 0;
    for (int i = 0; i < 545 + extraContinuations; ++i) {
        bytes = Concat({bytes, ReplyFrame("SS", 0, Counting(written, 55))});
        written += 55;
    }
    return Concat({bytes, ReplyFrame("SS", 0, Counting(written, lastFrameLength))});
}

TEST(ReplyDecoder, MessageOfExactlyThirtyThousandBytesIsDispatched) {
    auto decoder = std::make_unique<CReplyDecoder>();
    RecordingReplyTarget target;
    Feed(*decoder, target, LongMessage(25));
    ASSERT_EQ(target.messages.size(), 1u);
    EXPECT_EQ(target.messages[0], Counting(0, 30000));
    // A delivered message leaves nothing held, so the next one starts at length 0.
    EXPECT_EQ(decoder->MessageLength(), 0u);
}

TEST(ReplyDecoder, MessagePastThirtyThousandBytesIsDroppedWhole) {
    struct LimitCase {
        const char* name;
        Bytes bytes;
    };
    // The first row reaches 29975 + 26 = 30001 bytes only in its closing frame. The second passes
    // the limit earlier, at 546 * 55 = 30030, so two more continuations and the closing frame of
    // 10 bytes must be dropped with it and not turn up as a message of their own.
    const LimitCase cases[] = {
        {"one byte too many in the last frame", LongMessage(26)},
        {"continuations beyond the limit", LongMessage(10, 3)},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = std::make_unique<CReplyDecoder>();
        RecordingReplyTarget target;
        Feed(*decoder, target, c.bytes);
        EXPECT_TRUE(target.events.empty());
        EXPECT_EQ(decoder->MessageLength(), 0u);
        // The next message of the same pair is a message of its own again.
        Feed(*decoder, target, ReplyFrame("SS", 0, Text("G123")));
        EXPECT_EQ(target.events, (std::vector<std::string>{kStop, BoardCode(Text("G123"))}));
    }
}

TEST(ReplyDecoder, MessageLengthCountsHeldContinuations) {
    auto decoder = std::make_unique<CReplyDecoder>();
    RecordingReplyTarget target;
    Feed(*decoder, target, ReplyFrame("SS", 0, Counting(0, 55)));
    EXPECT_EQ(decoder->MessageLength(), 55u);
    Feed(*decoder, target, ReplyFrame("SS", 0, Counting(0, 56)));
    EXPECT_EQ(decoder->MessageLength(), 111u);
    // An empty payload is below 55, so it closes the message without adding to it: 55 + 56 = 111
    // bytes are delivered.
    Feed(*decoder, target, ReplyFrame("SS", 0, {}));
    EXPECT_EQ(decoder->MessageLength(), 0u);
    ASSERT_EQ(target.messages.size(), 1u);
    EXPECT_EQ(target.messages[0].size(), 111u);
}

}  // namespace

namespace {

// After Reset the decoder reads as a new one: a half frame and a half joined message before it
// are forgotten.
TEST(ReplyDecoder, ResetForgetsHalfFramesAndHalfMessages) {
    // Two states to forget: a held message of 55 bytes, and a frame broken off after "$$SX".
    const Bytes continuation = ReplyFrame("SS", 0, Bytes(55, 'x'));
    const Bytes sx = {0x24, 0x24, 0x53, 0x58, 0x00, 0x00, 0x0B, 0x0D, 0x0A};
    for (const Bytes& before :
         {Bytes(continuation.begin(), continuation.end()), Bytes(sx.begin(), sx.begin() + 4)}) {
        // A decoder that has seen nothing else supplies the expected events.
        CReplyDecoder fresh;
        RecordingReplyTarget expected;
        Feed(fresh, expected, sx);

        CReplyDecoder decoder;
        RecordingReplyTarget target;
        Feed(decoder, target, before);
        decoder.Reset();
        EXPECT_EQ(decoder.State(), ReplyDecoderState::Idle);
        // This is the check that catches a kept continuation: the SX frame below would discard a
        // held SS part anyway, so the events would look the same.
        EXPECT_EQ(decoder.MessageLength(), 0u);
        Feed(decoder, target, sx);
        EXPECT_EQ(target.events, expected.events);
    }
}

}  // namespace

namespace {

// The banner is still swallowed; the decoder only remembers the last whole one, minor version as
// received, until it starts afresh. A banner broken half way is none.
TEST(ReplyDecoder, RemembersTheLastWholeBanner) {
    CReplyDecoder decoder;
    RecordingReplyTarget target;
    EXPECT_EQ(decoder.Banner(), "");
    // The minor version need not be a digit: x completes the banner, and the frame right behind it
    // is still delivered.
    Feed(decoder, target, Concat({Text("BootVer: 1.x"), kSxFrame}));
    EXPECT_EQ(decoder.Banner(), "BootVer: 1.x");
    // "BootVer: 1.3" replaces the earlier banner, but "BootVer: 2.0" does not count as a whole
    // one, so 1.3 stays. The frame after the broken banner must still get through.
    Feed(decoder, target, Concat({Text("\r\nBootVer: 1.3\r\nBootVer: 2.0"), kSxFrame}));
    EXPECT_EQ(decoder.Banner(), "BootVer: 1.3");
    EXPECT_EQ(target.events, (std::vector<std::string>{kStop, kEmptyAck, kStop, kEmptyAck}));
    decoder.Reset();
    EXPECT_EQ(decoder.Banner(), "");
}

}  // namespace
