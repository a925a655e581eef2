// The simulator's faults and its robustness, through a real pseudo-terminal: lost
// acknowledgements, a board code repeated mid-transfer, noise and split replies, broken command
// frames, and the peer closing the line and opening it again.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "SimTestClient.h"
#include "sim/SimProcess.h"

namespace {

// Long enough for the simulator to notice the line closing before the test goes on.
constexpr std::chrono::milliseconds kLineSettle{100};
// Long enough for a reply split into pieces 30 ms apart to arrive whole.
constexpr std::chrono::milliseconds kSplitListenWindow{1000};

// No payload, so the length byte is 00 and the checksum follows it directly: 53 ^ 58 ^ 00 ^ 00 =
// 0B.
const Bytes kAck = {0x24, 0x24, 0x53, 0x58, 0x00, 0x00, 0x0B, 0x0D, 0x0A};
const Bytes kBoardCode1903 = {0x24, 0x24, 0x53, 0x53, 0x00, 0x04, 0x31,
                              0x39, 0x30, 0x33, 0x0F, 0x0D, 0x0A};

// Block n (from 1) of a transfer of record id 24 blocks.
Bytes Block(std::uint32_t number) {
    // With a single record id the address reached so far equals the block's own address, so both
    // header fields come from one value. Block 1 has address 0; block 3 has address 256 and high
    // byte 1.
    const std::uint32_t address = (number - 1) * 128;
    return BlockFrame(24, static_cast<std::uint8_t>(address >> 8), address, BlockData(number));
}

// The dropped acknowledgement belongs to a block that was received: the first transfer counts 3
// blocks, 2 acknowledged and 1 dropped. A new probe and block 1 then open a second transfer, which
// runs to block 4, past the number named in the option, to show that the drop happens only once.
TEST(SimFaults, DroppedAcknowledgementStallsOnlyTheFirstTransfer) {
    CSimProcess sim({"--board", "1903", "--drop-ack", "3"});
    CSimTestClient client(sim.DevicePath());
    client.Write(ProbeFrame());
    ASSERT_EQ(client.ReadCount(kBoardCode1903.size()), kBoardCode1903);
    for (std::uint32_t number = 1; number <= 2; ++number) {
        client.Write(Block(number));
        ASSERT_EQ(client.ReadCount(kAck.size()), kAck);
    }
    client.Write(Block(3));
    EXPECT_TRUE(client.ReadAll().empty()) << "block 3 is never acknowledged";

    // The operator starts again: the new transfer goes through.
    client.Write(ProbeFrame());
    ASSERT_EQ(client.ReadCount(kBoardCode1903.size()), kBoardCode1903);
    for (std::uint32_t number = 1; number <= 4; ++number) {
        client.Write(Block(number));
        ASSERT_EQ(client.ReadCount(kAck.size()), kAck) << "block " << number;
    }

    const auto summary = CSimProcess::ParseSummary(sim.Stop());
    EXPECT_EQ(summary.at("transfers"), "2");
    EXPECT_EQ(summary.at("transfer.1.blocks"), "3");
    EXPECT_EQ(summary.at("transfer.1.blocks_acked"), "2");
    EXPECT_EQ(summary.at("transfer.1.acks_dropped"), "1");
    EXPECT_EQ(summary.at("transfer.2.blocks"), "4");
    EXPECT_EQ(summary.at("transfer.2.blocks_acked"), "4");
    EXPECT_EQ(summary.at("transfer.2.acks_dropped"), "0");
}

// The repeated board code makes the simulator expect a transfer from address 0 again. Block 3, at
// address 256, does not fit that and is counted as stray, without a reply and without entering
// either transfer. The repeated code answers no probe, so probes_answered stays at 1 while
// transfers reaches 2.
TEST(SimFaults, RepeatedBoardCodeRestartsTheTransferAndLeftoversAreStray) {
    CSimProcess sim({"--board", "1903", "--repeat-ss-after", "2"});
    CSimTestClient client(sim.DevicePath());
    client.Write(ProbeFrame());
    ASSERT_EQ(client.ReadCount(kBoardCode1903.size()), kBoardCode1903);
    client.Write(Block(1));
    ASSERT_EQ(client.ReadCount(kAck.size()), kAck);
    client.Write(Block(2));
    const Bytes ackThenBoardCode = Concat({kAck, kBoardCode1903});
    ASSERT_EQ(client.ReadCount(ackThenBoardCode.size()), ackThenBoardCode);

    // The program answers the acknowledgement with block 3 before it sees the board code.
    client.Write(Block(3));
    EXPECT_TRUE(client.ReadAll().empty()) << "a leftover of the old transfer is not answered";
    for (std::uint32_t number = 1; number <= 3; ++number) {
        client.Write(Block(number));
        // The second transfer passes block 2 as well. Another board code sent there would be read
        // in place of the acknowledgement of block 3 and fail this check.
        ASSERT_EQ(client.ReadCount(kAck.size()), kAck) << "block " << number;
    }
    EXPECT_TRUE(client.ReadAll().empty()) << "the board code is repeated once only";

    const auto summary = CSimProcess::ParseSummary(sim.Stop());
    EXPECT_EQ(summary.at("probes_answered"), "1");
    EXPECT_EQ(summary.at("transfers"), "2");
    EXPECT_EQ(summary.at("stray_blocks"), "1");
    EXPECT_EQ(summary.at("transfer.1.blocks"), "2");
    EXPECT_EQ(summary.at("transfer.2.blocks"), "3");
    EXPECT_EQ(summary.at("transfer.2.address_errors"), "0");
}

TEST(SimFaults, NoiseComesBeforeRepliesAndSplitRepliesArriveInPieces) {
    CSimProcess sim({"--board", "1903", "--noise", "6", "--split", "4", "--split-gap-us", "30000"});
    CSimTestClient client(sim.DevicePath());
    client.Write(ProbeFrame());
    // ReadChunks keeps the borders between reads, which ReadCount and ReadAll lose. The 19 bytes
    // leave in pieces of 4, 4, 4, 4 and 3, so the four gaps take about 120 ms, well within the
    // window.
    const std::vector<Bytes> chunks = client.ReadChunks(kSplitListenWindow);
    Bytes received;
    for (const Bytes& chunk : chunks) {
        received.insert(received.end(), chunk.begin(), chunk.end());
    }
    // 6 + 13 bytes in pieces of 4, 30 ms apart: reads cannot take them all at once.
    EXPECT_GE(chunks.size(), 2U);
    ASSERT_EQ(received.size(), 6U + kBoardCode1903.size());
    const Bytes noise(received.begin(), received.begin() + 6);
    // '$' begins a command frame and 'B' begins the boot banner, so noise holding either could be
    // mistaken for the start of a real reply.
    EXPECT_EQ(std::count(noise.begin(), noise.end(), '$'), 0);
    EXPECT_EQ(std::count(noise.begin(), noise.end(), 'B'), 0);
    EXPECT_EQ(Bytes(received.begin() + 6, received.end()), kBoardCode1903);
}

TEST(SimFaults, BrokenFramesAreCountedAndTheParserFindsTheNextFrame) {
    CSimProcess sim({"--board", "1903"});
    CSimTestClient client(sim.DevicePath());
    Bytes badChecksum = ProbeFrame();
    // Index 8 of the 11-byte probe is its checksum, after "$$", class, id, record id, length and
    // two payload bytes. Index 9 is the CR.
    badChecksum[8] ^= 0xFF;
    Bytes noCrLf = ProbeFrame();
    noCrLf[9] = 'x';
    // An unknown command with the longest payload a command frame can carry.
    const Bytes longest = CommandFrame('S', 'Q', 24, Bytes(255, '$'));
    // Everything goes out in one write, so the parser has to find each frame's start within a
    // single stream. The 255 '$' in the payload look like frame starts, so it must go by the
    // length byte there. The long frame and the last probe make up the 2 sound frames; the four
    // loose bytes in front appear in none of the counters checked.
    client.Write(Concat({{'x', 'y', '$', 'z'}, badChecksum, noCrLf, longest, ProbeFrame()}));
    EXPECT_EQ(client.ReadAll(), kBoardCode1903) << "only the sound probe is answered";

    const auto summary = CSimProcess::ParseSummary(sim.Stop());
    EXPECT_EQ(summary.at("probes"), "1");
    EXPECT_EQ(summary.at("frames"), "2");
    EXPECT_EQ(summary.at("frames_other"), "1");
    EXPECT_EQ(summary.at("frames_bad_checksum"), "1");
    EXPECT_EQ(summary.at("frames_bad_layout"), "1");
}

TEST(SimFaults, PeerClosingAndReopeningTheLineIsSurvived) {
    CSimProcess sim({"--board", "1903"});
    {
        CSimTestClient client(sim.DevicePath());
        client.Write(ProbeFrame());
        ASSERT_EQ(client.ReadCount(kBoardCode1903.size()), kBoardCode1903);
        // Half a probe, then the line goes (Break connection).
        const Bytes probe = ProbeFrame();
        // Five bytes reach as far as the record id, so the frame breaks off before its length
        // byte. The pause lets the simulator take them while the line is still open; the client's
        // destructor closes it at the end of the block.
        client.Write(Bytes(probe.begin(), probe.begin() + 5));
        std::this_thread::sleep_for(kLineSettle);
    }
    // This pause falls while the line is closed. Without it the next client could open the device
    // before the simulator had noticed the hangup.
    std::this_thread::sleep_for(kLineSettle);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CSimTestClient client(sim.DevicePath());  // Link again
        client.Write(ProbeFrame());
        EXPECT_EQ(client.ReadCount(kBoardCode1903.size()), kBoardCode1903);
    }

