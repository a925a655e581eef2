// The simulator's wire pieces without any I/O: the reply builder, the command frame parser, the
// paced line's clock and the summary parser that tests rely on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/SimFrameParser.h"
#include "sim/SimProcess.h"
#include "sim/SimWire.h"
#include "sim/SimWireClock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Builds a command frame by hand, so the parser is checked against bytes it did not produce. A
// frame is the payload plus 9 bytes: six of header, then checksum, CR and LF. The length is one
// byte, so a payload may hold at most 255 bytes.
Bytes Frame(std::uint8_t classLetter, std::uint8_t idLetter, const Bytes& payload) {
    Bytes frame = {'$',      '$',  classLetter,
                   idLetter, 0x18, static_cast<std::uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::uint8_t sum = 0;
    // The checksum starts at index 2: the two '$' stay out of it, while class, id, record id and
    // length count along with the payload.
    for (std::size_t i = 2; i < frame.size(); ++i) {
        sum ^= frame[i];
    }
    frame.insert(frame.end(), {sum, 0x0D, 0x0A});
    return frame;
}

TEST(SimWire, ReplyFrameIsExact) {
    std::vector<std::uint8_t> out;
    const Bytes code = {'1', '9', '0', '3'};
    AppendSimReplyFrame('S', 'S', code, out);
    // The checksum traced: the two 0x53 cancel, the length leaves 0x04, 0x31 ^ 0x39 gives 0x08 and
    // 0x30 ^ 0x33 gives 0x03, together 0x0F.
    EXPECT_EQ(
        out, (Bytes{0x24, 0x24, 0x53, 0x53, 0x00, 0x04, 0x31, 0x39, 0x30, 0x33, 0x0F, 0x0D, 0x0A}));
}

TEST(SimWire, LongReplyMessagesAreCutAsTheProgramJoinsThem) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> framePayloads;
    };
    // A payload of 55 bytes means that more follows, so a message whose length is a multiple of 55
    // ends with an empty frame: 110 becomes 55, 55, 0. An empty message is still one frame.
    const Case cases[] = {
        {0, {0}}, {54, {54}}, {55, {55, 0}}, {56, {55, 1}}, {110, {55, 55, 0}}, {111, {55, 55, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes message(c.length);
        for (std::size_t i = 0; i < message.size(); ++i) {
            // The pattern repeats every 26 bytes, which does not divide 55: the second frame
            // starts at 'D', not 'A', so swapped or repeated frames would not join to the message.
            message[i] = static_cast<std::uint8_t>('A' + i % 26);
        }
        const Bytes wire = BuildSimReplyMessage('S', 'S', message);
        // Walk the frames: each is sound, carries record id 0, and they join to the message.
        Bytes joined;
        std::vector<std::size_t> payloads;
        std::size_t at = 0;
        while (at < wire.size()) {
            // Nine bytes make an empty frame; with fewer left, the header reads below would run
            // past the end.
            ASSERT_GE(wire.size() - at, 9U);
            const std::size_t n = wire[at + 5];
            ASSERT_EQ(wire[at + 4], 0x00);
            std::uint8_t sum = 0;
            for (std::size_t i = at + 2; i < at + 6 + n; ++i) {
                sum ^= wire[i];
            }
            EXPECT_EQ(wire[at + 6 + n], sum);
            EXPECT_EQ(wire[at + 7 + n], 0x0D);
            EXPECT_EQ(wire[at + 8 + n], 0x0A);
            joined.insert(joined.end(), wire.begin() + static_cast<std::ptrdiff_t>(at + 6),
                          wire.begin() + static_cast<std::ptrdiff_t>(at + 6 + n));
            payloads.push_back(n);
            at += 9 + n;
        }
        EXPECT_EQ(payloads, c.framePayloads);
        EXPECT_EQ(joined, message);
    }
}

TEST(SimFrameParser, FindsFramesAndNamesEveryBrokenOne) {
    const Bytes probe = Frame('S', 'S', {0x31, 0x36});
    Bytes badChecksum = probe;
    // Index 8 is the checksum: six header bytes and two payload bytes come before it.
    badChecksum[8] ^= 0x01;
    Bytes noLf = probe;
    noLf[10] = 0x0B;
    // A header whose length byte was garbled: it promises 2 payload bytes, a whole probe follows.
    const Bytes garbledHeader = {'$', '$', 'S', 'X', 0x18, 0x02};
    // The longest payload the length byte can state, made of '$' alone: the parser has to go by
    // the length and not take payload bytes for a new frame.
    const Bytes longest = Frame('S', 'Q', Bytes(255, 0x24));

    struct Case {
        const char* name;
        std::vector<Bytes> parts;
        std::vector<SimParseKind> events;
        std::uint64_t garbage;
    };
    using K = SimParseKind;
    // A frame with a bad checksum adds nothing to the garbage count. After a bad layout the search
    // goes on inside the broken frame, and all but one of its bytes count: 11 - 1 = 10 without the
    // LF, 6 - 1 = 5 for the garbled header.
    const Case cases[] = {
        {"one frame", {probe}, {K::Frame}, 0},
        {"garbage before", {{'a', '$', 'b', 'B'}, probe}, {K::Frame}, 4},
        {"bad checksum, then a frame", {badChecksum, probe}, {K::BadChecksum, K::Frame}, 0},
        {"no LF, then a frame", {noLf, probe}, {K::BadLayout, K::Frame}, 10},
        {"a frame inside a broken one", {garbledHeader, probe}, {K::BadLayout, K::Frame}, 5},
        {"255 payload bytes", {longest}, {K::Frame}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream;
        for (const Bytes& part : c.parts) {
            stream.insert(stream.end(), part.begin(), part.end());
        }
        // All at once, and one byte at a time: the same events.
        for (const std::size_t step : {stream.size(), std::size_t{1}}) {
            // A new parser for each step size, so that neither a partial frame nor the garbage
            // count carries over.
            CSimFrameParser parser;
            std::vector<SimParseEvent> events;
            for (std::size_t at = 0; at < stream.size(); at += step) {
                parser.Feed(stream.data() + at, std::min(step, stream.size() - at), SimTime{},
                            events);
            }
            std::vector<SimParseKind> kinds;
            for (const SimParseEvent& event : events) {
                kinds.push_back(event.kind);
            }
            EXPECT_EQ(kinds, c.events) << "step " << step;
            EXPECT_EQ(parser.GarbageBytes(), c.garbage) << "step " << step;
            // Each case ends with a sound frame, so the last event is compared with the last part;
            // the check for empty keeps back() valid when nothing was found.
            if (!events.empty() && events.back().kind == K::Frame) {
                const SimCommandFrame& frame = events.back().frame;
                const Bytes& last = c.parts.back();
                EXPECT_EQ(frame.classLetter, last[2]);
                EXPECT_EQ(frame.idLetter, last[3]);
                EXPECT_EQ(frame.recordId, 0x18);
                EXPECT_EQ(frame.payload, Bytes(last.begin() + 6, last.end() - 3));
            }
        }
    }
}

TEST(SimFrameParser, ResetTurnsABegunFrameIntoACutOne) {
    const Bytes probe = Frame('S', 'S', {0x31, 0x36});
    CSimFrameParser parser;
    std::vector<SimParseEvent> events;
    // Five bytes stop just before the length. If Reset kept them, the next '$' (0x24) would be
    // read as a length of 36.
    parser.Feed(probe.data(), 5, SimTime{}, events);
    parser.Reset(events);
    parser.Feed(probe.data(), probe.size(), SimTime{}, events);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].kind, SimParseKind::Cut);
    EXPECT_EQ(events[1].kind, SimParseKind::Frame);
}

