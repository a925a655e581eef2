// What `velnor ports` prints: the rows of hand-made inspector reports as text and as JSON, text
// from outside made safe for a terminal, and the fixed-table listing read from the fixture tree
// (tests/data/sysroot), which never touches the machine's own devices.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "JsonValue.h"
#include "cli/output/PortsFormatting.h"
#include "cli/output/TerminalText.h"
#include "cli/ports/PortsListing.h"

namespace {

// Checks the port listing in two stages: hand-made PortReport values go through the text and JSON
// formatters, then ListPorts builds real rows from a fixture tree and a replaced SystemView, and
// those go through the same text formatter. The report builders share a base, so each one shows
// what a single change does to the output. Expected texts are compared whole, which pins column
// widths, line order and field order as well as the words.
const char kFtdiById[] = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12BC3DE-if00-port0";

// The full report of a free USB adapter, and the base of NoPermission. The group, fix command,
// holders and latency note stay at their defaults, which the JSON shows as null or an empty list.
PortReport Free33() {
    PortReport report;
    report.comNumber = 33;
    report.device = "/dev/ttyUSB0";
    report.resolvedDevice = "/dev/ttyUSB0";
    report.byIdNames = {kFtdiById};
    // In order: vendor id, product id, manufacturer, product, serial number and driver. The first
    // two make up the USB column as 0403:6001, the next three the line below the row.
    report.usb = UsbDetails{"0403", "6001", "FTDI", "FT232R USB UART", "A12BC3DE", "ftdi_sio"};
    report.driver = "ftdi_sio";
    report.latencyTimerMs = 16;
    report.status = PortStatus::Free;
    report.reason = "COM33 (/dev/ttyUSB0) is free.";
    return report;
}

PortReport NoPermission() {
    PortReport report = Free33();
    report.comNumber = 3;
    // The mapped device is now the by-id link while resolvedDevice stays /dev/ttyUSB0. The text
    // row therefore shows "link -> target" and drops the by-id line, which would repeat the link.
    report.device = kFtdiById;
    report.status = PortStatus::NoPermission;
    report.reason =
        "COM3 (/dev/ttyUSB0) may not be opened: it belongs to group dialout, which you are not "
        "in; run sudo usermod -aG dialout $USER, then log out and in.";
    // Naming a group is what turns user_in_group and only_new_login_missing from null into false
    // in the JSON, though neither is set here.
    report.group = "dialout";
    report.fixCommand = "sudo usermod -aG dialout $USER";
    report.latencyNote = "latency timer 16 ms: low latency could not be set.";
    return report;
}

// Has no USB details, driver or latency, so those columns show "-" and the JSON fields are null.
PortReport InUse() {
    PortReport report;
    report.comNumber = 7;
    report.device = "/dev/pts/4";
    report.resolvedDevice = "/dev/pts/4";
    report.status = PortStatus::InUse;
    report.reason =
        "COM7 (/dev/pts/4) is in use by gpslogger (pid 4242); close that program, "
        "then try again.";
    report.holders = {{4242, "gpslogger"}};
    return report;
}

// The three-digit number makes COM200 the widest label, which widens the PORT column and the
// indent of the lines below every row in the same listing.
PortReport Absent() {
    PortReport report;
    report.comNumber = 200;
    report.device = "/dev/ttyUSB9";
    report.resolvedDevice = "/dev/ttyUSB9";
    report.status = PortStatus::Absent;
    report.reason = "COM200 (/dev/ttyUSB9) is absent: there is no such device.";
    return report;
}

// An adapter that names itself with a terminal's control sequence, held by a program that does.
PortReport Hostile() {
    PortReport report = InUse();
    report.comNumber = 8;
    // Holds an escape sequence, a lone 0x9B byte and an empty serial number, which leaves ",
    // serial" off the USB line. The driver is set in the USB details alone, so the DRIVER column
    // still shows "-": it is filled from the report's own driver field.
    report.usb = UsbDetails{"1209", "0001", "\x1b]0;owned\x07", "GPS\x9b", "", "cdc_acm"};
    // The sequence stands in the reason as well as in the holder's name, because the text output
    // prints the reason and the JSON output carries both.
    report.reason = "COM8 (/dev/pts/4) is in use by \x1b[2J (pid 1); close that program.";
    report.holders = {{1, "\x1b[2J"}};
    return report;
}

TEST(PortsFormattingTest, TextRowsAndTheLinesBelowThem) {
    struct Case {
        const char* name;
        // Written as fixedTable, rows and absentLeftOut.
        PortsListing listing;
        std::string text;
    };
    // Each column is as wide as its widest cell plus two spaces, so one long by-id path pushes the
    // later columns of all rows to the right. Without rows the header is left out too, and just
    // the closing sentence remains. That sentence changes with the count: "159 ports ... are left
    // out", but "1 port ... is left out".
    const Case kCases[] = {
        {"a free adapter: ids, driver, latency, its stable name; no reason line",
         {false, {Free33()}, 0},
         "PORT   DEVICE        STATUS  DRIVER    USB        LATENCY\n"
         "COM33  /dev/ttyUSB0  free    ftdi_sio  0403:6001  16 ms\n"
         "       by-id: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12BC3DE-if00-port0\n"
         "       USB: FTDI FT232R USB UART, serial A12BC3DE\n"},
        {"mapped through its link: the target is shown, the link not repeated; reason and note",
         {false, {NoPermission(), InUse(), Absent()}, 0},
         "PORT    DEVICE                                                                          "
         "STATUS         DRIVER    USB        LATENCY\n"
         "COM3    /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12BC3DE-if00-port0 -> /dev/ttyUSB0  "
         "no permission  ftdi_sio  0403:6001  16 ms\n"
         "        USB: FTDI FT232R USB UART, serial A12BC3DE\n"
         "        COM3 (/dev/ttyUSB0) may not be opened: it belongs to group dialout, which you "
         "are not in; run sudo usermod -aG dialout $USER, then log out and in.\n"
         "        note: latency timer 16 ms: low latency could not be set.\n"
         "COM7    /dev/pts/4                                                                      "
         "in use         -         -          -\n"
         "        COM7 (/dev/pts/4) is in use by gpslogger (pid 4242); close that program, then "
         "try again.\n"
         "COM200  /dev/ttyUSB9                                                                    "
         "absent         -         -          -\n"
         "        COM200 (/dev/ttyUSB9) is absent: there is no such device.\n"},
        {"bytes that would drive a terminal are shown, not obeyed",
         {false, {Hostile()}, 0},
         "PORT  DEVICE      STATUS  DRIVER  USB        LATENCY\n"
         "COM8  /dev/pts/4  in use  -       1209:0001  -\n"
         "      USB: \\x1B]0;owned\\x07 GPS\\x9B\n"
         "      COM8 (/dev/pts/4) is in use by \\x1B[2J (pid 1); close that program.\n"},
        {"fixed table: the absent ports are counted",
         {true, {Free33()}, 159},
         "PORT   DEVICE        STATUS  DRIVER    USB        LATENCY\n"
         "COM33  /dev/ttyUSB0  free    ftdi_sio  0403:6001  16 ms\n"
         "       by-id: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12BC3DE-if00-port0\n"
         "       USB: FTDI FT232R USB UART, serial A12BC3DE\n"
         "\n"
         "No Ports group in Dovrel.conf, so the fixed table is in use; 159 ports whose device is "
         "absent are left out (velnor ports --all lists them).\n"},
        {"fixed table without a device",
         {true, {}, 1},
         "No Ports group in Dovrel.conf, so the fixed table is in use; 1 port whose device is "
         "absent is left out (velnor ports --all lists them).\n"},
        {"a Ports group without a valid entry",
         {false, {}, 0},
         "The Ports group of Dovrel.conf maps no port: add entries such as COM1=/dev/ttyUSB0, or "
         "remove the group to use the fixed table.\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatPortsText(c.listing), c.text);
    }
}

TEST(PortsFormattingTest, JsonRowsCarryEveryField) {
    struct Case {
        const char* name;
        PortReport report;
        std::string json;
    };
    // Every key is present in each object, with null or an empty list where nothing is known, so a
    // reader need not test for missing keys. The status words are the hyphenated "no-permission"
    // and "in-use", unlike the spaced ones in the text table.
    const Case kCases[] = {
        {"free adapter", Free33(),
         R"({"schema":1,"event":"port","port":"COM33","device":"/dev/ttyUSB0",)"
         R"("resolved_device":"/dev/ttyUSB0",)"
         R"("by_id":["/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12BC3DE-if00-port0"],)"
         R"("usb":{"vendor_id":"0403","product_id":"6001","manufacturer":"FTDI",)"
         R"("product":"FT232R USB UART","serial_number":"A12BC3DE","driver":"ftdi_sio"},)"
         R"("driver":"ftdi_sio","latency_timer_ms":16,"status":"free",)"
         R"("reason":"COM33 (/dev/ttyUSB0) is free.","group":null,"user_in_group":null,)"
         R"("only_new_login_missing":null,"fix_command":null,"holders":[],"latency_note":null})"},
        {"no permission: the group, the user, the command", NoPermission(),
         R"({"schema":1,"event":"port","port":"COM3",)"
         R"("device":"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12BC3DE-if00-port0",)"
         R"("resolved_device":"/dev/ttyUSB0",)"
         R"("by_id":["/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12BC3DE-if00-port0"],)"
         R"("usb":{"vendor_id":"0403","product_id":"6001","manufacturer":"FTDI",)"
         R"("product":"FT232R USB UART","serial_number":"A12BC3DE","driver":"ftdi_sio"},)"
         R"("driver":"ftdi_sio","latency_timer_ms":16,"status":"no-permission",)"
         R"("reason":"COM3 (/dev/ttyUSB0) may not be opened: it belongs to group dialout, which )"
         R"(you are not in; run sudo usermod -aG dialout $USER, then log out and in.",)"
         R"("group":"dialout","user_in_group":false,"only_new_login_missing":false,)"
         R"("fix_command":"sudo usermod -aG dialout $USER","holders":[],)"
         R"("latency_note":"latency timer 16 ms: low latency could not be set."})"},
        {"in use: the holders", InUse(),
         R"({"schema":1,"event":"port","port":"COM7","device":"/dev/pts/4",)"
         R"("resolved_device":"/dev/pts/4","by_id":[],"usb":null,"driver":null,)"
         R"("latency_timer_ms":null,"status":"in-use","reason":"COM7 (/dev/pts/4) is in use by )"
         R"(gpslogger (pid 4242); close that program, then try again.","group":null,)"
         R"("user_in_group":null,"only_new_login_missing":null,"fix_command":null,)"
         R"("holders":[{"pid":4242,"name":"gpslogger"}],"latency_note":null})"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string json = FormatPortJson(c.report);
        EXPECT_EQ(json, c.json);
        // The comparison above would also pass if the expected literal were malformed in the same
        // way; parsing shows that the row is JSON.
        EXPECT_NO_THROW(ParseJson(json));
    }
    // Control bytes stay what they are in JSON, escaped as JSON escapes them.
    const JsonValue hostile = ParseJson(FormatPortJson(Hostile()));
    // The name comes back with its real escape byte, unlike the text output, where the same byte
    // is shown as \x1B.
    EXPECT_EQ(hostile["holders"].Items()[0]["name"].String(), "\x1b[2J");
    EXPECT_EQ(hostile["status"].String(), "in-use");

    // The listed count comes from the rows and the left-out count from the listing, so 1 and 159
    // add up to the 160 ports of the fixed table.
    EXPECT_EQ(FormatPortsSummaryJson({true, {Free33()}, 159}),
              R"({"schema":1,"event":"summary","port":null,"source":"fixed-table","listed":1,)"
              R"("absent_left_out":159})");
    EXPECT_EQ(FormatPortsSummaryJson({false, {}, 0}),
              R"({"schema":1,"event":"summary","port":null,"source":"ports-group","listed":0,)"
              R"("absent_left_out":0})");
}

