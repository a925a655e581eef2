/*
 * Runs TakeLinkSettings over a table of line settings and checks the LineState it fills. A row is
 * either taken, with parity, data bits and stop bits turned into their codes, or refused, with the
 * state left as it was. The state holds known old values before each call, so a refused call that
 * wrote even one field would show.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "serial/transport/LinkSettings.h"

namespace {

struct Case {
    const char* name;
    std::uint32_t baudRate;
    char parity;
    int dataBits;
    int stopBits;
    bool taken;
    std::uint8_t parityCode;
    std::uint8_t dataBitsCode;
    std::uint8_t stopCode;
};

// Values the state holds before; settings that are not taken must leave them.
constexpr std::uint32_t kOldBaud = 1;
constexpr std::uint8_t kOld = 99;

// Odd values are mapped rather than refused: 264 is 256 + 8, so its low byte gives 8 data bits,
// and 4294967295 is the largest 32-bit value, which must not turn negative on the way. Only the
// NUL parity letter refuses the whole set.
constexpr Case kCases[] = {
    {"standard line", 9600, 'N', 8, 1, true, kParityNone, 8, kOneStopBit},
    {"lower-case parity, two stop bits", 115200, 'e', 7, 2, true, kParityEven, 7, kTwoStopBits},
    {"mark and space", 4800, 'M', 8, 1, true, kParityMark, 8, kOneStopBit},
    {"space in lower case", 4800, 's', 8, 1, true, kParitySpace, 8, kOneStopBit},
    {"parity letter outside the table means none", 9600, 'X', 8, 2, true, kParityNone, 8,
     kTwoStopBits},
    {"a blank parity letter means none", 9600, ' ', 8, 1, true, kParityNone, 8, kOneStopBit},
    {"stop bits other than 2 mean one", 9600, 'O', 8, 3, true, kParityOdd, 8, kOneStopBit},
    {"no stop bits mean one", 9600, 'O', 8, 0, true, kParityOdd, 8, kOneStopBit},
    {"data bits cut to their low byte", 9600, 'N', 264, 1, true, kParityNone, 8, kOneStopBit},
    {"a speed beyond the signed range passes whole", 4294967295U, 'N', 8, 1, true, kParityNone, 8,
     kOneStopBit},
    {"a NUL parity letter names no line", 9600, '\0', 8, 1, false, kOld, kOld, kOld},
};

TEST(LinkSettingsTest, TakesTheFourSettingsOrRefusesThemWhole) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LineState state;
        state.baudRate = kOldBaud;
        state.parity = kOld;
        state.dataBits = kOld;
        state.stopBits = kOld;
        // A field outside the four settings, set to a known value so that a call which reset the
        // whole state would be noticed.
        state.rtsControl = kRtsControlEnable;
        EXPECT_EQ(TakeLinkSettings(c.baudRate, c.parity, c.dataBits, c.stopBits, state), c.taken);
        EXPECT_EQ(state.baudRate, c.taken ? c.baudRate : kOldBaud);
        EXPECT_EQ(state.parity, c.parityCode);
        EXPECT_EQ(state.dataBits, c.dataBitsCode);
        EXPECT_EQ(state.stopBits, c.stopCode);
        EXPECT_EQ(state.rtsControl, kRtsControlEnable) << "only the four line fields may change";
    }
}

}  // namespace