TEST(SimWireClock, PacesBothDirectionsByWireTimeWithoutDrift) {
    const SimTime start{};
    CSimWireClock line(9600);
    // 10 bits per byte at 9600 bit/s: 11 bytes take 11 458 333 ns.
    EXPECT_EQ(line.WireTime(11), 11'458'333ns);
    EXPECT_EQ(line.Arrival(start, 11), start + 11'458'333ns);
    // A command read before the previous one could have ended follows it on the wire.
    EXPECT_EQ(line.Arrival(start + 1ms, 11), start + 2 * 11'458'333ns);
    // One read late: counted from its own first byte.
    EXPECT_EQ(line.Arrival(start + 1s, 142), start + 1s + 147'916'666ns);

    // Replies that are ready together go out one after the other; a long run adds up exactly.
    CSimWireClock fast(115200);
    SimTime last{};
    for (int i = 0; i < 10000; ++i) {
        last = fast.Departure(start, 9);
    }
    // 90 bits at 115200 bit/s are exactly 781 250 ns, so the product has no rounding to hide
    // drift: 10000 replies end at 7.8125 s.
    EXPECT_EQ(last, start + 10000 * fast.WireTime(9));
    EXPECT_EQ(fast.WireTime(9), 781'250ns);

    // Speed 0 turns pacing off: both directions return the time they were given.
    CSimWireClock unpaced(0);
    EXPECT_EQ(unpaced.Arrival(start + 5ms, 142), start + 5ms);
    EXPECT_EQ(unpaced.Departure(start + 7ms, 9), start + 7ms);
}

TEST(SimProcessSummary, ParsesKeyValueLinesOnly) {
    // A line splits at its first ": ", so the saved path keeps its own; the device path and the
    // blank line have none and are dropped.
    const auto values = CSimProcess::ParseSummary(
        "/dev/pts/7\nprobes: 3\nline_speeds: \nsaved: /tmp/a: b.bin\n\nexit: signal\n");
    const std::map<std::string, std::string> expected = {
        {"probes", "3"}, {"line_speeds", ""}, {"saved", "/tmp/a: b.bin"}, {"exit", "signal"}};
    EXPECT_EQ(values, expected);
}

}  // namespace
