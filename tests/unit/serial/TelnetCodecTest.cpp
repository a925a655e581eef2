// The telnet side of RFC 2217 without a socket: escaping, the answers to the server's option
// requests, the COM-PORT-OPTION commands and answers, bytes split anywhere.

#include <gtest/gtest.h>

#include <vector>

#include "serial/transport/TelnetCodec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using C = CTelnetCodec;

// Feeds CTelnetCodec literal byte sequences and checks what comes out: the data left once telnet
// commands are removed, the replies owed to the server, and what the codec remembers about the
// COM-PORT option and its answers. Fed collects data and replies over a whole sequence. The codec
// keeps its state between calls, so steps that share one codec depend on their order.
struct Fed {
    Bytes data;
    Bytes replies;
};

// Feeds the bytes one at a time, so that every split point is crossed.
Fed FeedBytewise(CTelnetCodec& codec, const Bytes& bytes) {
    Fed fed;
    for (const std::uint8_t byte : bytes) {
        codec.Feed(&byte, 1, fed.data, fed.replies);
    }
    return fed;
}

TEST(TelnetCodec, EveryFfIsDoubledOutAndUndoubledIn) {
    const Bytes block{0x24, 0xFF, 0x00, 0xFF, 0xFF, 0x0D};
    Bytes wire;
    C::EscapeData(block.data(), block.size(), wire);
    EXPECT_EQ(wire, (Bytes{0x24, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D}));
    CTelnetCodec codec;
    const Fed fed = FeedBytewise(codec, wire);
    EXPECT_EQ(fed.data, block);
    EXPECT_TRUE(fed.replies.empty());
}

TEST(TelnetCodec, OptionsAreAgreedOnceAndEverythingElseRefused) {
    CTelnetCodec codec;
    // Binary and suppress-go-ahead are requested in both directions, the COM-PORT option with WILL
    // alone. This call comes first because the first case below confirms these requests, and a
    // confirmation gets no answer.
    EXPECT_EQ(codec.OpeningRequests(),
              (Bytes{C::kIac, C::kWill, C::kBinary, C::kIac, C::kDo, C::kBinary, C::kIac, C::kWill,
                     C::kSuppressGoAhead, C::kIac, C::kDo, C::kSuppressGoAhead, C::kIac, C::kWill,
                     C::kComPortOption}));
    struct Case {
        const char* name;
        Bytes from;
        Bytes answer;
    };
    // The cases run in order on one codec. DO BINARY gets no answer while binary is on, but after
    // the DONT has switched it off the same three bytes are a change and are answered with WILL.
    const Case cases[] = {
        {"our own requests confirmed: no answer",
         {C::kIac, C::kDo, C::kBinary, C::kIac, C::kWill, C::kBinary, C::kIac, C::kDo,
          C::kComPortOption},
         {}},
        {"the same again: still no answer", {C::kIac, C::kDo, C::kBinary}, {}},
        {"echo is refused", {C::kIac, C::kWill, C::kEcho}, {C::kIac, C::kDont, C::kEcho}},
        {"DONT echo needs nothing", {C::kIac, C::kDont, C::kEcho}, {}},
        {"an unknown option is refused", {C::kIac, C::kDo, 24}, {C::kIac, C::kWont, 24}},
        {"binary withdrawn is acknowledged",
         {C::kIac, C::kDont, C::kBinary},
         {C::kIac, C::kWont, C::kBinary}},
        {"binary asked again is agreed",
         {C::kIac, C::kDo, C::kBinary},
         {C::kIac, C::kWill, C::kBinary}},
        {"NOP and go-ahead pass", {C::kIac, 241, C::kIac, 249, 'x'}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeedBytewise(codec, c.from).replies, c.answer);
    }
    EXPECT_TRUE(codec.ComPortAccepted());
    EXPECT_FALSE(codec.ComPortRefused());
}

TEST(TelnetCodec, LineSettingsAndTheServersAnswers) {
    // 115200 is 0x0001C200, sent as four bytes with the highest first, after option 44 and command
    // 1.
    EXPECT_EQ(C::SetBaudRateCommand(115200),
              (Bytes{C::kIac, C::kSb, 44, 1, 0x00, 0x01, 0xC2, 0x00, C::kIac, C::kSe}));
    // A value byte 0xFF is doubled inside the subnegotiation too.
    EXPECT_EQ(C::SetBaudRateCommand(0x0000FF00),
              (Bytes{C::kIac, C::kSb, 44, 1, 0x00, 0x00, 0xFF, 0xFF, 0x00, C::kIac, C::kSe}));
    EXPECT_EQ(C::SetByteCommand(C::kSetParity, C::ParityValue('N')),
              (Bytes{C::kIac, C::kSb, 44, 3, 1, C::kIac, C::kSe}));
    EXPECT_EQ(C::ParityValue('E'), 3);
    // An unknown letter gives 0, which in RFC 2217 asks for the current parity instead of setting
    // one.
    EXPECT_EQ(C::ParityValue('x'), 0);

    CTelnetCodec codec;
    EXPECT_FALSE(codec.LastAnswer(C::kSetBaudRate));
    // The answer to SET-BAUDRATE (101) with data around it, and a modem-state notice (107),
    // which nothing waits for.
    const Fed fed = FeedBytewise(
        codec, {'a',     C::kIac, C::kSb,  44,     101,     0x00,   0x00, 0xFF,    0xFF,
                0x00,    C::kIac, C::kSe,  'b',    C::kIac, C::kSb, 44,   107,     0x30,
                C::kIac, C::kSe,  C::kIac, C::kSb, 44,      102,    8,    C::kIac, C::kSe});
    EXPECT_EQ(fed.data, (Bytes{'a', 'b'}));
    // The answer is looked up by the command that was sent, 1, though the server answers with 101.
    // Its value bytes 00 00 FF FF 00 undouble to 00 00 FF 00, which is 0xFF00.
    EXPECT_EQ(codec.LastAnswer(C::kSetBaudRate), 0xFF00u);
    EXPECT_EQ(codec.LastAnswer(C::kSetDataSize), 8u);
    // Once the answer is forgotten, a value found later can only belong to a newer one.
    codec.ForgetAnswer(C::kSetBaudRate);
    EXPECT_FALSE(codec.LastAnswer(C::kSetBaudRate));
}

TEST(TelnetCodec, ARefusedComPortOptionIsNoted) {
    CTelnetCodec codec;
    codec.OpeningRequests();
    const Fed fed = FeedBytewise(codec, {C::kIac, C::kDont, C::kComPortOption});
    EXPECT_TRUE(codec.ComPortRefused());
    EXPECT_TRUE(fed.replies.empty());
}

TEST(TelnetCodec, AnEndlessSubnegotiationCannotGrowWithoutBound) {
    CTelnetCodec codec;
    Bytes flood{C::kIac, C::kSb, 44, 101};
    // Pads the four opening bytes to 100000 in all, so 99996 value bytes arrive before the end
    // marker. The 'z' after it must still come out as data.
    flood.resize(100000, 0x01);
    flood.insert(flood.end(), {C::kIac, C::kSe, 'z'});
    const Fed fed = FeedBytewise(codec, flood);
    EXPECT_EQ(fed.data, Bytes{'z'});
}

}  // namespace
