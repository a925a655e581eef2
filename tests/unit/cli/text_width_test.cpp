// Text fitted to a terminal: names shortened in the middle, lines redrawn in place that never
// wrap (also when the terminal is made narrower), and tables that give way in their name columns.

#include <gtest/gtest.h>

#include <sstream>

#include "cli/output/Formatting.h"
#include "cli/output/RedrawnLines.h"
#include "cli/output/TextTable.h"
#include "portrun/TextWidth.h"

namespace {

TEST(TextWidthTest, NamesAreShortenedInTheMiddle) {
    struct Case {
        const char* text;
        std::size_t width;
        const char* shortened;
    };
    const Case kCases[] = {
        {"COM1", 12, "COM1"},
        {"/dev/ttyUSB0", 12, "/dev/ttyUSB0"},
        // The end, which tells one adapter from another, gets the larger half.
        {"/dev/serial/by-id/usb-FTDI_FT232R_A12BC3DE-if00-port0", 16, "/dev/se…00-port0"},
        {"rfc2217://bench-3.lab.example.com:4001", 15, "rfc2217…om:4001"},
        // Characters, not bytes: "é" is one column and is never cut in two.
        {"éééééé-long-0042", 7, "ééé…042"},
        {"/dev/serial/by-id/usb-récepteur-é", 6, "/d…r-é"},
        {"/dev/ttyUSB0", 1, "/"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::string shortened = ShortenedInMiddle(c.text, c.width);
        EXPECT_EQ(shortened, c.shortened);
        EXPECT_LE(DisplayWidth(shortened), c.width);
    }
    EXPECT_EQ(DisplayWidth("a…é"), 3u);
    EXPECT_EQ(CutToWidth("ab…éc", 4), "ab…é");
}

struct Port {
    std::string port;
    std::string state;
};

std::string PortLine(const Port& status, std::size_t width) {
    return Padded(status.port, width) + "  " + status.state;
}

TEST(RedrawnLinesTest, LinesFitTheTerminalAsItsWidthChanges) {
    std::ostringstream out;
    std::size_t columns = 40;
    CRedrawnLines lines(out, [&] { return columns; });
    const std::string name = "/dev/serial/by-id/usb-FTDI_FT232R_A12BC3DE-if00-port0";  // 53
    const std::vector<Port> ports{{name, "42%"},
                                  {"COM2", "waiting for the boot loader: switch it off and on"}};
    lines.DrawPorts(ports, PortLine);
    // The port column gives way down to a shortened name; what still does not fit is cut.
    EXPECT_EQ(out.str(),
              "\x1b[2K/dev/…-port0  42%\n"
              "\x1b[2KCOM2          waiting for the boot loade\n");
    // A wide terminal shows the names whole (58 and 104 columns); the cursor goes up one row
    // per line drawn.
    columns = 120;
    out.str("");
    lines.DrawPorts(ports, PortLine);
    EXPECT_EQ(out.str().rfind("\x1b[2F\x1b[2K" + name + "  42%\n\x1b[2KCOM2 ", 0), 0u) << out.str();
    // Made narrower, a terminal rewraps the lines it shows: the 58 columns of the first line
    // take two rows of 50, the 104 of the second three.
    columns = 50;
    out.str("");
    lines.DrawPorts(ports, PortLine);
    EXPECT_EQ(out.str().rfind("\x1b[5F\x1b[2K/dev/…-port0  42%\n", 0), 0u) << out.str();
    out.str("");
    lines.Erase();
    EXPECT_EQ(out.str(), "\x1b[2F\x1b[J");
    // A terminal that does not say its width: lines as they come.
    columns = 0;
    out.str("");
    lines.DrawPorts(ports, PortLine);
    EXPECT_EQ(out.str().rfind("\x1b[2K" + name + "  42%\n", 0), 0u) << out.str();
}

TEST(RedrawnLinesTest, SummaryTableGivesWayInItsNameColumns) {
    PortRunStatus status;
    status.port = "/dev/serial/by-id/usb-Dovrel_GNSS_Receiver_DV1903-0042-if00";
    status.device = status.port;
    status.phase = PortPhase::Failed;
    status.reason = FailureReason::NoDevice;
    const std::string wide = FormatSummaryTable({status});
    EXPECT_EQ(FormatSummaryTable({status}, 0), wide);
    EXPECT_EQ(FormatSummaryTable({status}, 200), wide);
    struct Case {
        std::size_t columns;
        std::size_t widest;  // of the lines printed
    };
    // Every column but the names takes 52; the names give way down to 12 each (76 in all).
    const Case kCases[] = {{100, 100}, {80, 80}, {76, 76}, {60, 76}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.columns);
        const std::string table = FormatSummaryTable({status}, c.columns);
        std::size_t widest = 0;
        std::istringstream in(table);
        for (std::string line; std::getline(in, line);) {
            widest = std::max(widest, DisplayWidth(line));
        }
        EXPECT_EQ(widest, c.widest) << table;
        EXPECT_NE(table.find("…"), std::string::npos) << table;
        EXPECT_NE(table.find("failed: no-device"), std::string::npos) << table;
    }
}

}  // namespace
