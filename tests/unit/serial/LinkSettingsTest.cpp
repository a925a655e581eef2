#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "serial/LinkSettings.h"

namespace {

struct Case {
    const char* name;
    std::string_view text;
    int result;
    std::uint32_t baudRate;
    std::uint8_t parity;
    std::uint8_t byteSize;
    std::uint8_t stopBits;
};

// Values the state holds before parsing; a failed parse must leave them.
constexpr std::uint32_t kOldBaud = 1;
constexpr std::uint8_t kOld = 99;

constexpr Case kCases[] = {
    {"standard line", "baud=9600 parity=N data=8 stop=1", 1, 9600, 0, 8, 0},
    {"lower-case parity and 1.5 stop bits", "baud=115200 parity=e data=7 stop=1.5", 1, 115200, 2, 7,
     1},
    {"stop field missing", "baud=9600 parity=N data=8", 0, kOldBaud, kOld, kOld, kOld},
    {"fifth field", "baud=9600 parity=N data=8 stop=1 dtr=on", 0, kOldBaud, kOld, kOld, kOld},
    {"empty text", "", 0, kOldBaud, kOld, kOld, kOld},
    {"parity letter outside the table", "baud=9600 parity=X data=8 stop=2", 1, 9600, 0, 8, 2},
    {"stop text outside the table", "baud=9600 parity=O data=8 stop=3", 1, 9600, 1, 8, 0},
    {"speed that is no number", "baud=fast parity=M data=8 stop=1", 1, 9600, 3, 8, 0},
    {"data bits never change the stop code", "baud=4800 parity=s data=2 stop=3", 1, 4800, 4, 2, 0},
    {"keys play no part", "x=19200 y=E z=6 w=2", 1, 19200, 2, 6, 2},
    {"number read up to the first other character", "baud=+2400x parity=N data=7bits stop=2", 1,
     2400, 0, 7, 2},
    {"values cut to their low byte", "baud=-1 parity=N data=264 stop=1", 1, 4294967295U, 0, 8, 0},
    {"empty last value still counts", "baud=9600 parity=N data=8 stop=", 1, 9600, 0, 8, 0},
    {"trailing blank ends the last field once", "baud=9600 parity=N data=8 stop=2 ", 1, 9600, 0, 8,
     2},
    {"a blank right after '=' is a value of its own", "baud= 9600 parity=N data=8 stop=1", 0,
     kOldBaud, kOld, kOld, kOld},
};

TEST(LinkSettingsTest, ParsesTheFourFieldsByPosition) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LineState state;
        state.BaudRate = kOldBaud;
        state.Parity = kOld;
        state.ByteSize = kOld;
        state.StopBits = kOld;
        state.fRtsControl = 1;
        EXPECT_EQ(ParseLinkSettings(c.text, state), c.result);
        EXPECT_EQ(state.BaudRate, c.baudRate);
        EXPECT_EQ(state.Parity, c.parity);
        EXPECT_EQ(state.ByteSize, c.byteSize);
        EXPECT_EQ(state.StopBits, c.stopBits);
        EXPECT_EQ(state.fRtsControl, 1) << "only the four line fields may change";
    }
}

}  // namespace