TEST(PortsFormattingTest, PrintableTextKeepsTextAndShowsControls) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Bytes shown as \xHH use upper-case hex, one group for each byte, so U+009B in UTF-8 gives
    // \xC2\x9B although it is well formed. Its literal is split before "2J" because a hex escape
    // takes in every hex digit that follows, and \x9b2 would be one escape too large for a char.
    const Case kCases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"Pr\xc3\xa4zision \xe2\x80\x93 GNSS", "Pr\xc3\xa4zision \xe2\x80\x93 GNSS"},  // UTF-8
        {"a\tb\nc\x7f", "a\\x09b\\x0Ac\\x7F"},
        {"\x1b[31m", "\\x1B[31m"},
        {"\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J"},                     // the C1 control sequence introducer, as UTF-8
        {"\xc0\xaf", "\\xC0\\xAF"},           // overlong
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
        {"end\xe2\x80", "end\\xE2\\x80"},     // cut short
    };
    for (const Case& c : kCases) {
        // The expected text is the failure label, as it holds no control bytes that could disturb
        // the terminal.
        EXPECT_EQ(PrintableText(c.in), c.out) << c.out;
    }
}

// The fixed table read against the fixture: only the devices that exist are opened and listed.
TEST(PortsListingTest, FixedTableListsOnlyThePortsWhoseDeviceExists) {
    const std::string root = VELNOR_SYSROOT_DIR;
    // A character device that its owner and group may read and write; every path in the table
    // below reports these same values.
    const DeviceStat charDevice{true, S_IFCHR | 0660, 0, 20};
    // Both the stat and the open replacement look paths up here, so a path that is missing does
    // not exist for the listing. /dev/ttyS1 can be statted and yet has to be reported absent, and
    // /dev/ttyACM0 has to come out in use.
    const std::map<std::string, CPosixDevice::OpenCheck> present{
        {"/dev/ttyS0", {0, true, false}},
        {"/dev/ttyS1", {0, true, false}},  // no UART behind it: absent, never opened
        {"/dev/ttyUSB0", {0, true, false}},
        {"/dev/ttyACM0", {0, false, false}},
    };
    std::vector<std::string> opened;
    // Starts from the real view and replaces the roots, the group file and the device calls. A
    // member that is not replaced would still reach the machine, so a new one that the listing
    // uses needs a fixture value here.
    SystemView view = SystemView::Real();
    view.sysfsRoot = root + "/sys";
    view.procRoot = root + "/proc";
    view.devRoot = root + "/dev";
    view.groupFile = root + "/etc/group";
    // Returns an errno value, 0 for success, and fills the stat just on success.
    view.statDevice = [&](const std::string& path, DeviceStat& stat) {
        if (present.count(path) == 0) {
            return ENOENT;
        }
        stat = charDevice;
        return 0;
    };
    view.checkOpen = [&](const std::string& path) {
        // Recorded before the lookup, and at() throws for a path that is not in the table, so an
        // attempt to open an unexpected device fails the test.
        opened.push_back(path);
        return present.at(path);
    };
    // No process under /proc has pid 0, so no holder in the fixture can match it by chance on the
    // machine that runs the test.
    view.ownPid = 0;
    CPortMap map;
    map.UseFixedTable();

    struct Case {
        bool showAbsent;
        std::size_t rows;
        int leftOut;
    };
    // The fixed table has 160 ports. Three have a usable device, so 157 are left out, /dev/ttyS1
    // among them; with absent ports shown, all 160 are rows and none is left out.
    for (const Case& c : {Case{false, 3, 157}, Case{true, 160, 0}}) {
        SCOPED_TRACE(c.showAbsent);
        // The open replacement appends to one shared vector, so the paths of the previous case
        // must go first.
        opened.clear();
        const PortsListing listing = ListPorts(map, view, c.showAbsent);
        EXPECT_TRUE(listing.fixedTable);
        EXPECT_EQ(listing.rows.size(), c.rows);
        EXPECT_EQ(listing.absentLeftOut, c.leftOut);
        // The same three paths in both cases, in table order: showing the absent ports must not
        // cause them to be opened.
        EXPECT_EQ(opened, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM0"}));
    }
    const PortsListing listing = ListPorts(map, view, false);
    // COM1 has a driver but no USB details, so it takes up one line. COM65 carries its reason
    // because gpslogger holds it, and its latency is "-" as no timer value is known for it.
    EXPECT_EQ(FormatPortsText(listing),
              "PORT   DEVICE        STATUS  DRIVER      USB        LATENCY\n"
              "COM1   /dev/ttyS0    free    serial8250  -          -\n"
              "COM33  /dev/ttyUSB0  free    ftdi_sio    0403:6001  16 ms\n"
              "       by-id: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12BC3DE-if00-port0\n"
              "       USB: FTDI FT232R USB UART, serial A12BC3DE\n"
              "COM65  /dev/ttyACM0  in use  cdc_acm     1209:0001  -\n"
              "       by-id: /dev/serial/by-id/usb-Dovrel_GNSS_Receiver_DV1903-0042-if00\n"
              "       USB: Dovrel GNSS Receiver, serial DV1903-0042\n"
              "       COM65 (/dev/ttyACM0) is open in gpslogger (pid 4242) as well; close that "
              "program first, or both would read the receiver's replies.\n"
              "\n"
              "No Ports group in Dovrel.conf, so the fixed table is in use; 157 ports whose device "
              "is absent are left out (velnor ports --all lists them).\n");

    // A Ports group lists its absent entries: the operator named them.
    CPortMap configured;
    // /dev/ttyUSB7 is not among the present devices and still gets a row, with nothing counted as
    // left out. The by-id name is not a key there either: it has to be resolved to /dev/ttyUSB0
    // before the device is opened, or at() would throw.
    configured.SetConfigured({{2, "/dev/ttyUSB7"}, {33, kFtdiById}});
    const PortsListing group = ListPorts(configured, view, false);
    EXPECT_FALSE(group.fixedTable);
    // Stops here on a wrong count, because the checks below index both rows.
    ASSERT_EQ(group.rows.size(), 2u);
    EXPECT_EQ(group.rows[0].status, PortStatus::Absent);
    EXPECT_EQ(group.rows[1].resolvedDevice, "/dev/ttyUSB0");
    EXPECT_EQ(group.absentLeftOut, 0);
}

}  // namespace
