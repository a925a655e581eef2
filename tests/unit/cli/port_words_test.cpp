// The port words of the shell's completion: what the map holds, nothing opened.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/ports/PortWords.h"

namespace {

std::string WordsOf(const CPortMap& map, const std::set<std::string>& existing) {
    std::ostringstream out;
    WritePortWords(
        map, [&](const std::string& path) { return existing.count(path) == 1; }, out);
    return out.str();
}

TEST(PortWordsTest, PortsGroupGivesItsNamesThenItsPaths) {
    CPortMap map;
    map.SetConfigured({{12, "/dev/serial/by-id/usb-FTDI_A1-if00-port0"},
                       {1, "/dev/pts/3"},
                       {2, "/dev/pts/3"},
                       {200, "rfc2217://127.0.0.1:4000"}});
    // Listed whether or not the device is there: the operator named it.
    EXPECT_EQ(WordsOf(map, {}),
              "COM1\nCOM2\nCOM12\nCOM200\n/dev/pts/3\n"
              "/dev/serial/by-id/usb-FTDI_A1-if00-port0\nrfc2217://127.0.0.1:4000\n");
}

TEST(PortWordsTest, PathsWithControlBytesAreNoWords) {
    CPortMap map;
    map.SetConfigured({{1, "/dev/pts/3\nCOM9"},
                       {2, "/dev/tty\x1b]0;owned\x07"},
                       {3, "/dev/tty\x7f"},
                       {4, "/dev/serial/by-id/usb-\xc3\xa9"}});
    // Each COM name stays; a path that would split into two words or drive the terminal does not.
    EXPECT_EQ(WordsOf(map, {}), "COM1\nCOM2\nCOM3\nCOM4\n/dev/serial/by-id/usb-\xc3\xa9\n");
}

TEST(PortWordsTest, EmptyPortsGroupGivesNoWord) {
    CPortMap map;
    map.SetConfigured({});
    EXPECT_EQ(WordsOf(map, {"/dev/ttyS0", "/dev/ttyUSB0"}), "");
}

TEST(PortWordsTest, FixedTableGivesTheComNamesWhoseDeviceExists) {
    CPortMap map;
    map.UseFixedTable();
    EXPECT_EQ(WordsOf(map, {"/dev/ttyS1", "/dev/ttyUSB0", "/dev/rfcomm31", "/dev/ttyXYZ"}),
              "COM2\nCOM33\nCOM160\n");
}

}  // namespace
