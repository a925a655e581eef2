/*
 * Checks how a text command such as "SS, B49,B54," becomes a wire frame: two 0x24 marks, two
 * letters, record id, payload length, payload, XOR checksum, CR LF. One test compares whole
 * frames; the next lists only letters and payload per row and checks the nine bytes around the
 * payload against that layout. The others cover texts that must be refused, and the route that
 * builds a frame from bytes, which has to give the same result as the text route.
 */
#include "protocol/CommandFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// EXPECT_TRUE does not stop the test: a refused text leaves the length at 0, so the caller gets an
// empty vector and its own comparison fails too. Only the first frame.length bytes are copied,
// because the buffer can be longer than the frame.
Bytes Encode(std::string_view text, std::uint8_t recordId) {
    CommandFrame frame;
    EXPECT_TRUE(EncodeCommandFrame(text, recordId, frame)) << text;
    return Bytes(frame.bytes.begin(), frame.bytes.begin() + static_cast<long>(frame.length));
}

Bytes Counting(int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
    }
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::string Repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Gives five zero bytes and then the values 0 to 127, so 133 payload bytes, or 0x85. The first
// fields have a blank after the comma and the later ones have none, so both spellings are read.
std::string FirstBlockText() {
    std::string text = "SX, B0, B0, B0, B0, B0";
    for (int value = 0; value < 128; ++value) {
        text += ",B" + std::to_string(value);
    }
    return text;
}

// Whole frames, byte for byte.
struct FrameCase {
    const char* name;
    std::string text;
    std::uint8_t recordId;
    Bytes frame;
};

TEST(CommandFrame, EncodesWorkedFrames) {
    // The checksums can be followed by hand. The two letters S cancel out, so the first probe
    // gives 0x18 ^ 0x02 ^ 0x31 ^ 0x36 = 0x1D. In the first block the values 0 to 127 cancel as
    // well, which leaves 0x53 ^ 0x58 ^ 0x18 ^ 0x85 = 0x96.
    const FrameCase cases[] = {
        {"probe with record id 24",
         "SS, B49,B54,",
         24,
         {0x24, 0x24, 0x53, 0x53, 0x18, 0x02, 0x31, 0x36, 0x1D, 0x0D, 0x0A}},
        {"probe with record id 21",
         "SS, B49,B54,",
         21,
         {0x24, 0x24, 0x53, 0x53, 0x15, 0x02, 0x31, 0x36, 0x10, 0x0D, 0x0A}},
        {"first block", FirstBlockText(), 24,
         Concat({{0x24, 0x24, 0x53, 0x58, 0x18, 0x85, 0, 0, 0, 0, 0},
                 Counting(128),
                 {0x96, 0x0D, 0x0A}})},
        {"no fields",
         "SV",
         7,
         {0x24, 0x24, 0x53, 0x56, 0x07, 0x00, 0x53 ^ 0x56 ^ 0x07, 0x0D, 0x0A}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encode(c.text, c.recordId), c.frame);
    }
    // Six bytes before the payload, 133 of payload and three after it.
    EXPECT_EQ(Encode(FirstBlockText(), 24).size(), 142u);
}

// Command letters and payloads; the rest of each frame is checked against the frame layout.
struct PayloadCase {
    const char* name;
    std::string text;
    // The letters as they must stand in the frame: blanks and a third letter dropped, case kept.
    std::string letters;
    Bytes payload;
};

