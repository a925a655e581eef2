// Port names on the command line: COM names through the Ports group or the fixed table, device
// paths with the COM number they are given, and the names that cannot be used.

#include <gtest/gtest.h>

#include "portrun/PortNames.h"

namespace {

// Runs ResolvePorts over lists of command-line names and a Ports group or none, and compares the
// ports or the error sentence. A name leads to a COM number and a device: COM names look up the
// device, paths look up the number, and a path without one is given a free number for the run. The
// successful cases expect an empty error; the refused ones pin the whole message.
TEST(PortNamesTest, Resolves) {
    // Numbers 3 and 4 are left free on purpose: a path without an entry must take 3, the lowest
    // gap, and not 6 after the last entry.
    const std::map<int, std::string> kRack{
        {1, "/dev/pts/7"}, {2, "/dev/pts/8"}, {5, "/dev/ttyUSB9"}};
    struct Case {
        const char* name;
        // An initialiser of {} means no Ports group, which selects the fixed table. An explicit
        // empty map means a group without entries, where even number 1 is free.
        ConfiguredPorts configured;
        std::vector<std::string> names;
        // Written as name, COM number, device and runNumber. The last is true just for numbers
        // given for the run; byPath is not filled in here, and is checked against the name
        // instead.
        std::vector<ResolvedPort> ports;
    };
    const Case kCases[] = {
        {"fixed table",
         {},
         {"COM1", "com33", "COM160"},
         {{"COM1", 1, "/dev/ttyS0"},
          {"com33", 33, "/dev/ttyUSB0"},
          {"COM160", 160, "/dev/rfcomm31"}}},
        {"Ports group",
         kRack,
         {"COM2", "COM1"},
         {{"COM2", 2, "/dev/pts/8"}, {"COM1", 1, "/dev/pts/7"}}},
        {"path with a fixed-table number",
         {},
         {"/dev/ttyACM3"},
         {{"/dev/ttyACM3", 68, "/dev/ttyACM3"}}},
        {"path with a Ports number",
         kRack,
         {"/dev/ttyUSB9"},
         {{"/dev/ttyUSB9", 5, "/dev/ttyUSB9"}}},
        {"path without a number takes the lowest free one",
         kRack,
         {"COM1", "/dev/serial/by-id/a"},
         {{"COM1", 1, "/dev/pts/7"}, {"/dev/serial/by-id/a", 3, "/dev/serial/by-id/a", true}}},
        {"path beside a Ports group without entries",
         std::map<int, std::string>{},
         {"/dev/pts/4"},
         {{"/dev/pts/4", 1, "/dev/pts/4", true}}},
        {"remote addresses: the Ports group's number, else the lowest free one",
         std::map<int, std::string>{{5, "rfc2217://bench-3:4001"}},
         {"socket://[fd00::7]:4002", "RFC2217://bench-3:4001"},
         {{"socket://[fd00::7]:4002", 1, "socket://[fd00::7]:4002", true},
          {"RFC2217://bench-3:4001", 5, "rfc2217://bench-3:4001"}}},
        // The fixed table gives COM1 to COM160 a device each: "COM1 (rfc2217://...)" would name
        // the serial port /dev/ttyS0.
        {"with the fixed table, free numbers are those it does not give, and not the run's own",
         {},
         {"rfc2217://bench-3:4001", "COM1", "/dev/pts/5"},
         {{"rfc2217://bench-3:4001", 161, "rfc2217://bench-3:4001", true},
          {"COM1", 1, "/dev/ttyS0"},
          {"/dev/pts/5", 162, "/dev/pts/5", true}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const PortResolution resolution = ResolvePorts(c.names, c.configured);
        EXPECT_EQ(resolution.error, "");
        // Stops the test on a wrong count, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(resolution.ports.size(), c.ports.size());
        for (std::size_t i = 0; i < c.ports.size(); ++i) {
            EXPECT_EQ(resolution.ports[i].name, c.ports[i].name);
            EXPECT_EQ(resolution.ports[i].comNumber, c.ports[i].comNumber);
            EXPECT_EQ(resolution.ports[i].device, c.ports[i].device);
            EXPECT_EQ(resolution.ports[i].runNumber, c.ports[i].runNumber);
            // What was typed: a COM name, or a path or address.
            EXPECT_EQ(resolution.ports[i].byPath, c.ports[i].name.find('/') != std::string::npos);
        }
    }
}

TEST(PortNamesTest, Refuses) {
    const std::map<int, std::string> kRack{{1, "/dev/pts/7"}, {2, "/dev/pts/8"}};
    struct Case {
        ConfiguredPorts configured;
        std::vector<std::string> names;
        std::string error;
    };
    // COM161 is a valid name without a device in the fixed table, while COM256 is no valid name at
    // all, so the two get different messages. Duplicates are found by device and not by spelling:
    // COM33 and /dev/ttyUSB0 clash, and the message names whichever came second.
    const Case kCases[] = {
        {kRack,
         {"COM3"},
         "unknown port COM3: the Ports group of Dovrel.conf lists only COM1, COM2; add "
         "COM3=/dev/... there or name the device path"},
        {{},
         {"COM161"},
         "unknown port COM161: the fixed table has devices for COM1 to COM160 only; map it in the "
         "Ports group of Dovrel.conf or name the device path"},
        {{},
         {"COM0"},
         "unknown port name \"COM0\": a COM port is COM1 to COM255, written without a leading "
         "zero"},
        {{},
         {"COM256"},
         "unknown port name \"COM256\": a COM port is COM1 to COM255, written without a "
         "leading zero"},
        {{},
         {"COM01"},
         "unknown port name \"COM01\": a COM port is COM1 to COM255, written without a leading "
         "zero"},
        {{},
         {"ttyUSB0"},
         "unknown port name \"ttyUSB0\": name a COM port (COM1 to COM255), a device path such "
         "as /dev/ttyUSB0, rfc2217://HOST:PORT or socket://HOST:PORT"},
        {{},
         {"rfc2217://bench-3"},
         "unknown port name \"rfc2217://bench-3\": the TCP port is missing; write "
         "rfc2217://HOST:PORT"},
        {{},
         {"rfc2217://bench-3:4001", "RFC2217://bench-3:4001"},
         "port RFC2217://bench-3:4001 (rfc2217://bench-3:4001) is named twice"},
        {{}, {"COM33", "/dev/ttyUSB0"}, "port /dev/ttyUSB0 (/dev/ttyUSB0) is named twice"},
        {kRack, {"/dev/pts/8", "COM2"}, "port COM2 (/dev/pts/8) is named twice"},
        // A Ports group whose every entry was skipped: no port, and no fixed table either.
        {std::map<int, std::string>{},
         {"COM1"},
         "unknown port COM1: the Ports group of Dovrel.conf has no valid entry (the warnings "
         "above say why); add COM1=/dev/... there or name the device path"},
    };
    for (const Case& c : kCases) {
        // The cases have no label of their own, so the typed names identify the one that fails.
        SCOPED_TRACE(::testing::PrintToString(c.names));
        EXPECT_EQ(ResolvePorts(c.names, c.configured).error, c.error);
    }
}

}  // namespace