    const auto summary = CSimProcess::ParseSummary(sim.Stop());
    EXPECT_EQ(summary.at("probes"), "3");
    EXPECT_EQ(summary.at("probes_answered"), "3");
    // The half probe is dropped as cut when the line goes. If it were kept, the next probe's bytes
    // would be joined to it and that probe would be lost.
    EXPECT_EQ(summary.at("frames_cut"), "1");
    EXPECT_EQ(summary.at("frames_bad_layout"), "0");
    // There is no pause between the two later rounds, so the simulator may miss that short
    // closing. Only the first hangup is certain, hence a minimum instead of an exact count.
    EXPECT_GE(std::stoi(summary.at("hangups")), 1);
}

TEST(SimFaults, WrongCommandLineFailsWithTheSimulatorsMessage) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {"no board", {}, "give the board code with --board CODE"},
        {"unknown option", {"--board", "1903", "--fast"}, "unknown option: --fast"},
        {"bad number", {"--board", "1903", "--split", "0"}, "not a number in range: --split 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor has to throw, with the simulator's own message inside the exception
        // text. Reaching the line after it records a failure for this case and the loop goes on to
        // the next.
        try {
            CSimProcess sim(c.arguments);
            ADD_FAILURE() << "the simulator started";
        } catch (const std::runtime_error& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos)
                << failure.what();
        }
    }
}

}  // namespace
