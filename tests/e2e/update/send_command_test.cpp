// The main frame's two ends of the line over a real pseudo-terminal: SendCommand puts the exact
// frame on the line after its pause, and a reply written at the far end reaches the dispatch.

#include <gtest/gtest.h>

#include <chrono>

#include "PseudoTerminal.h"
#include "serial/PortMap.h"
#include "update/headless/HeadlessFrontEnd.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(SendCommandTest, ProbeFrameLeavesAfterItsPauseAndAReplyIsDispatched) {
    CPseudoTerminal line;
    ASSERT_TRUE(line.IsOpen());
    SessionOptions options;
    options.portMap.SetConfigured({{5, line.SlavePath()}});
    options.portNumber = 5;
    options.probePorts = false;
    CHeadlessFrontEnd ui(options);
    ASSERT_TRUE(ui.WaitForConnection(5s));
    EXPECT_EQ(ui.Caption(), "COM5");

    ui.Session().Update();  // prompts, 9600 baud, probe timer on
    ASSERT_TRUE(ui.RunUntil([&] { return ui.TimerTicks() >= 1; }, 5s));
    const Clock::time_point ticked = Clock::now();
    const std::vector<std::uint8_t> probe{0x24, 0x24, 0x53, 0x53, 0x18, 0x02,
                                          0x31, 0x36, 0x1D, 0x0D, 0x0A};
    EXPECT_EQ(line.ReadExactly(probe.size()), probe);
    // The tick's probe waits out its 100 ms pause before it is handed over (a little less can
    // have passed here: the tick was seen after it fell due).
    EXPECT_GE(Clock::now() - ticked, 90ms);

    // The boot loader answers SV: the probing stops, nothing else happens.
    ASSERT_TRUE(ui.TimerRunning(2));
    const std::vector<std::uint8_t> sv{0x24, 0x24, 'S', 'V', 0x00, 0x00, 'S' ^ 'V', 0x0D, 0x0A};
    ASSERT_EQ(line.Write(sv), sv.size());
    EXPECT_TRUE(ui.RunUntil([&] { return !ui.TimerRunning(2); }, 5s));
    EXPECT_EQ(ui.Lines().size(), 4u);
}

}  // namespace
