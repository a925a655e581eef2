// --reply-delay: the simulator holds what the receiver sends as a USB adapter's latency timer
// would. Answers may come later than the delay on a busy machine, never sooner.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "SimTestClient.h"
#include "sim/SimProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

const Bytes kAck = {0x24, 0x24, 0x53, 0x58, 0x00, 0x00, 0x0B, 0x0D, 0x0A};
const Bytes kBoardCode1903 = {0x24, 0x24, 0x53, 0x53, 0x00, 0x04, 0x31,
                              0x39, 0x30, 0x33, 0x0F, 0x0D, 0x0A};
const Bytes kBanner = {'B', 'o', 'o', 't', 'V', 'e', 'r', ':', ' ', '1', '.', '2', 0x0D, 0x0A};

std::chrono::microseconds WireTime(std::size_t bytes, unsigned baud) {
    // A baud of 0 stands for an unpaced line, which adds no wire time and must not reach the
    // division. Otherwise a byte counts as 10 bits: 24 bytes at 9600 baud take 25,000 us.
    return baud == 0 ? std::chrono::microseconds(0)
                     : std::chrono::microseconds(bytes * 10 * 1'000'000 / baud);
}

// Delay and wire time add up. On the paced line the probe and board code take 25 ms, so the answer
// may not come before 41 ms; the 151 bytes of block and acknowledgement take about 157 ms, which
// makes 173 ms. The cases also use both spellings of the option, with a space and with an equals
// sign.
TEST(SimReplyDelay, EveryAnswerIsHeldForTheDelayAfterItsWireTime) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        unsigned paceBaud;
        std::chrono::milliseconds delay;
        Bytes firstAnswer;
    };
    const Case cases[] = {
        {"unpaced line", {"--reply-delay", "60"}, 0, std::chrono::milliseconds(60), kBoardCode1903},
        {"paced line, an adapter's default timer",
         {"--pace", "9600", "--reply-delay=16"},
         9600,
         std::chrono::milliseconds(16),
         kBoardCode1903},
        {"the banner is held too",
         {"--banner", "--reply-delay", "60"},
         0,
         std::chrono::milliseconds(60),
         Concat({kBanner, kBoardCode1903})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"--board", "1903"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CSimProcess sim(arguments);
        CSimTestClient client(sim.DevicePath());

        const Bytes probe = ProbeFrame();
        // Taken before the write, so time spent sending can only lengthen the span and cannot
        // break the lower limit.
        Clock::time_point sent = Clock::now();
        client.Write(probe);
        ASSERT_EQ(client.ReadCount(c.firstAnswer.size()), c.firstAnswer);
        EXPECT_GE(Clock::now() - sent,
                  c.delay + WireTime(probe.size() + c.firstAnswer.size(), c.paceBaud));

        // The second exchange shows that the delay applies to acknowledgements too. In the banner
        // case only the acknowledgement is expected here, since the banner has already been sent.
        const Bytes block = BlockFrame(25, 0, 0, BlockData(0));
        sent = Clock::now();
        client.Write(block);
        ASSERT_EQ(client.ReadCount(kAck.size()), kAck);
        EXPECT_GE(Clock::now() - sent, c.delay + WireTime(block.size() + kAck.size(), c.paceBaud));

        const auto summary = CSimProcess::ParseSummary(sim.Stop());
        EXPECT_EQ(summary.at("replies_lost"), "0");
    }
}

// 60001 is the first value past the upper limit. The simulator must refuse to start, and its
// message has to give both the rejected value and the allowed range.
TEST(SimReplyDelay, ADelayBeyondAMinuteIsATypingError) {
    try {
        CSimProcess sim({"--board", "1903", "--reply-delay", "60001"});
        ADD_FAILURE() << "the simulator started";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("--reply-delay 60001 (0 to 60000)"),
                  std::string::npos)
            << failure.what();
    }
}

}  // namespace
