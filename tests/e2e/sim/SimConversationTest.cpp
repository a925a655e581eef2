// The simulated boot loader's normal conversation, through a real pseudo-terminal: probes and
// their answers, block acknowledgements, the dual-mode completion and the saved images.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SimTestClient.h"
#include "sim/SimProcess.h"

namespace {

// The replies, written out byte for byte.
const Bytes kAck = {0x24, 0x24, 0x53, 0x58, 0x00, 0x00, 0x0B, 0x0D, 0x0A};
const Bytes kCompletion = {0x24, 0x24, 0x53, 0x43, 0x00, 0x00, 0x10, 0x0D, 0x0A};
// Payload 31 39 30 33 is the text 1903. The checksum is the XOR of everything between "$$" and
// itself: the two 53 cancel out, and 00 ^ 04 ^ 31 ^ 39 ^ 30 ^ 33 = 0F.
const Bytes kBoardCode1903 = {0x24, 0x24, 0x53, 0x53, 0x00, 0x04, 0x31,
                              0x39, 0x30, 0x33, 0x0F, 0x0D, 0x0A};
const Bytes kSvReply = {0x24, 0x24, 0x53, 0x56, 0x00, 0x00, 0x05, 0x0D, 0x0A};
const Bytes kBanner = {'B', 'o', 'o', 't', 'V', 'e', 'r', ':', ' ', '1', '.', '2', 0x0D, 0x0A};

// The process id keeps test programs that run at the same time out of each other's files. The
// saved images add .bin, -PXA271.bin or -FPGA.bin to the prefix; the link test uses it as it is.
std::string TempPrefix(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("velnor-sim-" + name + "-" + std::to_string(getpid())))
        .string();
}

