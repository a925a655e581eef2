// The Ports group of Dovrel.conf as the program reads it and hands it to the port map: a group
// that is present means exactly its valid entries, even none; every entry left out is named on
// the warnings stream with what to write instead.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SettingsFolder.h"
#include "serial/PortMap.h"
#include "settings/PortSettings.h"

namespace {

// Runs settings files through the whole path from text to port map. ReadAndApply writes the file,
// ReadPortSettings turns it into PortSettings, and ApplyPortSettings puts those into a CPortMap
// and writes the warnings. ReadPortSettings takes no path, so each test creates its
// CSettingsFolder before anything is read. What the tests keep apart is a Ports group without a
// valid entry, which leaves no port at all, and a missing group, which brings the fixed table
// back.
constexpr int kLowestNumberTried = -1;
// The range tried goes past the valid 1 to 255 on both sides, so a device wrongly stored under 0
// or 256 would show up.
constexpr int kHighestNumberTried = 256;

// What ReadPortSettings and ApplyPortSettings made of a file.
struct Outcome {
    PortSettings settings;
    std::string warnings;
};

// The file has to be written before the read, and the map is the caller's, so several files can be
// applied to the same map in turn.
Outcome ReadAndApply(const CSettingsFolder& folder, const std::string& text, CPortMap& map) {
    folder.WriteCompanyFile(text);
    // The warnings start empty because reading reports nothing here; what was skipped travels
    // inside the settings until ApplyPortSettings writes it out.
    Outcome outcome{ReadPortSettings(), {}};
    std::ostringstream warnings;
    ApplyPortSettings(outcome.settings, map, warnings);
    outcome.warnings = warnings.str();
    return outcome;
}

// Asks the map number by number, so the result is in ascending order and can be compared with a
// sorted list.
std::vector<int> NumbersWithADevice(const CPortMap& map) {
    std::vector<int> numbers;
    for (int com = kLowestNumberTried; com <= kHighestNumberTried; ++com) {
        if (map.DevicePath(com)) {
            numbers.push_back(com);
        }
    }
    return numbers;
}

// One file whose group yields no valid entry. The warning leaves out the closing line about no
// port being left, which the test adds for every case.
struct TypoCase {
    const char* name;
    const char* file;
    const char* warning;  // the line naming the skipped entry; empty when there is none
};

// Each of these once left no valid entry, so the fixed table came back and the program opened
// /dev/ttyS0 at start-up.
const TypoCase kTypos[] = {
    {"lower-case key", "[Ports]\ncom1=/dev/pts/3\n",
     "Ports: com1=/dev/pts/3 skipped: the name is not in capitals; write it as COM1\n"},
    {"lower-case group", "[ports]\nCOM1=/dev/pts/3\n",
     "ports: COM1=/dev/pts/3 skipped: the group is named [ports]; write its name as [Ports]\n"},
    {"relative path", "[Ports]\nCOM1=pts/1\n",
     "Ports: COM1=pts/1 skipped: the path is not absolute; write the full device path, such as "
     "/dev/ttyUSB0\n"},
    {"home folder", "[Ports]\nCOM1=~/x\n",
     "Ports: COM1=~/x skipped: the path is not absolute (~ is not expanded here); write the full "
     "device path, such as /dev/ttyUSB0\n"},
    {"remote address without a port", "[Ports]\nCOM1=rfc2217://bench-3\n",
     "Ports: COM1=rfc2217://bench-3 skipped: the address is not valid: the TCP port is missing; "
     "write rfc2217://HOST:PORT\n"},
    {"unknown scheme", "[Ports]\nCOM1=telnet://bench-3:23\n",
     "Ports: COM1=telnet://bench-3:23 skipped: the address is not valid: the scheme telnet:// is "
     "not known; write rfc2217://HOST:PORT or socket://HOST:PORT\n"},
    {"COM0", "[Ports]\nCOM0=/dev/pts/3\n",
     "Ports: COM0=/dev/pts/3 skipped: the number is outside 1 to 255; use COM1 to COM255\n"},
    {"COM256", "[Ports]\nCOM256=/dev/pts/3\n",
     "Ports: COM256=/dev/pts/3 skipped: the number is outside 1 to 255; use COM1 to COM255\n"},
    {"empty path", "[Ports]\nCOM1=\n",
     "Ports: COM1= skipped: the path is empty; write the full device path, such as /dev/ttyUSB0\n"},
    {"leading zero", "[Ports]\nCOM01=/dev/pts/3\n",
     "Ports: COM01=/dev/pts/3 skipped: the number has a leading zero; write it as COM1\n"},
    {"not a COM name", "[Ports]\nPort1=/dev/pts/3\n",
     "Ports: Port1=/dev/pts/3 skipped: the name is not COM and a port number; name the entry COM1 "
     "to COM255\n"},
    {"group inside Ports", "[Ports/more]\nCOM1=/dev/pts/3\n",
     "Ports/more: COM1=/dev/pts/3 skipped: the entry is in the group [Ports/more]; move it into "
     "[Ports]\n"},
    {"upper-case group", "[PORTS]\nCOM1=/dev/pts/3\n",
     "PORTS: COM1=/dev/pts/3 skipped: the group is named [PORTS]; write its name as [Ports]\n"},
    {"group with no entry", "[General]\nPortOfMonitor=COM1\n\n[Ports]\n", ""},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct, so it must stay in the same namespace as TypoCase.
void PrintTo(const TypoCase& c, std::ostream* out) {
    *out << c.name;
}

class PortSettingsTypoTest : public ::testing::TestWithParam<TypoCase> {};

TEST_P(PortSettingsTypoTest, AGroupWithNoValidEntryOpensNoDevice) {
    const TypoCase& c = GetParam();
    CSettingsFolder folder;
    CPortMap map;  // the fixed table, as at start-up
    const Outcome outcome = ReadAndApply(folder, c.file, map);

    // The group counts as present even when its name is in the wrong case or it is nested, as with
    // [ports] or [Ports/more]. That is what keeps the fixed table from coming back.
    EXPECT_TRUE(outcome.settings.groupPresent);
    EXPECT_TRUE(outcome.settings.entries.empty());
    EXPECT_EQ(NumbersWithADevice(map), std::vector<int>{})
        << "COM1 is " << map.DevicePath(1).value_or("nothing");
    // Follows the warning for the entry, and stands alone for the group that has no entry at all.
    // It names the file by its full path, which differs with each settings folder and so cannot be
    // part of the table.
    const std::string noPortLeft = "Ports: no port is left in " +
                                   (folder.Path() / "Dovrel.conf").string() +
                                   ", so no port can be opened; correct the entries, or remove "
                                   "the group to use the fixed table of ports\n";
    EXPECT_EQ(outcome.warnings, std::string(c.warning) + noPortLeft);
}

INSTANTIATE_TEST_SUITE_P(Typos, PortSettingsTypoTest, ::testing::ValuesIn(kTypos),
                         [](const ::testing::TestParamInfo<TypoCase>& param) {
                             // GoogleTest accepts just letters, digits and underscores in these
                             // names, so "lower-case key" becomes lower_case_key. Two cases must
                             // not become equal this way, since the names have to be unique.
                             std::string name;
                             for (const char* p = param.param.name; *p != '\0'; ++p) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // char value.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(PortSettingsTest, ValidEntriesAreTheOnlyPortsAndEachSkippedOneIsNamed) {
    CSettingsFolder folder;
    // 140 characters in all: the folder's 20 and 120 more. The path has to come through the reader
    // and the map uncut.
    const std::string longPath = "/dev/serial/by-path/" + std::string(120, 'p');
    CPortMap map;
    const Outcome outcome = ReadAndApply(folder,
                                         "[General]\n"
                                         "PortOfMonitor=COM3\n"
                                         "\n"
                                         "[Ports]\n"
                                         "COM1=/dev/pts/3\n"
                                         "COM3=pts/7\n"
                                         "COM200=" +
                                             longPath +
                                             "\n"
                                             "COM255=/dev/ttyUSB0\n"
                                             "com2=/dev/pts/4\n"
                                             "\n"
                                             "[ports]\n"
                                             "COM4=/dev/pts/5\n",
                                         map);

    EXPECT_TRUE(outcome.settings.groupPresent);
    // Three of the six port entries in the file survive. The skipped com2 does not become port 2,
    // and the COM3 under General is a value there, not a port.
    const std::map<int, std::string> expected{
        {1, "/dev/pts/3"}, {200, longPath}, {255, "/dev/ttyUSB0"}};
    EXPECT_EQ(outcome.settings.entries, expected);
    EXPECT_EQ(NumbersWithADevice(map), (std::vector<int>{1, 200, 255}));
    EXPECT_EQ(map.DevicePath(200), longPath);
    // One line for each skipped entry, those of [Ports] first and then the one of [ports]. The
    // line about no port being left is absent because valid entries remain.
    EXPECT_EQ(outcome.warnings,
              "Ports: COM3=pts/7 skipped: the path is not absolute; write the full device path, "
              "such as /dev/ttyUSB0\n"
              "Ports: com2=/dev/pts/4 skipped: the name is not in capitals; write it as COM2\n"
              "ports: COM4=/dev/pts/5 skipped: the group is named [ports]; write its name as "
              "[Ports]\n");
}

struct NoGroupCase {
    const char* name;
    std::optional<std::string> file;  // nothing: no settings file at all
};

TEST(PortSettingsTest, RemoteAddressesArePortsInTheirOneSpelling) {
    CSettingsFolder folder;
    CPortMap map;
    const Outcome outcome = ReadAndApply(folder,
                                         "[Ports]\n"
                                         "COM5=RFC2217://bench-3:4001\n"
                                         "COM6=socket://[fd00::7]:4002\n"
                                         "COM7=/dev/ttyUSB0\n",
                                         map);
    EXPECT_EQ(outcome.warnings, "");
    EXPECT_EQ(outcome.settings.entries, (std::map<int, std::string>{{5, "rfc2217://bench-3:4001"},
                                                                    {6, "socket://[fd00::7]:4002"},
                                                                    {7, "/dev/ttyUSB0"}}));
    EXPECT_EQ(map.DevicePath(5), "rfc2217://bench-3:4001");
}

TEST(PortSettingsTest, WithoutAPortsGroupTheFixedTableComesBack) {
    // The group name must match as a whole: [Port] is shorter than Ports and [Portsmouth] merely
    // begins with it, so neither counts as the group nor earns a warning.
    const NoGroupCase cases[] = {
        {"no settings file", std::nullopt},
        {"empty file", ""},
        {"General only", "[General]\nPortOfMonitor=COM3\n"},
        {"a group that only looks alike", "[Port]\nCOM1=/dev/pts/3\n[Portsmouth]\nCOM2=/x\n"},
        {"Ports as a key, not a group", "[General]\nPorts=/dev/pts/3\n"},
    };
    for (const NoGroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsFolder folder;
        // With no text nothing is written, which keeps a missing file apart from an empty one.
        if (c.file) {
            folder.WriteCompanyFile(*c.file);
        }
        CPortMap map;
        // A new map already uses the fixed table. Giving it another port first makes sure that
        // ApplyPortSettings is what brings the table back.
        map.SetConfigured({{9, "/dev/pts/9"}});  // what a previous start-up left
        const PortSettings settings = ReadPortSettings();
        std::ostringstream warnings;
        ApplyPortSettings(settings, map, warnings);
        EXPECT_FALSE(settings.groupPresent);
        EXPECT_TRUE(map.UsesFixedTable());
        EXPECT_EQ(map.DevicePath(1), "/dev/ttyS0");
        EXPECT_EQ(warnings.str(), "");
    }
}

// A line that is not INI text does not throw the Ports group away: falling back to the fixed
// table there would open the machine's own serial ports.
TEST(PortSettingsTest, AFileWithABrokenLineStillHasItsPortsGroup) {
    CSettingsFolder folder;
    CPortMap map;
    const Outcome outcome =
        ReadAndApply(folder, "[General\nPortOfMonitor=COM1\n[Ports]\nCOM1=/dev/pts/3\n", map);
    EXPECT_TRUE(outcome.settings.groupPresent);
    EXPECT_EQ(NumbersWithADevice(map), std::vector<int>{1});
    // The broken line earns one warning for the whole file. COM1 is valid, so no entry is named
    // and nothing is said about missing ports.
    EXPECT_EQ(outcome.warnings, "Ports: " + (folder.Path() / "Dovrel.conf").string() +
                                    ": some lines are not valid INI text and were passed over; "
                                    "correct the file\n");
}

// QSettings keeps the files it has read for the whole process; the reader must still see the
// file as it is now, as a new start of the program would.
TEST(PortSettingsTest, ReadsTheFileAgainAfterItChanged) {
    CSettingsFolder folder;
    CPortMap map;
    EXPECT_EQ(ReadAndApply(folder, "[Ports]\nCOM1=/dev/pts/3\n", map).settings.entries,
              (std::map<int, std::string>{{1, "/dev/pts/3"}}));
    // The same map and folder are used again, and the new file replaces the old entries: COM1 is
    // gone, not merged with COM7.
    EXPECT_EQ(ReadAndApply(folder, "[Ports]\nCOM7=/dev/pts/37\n", map).settings.entries,
              (std::map<int, std::string>{{7, "/dev/pts/37"}}));
    EXPECT_FALSE(
        ReadAndApply(folder, "[General]\nPortOfMonitor=COM7\n", map).settings.groupPresent);
    // The map held COM7 from the step before, so losing the group has to undo that as well.
    EXPECT_TRUE(map.UsesFixedTable());
}

}  // namespace
