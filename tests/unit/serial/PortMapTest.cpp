/*
 * Checks how COM numbers lead to device paths and how port settings are read. CPortMap starts with
 * a fixed table; SetConfigured replaces that table entirely, even with an empty list, and
 * UseFixedTable brings it back. The free functions turn a number into a device name and a
 * setting's text into a number.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "serial/PortMap.h"
#include "serial/ports/PortProbe.h"

namespace {

struct PathCase {
    int com;
    std::optional<std::string> path;
};

// The table is made of blocks of 32 numbers, and the rows test both ends of each. COM64 is offset
// 63 from COM1: 63 / 32 = 1 picks the ttyUSB block and 63 % 32 = 31 the device in it. From COM161
// on there is no path.
TEST(PortMapTest, FixedTableWithoutConfiguredEntries) {
    const PathCase cases[] = {
        {1, "/dev/ttyS0"},     {32, "/dev/ttyS31"},    {33, "/dev/ttyUSB0"}, {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"},  {96, "/dev/ttyACM31"},  {97, "/dev/ttyAMA0"}, {128, "/dev/ttyAMA31"},
        {129, "/dev/rfcomm0"}, {160, "/dev/rfcomm31"}, {161, std::nullopt},  {255, std::nullopt},
        {0, std::nullopt},     {-1, std::nullopt},
    };
    CPortMap map;
    for (const PathCase& c : cases) {
        SCOPED_TRACE("COM" + std::to_string(c.com));
        EXPECT_EQ(map.DevicePath(c.com), c.path);
    }
}

TEST(PortMapTest, ConfiguredEntriesAreTheOnlyPorts) {
    CPortMap map;
    map.SetConfigured({{3, "/dev/pts/7"}, {200, "/dev/ttyV0"}});
    EXPECT_FALSE(map.UsesFixedTable());
    // COM1 and COM33 have paths in the fixed table, so their empty results show that configured
    // entries do not fall back to it.
    const PathCase cases[] = {
        {3, "/dev/pts/7"},
        {200, "/dev/ttyV0"},
        {1, std::nullopt},
        {33, std::nullopt},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE("COM" + std::to_string(c.com));
        EXPECT_EQ(map.DevicePath(c.com), c.path);
    }
}

// A configured map without entries is a machine with no ports, not the fixed table: a Ports
// group whose every entry was left out must not reach /dev/ttyS0.
TEST(PortMapTest, ConfiguredWithoutEntriesHasNoPortsUntilTheFixedTableIsAskedFor) {
    CPortMap map;
    EXPECT_TRUE(map.UsesFixedTable());
    map.SetConfigured({});
    EXPECT_FALSE(map.UsesFixedTable());
    for (int com = -1; com <= 256; ++com) {
        SCOPED_TRACE("COM" + std::to_string(com));
        EXPECT_EQ(map.DevicePath(com), std::nullopt);
    }
    map.UseFixedTable();
    EXPECT_TRUE(map.UsesFixedTable());
    EXPECT_EQ(map.DevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(map.DevicePath(160), "/dev/rfcomm31");
}

TEST(PortProbeTest, ComDeviceNameKeepsTheLogicalPrefix) {
    EXPECT_EQ(ComDeviceName(3), R"(\\.\COM3)");
    EXPECT_EQ(ComDeviceName(255), R"(\\.\COM255)");
}

struct SettingCase {
    const char* text;
    std::int32_t port;
};

// Unlike a port address, a setting is never refused: text without a usable number gives port 1.
// The prefix must be COM in capitals at the very start; a blank or plus sign before the digits and
// text after them are tolerated, so COM12x gives 12. COM-3 and COM256 fall outside 1 to 255 and
// give 1.
TEST(PortProbeTest, PortNumberFromSetting) {
    const SettingCase cases[] = {
        {"COM3", 3},  {"COM255", 255},       {"COM256", 1}, {"COM0", 1},
        {"com3", 1},  {"COM12x", 12},        {"xCOM7", 1},  {"", 1},
        {"COM", 1},   {"COM 5", 5},          {"COM+7", 7},  {"COM-3", 1},
        {"COMx4", 1}, {"COM99999999999", 1},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(PortNumberFromSetting(c.text), c.port);
    }
}

}  // namespace