TEST(CommandFrame, EncodesFieldsAndLetters) {
    // The text offers 70 L fields but 63 are written. After 62 of them the frame holds 6 + 1 + 248
    // = 255 bytes, so one more still goes in whole; at 259 bytes the reading stops.
    std::string longPayloadText = "SS, B1" + Repeat(",L1", 70);
    Bytes longPayload = {0x01};
    for (int i = 0; i < 63; ++i) {
        longPayload.insert(longPayload.end(), {0x01, 0x00, 0x00, 0x00});
    }
    // B, W and L add one, two and four bytes, low byte first, and keep only the low bits: 300 is
    // 0x12C and gives 0x2C. A field letter without digits adds nothing. The last two rows differ
    // by one blank: with 1023 characters B7 is read, with 1024 the 7 is cut off and the bare B
    // adds nothing.
    const PayloadCase cases[] = {
        {"W 1000", "SS, W1000", "SS", {0xE8, 0x03}},
        {"L -2", "SS, L-2", "SS", {0xFE, 0xFF, 0xFF, 0xFF}},
        {"B 300", "SS, B300", "SS", {0x2C}},
        {"B -1", "SS, B-1", "SS", {0xFF}},
        {"L 70000", "SS, L70000", "SS", {0x70, 0x11, 0x01, 0x00}},
        {"W 65537 modulo 65536", "SS, W65537", "SS", {0x01, 0x00}},
        {"L beyond 32 bits", "SS, L4294967297", "SS", {0x01, 0x00, 0x00, 0x00}},
        {"L below -2^31", "SS, L-4294967297", "SS", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"lower-case letters", "ss, b5", "ss", {0x05}},
        {"blanks before and between the letters", "  S S, B1", "SS", {0x01}},
        {"a third letter is skipped", "SSX, B1", "SS", {0x01}},
        {"adjacent field skipped with its number", "SS, B1B2", "SS", {0x01}},
        {"B followed by a comma adds nothing", "SS, B,B7", "SS", {0x07}},
        {"a comma alone separates", "SS,B5", "SS", {0x05}},
        {"white space and sign before the number", "SS, B +5, W\t-1", "SS", {0x05, 0xFF, 0xFF}},
        {"field letter without a number at the end", "SS, B1, B ", "SS", {0x01}},
        {"sign without digits", "SS, B-, B2", "SS", {0x02}},
        {"other letters and digits are skipped", "SS, X5, B1 Q,9", "SS", {0x01}},
        {"S field takes the rest unchanged",
         "SS, B1, Sab, c B2\xE9",
         "SS",
         {0x01, 'a', 'b', ',', ' ', 'c', ' ', 'B', '2', 0xE9}},
        {"S field of 254 after one byte fills 255", "SS, B1, S" + std::string(254, 'x'), "SS",
         Concat({{0x01}, Bytes(254, 'x')})},
        {"fields stop once the frame holds 256 bytes", longPayloadText, "SS", longPayload},
        {"1023 characters are read", "SS" + std::string(1019, ' ') + "B7", "SS", {0x07}},
        {"the 1024th character is cut", "SS" + std::string(1020, ' ') + "B7", "SS", {}},
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t recordId = 0x2A;
        const Bytes frame = Encode(c.text, recordId);
        // This has to be an ASSERT, since the indexing below needs the nine bytes around the
        // payload to exist.
        ASSERT_EQ(frame.size(), c.payload.size() + 9);
        EXPECT_EQ(frame[0], 0x24);
        EXPECT_EQ(frame[1], 0x24);
        EXPECT_EQ(frame[2], static_cast<std::uint8_t>(c.letters[0]));
        EXPECT_EQ(frame[3], static_cast<std::uint8_t>(c.letters[1]));
        EXPECT_EQ(frame[4], recordId);
        EXPECT_EQ(frame[5], c.payload.size());
        EXPECT_EQ(Bytes(frame.begin() + 6, frame.end() - 3), c.payload);
        std::uint8_t sum = 0;
        // The sum starts at the letters, after the two 0x24 marks. For "SS,B5" it is 0x53 ^ 0x53 ^
        // 0x2A ^ 0x01 ^ 0x05 = 0x2E.
        for (std::size_t i = 2; i < frame.size() - 3; ++i) {
            sum ^= frame[i];
        }
        EXPECT_EQ(frame[frame.size() - 3], sum);
        EXPECT_EQ(frame[frame.size() - 2], 0x0D);
        EXPECT_EQ(frame[frame.size() - 1], 0x0A);
    }
    EXPECT_EQ(longPayload.size(), 253u);
}

TEST(CommandFrame, RefusesTextsThatDescribeNoFrame) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Only blanks may stand before or between the two letters; a tab is refused here although it
    // is skipped before a number. An S field that does not fit refuses the whole text, while
    // surplus L fields are merely left out.
    const Case cases[] = {
        {"empty", ""},
        {"one letter", "S"},
        {"one letter and blanks", "S   "},
        {"digit before the letters", "1SS, B1"},
        {"comma before the letters", ",SS, B1"},
        {"comma between the letters", "S,S, B1"},
        {"tab before the letters", "\tSS, B1"},
        {"S field past 255 payload bytes", "SS, S" + std::string(256, 'x')},
        {"S field past 255 after a field", "SS, B1, S" + std::string(255, 'x')},
        {"S field past the 512-byte buffer", "SS, S" + std::string(1000, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFrame frame;
        // A stale length shows that a refusal sets it to 0 and does not just leave it alone.
        frame.length = 99;
        EXPECT_FALSE(EncodeCommandFrame(c.text, 24, frame));
        EXPECT_EQ(frame.length, 0u);
    }
}

}  // namespace

// A block built from bytes is the very frame its text command encodes to: the wire does not
// change when the transfer stops writing blocks out as numbers.
TEST(BuildCommandFrame, MatchesTheTextCommandOfTheSameBlock) {
    struct Case {
        const char* name;
        std::uint8_t recordId;
        std::array<std::uint8_t, 5> header;
        std::uint8_t firstData;
    };
    const Case cases[] = {
        {"first block", 24, {0, 0, 0, 0, 0}, 0x00},
        {"address DE00", 21, {0, 0, 0xDD, 0xDE, 0x00}, 0xFF},
        {"record id with bit 3", 0x08, {0, 0, 1, 2, 0x80}, 0x7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> payload(c.header.begin(), c.header.end());
        std::string text = "SX";
        for (std::uint8_t value : c.header) {
            text += ", B" + std::to_string(value);
        }
        for (int i = 0; i < 128; ++i) {
            // The cast wraps the value to a byte before both routes use it: from 0xFF the next
            // value is 255 + 7 = 262, stored as 6 and written as "B6".
            const auto value = static_cast<std::uint8_t>(c.firstData + i * 7);
            payload.push_back(value);
            text += ",B" + std::to_string(value);
        }
        CommandFrame fromText;
        CommandFrame fromBytes;
        ASSERT_TRUE(EncodeCommandFrame(text, c.recordId, fromText));
        ASSERT_TRUE(BuildCommandFrame('S', 'X', c.recordId, payload, fromBytes));
        EXPECT_EQ(fromBytes.length, 142u);
        EXPECT_EQ(std::vector<std::uint8_t>(fromBytes.bytes.begin(),
                                            fromBytes.bytes.begin() + fromBytes.length),
                  std::vector<std::uint8_t>(fromText.bytes.begin(),
                                            fromText.bytes.begin() + fromText.length));
    }
    // A payload the length byte cannot count is refused.
    CommandFrame frame;
    // 256 is one more than the length byte can hold and would wrap to 0 there.
    EXPECT_FALSE(BuildCommandFrame('S', 'X', 0, std::vector<std::uint8_t>(256), frame));
    EXPECT_EQ(frame.length, 0u);
}
