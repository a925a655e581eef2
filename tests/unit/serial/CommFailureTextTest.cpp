/*
 * Pins the exact wording of the serial port's failure message and trace line. The failure text
 * names the call, the system error and the port, is limited to 200 bytes and is cut only between
 * whole characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "serial/FailureTexts.h"
#include "serial/SerialTrace.h"

namespace {

TEST(CommFailureTextTest, NamesTheCallTheErrorAndThePort) {
    EXPECT_EQ(ComposeCommFailureText("SetCommState()", "Invalid argument", 3),
              "WARNING:  SetCommState() Failed with the following error: \n"
              "Invalid argument\nPort: 3\n");
    // The system text is data, never a format.
    EXPECT_EQ(ComposeCommFailureText("GetCommState()", "100% %s%n", 255),
              "WARNING:  GetCommState() Failed with the following error: \n"
              "100% %s%n\nPort: 255\n");
}

TEST(CommFailureTextTest, LongTextIsCutAt200Bytes) {
    const std::string text = ComposeCommFailureText("SetCommState()", std::string(400, 'x'), 3);
    ASSERT_EQ(text.size(), 200U);
    // rfind with position 0 can match only at the start, so this is a prefix check. The port line
    // falls behind the cut.
    EXPECT_EQ(text.rfind("WARNING:  SetCommState() Failed with the following error: \nxxx", 0), 0U);
}

TEST(CommFailureTextTest, CutNeverSplitsACharacter) {
    const std::string head = "WARNING:  SetCommState() Failed with the following error: \n";
    // A two-byte character occupies bytes 199 and 200: cutting at 200 would keep half of it.
    const std::string system = std::string(199 - head.size(), 'x') + "\xC3\xA9" + "tail";
    const std::string text = ComposeCommFailureText("SetCommState()", system, 3);
    // The whole two-byte character goes, leaving 199 bytes instead of 200.
    EXPECT_EQ(text, head + std::string(199 - head.size(), 'x'));
}

// The time has six decimals, and the number before the colon is the byte count; the hex digits are
// lower case.
TEST(SerialTraceTest, ChunkLineShowsTimePortDirectionAndHex) {
    const std::uint8_t bytes[] = {0x24, 0x0A, 0xFF, 0x00};
    EXPECT_EQ(FormatTraceChunk(12.5, 3, "write", bytes, sizeof bytes),
              "velnor-trace 12.500000 COM3 write 4: 24 0a ff 00");
}

}  // namespace