// Each case starts its own simulator and sends two probes. The first is written as literal bytes,
// so it does not depend on CommandFrame; the second is built with another record id, which must
// not change the board code that comes back.
TEST(SimConversation, ProbeIsAnsweredAsTheOptionsSay) {
    const std::string longText(60, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        Bytes firstAnswer;
        Bytes secondAnswer;  // to a second probe; empty: that probe is left unanswered
    };
    const Bytes longAnswer = Concat(
        {CommandFrame('S', 'S', 0, Bytes(55, 'x')), CommandFrame('S', 'S', 0, Bytes(5, 'x'))});
    const Case cases[] = {
        {"board code", {"--board", "1903"}, kBoardCode1903, kBoardCode1903},
        // 55 bytes in a continuation frame, the other 5 in the final one.
        {"long board text", {"--board-text", longText}, longAnswer, longAnswer},
        {"SV, then silence", {"--board", "1903", "--answer-sv"}, kSvReply, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSimProcess sim(c.arguments);
        CSimTestClient client(sim.DevicePath());
        // The probe exactly as the program sends it with record id 24.
        client.Write({0x24, 0x24, 0x53, 0x53, 0x18, 0x02, 0x31, 0x36, 0x1D, 0x0D, 0x0A});
        EXPECT_EQ(client.ReadCount(c.firstAnswer.size()), c.firstAnswer);
        client.Write(ProbeFrame(20));
        // ReadAll listens for its full window, so it proves silence when the expected answer is
        // empty and also catches bytes beyond an expected answer.
        EXPECT_EQ(client.ReadAll(), c.secondAnswer);
        const auto summary = CSimProcess::ParseSummary(sim.Stop());
        EXPECT_EQ(summary.at("probes"), "2");
        EXPECT_EQ(summary.at("probes_answered"), c.secondAnswer.empty() ? "1" : "2");
    }
}

// Ignored probes still count as probes: of four, two are ignored and two answered. The banner
// comes with the first answer, not with the first probe, and the fourth probe gets the board code
// alone.
TEST(SimConversation, IgnoresTheFirstProbesAndSendsTheBannerOnce) {
    CSimProcess sim({"--board", "1903", "--ignore-probes", "2", "--banner"});
    CSimTestClient client(sim.DevicePath());
    for (int i = 0; i < 2; ++i) {
        client.Write(ProbeFrame());
        EXPECT_TRUE(client.ReadAll().empty()) << "probe " << i + 1 << " is ignored";
    }
    client.Write(ProbeFrame());
    const Bytes first = Concat({kBanner, kBoardCode1903});
    EXPECT_EQ(client.ReadCount(first.size()), first);
    client.Write(ProbeFrame());
    EXPECT_EQ(client.ReadCount(kBoardCode1903.size()), kBoardCode1903);

    const auto summary = CSimProcess::ParseSummary(sim.Stop());
    EXPECT_EQ(summary.at("probes"), "4");
    EXPECT_EQ(summary.at("probes_ignored"), "2");
    EXPECT_EQ(summary.at("probes_answered"), "2");
    EXPECT_EQ(summary.at("transfers"), "0") << "board codes that no block follows start none";
}

// Keeps in step with the simulator by waiting for each acknowledgement before the next block, and
// builds alongside the file the simulator should save. Five blocks give 5 * 128 = 640 data bytes
// in the summary, but the file has 645, because each block is saved with its record id in front.
TEST(SimConversation, NormalTransferIsAcknowledgedCountedAndSaved) {
    const std::string prefix = TempPrefix("normal");
    CSimProcess sim({"--board", "6203", "--save", prefix});
    CSimTestClient client(sim.DevicePath());
    client.Write(ProbeFrame());
    ASSERT_EQ(client.ReadCount(13).size(), 13U);

    // The program switches the line after the board code: blocks come at 115200.
    client.SetSpeed(115200);
    // Three records with id 25, then two with id 24, as an embedded image holds them.
    const std::uint8_t recordIds[] = {25, 25, 25, 24, 24};
    Bytes image;
    // address is the block's place within its record id; reached is where the block before it
    // ended. They differ only when the id changes: the fourth block is the first with id 24 and
    // has address 0 while reached is still 384, so its header carries 384 >> 8 = 1.
    std::uint32_t address = 0;
    std::uint32_t reached = 0;
    std::uint8_t lastId = recordIds[0];
    for (std::uint32_t block = 0; block < std::size(recordIds); ++block) {
        if (recordIds[block] != lastId) {
            address = 0;
        }
        const Bytes data = BlockData(block);
        if (block > 0) {
            // A sender that takes its time: the receiver times it from its acknowledgement.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        client.Write(
            BlockFrame(recordIds[block], static_cast<std::uint8_t>(reached >> 8), address, data));
        ASSERT_EQ(client.ReadCount(kAck.size()), kAck) << "block " << block + 1;
        image.push_back(recordIds[block]);
        image.insert(image.end(), data.begin(), data.end());
        lastId = recordIds[block];
        address += 128;
        reached = address;
    }

    const auto summary = CSimProcess::ParseSummary(sim.Stop());
    EXPECT_EQ(summary.at("line_speeds"), "9600,115200");
    EXPECT_EQ(summary.at("transfer.1.mode"), "normal");
    EXPECT_EQ(summary.at("transfer.1.blocks"), "5");
    EXPECT_EQ(summary.at("transfer.1.blocks_acked"), "5");
    EXPECT_EQ(summary.at("transfer.1.record_ids"), "25,24");
    EXPECT_EQ(summary.at("transfer.1.blocks_id_25"), "3");
    EXPECT_EQ(summary.at("transfer.1.blocks_id_24"), "2");
    EXPECT_EQ(summary.at("transfer.1.data_bytes"), "640");
    EXPECT_EQ(summary.at("transfer.1.address_errors"), "0");
    EXPECT_EQ(summary.at("transfer.1.completion_sent"), "no");
    EXPECT_EQ(summary.at("transfer.1.line_speeds"), "115200");
    // The 5 ms sleep lies between an acknowledgement and the next block, so 5000 us is a firm
    // lower limit. The upper limit of half a second leaves room for a busy machine.
    const double turnaround = std::stod(summary.at("transfer.1.block_turnaround_us"));
    EXPECT_GE(turnaround, 5000.0);
    EXPECT_LT(turnaround, 500000.0);
    // Four turnarounds (blocks 2..5): the 99th percentile is the longest of them.
    const double mean = std::stod(summary.at("transfer.1.block_turnaround_mean_us"));
    const double p99 = std::stod(summary.at("transfer.1.block_turnaround_p99_us"));
    EXPECT_GE(mean, 5000.0);
    EXPECT_LE(mean, p99);
    EXPECT_GE(p99, turnaround);
    EXPECT_EQ(summary.at("saved"), prefix + ".bin");
    EXPECT_EQ(ReadFile(prefix + ".bin"), image);
    std::remove((prefix + ".bin").c_str());
}

// Record id 21 is saved as PXA271 and record id 20 as FPGA. Their data seeds start at 100 and at
// 200, so a block saved in the wrong image would show in the file comparison.
TEST(SimConversation, DualTransferGetsScAfterTheLastFpgaBlockOnly) {
    const std::string prefix = TempPrefix("dual");
    // 300 bytes of "PXA271" are 3 blocks, 260 bytes of "FPGA" are 3 blocks.
    CSimProcess sim(
        {"--board", "1234", "--save", prefix, "--pxa-size", "300", "--fpga-size", "260"});
    CSimTestClient client(sim.DevicePath());
    client.Write(ProbeFrame());
    ASSERT_EQ(client.ReadCount(13).size(), 13U);

    Bytes pxa;
    Bytes fpga;
    for (std::uint32_t block = 0; block < 3; ++block) {
        const Bytes data = BlockData(100 + block);
        client.Write(
            BlockFrame(21, static_cast<std::uint8_t>((block * 128) >> 8), block * 128, data));
        ASSERT_EQ(client.ReadCount(kAck.size()), kAck);
        pxa.insert(pxa.end(), data.begin(), data.end());
    }
    for (std::uint32_t block = 0; block < 3; ++block) {
        const Bytes data = BlockData(200 + block);
        // The first "FPGA" block still carries the high byte of the address "PXA271" reached.
        const std::uint32_t reached = block == 0 ? 384 : block * 128;
        // The three blocks carry high bytes 1, 0 and 1, from 384, 128 and 256, while their own
        // addresses are 0, 128 and 256.
        client.Write(BlockFrame(20, static_cast<std::uint8_t>(reached >> 8), block * 128, data));
        if (block < 2) {
            EXPECT_EQ(client.ReadCount(kAck.size()), kAck);
            // A completion sent too early would arrive in this window.
            EXPECT_TRUE(client.ReadAll().empty());
        } else {
            const Bytes end = Concat({kAck, kCompletion});
            EXPECT_EQ(client.ReadCount(end.size()), end);
        }
        fpga.insert(fpga.end(), data.begin(), data.end());
    }

    const auto summary = CSimProcess::ParseSummary(sim.Stop());
    EXPECT_EQ(summary.at("transfer.1.mode"), "dual");
    EXPECT_EQ(summary.at("transfer.1.record_ids"), "21,20");
    EXPECT_EQ(summary.at("transfer.1.blocks_id_21"), "3");
    EXPECT_EQ(summary.at("transfer.1.blocks_id_20"), "3");
    EXPECT_EQ(summary.at("transfer.1.address_errors"), "0");
    EXPECT_EQ(summary.at("transfer.1.completion_sent"), "yes");
    EXPECT_EQ(summary.at("saved"), prefix + "-PXA271.bin," + prefix + "-FPGA.bin");
    // Each image was sent as 3 * 128 = 384 bytes, but the files end at the sizes from the command
    // line. The last 84 bytes of one and 124 of the other are padding that must not be saved.
    pxa.resize(300);
    fpga.resize(260);
    EXPECT_EQ(ReadFile(prefix + "-PXA271.bin"), pxa);
    EXPECT_EQ(ReadFile(prefix + "-FPGA.bin"), fpga);
    std::remove((prefix + "-PXA271.bin").c_str());
    std::remove((prefix + "-FPGA.bin").c_str());
}

TEST(SimConversation, LinkNamesTheDeviceWhileTheSimulatorRuns) {
    const std::string link = TempPrefix("link");
    {
        CSimProcess sim({"--board", "1903", "--link", link});
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.DevicePath());
        CSimTestClient client(link);
        client.Write(ProbeFrame());
        EXPECT_EQ(client.ReadCount(kBoardCode1903.size()), kBoardCode1903);
        client.Close();
        const auto summary = CSimProcess::ParseSummary(sim.Stop());
        EXPECT_EQ(summary.at("exit"), "signal");
    }
    // symlink_status looks at the link itself. Following the link would report false for one left
    // behind that points to a vanished device, and the check would pass although the link was
    // still there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(SimConversation, PacedLineHoldsEveryAnswerForTheWireTimeOfBothFrames) {
    // At 2400 baud a byte takes 4.17 ms: probe and board code (11 + 13 bytes) take 100 ms, a
    // block command and its acknowledgement (142 + 9 bytes) 629 ms. An answer may come later
    // than that on a busy machine, never sooner.
    constexpr unsigned kBaud = 2400;
    // A byte takes 10 bits on the wire: start bit, 8 data bits and stop bit. For 24 bytes that is
    // 24 * 10 * 1,000,000 / 2400 = 100,000 us. The division rounds down, so the limit does not
    // exceed the exact time.
    const auto wireTime = [](std::size_t bytes) {
        return std::chrono::microseconds(bytes * 10 * 1'000'000 / kBaud);
    };
    using Clock = std::chrono::steady_clock;
    CSimProcess sim({"--board", "1903", "--pace", std::to_string(kBaud)});
    CSimTestClient client(sim.DevicePath());

    const Bytes probe = ProbeFrame();
    // The clock is read before the write, so the measured span covers the whole exchange. It can
    // only come out too long, which a lower limit tolerates.
    Clock::time_point sent = Clock::now();
    client.Write(probe);
    ASSERT_EQ(client.ReadCount(kBoardCode1903.size()), kBoardCode1903);
    EXPECT_GE(Clock::now() - sent, wireTime(probe.size() + kBoardCode1903.size()));

    const Bytes block = BlockFrame(25, 0, 0, BlockData(0));
    sent = Clock::now();
    client.Write(block);
    ASSERT_EQ(client.ReadCount(kAck.size()), kAck);
    EXPECT_GE(Clock::now() - sent, wireTime(block.size() + kAck.size()));
}

// No client opens the line here. Stop is still needed for the summary, whose exit reason shows
// that the time limit ended the run; a simulator ended by Stop reports "signal" instead, as the
// link test expects.
TEST(SimConversation, StopsByItselfAfterItsTime) {
    CSimProcess sim({"--board", "1903", "--exit-after-ms", "0"});
    const auto summary = CSimProcess::ParseSummary(sim.Stop());
    EXPECT_EQ(summary.at("exit"), "time");
    EXPECT_EQ(summary.at("probes"), "0");
    EXPECT_EQ(summary.at("transfers"), "0");
    EXPECT_EQ(summary.at("saved"), "none");
}

}  // namespace
