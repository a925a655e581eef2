// Handlers run nested event loops (modal boxes, queued "bytes received") that feed and dispatch
// further bytes on the same decoder before they return.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingReplyTarget.h"
#include "ReplyFrames.h"
#include "protocol/ReplyDecoder.h"

namespace {

// Dispatches as soon as a byte completes a frame, before the next byte is fed. Handlers call this
// again on the same decoder, so a nested call can run in the middle of the outer loop.
void Feed(CReplyDecoder& decoder, IReplyTarget& target, const Bytes& bytes) {
    for (std::uint8_t byte : bytes) {
        if (decoder.FeedByte(byte)) {
            decoder.DispatchReply(target);
        }
    }
}

TEST(ReplyDecoderReentry, HandlerMessageSurvivesNestedDispatch) {
    auto decoder = std::make_unique<CReplyDecoder>();
    RecordingReplyTarget target;
    Bytes seenAfterNestedLoop;
    bool nestedDone = false;
    target.onBoardCode = [&](const std::uint8_t* message, std::size_t length) {
        // The nested reply comes back to this same handler; without the flag each call would feed
        // another frame and the recursion would not end.
        if (nestedDone) {
            return;
        }
        nestedDone = true;
        Feed(*decoder, target, ReplyFrame("SS", 0, Text("ZZZZZZZZ")));
        // Copied only after the nested reply has gone through, so a buffer shared by both would
        // show ZZZZ here.
        seenAfterNestedLoop.assign(message, message + length);
    };
    Feed(*decoder, target, ReplyFrame("SS", 0, Text("G123")));
    EXPECT_EQ(seenAfterNestedLoop, Text("G123"));
    ASSERT_EQ(target.messages.size(), 2u);
    EXPECT_EQ(target.messages[1], Text("ZZZZZZZZ"));
}

TEST(ReplyDecoderReentry, MessageStartedInNestedCallIsKept) {
    struct Case {
        const char* name;
        Bytes outer;
        Bytes nested;  // fed from inside the outer handler
        Bytes after;   // fed once the outer handler has returned
        std::vector<Bytes> messages;
    };
    // Each nested frame carries 55 or 56 payload bytes, sizes that are held as a continuation, so
    // its message is still open when the outer handler returns. The frame fed afterwards must join
    // it: 55 + 3 = 58 and 56 + 1 = 57 bytes.
    const Case cases[] = {
        {"continuation of another pair",
         ReplyFrame("SX", 0, {}),
         ReplyFrame("SS", 0, Counting(0, 55)),
         ReplyFrame("SS", 0, Counting(55, 3)),
         {{}, Counting(0, 58)}},
        {"continuation of the same pair",
         ReplyFrame("SS", 0, Text("G1")),
         ReplyFrame("SS", 0, Counting(0, 56)),
         ReplyFrame("SS", 0, Counting(56, 1)),
         {Text("G1"), Counting(0, 57)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = std::make_unique<CReplyDecoder>();
        RecordingReplyTarget target;
        bool nestedDone = false;
        auto nested = [&](const std::uint8_t*, std::size_t) {
            if (!nestedDone) {
                nestedDone = true;
                Feed(*decoder, target, c.nested);
            }
        };
        target.onBlockAck = nested;
        target.onBoardCode = nested;
        Feed(*decoder, target, c.outer);
        // A frame is its payload plus 9 bytes, so 55 and 56 bytes must still be held: finishing
        // the outer dispatch may not clear them.
        EXPECT_EQ(decoder->MessageLength(), c.nested.size() - 9);
        Feed(*decoder, target, c.after);
        EXPECT_EQ(target.messages, c.messages);
    }
}

TEST(ReplyDecoderReentry, SecondCompletionDuringTheBoxChangesNothing) {
    auto decoder = std::make_unique<CReplyDecoder>();
    RecordingReplyTarget target;
    target.waiting = true;
    bool nestedDone = false;
    target.onCompletionBox = [&] {
        if (nestedDone) {
            return;
        }
        nestedDone = true;
        // The expected list has nothing between "completion box" and "box closed", so this reply
        // must add no lines.
        Feed(*decoder, target, ReplyFrame("SC", 0, {}));
        target.events.push_back("box closed");
    };
    Feed(*decoder, target, ReplyFrame("SC", 0, {}));
    EXPECT_EQ(target.events, (std::vector<std::string>{"completion reply", "waiting := false",
                                                       "completion box", "box closed"}));
}

}  // namespace
