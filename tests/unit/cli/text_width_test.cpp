// Text fitted to a terminal: names shortened in the middle, lines redrawn in place that never
// wrap (also when the terminal is made narrower), and tables that give way in their name columns.

#include <gtest/gtest.h>

#include <sstream>

#include "cli/output/Formatting.h"
#include "cli/output/RedrawnLines.h"
#include "cli/output/StationFormatting.h"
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

// The columns a terminal gives each character, told here by the blocks of the characters these
// tests use: the Chinese ideographs and the fullwidth forms take two, the combining acute accent
// none, everything else one.
std::size_t TerminalColumns(const std::string& text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        const bool wide = (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xFF01 && code <= 0xFF60);
        columns += wide ? 2 : code == 0x0301 ? 0 : 1;
        i += length;
    }
    return columns;
}

std::size_t WidestLine(const std::string& text) {
    std::size_t widest = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        widest = std::max(widest, TerminalColumns(line));
    }
    return widest;
}

// A Chinese adapter names itself in Chinese: each of its characters takes two columns, and a
// name cut or shortened to a width takes no more than that width on the terminal, nor is a
// character cut in two or parted from its accent.
TEST(TextWidthTest, WideCharactersTakeTwoColumns) {
    EXPECT_EQ(DisplayWidth("接收器"), 6u);
    EXPECT_EQ(DisplayWidth("ＡＢ"), 4u);
    EXPECT_EQ(DisplayWidth("e\u0301t\u00e9"), 3u);
    struct Case {
        const char* text;
        std::size_t width;
        const char* cut;
        const char* shortened;
    };
    const Case kCases[] = {
        {"接收器-0042", 12, "接收器-0042", "接收器-0042"},
        {"/dev/serial/by-id/usb-南方_接收器_A12-if00-port0", 16, "/dev/serial/by-i",
         "/dev/se…00-port0"},
        // A wide character that would straddle the limit stays out; its column goes unused.
        {"usb-接收器接收器-0042", 9, "usb-接收", "usb-…0042"},
        {"接收器接收器接收器", 8, "接收器接", "接…收器"},
        {"接收器接收器接收器", 7, "接收器", "接…收器"},
        // An accent stays with its letter.
        {"cafe\u0301-cafe\u0301-cafe\u0301", 4, "cafe\u0301", "c…fe\u0301"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::string cut = CutToWidth(c.text, c.width);
        EXPECT_EQ(cut, c.cut);
        EXPECT_LE(TerminalColumns(cut), c.width);
        const std::string shortened = ShortenedInMiddle(c.text, c.width);
        EXPECT_EQ(shortened, c.shortened);
        EXPECT_LE(TerminalColumns(shortened), c.width);
    }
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
    // Every column but the names takes 52; the names give way down to 12 each (76 in all), then
    // the seconds and the blocks go.
    const Case kCases[] = {{100, 100}, {80, 80}, {76, 76}, {60, 60}};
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

// Lines redrawn in place with wide names, and the summaries, at the widths terminals come in:
// none is wider than the terminal. The tables give way in their names, then leave out the
// columns that matter least; the port and its result stay.
TEST(RedrawnLinesTest, WideNamesAndTablesFitEveryWidth) {
    const std::string wideName =
        "/dev/serial/by-id/usb-南方测绘_GNSS_接收器_DV1903-0042-if00-port0";
    PortRunStatus failed;
    failed.port = wideName;
    failed.device = wideName;
    failed.phase = PortPhase::Failed;
    failed.reason = FailureReason::CompletionTimeout;
    PortRunStatus completed;
    completed.port = "COM2";
    completed.device = "/dev/ttyUSB1";
    completed.phase = PortPhase::Completed;
    completed.boardCode = "1903";
    StationPortStatus bench;
    bench.port = wideName;
    bench.device = wideName;
    bench.completed = 41;
    bench.failed = 1;
    bench.last = failed;
    CountUpdate(bench, failed, failed.reason);
    for (const std::size_t columns : {40u, 60u, 80u}) {
        SCOPED_TRACE(columns);
        std::ostringstream out;
        CRedrawnLines lines(out, [&] { return columns; });
        lines.DrawPorts(std::vector<Port>{{wideName, "waiting for the boot loader: switch it off"},
                                          {"接收器-2", "42%  260/615  1.2 kB/s  0:05 left"}},
                        PortLine);
        std::istringstream drawn(out.str());
        std::size_t count = 0;
        for (std::string line; std::getline(drawn, line); ++count) {
            ASSERT_EQ(line.rfind("\x1b[2K", 0), 0u) << line;
            EXPECT_LE(TerminalColumns(line.substr(4)), columns) << line;
        }
        EXPECT_EQ(count, 2u);

        const std::string summary = FormatSummaryTable({failed, completed}, columns);
        EXPECT_LE(WidestLine(summary), columns) << summary;
        EXPECT_EQ(summary.rfind("PORT  ", 0), 0u) << summary;
        EXPECT_NE(summary.find("RESULT"), std::string::npos) << summary;
        EXPECT_NE(summary.find("failed: completion-timeout"), std::string::npos) << summary;
        EXPECT_NE(summary.find("COM2"), std::string::npos) << summary;

        const std::string station = FormatStationSummaryTable({bench}, columns);
        EXPECT_LE(WidestLine(station), columns) << station;
        for (const char* kept : {"PORT", "COMPLETED", "FAILED", "41", "BOARD"}) {
            EXPECT_NE(station.find(kept), std::string::npos) << kept << "\n" << station;
        }
    }
}

}  // namespace
