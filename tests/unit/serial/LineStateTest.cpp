/*
 * Checks the translation between LineState and termios in both directions. A table of line
 * settings goes through ComposeTermios, and each row it accepts is read back with DecodeTermios
 * and compared with the input, so the two functions have to agree. A second test starts from
 * device settings full of terminal processing and checks which flags the composed raw line drops,
 * forces or carries over.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "serial/LineState.h"

namespace {

struct Case {
    const char* name;
    std::uint32_t baudRate;
    std::uint8_t parity;
    std::uint8_t byteSize;
    std::uint8_t stopBits;
    // Return value of ComposeTermios: 0 or an errno value. After a refusal the loop goes on to the
    // next row, so lineBits and customSpeed are not compared there.
    int result;
    tcflag_t lineBits;  // expected CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
    bool customSpeed;
};

// Keeps bits that ComposeTermios sets for other reasons, such as CLOCAL and CREAD, out of the
// comparison with lineBits.
constexpr tcflag_t kLineMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

// CSTOPB is the one flag for both longer stop lengths: with CS5 it reads back as 1.5 stop bits,
// with CS8 as 2. That is why 2 stop bits at 5 data bits and 1.5 at 8 are refused instead of being
// stored as the other length.
constexpr Case kCases[] = {
    {"9600 8N1", 9600, kParityNone, 8, kOneStopBit, 0, CS8, false},
    {"115200 7E1", 115200, kParityEven, 7, kOneStopBit, 0, CS7 | PARENB, false},
    {"4800 8O2", 4800, kParityOdd, 8, kTwoStopBits, 0, CS8 | PARENB | PARODD | CSTOPB, false},
    {"mark parity", 9600, kParityMark, 6, kOneStopBit, 0, CS6 | PARENB | PARODD | CMSPAR, false},
    {"space parity", 9600, kParitySpace, 8, kOneStopBit, 0, CS8 | PARENB | CMSPAR, false},
    {"1.5 stop bits at 5 data bits", 110, kParityNone, 5, kOne5StopBits, 0, CS5 | CSTOPB, false},
    {"non-standard speed", 250000, kParityNone, 8, kOneStopBit, 0, CS8, true},
    {"speed 0", 0, kParityNone, 8, kOneStopBit, EINVAL, 0, false},
    {"9 data bits", 9600, kParityNone, 9, kOneStopBit, EINVAL, 0, false},
    {"4 data bits", 9600, kParityNone, 4, kOneStopBit, EINVAL, 0, false},
    {"unknown parity code", 9600, 5, 8, kOneStopBit, EINVAL, 0, false},
    {"unknown stop code", 9600, kParityNone, 8, 3, EINVAL, 0, false},
    {"1.5 stop bits at 8 data bits", 9600, kParityNone, 8, kOne5StopBits, EINVAL, 0, false},
    {"2 stop bits at 5 data bits", 9600, kParityNone, 5, kTwoStopBits, EINVAL, 0, false},
};

TEST(LineStateTest, ComposesLineBitsAndReadsThemBack) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LineState state;
        state.baudRate = c.baudRate;
        state.parity = c.parity;
        state.dataBits = c.byteSize;
        state.stopBits = c.stopBits;
        termios settings{};
        // Starts as the opposite of the expected value, so the check passes only if ComposeTermios
        // writes the flag: the 250000 row starts with false and must end with true.
        bool custom = !c.customSpeed;
        ASSERT_EQ(ComposeTermios(state, settings, custom), c.result);
        if (c.result != 0) {
            continue;
        }
        EXPECT_EQ(settings.c_cflag & kLineMask, c.lineBits);
        EXPECT_EQ(custom, c.customSpeed);
        if (!custom) {
            EXPECT_EQ(StandardSpeedValue(cfgetospeed(&settings)), c.baudRate);
        }
        LineState back;
        DecodeTermios(settings, back);
        EXPECT_EQ(back.parity, c.parity);
        EXPECT_EQ(back.dataBits, c.byteSize);
        EXPECT_EQ(back.stopBits, c.stopBits);
    }
}

TEST(LineStateTest, RawLineKeepsHardwareFlowControlAsTheDeviceHadIt) {
    // Run once with the flag and once without, since a composer that forced CRTSCTS either way
    // would pass one of the two.
    for (const tcflag_t flowControl : {tcflag_t{0}, tcflag_t{CRTSCTS}}) {
        SCOPED_TRACE(flowControl != 0 ? "with CRTSCTS" : "without CRTSCTS");
        LineState state;
        state.baudRate = 9600;
        state.dataBits = 8;
        state.deviceTermios.c_iflag = ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | INPCK;
        state.deviceTermios.c_oflag = OPOST | ONLCR;
        state.deviceTermios.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
        state.deviceTermios.c_cflag = HUPCL | flowControl;
        state.deviceTermios.c_cc[VMIN] = 1;
        state.deviceTermios.c_cc[VTIME] = 5;
        termios settings{};
        bool custom = false;
        ASSERT_EQ(ComposeTermios(state, settings, custom), 0);
        EXPECT_EQ(settings.c_iflag, tcflag_t{INPCK}) << "the parity-check flag stays";
        EXPECT_EQ(settings.c_oflag & OPOST, 0U);
        EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0U);
        EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
        EXPECT_EQ(settings.c_cflag & HUPCL, 0U);
        EXPECT_EQ(settings.c_cflag & CRTSCTS, flowControl);
        // The device's VMIN of 1 would make a blocking read wait for a first byte; with both
        // values at 0 a read returns at once with whatever has arrived, even nothing.
        EXPECT_EQ(settings.c_cc[VMIN], 0);
        EXPECT_EQ(settings.c_cc[VTIME], 0);
    }
}

}  // namespace
