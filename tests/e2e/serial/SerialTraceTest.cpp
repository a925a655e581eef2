/*
 * Runs a serial port against a pseudo-terminal with tracing switched on and checks the text it
 * prints to stderr. Four bytes go out through the port and three come back, and each transfer has
 * to appear as a line with port name, direction, byte count and hex bytes. Stderr is captured
 * before the port exists and collected after the port is destroyed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FailureLog.h"
#include "PseudoTerminal.h"
#include "SerialPortTestPeer.h"
#include "serial/SerialTrace.h"
#include "serial/transport/SerialPort.h"

namespace {

using namespace std::chrono_literals;

// Tracing is decided once per process, so this program turns it on before anything runs.
const bool kTraceTurnedOn = setenv("VELNOR_TRACE", "1", 1) == 0;

TEST(SerialTraceTest, PrintsEveryChunkWrittenAndReadInHex) {
    ASSERT_TRUE(kTraceTurnedOn);
    ASSERT_TRUE(SerialTraceEnabled());
    CPseudoTerminal far;
    ASSERT_TRUE(far.IsOpen());
    CFailureLog failures;
    testing::internal::CaptureStderr();
    {
        CSerialPort port;
        ASSERT_EQ(failures.Opened(port.Open(6, far.SlavePath(), 9600, 'N', 8, 1, 512)), 1);
        ASSERT_TRUE(port.StartWorkers());
        const std::uint8_t out[] = {0x24, 0x24, 0x0D, 0x0A};
        port.SendBytes(out, sizeof out);
        ASSERT_EQ(far.ReadExactly(sizeof out).size(), sizeof out);
        const std::vector<std::uint8_t> in = {0x23, 0x00, 0xFE};
        ASSERT_EQ(far.Write(in), in.size());
        const auto deadline = std::chrono::steady_clock::now() + 5000ms;
        while (port.Received().size() < in.size() && std::chrono::steady_clock::now() < deadline) {
            CSerialPortTestPeer::PullWhenReady(port, 50ms);
        }
        ASSERT_EQ(port.Received().size(), in.size());
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find(" COM6 write 4: 24 24 0d 0a\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(" COM6 read 3: 23 00 fe\n"), std::string::npos) << printed;
    // Searching backwards from position 0 can only match at the very start, so this checks how the
    // whole output begins.
    EXPECT_EQ(printed.rfind("velnor-trace ", 0), 0U) << printed;
}

}  // namespace
